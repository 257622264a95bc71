// The number reader: items and their separators, the number forms, the
// short text of an endless item, and reading fed block by block, checked
// against the reader as it was when it pulled its blocks itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "errors/runtime_errors.h"
#include "formats/palette_reading.h"
#include "numbers/item_reader.h"

namespace {

// ---- The reference: the reader before it was fed by its caller --------------------------------
//
// A copy of the reader that asked a source for its blocks, kept as it was
// except that an item past ITEM_TEXT_LIMIT is kept whole and digested at its
// end with compactItem, which is the byte at a time digest it used.
namespace reference {

struct Cursor;
struct Source {
    virtual bool refill(Cursor& cursor) = 0;

protected:
    ~Source() = default;
};

struct Cursor {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0;
    bool atEnd = false;
    Source* source = nullptr;
};

constexpr int END = -1;
constexpr uint8_t END_OF_FILE_MARK = 0x1A;

int peekByte(Cursor& c) {
    if (c.atEnd) return END;
    if (c.position >= c.size && !(c.source && c.source->refill(c) && c.position < c.size)) {
        c.atEnd = true;
        return END;
    }
    if (c.data[c.position] == END_OF_FILE_MARK) {
        c.atEnd = true;
        return END;
    }
    return c.data[c.position];
}

bool special(uint8_t b) { return b == ',' || b == ' ' || b == '\r' || b == 0 || b == '\n' || b == END_OF_FILE_MARK; }

size_t plainRunEnd(const uint8_t* data, size_t from, size_t limit) {
    size_t at = from;
    while (at < limit && !special(data[at])) ++at;
    return at;
}

void skipBlanks(Cursor& c) {
    while (peekByte(c) == ' ') ++c.position;
}

void consumeLineFeed(Cursor& c) {
    if (peekByte(c) == '\n') ++c.position;
}

bool takePlainItem(Cursor& c, std::string& item) {
    if (c.atEnd) return false;
    const uint8_t* data = c.data;
    const size_t size = c.size;
    size_t start = c.position;
    while (start < size && data[start] == ' ') ++start;
    const size_t end = plainRunEnd(data, start, size);
    if (end == size || end - start > ITEM_TEXT_LIMIT) return false;
    size_t next = end + 1;
    if (data[end] == '\r') {
        if (next == size || data[next] == END_OF_FILE_MARK) return false;
        if (data[next] == '\n') ++next;
    } else if (data[end] != ',') {
        return false;
    }
    item.assign(reinterpret_cast<const char*>(data + start), end - start);
    c.position = next;
    return true;
}

bool takeItem(Cursor& c, std::string& item) {
    if (takePlainItem(c, item)) return true;
    item.clear();
    skipBlanks(c);
    if (peekByte(c) == END) return false;
    int ender = END;
    for (;;) {
        if (!c.atEnd && c.position < c.size) {
            const size_t run = plainRunEnd(c.data, c.position, c.size);
            item.append(reinterpret_cast<const char*>(c.data + c.position), run - c.position);
            c.position = run;
        }
        const int b = peekByte(c);
        if (b == END) break;
        ++c.position;
        if (b == ',' || b == ' ' || b == '\r') {
            ender = b;
            break;
        }
        if (b == 0) continue;
        item += static_cast<char>(b);
        if (b == '\n' && peekByte(c) == '\r') ++c.position;
    }
    if (item.size() > ITEM_TEXT_LIMIT) item = compactItem(item);
    if (ender == ' ' || ender == END) {
        skipBlanks(c);
        const int next = peekByte(c);
        if (next == ',') {
            ++c.position;
        } else if (next == '\r') {
            ++c.position;
            consumeLineFeed(c);
        }
    } else if (ender == '\r') {
        consumeLineFeed(c);
    }
    return true;
}

// Serves the blocks one by one, counting the reads as a file would take
// them (the last, empty one included).
struct Blocks final : Source {
    const std::vector<std::string>* blocks = nullptr;
    size_t served = 0;
    int reads = 0;
    bool refill(Cursor& cursor) override {
        ++reads;
        if (served == blocks->size()) return false;
        const std::string& b = (*blocks)[served++];
        cursor.data = reinterpret_cast<const uint8_t*>(b.data());
        cursor.size = b.size();
        cursor.position = 0;
        return true;
    }
};

// The classic reader on a whole file, with its messages.
size_t lineAt(const uint8_t* data, size_t size, size_t position) {
    return 1 + static_cast<size_t>(std::count(data, data + std::min(position, size), '\n'));
}

std::string failure(RuntimeErrorCode code, size_t line, int itemsRead) {
    return "line " + std::to_string(line) + ": " + errorMessage(code) +
           (code == ERR_INPUT_PAST_END ? " (after " + std::to_string(itemsRead) + " of 768 numbers)"
                                       : " (number " + std::to_string(itemsRead + 1) + " of 768)");
}

// The error text ("" when the file reads) and the numbers read.
std::string readClassic(const std::string& text, std::vector<uint8_t>& components) {
    const uint8_t* data = reinterpret_cast<const uint8_t*>(text.data());
    Cursor cursor;
    cursor.data = data;
    cursor.size = text.size();
    std::string item;
    for (int i = 0; i < 768; ++i) {
        const size_t start = cursor.position;
        if (!takeItem(cursor, item)) return failure(ERR_INPUT_PAST_END, lineAt(data, text.size(), cursor.position), i);
        int16_t value = 0;
        if (RuntimeErrorCode code = parseIntegerItem(item, value)) {
            size_t line = lineAt(data, text.size(), start);
            for (size_t k = 0; k < item.size() && item[k] == '\n'; ++k) ++line;
            return failure(code, line, i);
        }
        components.push_back(static_cast<uint8_t>(static_cast<uint16_t>(value) & 0xFF & 0x3F));
    }
    return "";
}

}  // namespace reference

// ---- Driving both readers over the same blocks ---------------------------------------------------

// What one take gave: the item (or END) and how many reads had been made.
struct Take {
    bool item;
    std::string text;
    int reads;
    bool operator==(const Take&) const = default;
};

std::vector<Take> referenceTakes(const std::vector<std::string>& blocks) {
    reference::Blocks source;
    source.blocks = &blocks;
    reference::Cursor cursor;
    cursor.source = &source;
    std::vector<Take> takes;
    std::string item;
    for (;;) {
        const bool got = reference::takeItem(cursor, item);
        takes.push_back({got, got ? item : "", source.reads});
        if (!got) return takes;
    }
}

// A block copied over the one before it in the buffer (and the rest of the
// buffer spoilt), so a reader that looked back at a block it had used up
// would see other bytes.
const uint8_t* intoBuffer(std::vector<uint8_t>& buffer, const std::string& block) {
    if (buffer.size() < block.size()) buffer.resize(block.size() + 4096);
    std::fill(buffer.begin(), buffer.end(), uint8_t{'\n'});
    std::copy(block.begin(), block.end(), buffer.begin());
    return buffer.data();
}

// The reader fed the blocks one at a time as it asks for them; lastWithEnd:
// the last block comes with the end of the file instead of an empty block
// after it (and then no reads are counted).
std::vector<Take> fedTakes(const std::vector<std::string>& blocks, bool lastWithEnd = false) {
    ItemReader reader;
    size_t fed = 0;
    int reads = 0;
    std::vector<Take> takes;
    std::string item;
    std::vector<uint8_t> buffer;  // each block read into the same place, as a file's are
    for (;;) {
        const ItemTake take = takeItem(reader, item);
        if (take == ItemTake::MORE) {
            EXPECT_EQ(reader.position, reader.size);  // asks only once the block is used up
            ++reads;
            if (fed == blocks.size()) {
                feedItems(reader, nullptr, 0, true);
            } else {
                const std::string& b = blocks[fed++];
                feedItems(reader, intoBuffer(buffer, b), b.size(), lastWithEnd && fed == blocks.size());
            }
            continue;
        }
        takes.push_back({take == ItemTake::ITEM, take == ItemTake::ITEM ? item : "", lastWithEnd ? 0 : reads});
        if (take == ItemTake::END) return takes;
    }
}

std::vector<Take> withoutReads(std::vector<Take> takes) {
    for (Take& t : takes) t.reads = 0;
    return takes;
}

// The text cut at the given offsets (ascending, inside the text).
std::vector<std::string> cutAt(const std::string& text, const std::vector<size_t>& cuts) {
    std::vector<std::string> blocks;
    size_t from = 0;
    for (size_t cut : cuts) {
        if (cut > from) blocks.push_back(text.substr(from, cut - from));
        from = cut;
    }
    if (from < text.size()) blocks.push_back(text.substr(from));
    return blocks;
}

std::vector<std::string> everyN(const std::string& text, size_t n) {
    std::vector<size_t> cuts;
    for (size_t at = n; at < text.size(); at += n) cuts.push_back(at);
    return cutAt(text, cuts);
}

// Text made of the bytes the reader treats specially, the parts of every
// number form, and now and then a long run of one byte.
std::string trickyText(std::mt19937& random, size_t pieces, bool longRuns) {
    static const std::string PIECES[] = {
        "0", "1", "5", "9", "12", "63", "255", "32767", "32768", "-", "+", ".", "E", "e", "D", "d", "E+", "D-",
        "&H", "&h", "&O", "&", "F", "1F", "%", "!", "#", "x", ",", ",", ",", " ", " ", "  ", "\r", "\r\n", "\r\n",
        "\n", "\n\r", "\t", std::string(1, '\0'), "\x1A",
    };
    constexpr size_t COUNT = sizeof PIECES / sizeof PIECES[0];
    std::string text;
    for (size_t i = 0; i < pieces; ++i) {
        const unsigned pick = random() % (COUNT + 6);
        if (pick < COUNT) {
            // The end mark only now and then: after it nothing is read.
            text += PIECES[pick] == "\x1A" && random() % 4 != 0 ? std::string(",") : PIECES[pick];
        } else if (longRuns && pick == COUNT) {
            static const char RUN_BYTES[] = {'0', '1', '9', ' ', '\n', '\0', '.', 'E'};
            const char b = RUN_BYTES[random() % sizeof RUN_BYTES];
            text.append(ITEM_TEXT_LIMIT - 8 + random() % 40 + (random() % 3 == 0 ? random() % 6000 : 0), b);
        } else {
            text += static_cast<char>('0' + random() % 10);
        }
    }
    return text;
}

// Reads integer items until the end, fed in blocks of blockSize bytes (0:
// the whole text with the end); the error that stopped it, if any.
struct Read {
    std::vector<int> values;
    RuntimeErrorCode error = ERR_NONE;
};

Read readIntegers(const std::string& bytes, size_t blockSize = 0) {
    const std::vector<std::string> blocks = blockSize ? everyN(bytes, blockSize) : std::vector<std::string>{bytes};
    Read read;
    for (const Take& take : fedTakes(blocks, blockSize == 0)) {
        if (!take.item) break;
        int16_t value;
        if (RuntimeErrorCode e = parseIntegerItem(take.text, value)) {
            read.error = e;
            return read;
        }
        read.values.push_back(value);
    }
    return read;
}

std::string parsed(const std::string& item) {
    int16_t i = 0;
    float f = 0;
    const RuntimeErrorCode ei = parseIntegerItem(item, i);
    const RuntimeErrorCode ef = parseSingleItem(item, f);
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return std::to_string(ei) + ":" + (ei ? "" : std::to_string(i)) + " " + std::to_string(ef) + ":" +
           (ef ? "" : std::to_string(bits));
}

}  // namespace

TEST(ItemReader, SeparatorsAndLineEnds) {
    struct Case { std::string bytes; std::vector<int> values; };
    const Case cases[] = {
        {"0,21,63\r\n1,2,3\r\n", {0, 21, 63, 1, 2, 3}},
        {"0 21 63 1 2 3", {0, 21, 63, 1, 2, 3}},
        {"0\r\n21\r\n63\r\n1\r\n2\r\n3\r\n", {0, 21, 63, 1, 2, 3}},
        {"0,21,63\n1,2,3\n", {0, 21, 631, 2, 3}},          // the LF joins 63 and 1
        {"0,21,63\n\r1,2", {0, 21, 631, 2}},               // a CR right after such a LF is dropped
        {"  7  ,8", {7, 8}},
        {"7 ,, 8", {7, 0, 8}},
        {"1,,2", {1, 0, 2}},
        {"12abc,abc", {12, 0}},
        {"1\t2", {12}},                                     // a tab does not separate items
        {std::string("1\0" "2,3", 5), {12, 3}},              // NUL is dropped
        {"4,5\x1A" "6,7", {4, 5}},                          // 0x1A ends the file
        {"9", {9}},                                         // no line end after the last item
        {"  ", {}},
        {"1 \r\n2", {1, 2}},
        {"1 2\r", {1, 2}},
    };
    for (const Case& c : cases) {
        for (size_t blockSize : {0, 1, 2}) {  // whole, and cut at every byte
            const Read r = readIntegers(c.bytes, blockSize);
            EXPECT_EQ(r.error, ERR_NONE) << c.bytes;
            EXPECT_EQ(r.values, c.values) << "bytes: " << c.bytes << " in blocks of " << blockSize;
        }
    }
}

TEST(ItemReader, NumberForms) {
    struct Case { const char* item; int value; RuntimeErrorCode error; };
    const Case cases[] = {
        {"2.5", 2, ERR_NONE}, {"3.5", 4, ERR_NONE}, {"-2.5", -2, ERR_NONE}, {"0.5", 0, ERR_NONE}, {"1.5", 2, ERR_NONE},
        {"40000", 0, ERR_OVERFLOW}, {"-32768", -32768, ERR_NONE}, {"32767", 32767, ERR_NONE}, {"32767.6", 0, ERR_OVERFLOW},
        {"+12", 12, ERR_NONE}, {"1e2", 100, ERR_NONE}, {"1D2", 100, ERR_NONE}, {"2.5E1", 25, ERR_NONE}, {"1E", 1, ERR_NONE},
        {"&H1F", 31, ERR_NONE}, {"&hff", 255, ERR_NONE}, {"&HFFFF", -1, ERR_NONE}, {"&H10000", 0, ERR_OVERFLOW},
        {"&O17", 15, ERR_NONE}, {"&17", 15, ERR_NONE}, {"&H", 0, ERR_NONE},
        {"5%", 5, ERR_NONE}, {"5&", 5, ERR_NONE}, {"5!", 5, ERR_NONE}, {"5#", 5, ERR_NONE},
        {"2.5%", 0, ERR_TYPE_MISMATCH}, {"1e1%", 0, ERR_TYPE_MISMATCH}, {"40000%", 0, ERR_TYPE_MISMATCH},
        {"4\n0", 40, ERR_NONE}, {"-", 0, ERR_NONE}, {".", 0, ERR_NONE}, {"", 0, ERR_NONE}, {"1e400", 0, ERR_OVERFLOW},
    };
    for (const Case& c : cases) {
        int16_t value = 0;
        const RuntimeErrorCode error = parseIntegerItem(c.item, value);
        EXPECT_EQ(error, c.error) << c.item;
        if (c.error == ERR_NONE) {
            EXPECT_EQ(value, c.value) << c.item;
        }
    }
}

TEST(ItemReader, SingleRoundsToTheNearestFloat) {
    struct Case { const char* item; float value; };
    for (Case c : {Case{"0.1", 0.1f}, {"1.5", 1.5f}, {"2364", 2364.0f}, {"-3.25e2", -325.0f}, {"16777217", 16777216.0f},
                   {"&H10", 16.0f}}) {
        float value = 0;
        EXPECT_EQ(parseSingleItem(c.item, value), ERR_NONE) << c.item;
        EXPECT_EQ(value, c.value) << c.item;
    }
    float value;
    EXPECT_EQ(parseSingleItem("1e39", value), ERR_OVERFLOW);
    EXPECT_EQ(parseSingleItem("1.5%", value), ERR_TYPE_MISMATCH);
}

TEST(CompactItem, ReadsLikeTheWholeItem) {
    const std::string zeros(5000, '0'), ones(5000, '1'), nines(900, '9');
    const std::string cases[] = {
        zeros + "5", zeros + "5%", "-" + zeros + "7.5", ones, ones + "%", ones + "E-4990", ones + "E-4999%",
        "0." + zeros + "1E5001", "." + zeros + "1", "1." + ones, "2.5" + zeros + "1", "2.5" + zeros, "0.5" + zeros,
        "32767.5" + zeros, "32767.4" + nines + nines + nines, "-32768." + nines, "1E" + zeros + "2", "1E+" + zeros + "%",
        "1D-" + ones, "&H" + zeros + "FFFF", "&H" + zeros + "10000", "&O" + zeros + "177777", "&" + zeros + "200000",
        "&H" + zeros + "1F%", "\t" + zeros + "\n3", "\n\n" + zeros + "4", "+" + zeros, "-" + zeros + ".", zeros + "x1",
        "." + zeros, "-." + zeros + "E5", std::string(5000, '\t'), "1.5" + std::string(900, '4') + "5%",
        "3.4028235" + zeros + "E38", "3.40282357" + zeros + "E38", "1.17549435E-38" + zeros,
        "4.9406564584124654" + zeros + "E-324", "2.4703282292062328" + zeros + "E-324",
    };
    for (const std::string& c : cases) {
        const std::string small = compactItem(c);
        EXPECT_LE(small.size(), 900u);
        EXPECT_EQ(parsed(small), parsed(c)) << c.substr(0, 40) << " -> " << small.substr(0, 60);
    }
}

TEST(CompactItem, RandomLongItemsReadTheSame) {
    std::mt19937 random(12345);
    const std::string alphabet = "0000000001234567899..eEdD+-%&!#HhOo\t\nxF";
    for (int n = 0; n < 3000; ++n) {
        std::string item;
        const size_t length = 1 + random() % 3000;
        const int style = random() % 4;
        if (style == 1) item = "&H";
        for (size_t i = 0; i < length; ++i) {
            // Mostly digits, now and then anything the parsers know.
            if (style != 3 && random() % 8 != 0) item += static_cast<char>('0' + random() % (style == 2 ? 1 : 10));
            else item += alphabet[random() % alphabet.size()];
        }
        EXPECT_EQ(parsed(compactItem(item)), parsed(item)) << item.substr(0, 80);
    }
}

TEST(ItemReaderBlocks, AnEndlessItemKeepsAShortTextAndGivesTheFullItemsResult) {
    struct Case { std::string head, body, tail; std::string expected; };
    const Case cases[] = {
        {"7,", std::string(65536, '1'), ",", "6:"},                          // overflow, as the whole item gives
        {"7,", std::string(65536, '0'), "5,", "0:5"},                        // leading zeros: still 5
        {"7,", std::string(65536, '\0'), "9,", "0:9"},                       // NULs are dropped
        {"7,0.", std::string(65536, '0'), "1E70000%,", "13:"},               // a dot and a mark: type mismatch
    };
    for (const Case& c : cases) {
        constexpr size_t BODIES = 200;  // 13 MiB in one item
        size_t served = 0;
        ItemReader reader;
        // The blocks as the reader asks for them: the head, the bodies, the tail.
        auto take = [&](std::string& item) {
            ItemTake t;
            while ((t = takeItem(reader, item)) == ItemTake::MORE) {
                const std::string& block = served == 0 ? c.head : served <= BODIES ? c.body : c.tail;
                ASSERT_LE(served, BODIES + 1);
                ++served;
                feedItems(reader, reinterpret_cast<const uint8_t*>(block.data()), block.size(), false);
            }
            ASSERT_EQ(t, ItemTake::ITEM);
        };
        std::string item;
        take(item);
        EXPECT_EQ(item, "7");
        take(item);
        EXPECT_LE(item.size(), ITEM_TEXT_LIMIT);
        int16_t value = 0;
        const RuntimeErrorCode e = parseIntegerItem(item, value);
        EXPECT_EQ(std::to_string(e) + ":" + (e ? "" : std::to_string(value)), c.expected);
        EXPECT_EQ(served, 202u);
    }
}

// The fed reader gives every item, the end and every read where the reader
// that pulled its blocks gave them, however the bytes are cut: at every
// offset of short texts, and in blocks of a few sizes and at random offsets
// for long ones with items past ITEM_TEXT_LIMIT.
TEST(ItemReaderBlocks, FedBlockByBlockItReadsAsThePullingReaderDid) {
    std::mt19937 random(2024);
    size_t compared = 0, bytes = 0;
    auto compare = [&](const std::string& text, const std::vector<std::string>& blocks, const char* how) {
        const std::vector<Take> expected = referenceTakes(blocks);
        EXPECT_EQ(fedTakes(blocks), expected) << how << ": " << testing::PrintToString(text.substr(0, 200));
        EXPECT_EQ(fedTakes(blocks, true), withoutReads(expected)) << how << ", the end with the last block";
        ++compared;
        bytes += text.size();
    };
    for (int n = 0; n < 4000; ++n) {
        const std::string text = trickyText(random, 1 + random() % 24, false);
        compare(text, {text}, "whole");
        for (size_t cut = 1; cut < text.size(); ++cut) compare(text, cutAt(text, {cut}), "one cut");
        compare(text, everyN(text, 1), "every byte");
    }
    for (int n = 0; n < 300; ++n) {
        const std::string text = trickyText(random, 20 + random() % 200, true);
        for (size_t size : {1, 7, 8, 9, 4096, 4097}) compare(text, everyN(text, size), "blocks");
        for (int k = 0; k < 4; ++k) {
            std::vector<size_t> cuts;
            for (size_t at = random() % 50; at < text.size(); at += 1 + random() % (k == 0 ? 16 : 9000)) cuts.push_back(at);
            compare(text, cutAt(text, cuts), "random cuts");
        }
    }
    RecordProperty("texts", std::to_string(compared));
    RecordProperty("bytes", std::to_string(bytes));
    EXPECT_GT(compared, 50000u);
}

// Items past ITEM_TEXT_LIMIT in every form whose digits the reader takes a
// run at a time: leading zeros, zeros after the dot, digits beyond those
// kept, an exponent past its cap, zeros of a &H form; cut into blocks of
// several sizes, they read as the pulling reader read them.
TEST(ItemReaderBlocks, EndlessItemsOfEveryFormReadAsThePullingReaderDid) {
    const std::string zeros(6000, '0'), ones(6000, '1'), nines(6000, '9'), tabs(5000, '\t'), feeds(5000, '\n');
    const std::string items[] = {
        zeros + "5", "-" + zeros + "7.5", "." + zeros + "1", tabs + "." + zeros + "7", tabs + "." + zeros,
        ones, ones + ".5", ones + "E-5990", ones + "3E-5990", "1" + zeros + "3E-5990", "1." + zeros + "3",
        "0." + ones + "%", "9E" + nines, "9E-" + nines + "!", "1D+" + zeros + "2", "&H" + zeros + "1F",
        "&O" + zeros + "17%", "&H" + zeros + "10000", feeds + ones + ".5", feeds + zeros + "\n3", zeros + "x" + ones,
        "5" + std::string(6000, '\0') + "6", std::string(6000, '\0') + "7", "." + tabs + zeros + "1",
    };
    for (const std::string& item : items) {
        for (const std::string& text : {item, "3," + item + ",4\r\n", item + " \r\n5"}) {
            for (size_t size : {0, 1, 7, 4096, 4097}) {
                const std::vector<std::string> blocks = size ? everyN(text, size) : std::vector<std::string>{text};
                EXPECT_EQ(fedTakes(blocks), referenceTakes(blocks))
                    << testing::PrintToString(text.substr(0, 20)) << " in blocks of " << size;
            }
        }
    }
}

// The classic reading fed block by block gives the numbers, the error and
// the line of the whole file's reading.  Blanks before the numbers make the
// file longer than the head the format is told from, so that the numbers
// come in the blocks as they are cut.
TEST(ItemReaderBlocks, TheClassicReadingGivesTheSameNumbersErrorsAndLines) {
    std::mt19937 random(77);
    static const char* const SEPARATORS[] = {",", ",", " ", "\r\n", "\r\n", "\n", " \r\n", ",\r\n", "\r", "  ,"};
    static const char* const FAULTS[] = {"40000", "2.5%", "\x1A", "\n", "1e400", "&H10000", "abc"};
    int failures = 0;
    for (int n = 0; n < 600; ++n) {
        std::string text(PALETTE_HEAD_SIZE + random() % 3000, ' ');
        const int numbers = 700 + static_cast<int>(random() % 80);
        for (int i = 0; i < numbers; ++i) {
            if (random() % 400 == 0) text += FAULTS[random() % 7];
            else if (random() % 300 == 0) text += std::string(ITEM_TEXT_LIMIT + random() % 100, '0') + "7";
            else text += std::to_string(random() % 300);
            text += SEPARATORS[random() % 10];
        }
        std::vector<uint8_t> expected;
        const std::string expectedError = reference::readClassic(text, expected);
        failures += !expectedError.empty();
        std::vector<size_t> cuts;
        for (size_t at = random() % 40; at < text.size(); at += 1 + random() % 700) cuts.push_back(at);
        const std::vector<std::string> blocks = cutAt(text, cuts);
        PaletteReading reading;
        startPaletteReadingAs(reading, text.size(), PaletteFormat::DACPAL);
        size_t fed = 0;
        std::vector<uint8_t> given, buffer;
        for (;;) {
            const ReadingStep step = stepPaletteReading(reading);
            if (step == ReadingStep::DONE) break;
            if (step == ReadingStep::ENTRY) {
                ASSERT_EQ(given.size(), static_cast<size_t>(reading.entriesGiven - 1) * 3);
                for (uint8_t c : reading.palette.rgb[reading.entriesGiven - 1]) given.push_back(c);
            } else if (fed < blocks.size()) {
                feedPaletteReading(reading, intoBuffer(buffer, blocks[fed]), blocks[fed].size(), false);
                ++fed;
            } else {
                feedPaletteReading(reading, nullptr, 0, true);
            }
        }
        EXPECT_EQ(reading.result.error, expectedError);
        EXPECT_EQ(reading.result.ok, expectedError.empty());
        // The entries given are the whole ones among the numbers read.
        expected.resize(expected.size() / 3 * 3);
        EXPECT_EQ(given, expected);
    }
    EXPECT_GT(failures, 100);  // errors of every kind, not only files that read
}

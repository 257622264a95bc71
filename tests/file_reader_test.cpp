#include <cmath>

#include "storage/item_reader.h"
#include "textfiles/text_file.h"
#include "errors/runtime_errors.h"
#include "test_support.h"

namespace {


// Reads integer items until the end; the error that stopped it, if any.
struct Read {
    std::vector<int> values;
    RuntimeErrorCode error = ERR_NONE;
};

Read readIntegers(const std::string& bytes) {
    ItemCursor cursor{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0, false};
    Read read;
    std::string item;
    while (takeItem(cursor, item)) {
        int16_t value;
        if (RuntimeErrorCode e = parseIntegerItem(item, value)) {
            read.error = e;
            return read;
        }
        read.values.push_back(value);
    }
    return read;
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
        const Read r = readIntegers(c.bytes);
        EXPECT_EQ(r.error, ERR_NONE) << c.bytes;
        EXPECT_EQ(r.values, c.values) << "bytes: " << c.bytes;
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

class TextFileTest : public TempDirTest {};

TEST_F(TextFileTest, WriteIntegerRecords) {
    RunResult r = runWithKeys(Keys{}, [] {
        openFile("out.txt", 1, FILE_OUTPUT);
        writeInteger(1, 0, false);
        writeInteger(1, 21, false);
        writeInteger(1, 63, true);
        writeInteger(1, -5, true);
        closeFile(1);
    });
    EXPECT_TRUE(r.returned);
    EXPECT_EQ(readFile("out.txt"), "0,21,63\r\n-5\r\n");
}

TEST_F(TextFileTest, OutputReplacesALongerFileAndAnEmptyCloseEmptiesIt) {
    writeFile("old.txt", std::string(5000, 'z'));
    runWithKeys(Keys{}, [] {
        openFile("old.txt", 1, FILE_OUTPUT);
        writeInteger(1, 7, true);
        closeFile(1);
    });
    EXPECT_EQ(readFile("old.txt"), "7\r\n");
    runWithKeys(Keys{}, [] {
        openFile("old.txt", 1, FILE_OUTPUT);
        closeFile(1);
    });
    EXPECT_EQ(readFile("old.txt"), "");
    EXPECT_EQ(listDir(), (std::vector<std::string>{"old.txt"}));  // no temporary file left
}

TEST_F(TextFileTest, ReadingPastTheEnd) {
    writeFile("in.txt", "1,2\r\n");
    int16_t a = 0, b = 0;
    const RunResult r = runWithKeys(Keys{K_ENTER}, [&] {
        openFile("in.txt", 1, FILE_INPUT);
        a = readInteger(1);
        b = readInteger(1);
        readInteger(1);
    });
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(r.status, ERR_INPUT_PAST_END);
}

TEST_F(TextFileTest, ChannelErrors) {
    writeFile("in.txt", "1");
    struct Case { const char* what; std::function<void()> fn; int status; };
    const Case cases[] = {
        {"channel 0", [] { openFile("in.txt", 0, FILE_INPUT); }, ERR_BAD_FILE_NAME_OR_NUMBER},
        {"channel 256", [] { openFile("in.txt", 256, FILE_INPUT); }, ERR_BAD_FILE_NAME_OR_NUMBER},
        {"read closed", [] { readInteger(1); }, ERR_BAD_FILE_NAME_OR_NUMBER},
        {"write closed", [] { writeInteger(3, 1, true); }, ERR_BAD_FILE_NAME_OR_NUMBER},
        {"open twice", [] { openFile("in.txt", 1, FILE_INPUT); openFile("in.txt", 1, FILE_INPUT); },
         ERR_FILE_ALREADY_OPEN},
        {"output open elsewhere", [] { openFile("o.txt", 1, FILE_OUTPUT); openFile("O.TXT", 2, FILE_OUTPUT); },
         ERR_FILE_ALREADY_OPEN},
        {"write on input", [] { openFile("in.txt", 1, FILE_INPUT); writeInteger(1, 1, true); }, ERR_BAD_FILE_MODE},
        {"read on output", [] { openFile("o.txt", 1, FILE_OUTPUT); readInteger(1); }, ERR_INPUT_PAST_END},
        {"missing", [] { openFile("nothere.txt", 1, FILE_INPUT); }, ERR_FILE_NOT_FOUND},
        {"missing dir", [] { openFile("nodir\\in.txt", 1, FILE_INPUT); }, ERR_PATH_NOT_FOUND},
        {"empty name", [] { openFile("", 1, FILE_INPUT); }, ERR_BAD_FILE_NAME_OR_NUMBER},
    };
    for (const Case& c : cases) {
        const RunResult r = runWithKeys(Keys{K_ENTER}, c.fn);
        EXPECT_EQ(r.status, c.status) << c.what;
        closeAllFiles();
    }
    EXPECT_EQ(listDir(), (std::vector<std::string>{"in.txt"}));
    closeFile(9);  // closing a channel that is not open does nothing
}

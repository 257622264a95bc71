// Palette surgery: whatever the operation, every pixel shows the colour it
// showed before; a whole WAD's graphics and tables follow the entries.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <random>

#include "surgery/entry_surgery.h"
#include "surgery/surgery_history.h"
#include "surgery/wad_graphics.h"

namespace {

// Builds small palettes, pictures and WADs in memory, runs surgery on them and compares the
// colours that come out with those that went in. An EntryMap ties the steps together: map[old
// entry] is the new entry, and the same map has to move the palette's colours and renumber the
// pixels, or the picture changes. The first tests work on an Art, a palette with the pixels that
// index it; the WAD tests build a file, find its indices, remap a copy and decode both with
// readers written out here.
struct Art {
    PaletteColours rgb;
    std::vector<uint8_t> pixels;
};

// A palette with duplicates and greys, and a picture that uses most entries.
Art randomArt(uint32_t seed) {
    // The standard fixes what mt19937 yields for a seed, so a failure under one seed comes back on
    // the next run.
    std::mt19937 random(seed);
    Art art;
    for (int i = 0; i < PALETTE_ENTRIES; ++i)
        for (int c = 0; c < 3; ++c) art.rgb[i][c] = static_cast<uint8_t>(random() % 64);
    // Entries 200..219 take the colours of 0, 3, 6 ... 57, so a merge has at least twenty entries
    // to fold into lower ones.
    for (int i = 0; i < 20; ++i) std::memcpy(art.rgb[200 + i], art.rgb[i * 3], 3);  // duplicates
    // Entries 100..107 become 0, 9, 18 ... 63 in all three components, the last being the 6-bit
    // maximum; the lightness sort test counts on this rising order.
    for (int i = 0; i < 8; ++i) std::memset(art.rgb[100 + i], i * 9, 3);             // greys
    art.pixels.resize(4000);
    for (uint8_t& p : art.pixels) p = static_cast<uint8_t>(random() % 250);  // 250..255 unused
    return art;
}

// What each pixel shows.
std::vector<std::array<uint8_t, 3>> shown(const Art& art) {
    // Colours are collected by value and not by index, so two arts compare equal when their
    // entries are numbered differently but look the same.
    std::vector<std::array<uint8_t, 3>> colours;
    for (const uint8_t p : art.pixels) colours.push_back({art.rgb[p][0], art.rgb[p][1], art.rgb[p][2]});
    return colours;
}

// Works on a copy, so the caller still has the art from before. Palette and pixels must go through
// the same map: with only one of them moved, pixels would point at other colours.
Art operated(const Art& art, const EntryMap& map) {
    Art after;
    permutePalette(art.rgb, map, after.rgb);
    after.pixels = art.pixels;
    remapPixels(after.pixels.data(), after.pixels.size(), map);
    return after;
}

// The counts start at zero and depend on the pixels alone; the palette plays no part.
EntryCounts counts(const Art& art) {
    EntryCounts c{};
    countEntries(art.pixels.data(), art.pixels.size(), c);
    return c;
}

// One named surgery. `make` gets the art because sorts and merges depend on its colours and the
// tidy-up on its pixel counts; swaps, moves and reversals ignore it.
struct Operation {
    const char* name;
    std::function<EntryMap(const Art&)> make;
};

// The cases lean on the edges: entries 0 and 255, ranges of one entry, and operations that change
// nothing. A merging operation must have a name that starts with "merge", since the permutation
// check skips those by that prefix.
const Operation OPERATIONS[] = {
    {"swap the ends", [](const Art&) { return swapEntries(0, 255); }},
    {"swap an entry with itself", [](const Art&) { return swapEntries(7, 7); }},
    {"move the first to the last", [](const Art&) { return moveEntry(0, 255); }},
    {"move the last to the first", [](const Art&) { return moveEntry(255, 0); }},
    {"move onto itself", [](const Art&) { return moveEntry(40, 40); }},
    {"reverse all", [](const Art&) { return reverseRange({0, 255}); }},
    {"reverse one entry", [](const Art&) { return reverseRange({9, 9}); }},
    {"sort all by lightness", [](const Art& a) { return sortRange(a.rgb, {0, 255}, SortKey::LIGHTNESS); }},
    {"sort a range by hue", [](const Art& a) { return sortRange(a.rgb, {16, 231}, SortKey::HUE); }},
    {"sort the last entry", [](const Art& a) { return sortRange(a.rgb, {255, 255}, SortKey::HUE); }},
    {"merge all", [](const Art& a) { return mergeDuplicates(a.rgb, {0, 255}); }},
    {"merge a range", [](const Art& a) { return mergeDuplicates(a.rgb, {0, 210}); }},
    {"unused to the end", [](const Art& a) { return unusedToEnd(counts(a), {0, 255}); }},
};

TEST(SurgeryTest, EveryOperationKeepsWhatEveryPixelShows) {
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        const Art art = randomArt(seed);
        for (const Operation& op : OPERATIONS) {
            SCOPED_TRACE(op.name);
            // The map is made from the unoperated art, and the same map then moves both palette
            // and pixels.
            const EntryMap map = op.make(art);
            EXPECT_EQ(shown(operated(art, map)), shown(art));
        }
    }
}

TEST(SurgeryTest, MovesGiveTheOrderAskedFor) {
    // Entry 2 to 5: 3, 4 and 5 each step down one.
    const EntryMap moved = moveEntry(2, 5);
    // Read as map[old] = new: position 2 holds 5 because entry 2 went there, and position 3 holds
    // 2.
    EXPECT_EQ((std::vector<int>(moved.begin(), moved.begin() + 7)), (std::vector<int>{0, 1, 5, 2, 3, 4, 6}));
    const EntryMap back = moveEntry(5, 2);
    // The other direction: entry 5 lands on 2, and 2, 3 and 4 each step up one to make room.
    EXPECT_EQ((std::vector<int>(back.begin(), back.begin() + 7)), (std::vector<int>{0, 1, 3, 4, 5, 2, 6}));
    const EntryMap reversed = reverseRange({10, 13});
    // The slice starts at entry 9 and ends at 14, one beyond the range on each side, to show that
    // the neighbours stay put.
    EXPECT_EQ((std::vector<int>(reversed.begin() + 9, reversed.begin() + 15)),
              (std::vector<int>{9, 13, 12, 11, 10, 14}));
    for (const Operation& op : OPERATIONS) {
        // rfind with position 0 is a prefix test. A merge sends several entries to one, so its map
        // is not a permutation.
        if (std::string(op.name).rfind("merge", 0) == 0) continue;
        EXPECT_TRUE(isPermutation(op.make(randomArt(4)))) << op.name;
    }
}

TEST(SurgeryTest, SortsOrderTheRangeAndLeaveTheRest) {
    const Art art = randomArt(5);
    const Art sorted = operated(art, sortRange(art.rgb, {16, 231}, SortKey::LIGHTNESS));
    for (int i = 0; i < PALETTE_ENTRIES; ++i) {
        // Inside the range the colours may move; outside it each entry must hold the same three
        // bytes as before.
        if (i >= 16 && i <= 231) continue;
        EXPECT_EQ(std::memcmp(sorted.rgb[i], art.rgb[i], 3), 0) << i;
    }
    // The greys 100..107 come out darkest first, and a hand-checked five.
    const EntryMap byLightness = sortRange(art.rgb, {16, 231}, SortKey::LIGHTNESS);
    // byLightness[i] is the place grey i goes to, so a lighter grey needs a strictly higher place.
    // The eight greys all differ, which rules out ties.
    for (int i = 100; i < 107; ++i) EXPECT_LT(byLightness[i], byLightness[i + 1]) << i;
    PaletteColours five = {};
    // Components are 6-bit, so 0x3f (63) is full. memcpy counts bytes, so the zero bytes in the
    // literals below are copied like the others.
    std::memcpy(five[0], "\x3f\x3f\x3f", 3);  // white
    std::memcpy(five[1], "\x00\x00\x00", 3);  // black
    std::memcpy(five[2], "\x20\x20\x20", 3);  // grey, L 0.60
    std::memcpy(five[3], "\x3f\x3f\x00", 3);  // yellow, L 0.97
    std::memcpy(five[4], "\x00\x00\x3f", 3);  // blue, L 0.45
    const EntryMap fiveSorted = sortRange(five, {0, 4}, SortKey::LIGHTNESS);
    // Darkest to lightest the order is black, blue, grey, yellow, white. White, entry 0, therefore
    // goes to place 4, black to 0, grey stays at 2, yellow stays at 3 and blue goes to 1.
    EXPECT_EQ((std::vector<int>(fiveSorted.begin(), fiveSorted.begin() + 5)), (std::vector<int>{4, 0, 2, 3, 1}));
    // Greys go first in a hue sort, darkest first; equal colours keep their order.
    PaletteColours rgb = {};
    std::memcpy(rgb[0], "\x3f\x00\x00", 3);  // red
    std::memcpy(rgb[1], "\x20\x20\x20", 3);  // grey
    std::memcpy(rgb[2], "\x00\x00\x3f", 3);  // blue
    std::memcpy(rgb[3], "\x05\x05\x05", 3);  // dark grey
    std::memcpy(rgb[4], "\x00\x3f\x00", 3);  // green
    std::memcpy(rgb[5], "\x3f\x00\x00", 3);  // red again
    const EntryMap byHue = sortRange(rgb, {0, 5}, SortKey::HUE);
    // The sorted order is dark grey, grey, red, red again, green, blue. Entry 0 (red) gets place 2
    // and entry 5, the same red, place 3: the lower entry stays ahead.
    EXPECT_EQ((std::vector<int>(byHue.begin(), byHue.begin() + 6)), (std::vector<int>{2, 1, 5, 0, 4, 3}));
}

TEST(SurgeryTest, MergeFreesTheDuplicatesAndIsNothingWithoutThem) {
    const Art art = randomArt(6);
    const EntryMap merge = mergeDuplicates(art.rgb, {0, 255});
    const Art merged = operated(art, merge);
    // Counted after the merge, because the entries it freed are what the tidy-up further down has
    // to move.
    const EntryCounts used = counts(merged);
    // Each of these has a twin at i * 3, so a merge over the whole palette must have sent its
    // pixels to a lower entry.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(used[200 + i], 0u) << "a duplicate is still used: " << 200 + i;
    PaletteColours distinct;
    // Red and green hold the low six bits of the entry number and blue the top two, so no two
    // entries match: entry 70 is (6, 6, 1). The comma keeps both assignments inside the loop.
    for (int i = 0; i < PALETTE_ENTRIES; ++i) distinct[i][0] = distinct[i][1] = static_cast<uint8_t>(i & 63),
                                              distinct[i][2] = static_cast<uint8_t>(i >> 6);
    EXPECT_TRUE(isIdentity(mergeDuplicates(distinct, {0, 255})));
    // Unused entries go to the range's end, used ones keep their order.
    const EntryMap tidy = unusedToEnd(used, {0, 255});
    // The map from the counts is applied to the merged art those counts describe; on the unmerged
    // art it would move entries that are still in use.
    const EntryCounts after = counts(operated(merged, tidy));
    // The scan has no bound of its own. It ends because pixels never use 250..255 and the merge
    // frees 200..219, so some count is zero.
    int firstUnused = 0;
    while (after[firstUnused] != 0) ++firstUnused;
    // From the first unused entry on, none may be in use; a single used one here means a gap was
    // left in the range.
    for (int i = firstUnused; i < PALETTE_ENTRIES; ++i) EXPECT_EQ(after[i], 0u) << i;
}

TEST(SurgeryTest, ARandomSequenceUndoneGivesTheOriginal) {
    const Art art = randomArt(7);
    std::mt19937 random(7);
    Art now = art;
    std::vector<EntryMap> steps;
    for (int step = 0; step < 40; ++step) {
        const Operation& op = OPERATIONS[random() % std::size(OPERATIONS)];
        // Made from the current art, not the first one: after earlier steps the colours and the
        // used entries sit elsewhere.
        const EntryMap map = op.make(now);
        if (!isPermutation(map)) continue;  // a merge's undo keeps its pixels, not a map
        now = operated(now, map);
        steps.push_back(map);
    }
    // Merges are dropped from the sequence, so this makes sure that enough steps were left for the
    // undo to mean something.
    ASSERT_GT(steps.size(), 20u);
    // Undoing runs from the last step to the first, each with its inverse; in another order the
    // maps would not cancel.
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) now = operated(now, inverseMap(*step));
    // Indices and palette bytes are compared directly, which is stricter than asking for the same
    // visible colours.
    EXPECT_EQ(now.pixels, art.pixels);
    EXPECT_EQ(std::memcmp(now.rgb, art.rgb, sizeof art.rgb), 0);
}

TEST(SurgeryTest, HistoryUndoesAndRedoesEveryStepMergesToo) {
    const Art art = randomArt(8);
    Art now = art;
    SurgeryHistory history;
    // With nothing done yet an undo reports false.
    EXPECT_FALSE(undoSurgery(history, now.rgb, now.pixels.data(), now.pixels.size()));
    // The identity map changes nothing, so applying it reports false and adds no step.
    EXPECT_FALSE(applySurgery(history, now.rgb, now.pixels.data(), now.pixels.size(), identityMap()));
    std::mt19937 random(8);
    std::vector<Art> after;  // the art after each step
    for (int step = 0; step < 30; ++step) {
        const Operation& op = OPERATIONS[random() % std::size(OPERATIONS)];
        // A state is kept only when a step was recorded. Operations such as swapping 7 with itself
        // return false, and keeping a state for them would put `after` out of line with the
        // history.
        if (applySurgery(history, now.rgb, now.pixels.data(), now.pixels.size(), op.make(now))) after.push_back(now);
        EXPECT_EQ(shown(now), shown(art)) << op.name;
    }
    // The loops below pair after[i] with step i, so the two lengths must agree before going on.
    ASSERT_EQ(history.done, after.size());
    EXPECT_TRUE(pixelsChanged(history));
    // Undone to the start, then redone to the end, through every state.
    for (size_t i = after.size(); i-- > 0;) {
        // Inside the loop i is the step being undone, so the state expected next is the one after
        // step i - 1, or the starting art for step 0.
        ASSERT_TRUE(undoSurgery(history, now.rgb, now.pixels.data(), now.pixels.size()));
        const Art& expected = i == 0 ? art : after[i - 1];
        ASSERT_EQ(now.pixels, expected.pixels) << i;
        ASSERT_EQ(std::memcmp(now.rgb, expected.rgb, sizeof now.rgb), 0) << i;
    }
    // With all steps undone the pixels count as unchanged, although the steps are still there to
    // be redone.
    EXPECT_FALSE(pixelsChanged(history));
    EXPECT_FALSE(undoSurgery(history, now.rgb, now.pixels.data(), now.pixels.size()));
    for (const Art& expected : after) {
        ASSERT_TRUE(redoSurgery(history, now.rgb, now.pixels.data(), now.pixels.size()));
        ASSERT_EQ(now.pixels, expected.pixels);
        ASSERT_EQ(std::memcmp(now.rgb, expected.rgb, sizeof now.rgb), 0);
    }
    EXPECT_FALSE(redoSurgery(history, now.rgb, now.pixels.data(), now.pixels.size()));
    // A new step after an undo drops what could have been redone.
    undoSurgery(history, now.rgb, now.pixels.data(), now.pixels.size());
    applySurgery(history, now.rgb, now.pixels.data(), now.pixels.size(), swapEntries(1, 2));
    // The undone step must be gone from the list, not merely passed over, so the number done
    // equals the number stored.
    EXPECT_EQ(history.steps.size(), history.done);
    EXPECT_FALSE(redoSurgery(history, now.rgb, now.pixels.data(), now.pixels.size()));
    // A colour edited between steps goes back with its entry.
    SurgeryHistory edits;
    Art edited = art;
    applySurgery(edits, edited.rgb, edited.pixels.data(), edited.pixels.size(), swapEntries(10, 20));
    edited.rgb[20][0] = 63;  // entry 10's colour, now at 20, edited
    undoSurgery(edits, edited.rgb, edited.pixels.data(), edited.pixels.size());
    // The edit made at entry 20 comes back at entry 10. An undo that restored a saved palette
    // would lose it, so the colours have to be moved back by the map.
    EXPECT_EQ(edited.rgb[10][0], 63);
    EXPECT_EQ(std::memcmp(edited.rgb[20], art.rgb[20], 3), 0);
    // Two swaps that cancel leave the pixels as they began.
    SurgeryHistory back;
    Art twice = art;
    applySurgery(back, twice.rgb, twice.pixels.data(), twice.pixels.size(), swapEntries(3, 4));
    EXPECT_TRUE(pixelsChanged(back));
    applySurgery(back, twice.rgb, twice.pixels.data(), twice.pixels.size(), swapEntries(4, 3));
    // Two steps are in the history, yet the answer is false: what counts is their combined effect,
    // not how many there are.
    EXPECT_FALSE(pixelsChanged(back));
}

TEST(SurgeryTest, CommandLineRangesAndPairs) {
    struct Case {
        const char* text;
        bool ok;
        int low, high;
    };
    // Both bounds must lie in 0..255 with the low one first; a lone number is a range of one
    // entry.
    const Case RANGES[] = {{"0-255", true, 0, 255}, {"7", true, 7, 7}, {"16-31", true, 16, 31},
                           {"31-16", false, 0, 0},  {"0-256", false, 0, 0}, {"-5", false, 0, 0},
                           {"a-b", false, 0, 0},    {"", false, 0, 0},     {"1-2-3", false, 0, 0}};
    for (const Case& c : RANGES) {
        EntryRange range;
        EXPECT_EQ(parseEntryRange(c.text, range), c.ok) << c.text;
        if (c.ok) {
            // Packs both bounds into one number, so 16-31 becomes 16031. The high bound stays
            // below 1000, so different ranges cannot collide.
            EXPECT_EQ(range.low * 1000 + range.high, c.low * 1000 + c.high) << c.text;
        }
    }
    int a = 0, b = 0;
    EXPECT_TRUE(parseEntryPair("3:250", a, b));
    EXPECT_EQ(a * 1000 + b, 3250);
    // A pair takes a colon and a range takes a dash; neither separator stands in for the other.
    EXPECT_FALSE(parseEntryPair("3-250", a, b));
    EXPECT_FALSE(parseEntryPair("3:", a, b));
    SortKey key;
    EntryRange range;
    EXPECT_TRUE(parseSortRequest("hue:16-31", key, range));
    EXPECT_EQ(key, SortKey::HUE);
    EXPECT_EQ(range.low * 1000 + range.high, 16031);
    EXPECT_TRUE(parseSortRequest("lightness", key, range));
    // A sort key with no range means the whole palette: 0 * 1000 + 255.
    EXPECT_EQ(range.low * 1000 + range.high, 255);
    EXPECT_FALSE(parseSortRequest("chroma", key, range));
    // The description lists the entries that move, in old->new form, and leaves out those that
    // stay.
    EXPECT_EQ(describeMap(swapEntries(1, 4)), "1->4 4->1");
    EXPECT_EQ(describeMap(identityMap()), "none");
    EntryCounts used{};
    used[0] = used[1] = used[2] = used[9] = 1;
    EXPECT_EQ(describeUse(used), "used: 0-2 9 (4 entries); unused: 3-8 10-255");
}

// ---- WADs ----

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    // Lowest byte first, as WAD and patch fields are stored. The vector must already reach at + 4,
    // because nothing here makes it grow.
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) { b[at] = v & 0xFF, b[at + 1] = v >> 8; }

struct Lump {
    std::string name;
    std::vector<uint8_t> bytes;
};

// Lays out a 12-byte header, the lumps' data one after another, then a directory of 16 bytes per
// lump. Empty lumps, such as section markers, get an entry with size 0.
std::vector<uint8_t> buildWad(const std::vector<Lump>& lumps) {
    std::vector<uint8_t> wad(12);
    std::memcpy(wad.data(), "PWAD", 4);
    std::vector<std::pair<size_t, size_t>> where;
    for (const Lump& l : lumps) {
        where.push_back({wad.size(), l.bytes.size()});
        wad.insert(wad.end(), l.bytes.begin(), l.bytes.end());
    }
    put32(wad, 4, static_cast<uint32_t>(lumps.size()));
    // Taken after the last lump's data and before the first directory entry, when the size of the
    // file so far is the directory's offset.
    put32(wad, 8, static_cast<uint32_t>(wad.size()));
    for (size_t i = 0; i < lumps.size(); ++i) {
        std::vector<uint8_t> entry(16, 0);
        put32(entry, 0, static_cast<uint32_t>(where[i].first));
        put32(entry, 4, static_cast<uint32_t>(where[i].second));
        // Names fill at most eight bytes. The entry starts as zeros, so shorter names are
        // zero-padded, while one of eight has no terminator.
        std::memcpy(entry.data() + 8, lumps[i].name.data(), std::min<size_t>(8, lumps[i].name.size()));
        wad.insert(wad.end(), entry.begin(), entry.end());
    }
    return wad;
}

// A patch from columns of posts (top, pixels); `shareFrom` makes the last
// column point at the first one's data.
std::vector<uint8_t> buildPatch(int height, const std::vector<std::vector<std::pair<int, std::vector<uint8_t>>>>& columns,
                                bool shareLast = false) {
    const int width = static_cast<int>(columns.size()) + (shareLast ? 1 : 0);
    // An 8-byte header, of which the width and height are filled in and the rest stays zero, then
    // one 4-byte offset for each column.
    std::vector<uint8_t> patch(8 + 4 * size_t(width));
    put16(patch, 0, static_cast<uint16_t>(width));
    put16(patch, 2, static_cast<uint16_t>(height));
    for (size_t c = 0; c < columns.size(); ++c) {
        put32(patch, 8 + 4 * c, static_cast<uint32_t>(patch.size()));
        for (const auto& [top, pixels] : columns[c]) {
            // A post is its top, its length, a padding byte, the pixels and another padding byte:
            // length + 4 bytes in all.
            patch.push_back(static_cast<uint8_t>(top));
            patch.push_back(static_cast<uint8_t>(pixels.size()));
            patch.push_back(0);
            patch.insert(patch.end(), pixels.begin(), pixels.end());
            patch.push_back(0);
        }
        // 0xFF in the place of a top ends the column, so a column without posts is this one byte
        // and no post can start at 255.
        patch.push_back(0xFF);
    }
    // The first column's data follows directly after the offsets, at 8 + 4 * width: byte 24 for a
    // patch four columns wide.
    if (shareLast) put32(patch, 8 + 4 * columns.size(), static_cast<uint32_t>(8 + 4 * size_t(width)));
    return patch;
}

// An independent reading of a patch: (column, row) -> index, tall posts
// counting from the last top.
std::map<std::pair<int, int>, uint8_t> decodePatch(const std::vector<uint8_t>& p) {
    std::map<std::pair<int, int>, uint8_t> pixels;
    const int width = p[0] | p[1] << 8;
    for (int c = 0; c < width; ++c) {
        size_t at = p[8 + 4 * c] | p[9 + 4 * c] << 8 | p[10 + 4 * c] << 16;
        // Starting at -1 makes the first post's top absolute even when it is 0.
        int lastTop = -1;
        while (p[at] != 0xFF) {
            // A top that does not rise above the last one is an offset from it: 5 after 200 means
            // row 205.
            const int top = p[at] <= lastTop ? lastTop + p[at] : p[at];
            for (int i = 0; i < p[at + 1]; ++i) pixels[{c, top + i}] = p[at + 3 + i];
            lastTop = top;
            at += 4 + p[at + 1];
        }
    }
    return pixels;
}

std::vector<uint8_t> lumpBytes(const std::vector<uint8_t>& wad, const std::string& name) {
    // Three of the four bytes are read, which is enough for the small files built here.
    const uint32_t count = wad[4] | wad[5] << 8 | wad[6] << 16, dir = wad[8] | wad[9] << 8 | wad[10] << 16;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = wad.data() + dir + 16 * i;
        // strnlen stops at eight bytes because a full-length name has no terminator.
        if (std::string(reinterpret_cast<const char*>(e + 8), strnlen(reinterpret_cast<const char*>(e + 8), 8)) == name) {
            const uint32_t at = e[0] | e[1] << 8 | e[2] << 16, size = e[4] | e[5] << 8 | e[6] << 16;
            return {wad.begin() + at, wad.begin() + at + size};
        }
    }
    // Marks the test as failed without ending it; the caller gets an empty lump.
    ADD_FAILURE() << "no lump " << name;
    return {};
}

// The generator is passed by reference, so successive calls continue one sequence and lumps get
// different bytes.
std::vector<uint8_t> bytesOf(std::mt19937& random, size_t n) {
    std::vector<uint8_t> b(n);
    for (uint8_t& x : b) x = static_cast<uint8_t>(random());
    return b;
}

TEST(SurgeryWadTest, EveryGraphicShowsTheSameColoursAndTheRestIsKept) {
    std::mt19937 random(11);
    std::vector<uint8_t> playpal = bytesOf(random, 768 * 3);
    std::vector<uint8_t> colormap = bytesOf(random, 256 * 34);
    // The fourth column shares the first one's data. Remapping per column would apply the map
    // twice there, and a swap applied twice puts the old index back, so the colour check below
    // would fail.
    const auto patchOfPosts = buildPatch(
        40, {{{0, bytesOf(random, 5)}, {10, bytesOf(random, 7)}, {30, bytesOf(random, 10)}},
             {{3, bytesOf(random, 1)}},
             {}},
        true);
    // Tall: the second post's top (5) is below the first's (200), so it counts from 200.
    const auto tall = buildPatch(300, {{{200, bytesOf(random, 4)}, {5, bytesOf(random, 90)}}});
    const std::vector<Lump> lumps = {
        {"PLAYPAL", playpal},     {"COLORMAP", colormap},        {"THINGS", bytesOf(random, 100)},
        {"DEMO1", bytesOf(random, 300)}, {"TITLEPIC", patchOfPosts}, {"S_START", {}},
        {"TROOA1", tall},         {"S_END", {}},                 {"F_START", {}},
        {"FLOOR0", bytesOf(random, 4096)}, {"F_SKY1", {}},       {"F_END", {}},
        {"NOTES", {'h', 'e', 'l', 'l', 'o'}},
    };
    const std::vector<uint8_t> wad = buildWad(lumps);
    WadIndices indices;
    std::string error;
    ASSERT_TRUE(findWadIndices(wad.data(), wad.size(), indices, error)) << error;
    // TITLEPIC is found outside the sprite markers and TROOA1 between them. The empty F_SKY1 is
    // neither counted as a flat nor reported as skipped.
    EXPECT_EQ(indices.patches, 2);
    EXPECT_EQ(indices.flats, 1);
    EXPECT_TRUE(indices.skipped.empty());
    EXPECT_EQ(describeWadIndices(indices), "2 patches, 1 flat; PLAYPAL, COLORMAP");

    // A swap and a reversal are their own inverses, so they would pass even if the map were
    // applied backwards; the move from 3 to 200 would not.
    for (const EntryMap& map : {swapEntries(0, 255), moveEntry(3, 200), reverseRange({0, 255})}) {
        std::vector<uint8_t> after = wad;
        // The indices were found in `wad` but fit the copy, since remapping replaces bytes in
        // place and moves no lump.
        remapWad(after, indices, map);
        ASSERT_EQ(after.size(), wad.size());
        const std::vector<uint8_t> oldPal = lumpBytes(wad, "PLAYPAL"), newPal = lumpBytes(after, "PLAYPAL");
        const auto colour = [](const std::vector<uint8_t>& pal, int palette, int entry) {
            return std::vector<uint8_t>(pal.begin() + palette * 768 + entry * 3, pal.begin() + palette * 768 + entry * 3 + 3);
        };
        for (const char* name : {"TITLEPIC", "TROOA1"}) {
            // Comparing decoded pixels by position leaves the post bytes out of it, so a changed
            // top or length shows up as a missing pixel.
            const auto before = decodePatch(lumpBytes(wad, name)), now = decodePatch(lumpBytes(after, name));
            ASSERT_EQ(before.size(), now.size()) << name;
            for (const auto& [at, index] : before)
                for (int palette = 0; palette < 3; ++palette)
                    ASSERT_EQ(colour(newPal, palette, now.at(at)), colour(oldPal, palette, index)) << name;
        }
        const auto flatBefore = lumpBytes(wad, "FLOOR0"), flatNow = lumpBytes(after, "FLOOR0");
        for (size_t i = 0; i < flatBefore.size(); ++i) ASSERT_EQ(colour(newPal, 0, flatNow[i]), colour(oldPal, 0, flatBefore[i]));
        // Each light level shows each colour as it did.
        const auto cmBefore = lumpBytes(wad, "COLORMAP"), cmNow = lumpBytes(after, "COLORMAP");
        // A colormap is indexed by entry and also holds entries, so the column moves to map[i] and
        // the value found there is renumbered too.
        for (int row = 0; row < 34; ++row)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ(colour(newPal, 0, cmNow[row * 256 + map[i]]), colour(oldPal, 0, cmBefore[row * 256 + i]));
        for (const char* name : {"THINGS", "DEMO1", "NOTES"}) EXPECT_EQ(lumpBytes(after, name), lumpBytes(wad, name)) << name;
        // The patches' headers and post structure are the same bytes.
        const auto tallBefore = lumpBytes(wad, "TROOA1"), tallNow = lumpBytes(after, "TROOA1");
        // With one column the offsets end at byte 12 and the first post's top, length and padding
        // fill 12..14, so byte 15 is the first pixel and the first that may change.
        EXPECT_TRUE(std::equal(tallBefore.begin(), tallBefore.begin() + 15, tallNow.begin()));
    }
}

TEST(SurgeryWadTest, ATranmapFollowsBothItsIndices) {
    std::mt19937 random(12);
    const std::vector<uint8_t> playpal = bytesOf(random, 768);
    const std::vector<uint8_t> tranmap = bytesOf(random, 65536);
    const std::vector<uint8_t> wad = buildWad({{"PLAYPAL", playpal}, {"TRANMAP", tranmap}});
    WadIndices indices;
    std::string error;
    ASSERT_TRUE(findWadIndices(wad.data(), wad.size(), indices, error)) << error;
    const EntryMap map = moveEntry(10, 240);
    std::vector<uint8_t> after = wad;
    remapWad(after, indices, map);
    const auto now = lumpBytes(after, "TRANMAP");
    // Row, column and stored value all go through the map. Each seventh background is sampled,
    // against all foregrounds.
    for (int bg = 0; bg < 256; bg += 7)
        for (int fg = 0; fg < 256; ++fg) ASSERT_EQ(now[map[bg] * 256 + map[fg]], map[tranmap[bg * 256 + fg]]);
}

TEST(SurgeryWadTest, LumpsThatAreNotGraphicsAreLeftAndBadLayoutsRefused) {
    std::mt19937 random(13);
    // In a sprite section, a PNG (as ports allow) is skipped and named.
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 0};
    const auto wad = buildWad({{"S_START", {}}, {"PNGSPR", png}, {"S_END", {}}, {"F_START", {}},
                               {"ODDFLAT", bytesOf(random, 1000)}, {"F_END", {}}, {"JUNK", bytesOf(random, 64)}});
    WadIndices indices;
    std::string error;
    ASSERT_TRUE(findWadIndices(wad.data(), wad.size(), indices, error)) << error;
    // The search still succeeds: unsuitable lumps inside sections are reported, not treated as
    // errors, and a WAD without a PLAYPAL is accepted.
    EXPECT_EQ(indices.patches + indices.flats, 0);
    // JUNK lies outside both sections, so it is passed over without being named.
    ASSERT_EQ(indices.skipped.size(), 2u);
    EXPECT_EQ(indices.skipped[0], "lump 1 (PNGSPR): not a patch");
    EXPECT_EQ(indices.skipped[1], "lump 4 (ODDFLAT): not a flat of 64, 128 or 256 square");

    std::vector<uint8_t> broken = wad;
    // Seven lumps need a directory of 112 bytes, and this offset leaves 20.
    put32(broken, 8, static_cast<uint32_t>(broken.size() - 20));  // the directory runs off the end
    EXPECT_FALSE(findWadIndices(broken.data(), broken.size(), indices, error));
    EXPECT_EQ(error.rfind("byte 4:", 0), 0u) << error;
    broken = wad;
    const size_t dir = broken[8] | broken[9] << 8 | broken[10] << 16;
    // Directory entries are 16 bytes with the size at +4, so dir + 16 + 4 is the size field of
    // lump 1.
    put32(broken, dir + 16 + 4, 1u << 30);  // PNGSPR's size past the end
    EXPECT_FALSE(findWadIndices(broken.data(), broken.size(), indices, error));
    EXPECT_NE(error.find("lump 1 (PNGSPR) lies outside the file"), std::string::npos) << error;
    const uint8_t notWad[] = "JUNKJUNKJUNKJUNK";
    EXPECT_FALSE(findWadIndices(notWad, sizeof notWad, indices, error));
}

}  // namespace

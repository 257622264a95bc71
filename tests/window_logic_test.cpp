// The window's own logic: the key table, the picture's place, the area
// that must be sent after a change and the screenshots' names.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hosts/sdl/key_map.h"
#include "hosts/sdl/picture_changes.h"
#include "hosts/sdl/screen_scaling.h"
#include "hosts/sdl/screenshot_name.h"
#include "display/screen.h"
#include "pictures/picture.h"
#include "pictureview/picture_drawing.h"
#include "pictureview/picture_viewport.h"
#include "pictureview/shown_picture.h"
#include "platform/dac_ports.h"

namespace {

struct KeyCase {
    SDL_Scancode code;
    unsigned mod;
    KeyPress press;
    BiosKey key;  // when press is BIOS
};

TEST(KeyMapTest, KeysWithModifiersGiveTheirPcCodes) {
    const KeyCase cases[] = {
        // Plain keys the program uses.
        {SDL_SCANCODE_RETURN, KMOD_NONE, KeyPress::BIOS, biosKey(13, 0x1C)},
        {SDL_SCANCODE_KP_ENTER, KMOD_NONE, KeyPress::BIOS, biosKey(13, 0x1C)},
        {SDL_SCANCODE_ESCAPE, KMOD_NONE, KeyPress::BIOS, biosKey(27, 0x01)},
        {SDL_SCANCODE_BACKSPACE, KMOD_NONE, KeyPress::BIOS, biosKey(8, 0x0E)},
        {SDL_SCANCODE_TAB, KMOD_NONE, KeyPress::BIOS, biosKey(9, 0x0F)},
        {SDL_SCANCODE_F5, KMOD_NONE, KeyPress::BIOS, extendedKey(0x3F)},
        {SDL_SCANCODE_F9, KMOD_NONE, KeyPress::BIOS, extendedKey(0x43)},
        {SDL_SCANCODE_UP, KMOD_NONE, KeyPress::BIOS, extendedKey(0x48)},
        {SDL_SCANCODE_RIGHT, KMOD_NONE, KeyPress::BIOS, extendedKey(0x4D)},
        {SDL_SCANCODE_DELETE, KMOD_NONE, KeyPress::BIOS, extendedKey(0x53)},
        // Modified keys have codes of their own, which no command uses.
        {SDL_SCANCODE_F5, KMOD_LSHIFT, KeyPress::BIOS, extendedKey(0x58)},
        {SDL_SCANCODE_F5, KMOD_LALT, KeyPress::BIOS, extendedKey(0x6C)},
        {SDL_SCANCODE_F9, KMOD_RCTRL, KeyPress::BIOS, extendedKey(0x66)},
        {SDL_SCANCODE_F12, KMOD_LALT, KeyPress::BIOS, extendedKey(0x8C)},
        {SDL_SCANCODE_G, KMOD_LALT, KeyPress::BIOS, extendedKey(0x22)},
        {SDL_SCANCODE_W, KMOD_LCTRL, KeyPress::BIOS, biosKey(0x17, 0x11)},
        {SDL_SCANCODE_RIGHT, KMOD_LALT, KeyPress::BIOS, extendedKey(0x9D)},
        {SDL_SCANCODE_RIGHT, KMOD_LCTRL, KeyPress::BIOS, extendedKey(0x74)},
        {SDL_SCANCODE_LEFT, KMOD_LCTRL, KeyPress::BIOS, extendedKey(0x73)},
        {SDL_SCANCODE_END, KMOD_LCTRL, KeyPress::BIOS, extendedKey(0x75)},
        {SDL_SCANCODE_RETURN, KMOD_LCTRL, KeyPress::BIOS, biosKey(10, 0x1C)},
        {SDL_SCANCODE_TAB, KMOD_LSHIFT, KeyPress::BIOS, extendedKey(0x0F)},
        {SDL_SCANCODE_ESCAPE, KMOD_LALT, KeyPress::BIOS, extendedKey(0x01)},
        {SDL_SCANCODE_1, KMOD_LALT, KeyPress::BIOS, extendedKey(0x78)},
        // Ctrl+letters are control characters: Ctrl+M is Enter, Ctrl+C breaks.
        {SDL_SCANCODE_M, KMOD_LCTRL, KeyPress::BIOS, biosKey(13, 0x32)},
        {SDL_SCANCODE_C, KMOD_LCTRL, KeyPress::BIOS, biosKey(3, 0x2E)},
        {SDL_SCANCODE_PAUSE, KMOD_LCTRL, KeyPress::BIOS, KEY_CTRL_BREAK},
        // Characters come as text, alone or with Shift.
        {SDL_SCANCODE_G, KMOD_NONE, KeyPress::TEXT, 0},
        {SDL_SCANCODE_G, KMOD_LSHIFT, KeyPress::TEXT, 0},
        {SDL_SCANCODE_COMMA, KMOD_NONE, KeyPress::TEXT, 0},
        {SDL_SCANCODE_KP_8, KMOD_NUM, KeyPress::TEXT, 0},
        // Keypad without NumLock is the cursor block.
        {SDL_SCANCODE_KP_8, KMOD_NONE, KeyPress::BIOS, extendedKey(0x48)},
        {SDL_SCANCODE_KP_6, KMOD_LCTRL, KeyPress::BIOS, extendedKey(0x74)},
        // Combinations a PC gives nothing for give nothing, not their character.
        {SDL_SCANCODE_COMMA, KMOD_LALT, KeyPress::NONE, 0},
        {SDL_SCANCODE_3, KMOD_LCTRL, KeyPress::NONE, 0},
        {SDL_SCANCODE_PAUSE, KMOD_NONE, KeyPress::NONE, 0},
        // AltGr types text; the right Alt key is AltGr with typing keys, Alt with the others.
        {SDL_SCANCODE_E, KMOD_RALT | KMOD_MODE, KeyPress::TEXT, 0},
        {SDL_SCANCODE_Q, KMOD_RALT, KeyPress::TEXT, 0},
        {SDL_SCANCODE_COMMA, KMOD_RALT, KeyPress::TEXT, 0},
        {SDL_SCANCODE_F5, KMOD_RALT, KeyPress::BIOS, extendedKey(0x6C)},
        {SDL_SCANCODE_RIGHT, KMOD_RALT, KeyPress::BIOS, extendedKey(0x9D)},
        {SDL_SCANCODE_G, KMOD_LALT | KMOD_RALT, KeyPress::BIOS, extendedKey(0x22)},
    };
    for (const KeyCase& c : cases) {
        BiosKey key = 0x1234;
        EXPECT_EQ(biosKeyFor(c.code, c.mod, key), c.press) << static_cast<int>(c.code) << " mod " << c.mod;
        if (c.press == KeyPress::BIOS) {
            EXPECT_EQ(key, c.key) << static_cast<int>(c.code) << " mod " << c.mod;
        }
    }
}

TEST(ScreenScalingTest, LargestCentredFourByThree) {
    struct Case {
        int w, h;
        WindowRect expected;
    } cases[] = {
        {960, 720, {0, 0, 960, 720}},
        {1920, 1080, {240, 0, 1440, 1080}},
        {800, 1000, {0, 200, 800, 600}},
        {321, 241, {0, 0, 321, 240}},
    };
    for (const Case& c : cases) {
        const WindowRect r = screenRect(c.w, c.h);
        EXPECT_EQ(r.x, c.expected.x) << c.w << "x" << c.h;
        EXPECT_EQ(r.y, c.expected.y) << c.w << "x" << c.h;
        EXPECT_EQ(r.w, c.expected.w) << c.w << "x" << c.h;
        EXPECT_EQ(r.h, c.expected.h) << c.w << "x" << c.h;
    }
}

struct Frame {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(SCREEN_WIDTH * SCREEN_HEIGHT, 0);
    uint8_t dac[256][3] = {};
};

struct Pixel {
    int x, y;
    uint8_t index;
};

struct AreaCase {
    const char* name;
    std::vector<Pixel> picture;  // in the frame shown and the frame now
    std::vector<Pixel> drawn;    // in the frame now only
    std::vector<int> entries;    // DAC entries whose colour changed
    PixelArea expected;          // x1 < 0: nothing to send
};

// The area covers the changed pixels and the users of changed entries, and
// only those.  Where a scan that skips pixels could go wrong: changes at the
// ends of a row only, in its middle only, rows that reach past the rows above
// them, and entries used by one pixel, with few or many entries changed.
TEST(ScreenScalingTest, ChangedAreaCoversChangedPixelsAndUsersOfChangedEntries) {
    constexpr int R = SCREEN_WIDTH - 1, B = SCREEN_HEIGHT - 1;
    const AreaCase cases[] = {
        {"nothing changed", {}, {}, {}, {0, 0, -1, -1}},
        {"an entry's one pixel, beside a pixel of an unchanged entry", {{20, 10, 5}, {7, 30, 9}}, {}, {9},
         {7, 30, 7, 30}},
        {"entry 0, used everywhere else: the whole screen", {{20, 10, 5}, {7, 30, 9}}, {}, {0}, {0, 0, R, B}},
        {"row ends only", {}, {{0, 5, 3}, {R, 5, 3}}, {}, {0, 5, R, 5}},
        {"middle only", {}, {{160, 100, 3}}, {}, {160, 100, 160, 100}},
        {"first pixel only", {}, {{0, 0, 1}}, {}, {0, 0, 0, 0}},
        {"last pixel only", {}, {{R, B, 1}}, {}, {R, B, R, B}},
        {"entry at the last pixel only", {{R, B, 9}}, {}, {9}, {R, B, R, B}},
        {"entry at the first pixel only", {{0, 0, 9}}, {}, {9}, {0, 0, 0, 0}},
        {"entry at both ends of a row", {{0, 7, 9}, {R, 7, 9}}, {}, {9}, {0, 7, R, 7}},
        {"entry in the middle of a row", {{150, 7, 9}, {170, 7, 9}}, {}, {9}, {150, 7, 170, 7}},
        {"a lower row reaches further right", {}, {{5, 10, 2}, {200, 20, 2}}, {}, {5, 10, 200, 20}},
        {"a lower row reaches further left", {}, {{200, 10, 2}, {5, 20, 2}}, {}, {5, 10, 200, 20}},
        {"a lower row inside, then past the right", {}, {{100, 10, 2}, {200, 10, 2}, {150, 20, 2}, {250, 20, 2}},
         {}, {100, 10, 250, 20}},
        {"a lower row one pixel past the right", {}, {{100, 10, 2}, {200, 10, 2}, {150, 20, 2}, {201, 20, 2}},
         {}, {100, 10, 201, 20}},
        {"pixel and entry in one row", {{300, 50, 9}}, {{10, 50, 4}}, {9}, {10, 50, 300, 50}},
        {"pixel in one row, entry in another", {{R, 150, 9}}, {{0, 40, 4}}, {9}, {0, 40, R, 150}},
        {"two entries in a row, the higher one further right", {{20, 3, 11}, {100, 3, 12}}, {}, {11, 12},
         {20, 3, 100, 3}},
        {"four entries, one pixel each", {{1, 1, 11}, {R, 2, 12}, {7, B, 13}, {300, 199, 14}}, {}, {11, 12, 13, 14},
         {1, 1, R, B}},
        {"five entries, one pixel each", {{3, 4, 11}, {R, 2, 12}, {7, 190, 13}, {300, 100, 14}, {160, 60, 15}}, {},
         {11, 12, 13, 14, 15}, {3, 2, R, 190}},
        {"changed entries no pixel uses", {{10, 10, 9}}, {}, {200, 201}, {0, 0, -1, -1}},
        {"a pixel drawn in the colour it had", {{10, 10, 9}}, {{10, 10, 9}}, {}, {0, 0, -1, -1}},
        {"a pixel now in an unchanged entry, was in a changed one", {{10, 10, 9}}, {{10, 10, 4}}, {9},
         {10, 10, 10, 10}},
    };
    for (const AreaCase& c : cases) {
        Frame now, shown;
        for (const Pixel& p : c.picture)
            now.pixels[p.y * SCREEN_WIDTH + p.x] = shown.pixels[p.y * SCREEN_WIDTH + p.x] = p.index;
        for (const Pixel& p : c.drawn) now.pixels[p.y * SCREEN_WIDTH + p.x] = p.index;
        for (int e : c.entries) now.dac[e][1] = 33;
        PixelArea area;
        const bool any = changedArea(now.pixels.data(), now.dac, shown.pixels.data(), shown.dac, area);
        ASSERT_EQ(any, c.expected.x1 >= 0) << c.name;
        if (!any) continue;
        EXPECT_EQ(area.x0, c.expected.x0) << c.name;
        EXPECT_EQ(area.y0, c.expected.y0) << c.name;
        EXPECT_EQ(area.x1, c.expected.x1) << c.name;
        EXPECT_EQ(area.y1, c.expected.y1) << c.name;
    }
}

// Random pictures and changes against the definition: the bounding box of
// every pixel whose index changed or whose entry changed colour.
TEST(ScreenScalingTest, ChangedAreaIsTheBoundingBoxOfEveryChangedPixel) {
    uint32_t seed = 12345;
    auto random = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (int round = 0; round < 300; ++round) {
        Frame now, shown;
        // Few colours, so that a changed entry is used in clusters or not at all.
        const uint32_t colours = 2 + random(round % 3 == 0 ? 200 : 12);
        const uint32_t density = 1 + random(4);  // 1: every pixel drawn; 4: a quarter of them
        for (size_t i = 0; i < now.pixels.size(); ++i)
            if (random(density) == 0) now.pixels[i] = shown.pixels[i] = static_cast<uint8_t>(1 + random(colours));
        for (int e = 0; e < 256; ++e) now.dac[e][0] = shown.dac[e][0] = static_cast<uint8_t>(e % 64);
        const uint32_t drawn = random(3) == 0 ? 0 : random(20);
        for (uint32_t i = 0; i < drawn; ++i)
            now.pixels[random(SCREEN_HEIGHT) * SCREEN_WIDTH + random(SCREEN_WIDTH)] = static_cast<uint8_t>(random(256));
        const uint32_t entries = random(7);
        for (uint32_t i = 0; i < entries; ++i) now.dac[1 + random(255)][2] = 17;

        PixelArea expected{SCREEN_WIDTH, SCREEN_HEIGHT, -1, -1};
        for (int y = 0; y < SCREEN_HEIGHT; ++y)
            for (int x = 0; x < SCREEN_WIDTH; ++x) {
                const uint8_t n = now.pixels[y * SCREEN_WIDTH + x];
                if (n == shown.pixels[y * SCREEN_WIDTH + x] && std::memcmp(now.dac[n], shown.dac[n], 3) == 0) continue;
                expected.x0 = std::min(expected.x0, x);
                expected.x1 = std::max(expected.x1, x);
                expected.y0 = std::min(expected.y0, y);
                expected.y1 = std::max(expected.y1, y);
            }
        PixelArea area;
        const bool any = changedArea(now.pixels.data(), now.dac, shown.pixels.data(), shown.dac, area);
        ASSERT_EQ(any, expected.x1 >= 0) << "round " << round;
        if (!any) continue;
        ASSERT_EQ(area.x0, expected.x0) << "round " << round;
        ASSERT_EQ(area.y0, expected.y0) << "round " << round;
        ASSERT_EQ(area.x1, expected.x1) << "round " << round;
        ASSERT_EQ(area.y1, expected.y1) << "round " << round;
    }
}

struct SplitCase {
    const char* name;
    std::vector<Pixel> picture;  // in both frames
    std::vector<Pixel> drawn;    // in the frame now only
    std::vector<int> entries;    // DAC entries whose colour changed
    std::vector<PixelArea> expected;
};

// Every pixel of a rectangle, in one index.
std::vector<Pixel> box(int x0, int y0, int x1, int y1, uint8_t index) {
    std::vector<Pixel> pixels;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) pixels.push_back({x, y, index});
    return pixels;
}

template <typename... More>
std::vector<Pixel> join(std::vector<Pixel> first, const More&... more) {
    (first.insert(first.end(), more.begin(), more.end()), ...);
    return first;
}

// What is sent for a change: the bounding box cut where the changes lie far
// apart, in tiles of 8 x 8 pixels clipped to the box.
TEST(ScreenScalingTest, SplitChangedAreaSendsChangesFarApartSeparately) {
    std::vector<Pixel> scattered;  // nine changes two tiles apart: more than the parts allowed
    for (int i = 0; i < 9; ++i) scattered.push_back({24 * i, 3 * i, 5});
    const SplitCase cases[] = {
        {"one pixel", {}, {{44, 20, 3}}, {}, {{44, 20, 44, 20}}},
        {"a swatch and a preview box in the same rows", {}, join(box(42, 18, 49, 23, 3), box(256, 16, 286, 38, 3)),
         {}, {{42, 16, 55, 23}, {256, 16, 286, 38}}},
        {"a gap of one tile is sent with them", {}, {{10, 5, 1}, {30, 5, 1}}, {}, {{10, 5, 30, 5}}},
        {"a gap of two tiles is not", {}, {{10, 5, 1}, {40, 5, 1}}, {}, {{10, 5, 15, 5}, {40, 5, 40, 5}}},
        {"a column of changes is one part", {}, box(100, 10, 100, 60, 1), {}, {{100, 10, 100, 60}}},
        {"an L", {}, {{100, 10, 1}, {100, 20, 1}, {140, 20, 1}}, {}, {{100, 10, 103, 20}, {136, 16, 140, 20}}},
        {"an entry used in two places of a row", {{20, 70, 9}, {200, 70, 9}}, {}, {9},
         {{20, 70, 23, 70}, {200, 70, 200, 70}}},
        {"an entry used everywhere in a small box", box(10, 10, 40, 30, 9), {}, {9}, {{10, 10, 40, 30}}},
        {"more parts than allowed: the box", {}, scattered, {}, {{0, 0, 192, 24}}},
        {"a box over a quarter of the screen goes whole", {}, {{0, 0, 1}, {200, 120, 1}}, {}, {{0, 0, 200, 120}}},
    };
    for (const SplitCase& c : cases) {
        Frame now, shown;
        for (const Pixel& p : c.picture)
            now.pixels[p.y * SCREEN_WIDTH + p.x] = shown.pixels[p.y * SCREEN_WIDTH + p.x] = p.index;
        for (const Pixel& p : c.drawn) now.pixels[p.y * SCREEN_WIDTH + p.x] = p.index;
        for (int e : c.entries) now.dac[e][1] = 33;
        PixelArea bounds;
        ASSERT_TRUE(changedArea(now.pixels.data(), now.dac, shown.pixels.data(), shown.dac, bounds)) << c.name;
        PixelArea parts[MAX_CHANGED_PARTS];
        const int count = splitChangedArea(now.pixels.data(), now.dac, shown.pixels.data(), shown.dac, bounds, parts);
        ASSERT_EQ(count, static_cast<int>(c.expected.size())) << c.name;
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(parts[i].x0, c.expected[i].x0) << c.name << ", part " << i;
            EXPECT_EQ(parts[i].y0, c.expected[i].y0) << c.name << ", part " << i;
            EXPECT_EQ(parts[i].x1, c.expected[i].x1) << c.name << ", part " << i;
            EXPECT_EQ(parts[i].y1, c.expected[i].y1) << c.name << ", part " << i;
        }
    }
}

// Which part holds each pixel of a picture width pixels wide (-1: none),
// failing where a part is empty or leaves bounds, or two parts overlap.
::testing::AssertionResult mapParts(const PixelArea* parts, int count, const PixelArea& bounds, int width,
                                    std::vector<int>& holder) {
    for (int i = 0; i < count; ++i) {
        const PixelArea& p = parts[i];
        if (!(p.x0 >= bounds.x0 && p.y0 >= bounds.y0 && p.x1 <= bounds.x1 && p.y1 <= bounds.y1 && p.x0 <= p.x1 &&
              p.y0 <= p.y1))
            return ::testing::AssertionFailure() << "part " << i << " is empty or leaves the bounds";
        for (int y = p.y0; y <= p.y1; ++y)
            for (int x = p.x0; x <= p.x1; ++x) {
                int& h = holder[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
                if (h != -1) return ::testing::AssertionFailure() << "parts overlap at " << x << "," << y;
                h = i;
            }
    }
    return ::testing::AssertionSuccess();
}

// Random pictures and changes: the parts lie inside the box, do not
// overlap, hold every changed pixel, and each holds one at least.
TEST(ScreenScalingTest, SplitChangedAreaCoversEveryChangedPixelOnce) {
    uint32_t seed = 777;
    auto random = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    int split = 0;
    for (int round = 0; round < 400; ++round) {
        Frame now, shown;
        const uint32_t colours = 2 + random(round % 3 == 0 ? 200 : 12);
        const uint32_t density = 1 + random(8);
        for (size_t i = 0; i < now.pixels.size(); ++i)
            if (random(density) == 0) now.pixels[i] = shown.pixels[i] = static_cast<uint8_t>(1 + random(colours));
        // Changes in a corner of the screen of random size, so that many
        // boxes stay under a quarter of it and are split.
        const uint32_t w = 1 + random(SCREEN_WIDTH), h = 1 + random(SCREEN_HEIGHT);
        const uint32_t drawn = random(3) == 0 ? 0 : random(12);
        for (uint32_t i = 0; i < drawn; ++i)
            now.pixels[random(h) * SCREEN_WIDTH + random(w)] = static_cast<uint8_t>(random(256));
        const uint32_t entries = random(round % 2 == 0 ? 3 : 7);
        for (uint32_t i = 0; i < entries; ++i) now.dac[1 + random(255)][2] = 17;

        PixelArea bounds;
        if (!changedArea(now.pixels.data(), now.dac, shown.pixels.data(), shown.dac, bounds)) continue;
        PixelArea parts[MAX_CHANGED_PARTS];
        const int count = splitChangedArea(now.pixels.data(), now.dac, shown.pixels.data(), shown.dac, bounds, parts);
        ASSERT_GE(count, 1) << "round " << round;
        ASSERT_LE(count, MAX_CHANGED_PARTS) << "round " << round;
        if (count > 1) ++split;
        std::vector<int> holder(SCREEN_WIDTH * SCREEN_HEIGHT, -1);
        ASSERT_TRUE(mapParts(parts, count, bounds, SCREEN_WIDTH, holder)) << "round " << round;
        std::vector<bool> used(static_cast<size_t>(count), false);
        for (int y = 0; y < SCREEN_HEIGHT; ++y)
            for (int x = 0; x < SCREEN_WIDTH; ++x) {
                const uint8_t n = now.pixels[y * SCREEN_WIDTH + x];
                if (n == shown.pixels[y * SCREEN_WIDTH + x] && std::memcmp(now.dac[n], shown.dac[n], 3) == 0) continue;
                const int i = holder[y * SCREEN_WIDTH + x];
                ASSERT_GE(i, 0) << "round " << round << ": the change at " << x << "," << y << " is not sent";
                used[static_cast<size_t>(i)] = true;
            }
        for (int i = 0; i < count; ++i) EXPECT_TRUE(used[static_cast<size_t>(i)]) << "round " << round << ", part " << i;
    }
    EXPECT_GT(split, 50);  // the rounds did reach the split
}

TEST(ScreenScalingTest, DrawAreaScalesNearestNeighbourIntoTheChangedRectangleOnly) {
    Scaling scaling;
    ASSERT_TRUE(fitScaling(scaling, 960, 720));
    EXPECT_FALSE(fitScaling(scaling, 960, 720));
    Frame frame;
    frame.pixels[1 * SCREEN_WIDTH + 2] = 7;
    uint32_t colors[256];
    for (int i = 0; i < 256; ++i) colors[i] = 0x010101u * static_cast<uint32_t>(i);
    std::vector<uint32_t> surface(960 * 720, 0xDEADBEEF);
    const WindowRect r = drawArea(surface.data(), 960 * 4, scaling, colors, frame.pixels.data(), PixelArea{2, 1, 2, 1});
    EXPECT_EQ(r.x, 6);
    EXPECT_EQ(r.y, 4);  // 720 rows for 200: row 1 is shown on rows 4..7
    EXPECT_EQ(r.w, 3);
    EXPECT_EQ(r.h, 4);
    for (int y = 0; y < 720; ++y)
        for (int x = 0; x < 960; ++x) {
            const bool inside = x >= 6 && x < 9 && y >= 4 && y < 8;
            ASSERT_EQ(surface[y * 960 + x], inside ? colors[7] : 0xDEADBEEF) << x << "," << y;
        }
}

// At every size, whole-number scales (which skip the column table) and
// others alike: inside the rectangle returned, each window pixel shows the
// VGA pixel nearest-neighbour scaling puts there; outside it, nothing is
// written.
TEST(ScreenScalingTest, DrawAreaMatchesNearestNeighbourAtEverySize) {
    uint32_t seed = 99;
    auto random = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % n);
    };
    Frame frame;
    for (uint8_t& p : frame.pixels) p = static_cast<uint8_t>(random(256));
    uint32_t colors[256];
    for (int i = 0; i < 256; ++i) colors[i] = 0x00010203u * static_cast<uint32_t>(i) + 7;
    const struct {
        int w, h;
    } sizes[] = {{960, 720}, {640, 480}, {1280, 960}, {320, 200}, {1000, 500}, {1000, 750}, {333, 777}};
    constexpr uint32_t UNTOUCHED = 0xDEADBEEF;
    for (const auto& size : sizes) {
        Scaling scaling;
        fitScaling(scaling, size.w, size.h);
        const WindowRect& p = scaling.screen;
        for (int round = 0; round < 6; ++round) {
            const int x0 = random(SCREEN_WIDTH), y0 = random(SCREEN_HEIGHT);
            const PixelArea area{x0, y0, x0 + random(SCREEN_WIDTH - x0), y0 + random(SCREEN_HEIGHT - y0)};
            std::vector<uint32_t> surface(static_cast<size_t>(size.w) * size.h, UNTOUCHED);
            const WindowRect r = drawArea(surface.data(), size.w * 4, scaling, colors, frame.pixels.data(), area);
            int inside = 0;
            for (int y = 0; y < size.h; ++y)
                for (int x = 0; x < size.w; ++x) {
                    const uint32_t got = surface[static_cast<size_t>(y) * size.w + x];
                    const bool inRect = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
                    if (!inRect) {
                        ASSERT_EQ(got, UNTOUCHED) << size.w << "x" << size.h << " at " << x << "," << y;
                        continue;
                    }
                    const int sx = (x - p.x) * SCREEN_WIDTH / p.w, sy = (y - p.y) * SCREEN_HEIGHT / p.h;
                    ASSERT_TRUE(sx >= area.x0 && sx <= area.x1 && sy >= area.y0 && sy <= area.y1)
                        << size.w << "x" << size.h << ": " << x << "," << y << " lies outside the area";
                    ASSERT_EQ(got, colors[frame.pixels[sy * SCREEN_WIDTH + sx]])
                        << size.w << "x" << size.h << " at " << x << "," << y;
                    ++inside;
                }
            // Every window pixel showing a VGA pixel of the area was drawn.
            int expected = 0;
            for (int x = 0; x < p.w; ++x)
                for (int y = 0; y < p.h; ++y) {
                    const int sx = x * SCREEN_WIDTH / p.w, sy = y * SCREEN_HEIGHT / p.h;
                    expected += sx >= area.x0 && sx <= area.x1 && sy >= area.y0 && sy <= area.y1;
                }
            ASSERT_EQ(inside, expected) << size.w << "x" << size.h;
        }
    }
}

uint32_t nextRandom(uint32_t& seed, uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
}

// The parts of bounds along tiles of tile x tile pixels holding a pixel of
// a changed entry (-1 when over maxParts), as the picture window finds them.
int changedParts(const bool entryChanged[256], const PixelArea& bounds, int tile, PixelArea* parts, int maxParts) {
    const int across = bounds.x1 / tile - bounds.x0 / tile + 1, down = bounds.y1 / tile - bounds.y0 / tile + 1;
    std::vector<uint8_t> marks(static_cast<size_t>(across) * static_cast<size_t>(down), 0);
    if (!markChangedTiles(entryChanged, bounds, tile, marks.data(), across)) return 0;
    return tileParts(marks.data(), across, tile, bounds, parts, maxParts);
}

// A picture's changed entries, found in random bounds by tiles of 8, 16 or
// 24 pixels: the parts lie in the bounds, do not overlap and hold every
// pixel of a changed entry there; each part's tiles hold one (perhaps just
// outside the bounds); none when the tiles met hold none.
TEST(PictureWindowTest, ChangedTilesCoverEveryPixelOfAChangedEntryOnce) {
    uint32_t seed = 4242;
    const auto random = [&seed](uint32_t n) { return static_cast<int>(nextRandom(seed, n)); };
    int split = 0, none = 0;
    for (int round = 0; round < 300; ++round) {
        const int w = 1 + random(200), h = 1 + random(150);
        const uint32_t colours = 1 + static_cast<uint32_t>(random(round % 3 == 0 ? 250 : 30));
        const uint32_t density = 1 + static_cast<uint32_t>(random(200));
        IndexedPicture picture;
        picture.width = w;
        picture.height = h;
        // Entry 0, which never changes, between the others.
        for (int i = 0; i < w * h; ++i)
            picture.pixels.push_back(static_cast<uint8_t>(random(density) == 0 ? 1 + random(colours) : 0));
        showPicture(std::move(picture), "p", {}, false, 0);
        const uint8_t* indices = pictureIndices();
        bool entryChanged[256] = {};
        const int wanted = round % 2 == 0 ? 1 + random(4) : 5 + random(40);
        for (int i = 0; i < wanted; ++i) entryChanged[1 + random(colours + 4)] = true;
        const int x0 = random(static_cast<uint32_t>(w)), y0 = random(static_cast<uint32_t>(h));
        const PixelArea bounds{x0, y0, x0 + random(static_cast<uint32_t>(w - x0)), y0 + random(static_cast<uint32_t>(h - y0))};
        const int tile = PICTURE_TILE * (1 + random(3));
        PixelArea parts[64];
        const int count = changedParts(entryChanged, bounds, tile, parts, 64);
        if (count < 0) continue;  // more than fit: the window sends the bounds
        split += count > 1;
        none += count == 0;
        std::vector<int> holder(static_cast<size_t>(w) * static_cast<size_t>(h), -1);
        ASSERT_TRUE(mapParts(parts, count, bounds, w, holder)) << "round " << round;
        for (int y = bounds.y0; y <= bounds.y1; ++y)
            for (int x = bounds.x0; x <= bounds.x1; ++x) {
                if (!entryChanged[indices[y * w + x]]) continue;
                ASSERT_GE(holder[static_cast<size_t>(y * w + x)], 0)
                    << "round " << round << ": the change at " << x << "," << y << " is not sent";
            }
        for (int i = 0; i < count; ++i) {
            bool holds = false;
            for (int y = parts[i].y0 / tile * tile; y < std::min(h, (parts[i].y1 / tile + 1) * tile); ++y)
                for (int x = parts[i].x0 / tile * tile; x < std::min(w, (parts[i].x1 / tile + 1) * tile); ++x)
                    holds |= entryChanged[indices[y * w + x]];
            EXPECT_TRUE(holds) << "round " << round << ", part " << i << " of " << count;
        }
    }
    EXPECT_GT(split, 30);  // the rounds did reach the split
    EXPECT_GT(none, 5);    // and changes out of bounds
    closePicture();
}

// An entry on every row (index (x + y) mod 256 in a 320 x 200 picture): its
// tiles go, a small part of the picture, until they need more parts than
// allowed.
TEST(PictureWindowTest, AnEntryScatteredOverThePictureSendsItsTilesOnly) {
    constexpr int W = 320, H = 200;
    IndexedPicture picture;
    picture.width = W;
    picture.height = H;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) picture.pixels.push_back(static_cast<uint8_t>((x + y) % 256));
    showPicture(std::move(picture), "p", {}, false, 0);
    bool entryChanged[256] = {};
    entryChanged[37] = true;
    const PixelArea bounds{0, 0, W - 1, H - 1};
    PixelArea parts[256];
    const int count = changedParts(entryChanged, bounds, PICTURE_TILE, parts, 256);
    ASSERT_GT(count, 1);
    int sent = 0;
    for (int i = 0; i < count; ++i) sent += (parts[i].x1 - parts[i].x0 + 1) * (parts[i].y1 - parts[i].y0 + 1);
    EXPECT_LT(sent, W * H / 5) << count << " parts";
    EXPECT_EQ(changedParts(entryChanged, bounds, PICTURE_TILE, parts, count - 1), -1);
    closePicture();
}

// The picture window's path for a change, step by step over random edits,
// zooms and pans: drawing only the changed parts leaves the window as each
// pixel's entry colours it now (black around the picture).
TEST(PictureWindowTest, DrawingOnlyTheChangedPartsShowsThePictureAsItIsNow) {
    uint32_t seed = 31337;
    const auto random = [&seed](uint32_t n) { return static_cast<int>(nextRandom(seed, n)); };
    for (int round = 0; round < 40; ++round) {
        const int w = 1 + random(70), h = 1 + random(50);
        IndexedPicture picture;
        picture.width = w;
        picture.height = h;
        const uint32_t colours = 2 + static_cast<uint32_t>(random(round % 4 == 0 ? 254 : 20));
        for (int i = 0; i < w * h; ++i) picture.pixels.push_back(static_cast<uint8_t>(random(colours)));
        resetDac();
        showPicture(std::move(picture), "p", {}, false, 0);
        PictureViewport view;
        view.zoom = 1 + random(6);
        resizeViewport(view, 1 + random(200), 1 + random(150), w, h);
        panViewport(view, random(300) - 150, random(300) - 150, w, h);
        std::vector<uint32_t> surface(static_cast<size_t>(view.windowW) * static_cast<size_t>(view.windowH), 0xDEADBEEF);
        const int pitch = view.windowW * 4;
        bool entryChanged[256];
        std::vector<uint8_t> marks;
        refreshPicture(0, entryChanged);
        drawPictureArea(surface.data(), pitch, view, pictureTable(), 0, 0, view.windowW, view.windowH);
        for (int step = 0; step < 12; ++step) {
            const int edits = step % 4 == 3 ? 100 : 1 + random(6);
            for (int i = 0; i < edits; ++i)
                vgaDac.rgb[random(colours)][random(3)] = static_cast<uint8_t>(random(64));
            const int changed = refreshPicture(0, entryChanged);
            if (changed == 0) continue;
            PixelArea parts[32];
            const int count = changedViewParts(view, w, h, entryChanged, changed, marks, parts, 32);
            for (int i = 0; i < count; ++i) {
                int x0, y0, x1, y1;
                viewportWindowArea(view, parts[i], x0, y0, x1, y1);
                drawPictureArea(surface.data(), pitch, view, pictureTable(), x0, y0, x1, y1);
            }
            uint32_t dac[256];
            dacColors(dac);
            for (int y = 0; y < view.windowH; ++y)
                for (int x = 0; x < view.windowW; ++x) {
                    int px, py;
                    const uint32_t expected =
                        viewportPixel(view, x, y, w, h, px, py) ? dac[pictureIndices()[py * w + px]] : 0;
                    ASSERT_EQ(surface[static_cast<size_t>(y * view.windowW + x)], expected)
                        << "round " << round << ", step " << step << ", zoom " << view.zoom << ": window pixel " << x
                        << "," << y;
                }
        }
    }
    closePicture();
    resetDac();
}

// A directory of screenshots, open for createScreenshotFile.
struct ShotDirectory {
    std::string path;
    int fd = -1;
    ShotDirectory() {
        char pattern[] = "/tmp/dacpal-shots-XXXXXX";
        path = mkdtemp(pattern);
        fd = open(path.c_str(), O_RDONLY | O_DIRECTORY);
    }
    ~ShotDirectory() {
        close(fd);
        std::system(("rm -rf " + path).c_str());
    }
    std::string file(int number) const { return path + "/" + screenshotName(number); }
    // Earlier screenshots, each holding its own name.
    void take(int from, int to) const {
        for (int n = from; n <= to; ++n) write(n, screenshotName(n));
    }
    void write(int number, const std::string& text) const {
        const int f = open(file(number).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(f, 0);
        ASSERT_EQ(::write(f, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(f);
    }
    std::string read(int number) const {
        char buffer[64] = {};
        const int f = open(file(number).c_str(), O_RDONLY);
        if (f < 0) return "(none)";
        const ssize_t n = ::read(f, buffer, sizeof buffer - 1);
        close(f);
        return std::string(buffer, static_cast<size_t>(std::max<ssize_t>(n, 0)));
    }
    bool exists(int number) const {
        struct stat info;
        return lstat(file(number).c_str(), &info) == 0;
    }
};

// One Ctrl+F5: the number created, or -1 (errno in error).
int shoot(ScreenshotNames& names, const ShotDirectory& dir, int* error = nullptr) {
    std::string name;
    const int fd = createScreenshotFile(names, dir.fd, name);
    if (error) *error = fd < 0 ? errno : 0;
    if (fd < 0) return -1;
    close(fd);
    EXPECT_EQ(name.size(), 15u);
    return std::atoi(name.c_str() + 7);
}

TEST(ScreenshotNameTest, NamesHaveFourDigits) {
    EXPECT_EQ(screenshotName(1), "dacpal-0001.png");
    EXPECT_EQ(screenshotName(42), "dacpal-0042.png");
    EXPECT_EQ(screenshotName(9999), "dacpal-9999.png");
}

TEST(ScreenshotNameTest, EachScreenshotIsANewFileAndLaterOnesCostOneCall) {
    ShotDirectory dir;
    ScreenshotNames names;
    EXPECT_EQ(shoot(names, dir), 1);
    EXPECT_TRUE(dir.exists(1));
    const long before = names.probes;
    EXPECT_EQ(shoot(names, dir), 2);
    EXPECT_EQ(names.probes - before, 1);
    EXPECT_EQ(shoot(names, dir), 3);
}

// Thousands of earlier screenshots cost a few dozen look-ups, once; none of
// them is touched.
TEST(ScreenshotNameTest, ThousandsTakenCostAFewLookUps) {
    struct Case {
        int taken;
        long mostProbes;
    } cases[] = {{1, 4}, {9000, 40}, {LAST_SCREENSHOT_NUMBER - 1, 40}};
    for (const Case& c : cases) {
        ShotDirectory dir;
        dir.take(1, c.taken);
        ScreenshotNames names;
        EXPECT_EQ(shoot(names, dir), c.taken + 1) << c.taken;
        EXPECT_LE(names.probes, c.mostProbes) << c.taken;
        EXPECT_EQ(dir.read(1), screenshotName(1)) << c.taken;
        EXPECT_EQ(dir.read(c.taken), screenshotName(c.taken)) << c.taken;
        if (c.taken + 1 < LAST_SCREENSHOT_NUMBER) {
            const long before = names.probes;
            EXPECT_EQ(shoot(names, dir), c.taken + 2) << c.taken;
            EXPECT_EQ(names.probes - before, 1) << c.taken;
        }
    }
}

TEST(ScreenshotNameTest, ANameTakenMeanwhileIsSkippedNotReplaced) {
    ShotDirectory dir;
    ScreenshotNames names;
    ASSERT_EQ(shoot(names, dir), 1);
    dir.write(2, "someone else's");
    ASSERT_EQ(symlink((dir.path + "/elsewhere").c_str(), dir.file(3).c_str()), 0);  // dangling
    EXPECT_EQ(shoot(names, dir), 4);
    EXPECT_EQ(dir.read(2), "someone else's");
    struct stat info;
    EXPECT_NE(lstat((dir.path + "/elsewhere").c_str(), &info), 0) << "the link was followed";
}

TEST(ScreenshotNameTest, AtTheLastNumberTheGapsBelowAreUsedAndThenNothingIsReplaced) {
    ShotDirectory dir;
    dir.take(1, LAST_SCREENSHOT_NUMBER);
    ASSERT_EQ(unlink(dir.file(42).c_str()), 0);
    ScreenshotNames names;
    EXPECT_EQ(shoot(names, dir), 42);
    int error = 0;
    EXPECT_EQ(shoot(names, dir, &error), -1);
    EXPECT_EQ(error, EEXIST);
    EXPECT_EQ(dir.read(LAST_SCREENSHOT_NUMBER), screenshotName(LAST_SCREENSHOT_NUMBER));
    EXPECT_EQ(dir.read(1), screenshotName(1));
    EXPECT_EQ(dir.read(43), screenshotName(43));
    // Freed again later, a name is found again.
    ASSERT_EQ(unlink(dir.file(7).c_str()), 0);
    EXPECT_EQ(shoot(names, dir), 7);
}

TEST(ScreenshotNameTest, ADirectoryThatRefusesEndsTheSearchAtOnce) {
    ShotDirectory dir;
    ASSERT_EQ(rmdir(dir.path.c_str()), 0);  // still open, but no file can be made in it
    ScreenshotNames names;
    int error = 0;
    EXPECT_EQ(shoot(names, dir, &error), -1);
    EXPECT_EQ(error, ENOENT);
    EXPECT_LE(names.probes, 3);
}

}  // namespace

// The window's own logic: the key table, the picture's place and the area
// that must be sent after a change.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hosts/sdl/key_map.h"
#include "hosts/sdl/picture.h"
#include "services/screen.h"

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
        // AltGr types text.
        {SDL_SCANCODE_E, KMOD_RALT | KMOD_MODE, KeyPress::TEXT, 0},
    };
    for (const KeyCase& c : cases) {
        BiosKey key = 0x1234;
        EXPECT_EQ(biosKeyFor(c.code, c.mod, key), c.press) << static_cast<int>(c.code) << " mod " << c.mod;
        if (c.press == KeyPress::BIOS) {
            EXPECT_EQ(key, c.key) << static_cast<int>(c.code) << " mod " << c.mod;
        }
    }
}

TEST(PictureTest, LargestCentredFourByThree) {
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
        const WindowRect r = pictureRect(c.w, c.h);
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

TEST(PictureTest, ChangedAreaCoversChangedPixelsAndUsersOfChangedEntries) {
    Frame now, shown;
    PixelArea area;
    EXPECT_FALSE(changedArea(now.pixels.data(), now.dac, shown.pixels.data(), shown.dac, area));

    now.pixels[10 * SCREEN_WIDTH + 20] = 5;
    now.pixels[30 * SCREEN_WIDTH + 7] = 9;
    ASSERT_TRUE(changedArea(now.pixels.data(), now.dac, shown.pixels.data(), shown.dac, area));
    EXPECT_EQ(area.x0, 7);
    EXPECT_EQ(area.y0, 10);
    EXPECT_EQ(area.x1, 20);
    EXPECT_EQ(area.y1, 30);

    // An entry that changed colour: every pixel using it, and only those.
    shown = now;
    now.dac[9][1] = 40;
    ASSERT_TRUE(changedArea(now.pixels.data(), now.dac, shown.pixels.data(), shown.dac, area));
    EXPECT_EQ(area.x0, 7);
    EXPECT_EQ(area.x1, 7);
    EXPECT_EQ(area.y0, 30);
    EXPECT_EQ(area.y1, 30);

    // Entry 0 is used everywhere else: the whole screen.
    shown = now;
    now.dac[0][2] = 1;
    ASSERT_TRUE(changedArea(now.pixels.data(), now.dac, shown.pixels.data(), shown.dac, area));
    EXPECT_EQ(area.x0, 0);
    EXPECT_EQ(area.y0, 0);
    EXPECT_EQ(area.x1, SCREEN_WIDTH - 1);
    EXPECT_EQ(area.y1, SCREEN_HEIGHT - 1);

    // An entry no pixel uses changes nothing on the screen.
    shown = now;
    now.dac[200][0] = 63;
    EXPECT_FALSE(changedArea(now.pixels.data(), now.dac, shown.pixels.data(), shown.dac, area));
}

TEST(PictureTest, DrawAreaScalesNearestNeighbourIntoTheChangedRectangleOnly) {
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

}  // namespace

// Palette surgery in the picture window, through the whole program on the
// headless host: drops and keys on the strip of entries remap the picture
// so it looks the same, undo and redo to any depth, F5 saves the picture
// with the palette (and a failure at any file call leaves both as they
// were, or both saved), Esc keeps a remapped picture in the rescue place;
// and the strip's layout and drawing.
#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <unistd.h>

#include "files/picture_save.h"
#include "palette/palette.h"
#include "pictures/picture.h"
#include "pictureview/palette_strip.h"
#include "pictureview/picture_surgery.h"
#include "pictureview/shown_picture.h"
#include "platform/host_files.h"
#include "picture_samples.h"
#include "test_support.h"

namespace {

constexpr int W = 32, H = 9;

// Every entry is used (167 is odd, so the first 256 pixels take each once),
// 255 only once.
int indexAt(int x, int y) { return (y * W + x) * 167 % 256; }

// The palette: entries 64 apart share a colour, so a merge has work.
std::array<int, 3> withDuplicates(int i) { return {i % 64, (i * 3 + 1) % 64, (i * 7 + 2) % 64}; }
// No two entries alike.
std::array<int, 3> allDistinct(int i) { return {i % 64, i / 64 * 20, (i * 5) % 64}; }

Bytes testPcx() {
    Bytes b = pcxHeader(8, 1, 0, 0, W - 1, H - 1, W);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int v = indexAt(x, y);
            if (v >= 0xC0) b.push_back(0xC1);  // a run of one: the byte itself would be a count
            b.push_back(static_cast<uint8_t>(v));
        }
    addPcxPalette(b);
    return b;
}

std::string paletteText(const std::function<std::array<int, 3>(int)>& entry) {
    std::string text;
    for (int i = 0; i < 256; ++i) {
        const auto e = entry(i);
        text += std::to_string(e[0]) + "," + std::to_string(e[1]) + "," + std::to_string(e[2]) + "\r\n";
    }
    return text;
}

// The colour each pixel shows, as the DAC's 6-bit values.
using Look = std::vector<std::array<uint8_t, 3>>;
Look lookOf(const uint8_t* pixels, const uint8_t (*rgb)[3], size_t count) {
    Look look(count);
    for (size_t i = 0; i < count; ++i) look[i] = {rgb[pixels[i]][0], rgb[pixels[i]][1], rgb[pixels[i]][2]};
    return look;
}
Look shownLook() {
    return lookOf(pictureIndices(), vgaDac.rgb, static_cast<size_t>(pictureWidth()) * pictureHeight());
}
Look originalLook(const std::function<std::array<int, 3>(int)>& entry) {
    Look look;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const auto e = entry(indexAt(x, y));
            look.push_back({static_cast<uint8_t>(e[0]), static_cast<uint8_t>(e[1]), static_cast<uint8_t>(e[2])});
        }
    return look;
}

HeadlessEvent key(BiosKey k) { return HeadlessEvent{HeadlessEvent::KEY, k}; }
HeadlessEvent stripClick(int entry, bool shift = false) {
    HeadlessEvent e{HeadlessEvent::STRIP_CLICK};
    e.x = entry;
    e.shift = shift;
    return e;
}
HeadlessEvent drop(int from, int to, bool move = false) {
    HeadlessEvent e{HeadlessEvent::STRIP_DROP};
    e.x = from;
    e.y = to;
    e.shift = move;
    return e;
}
HeadlessEvent pictureKey(PictureCommand command) {
    HeadlessEvent e{HeadlessEvent::PICTURE_KEY};
    e.command = command;
    return e;
}
std::vector<HeadlessEvent> onRange(int low, int high, PictureCommand command) {
    return {stripClick(low), stripClick(high, true), pictureKey(command)};
}

class PictureSurgeryTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        resetProgramState();
        pcx = testPcx();
        writeFile("art.pcx", std::string(pcx.begin(), pcx.end()));
        usePalette(withDuplicates);
    }
    void TearDown() override {
        headlessSetKeySource(nullptr);
        resetProgramState();
        TempDirTest::TearDown();
    }
    void usePalette(const std::function<std::array<int, 3>(int)>& entry) {
        paletteOf = entry;
        writeFile("pal.pal", paletteText(entry));
    }
    RunResult run(const std::vector<HeadlessEvent>& events) {
        ProgramOptions options;
        options.picture = "art.pcx";
        options.file = "pal.pal";
        return runWithEvents(events, [&] { runProgram(options); });
    }
    // The DAC as a palette file's text.
    static std::string dacText() {
        std::string text;
        for (int i = 0; i < 256; ++i)
            text += std::to_string(vgaDac.rgb[i][0]) + "," + std::to_string(vgaDac.rgb[i][1]) + "," +
                    std::to_string(vgaDac.rgb[i][2]) + "\r\n";
        return text;
    }
    // What a picture file shows, through its own palette.
    Look fileLook(const std::string& name) const {
        const std::string bytes = readFile(name);
        IndexedPicture p;
        EXPECT_TRUE(readPicture(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), p).ok) << name;
        if (p.width != W || p.height != H) return {};
        return lookOf(p.pixels.data(), p.palette.rgb, p.pixels.size());
    }
    std::vector<uint8_t> fileIndices(const std::string& name) const {
        const std::string bytes = readFile(name);
        IndexedPicture p;
        readPicture(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), p);
        return p.pixels;
    }
    Bytes pcx;
    std::function<std::array<int, 3>(int)> paletteOf;
};

// Each operation moves entries (the DAC and the indices change) and every
// pixel shows the colour it showed.
TEST_F(PictureSurgeryTest, EveryOperationKeepsEveryPixelsColour) {
    struct Case {
        const char* what;
        std::vector<HeadlessEvent> events;
    };
    using C = PictureCommand;
    const Case cases[] = {
        {"swap the ends", {drop(0, 255)}},
        {"swap two inside", {drop(37, 12)}},
        {"move the first to the last", {drop(0, 255, true)}},
        {"move the last to the first", {drop(255, 0, true)}},
        {"move one on", {drop(100, 101, true)}},
        {"sort all by lightness", onRange(0, 255, C::SORT_LIGHTNESS)},
        {"sort a range by hue, picked backwards", onRange(200, 16, C::SORT_HUE)},
        {"reverse all", onRange(0, 255, C::REVERSE)},
        {"reverse the last two", onRange(254, 255, C::REVERSE)},
        {"merge all", onRange(0, 255, C::MERGE)},
        {"merge the end", onRange(128, 255, C::MERGE)},
        {"merge, then the freed entries to the end", {stripClick(0), stripClick(255, true), pictureKey(C::MERGE),
                                                      pictureKey(C::UNUSED_TO_END)}},
    };
    const Look before = originalLook(paletteOf);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetProgramState();
        const RunResult r = run(c.events);
        ASSERT_EQ(r.why, ProgramExit::KEYS_EXHAUSTED);
        EXPECT_GE(headlessPictureCommands(), 1);
        EXPECT_TRUE(pictureRemapped());
        EXPECT_TRUE(shownLook() == before);
        // And as the window shows it, through the colours it was drawn with.
        for (size_t i = 0; i < before.size(); ++i) {
            const auto& e = before[i];
            const uint32_t want = uint32_t{widenComponent(e[0])} << 16 | uint32_t{widenComponent(e[1])} << 8 |
                                  widenComponent(e[2]);
            if (headlessPictureColors()[i] != want) {
                ADD_FAILURE() << "pixel " << i << " shows another colour";
                break;
            }
        }
    }
    // The freed entries went to the end: 64 colours used, in 0..63.
    resetProgramState();
    run({stripClick(0), stripClick(255, true), pictureKey(C::MERGE), pictureKey(C::UNUSED_TO_END)});
    for (int e = 0; e < 256; ++e) EXPECT_EQ(pictureEntryCounts()[e] > 0, e < 64) << e;
}

// What does nothing changes nothing and records no step.
TEST_F(PictureSurgeryTest, OperationsThatMoveNothingAreNoSteps) {
    using C = PictureCommand;
    struct Case {
        const char* what;
        bool distinct;
        std::vector<HeadlessEvent> events;
    };
    const Case cases[] = {
        {"merge with no duplicates", true, onRange(0, 255, C::MERGE)},
        {"a drop where it started", false, {drop(9, 9)}},
        {"reverse one entry", false, onRange(40, 40, C::REVERSE)},
        {"a key with no range", false, {pictureKey(C::SORT_LIGHTNESS)}},
        {"undo with nothing done", false, {pictureKey(C::UNDO)}},
        {"a drop inside the colour editor", false, {key(K_ENTER), drop(1, 2), key(K_ESC)}},
        {"a key inside the gradient tool", false, {stripClick(0), stripClick(9, true), key(biosKey('g')),
                                                   pictureKey(C::REVERSE)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetProgramState();
        usePalette(c.distinct ? allDistinct : withDuplicates);
        run(c.events);
        EXPECT_EQ(headlessPictureCommands(), 0);
        EXPECT_FALSE(pictureRemapped());
        EXPECT_EQ(dacText(), paletteText(paletteOf));
        EXPECT_TRUE(std::vector<uint8_t>(pictureIndices(), pictureIndices() + W * H) == fileIndices("art.pcx"));
    }
}

// A random sequence of every operation, undone step by step to the start,
// gives the palette and pixels back; redone, the state it reached.
TEST_F(PictureSurgeryTest, ARandomSequenceUndoneToTheStartGivesTheOriginalBack) {
    using C = PictureCommand;
    std::mt19937 random(28);
    const auto entry = [&] { return static_cast<int>(random() % 256); };
    std::vector<HeadlessEvent> events;
    const C ops[] = {C::SORT_LIGHTNESS, C::SORT_HUE, C::REVERSE, C::MERGE, C::UNUSED_TO_END};
    for (int i = 0; i < 60; ++i) {
        if (random() % 3 == 0) {
            events.push_back(drop(entry(), entry(), random() % 2 == 0));
        } else {
            for (const HeadlessEvent& e : onRange(entry(), entry(), ops[random() % 5])) events.push_back(e);
        }
    }
    run(events);
    const int steps = headlessPictureCommands();
    ASSERT_GT(steps, 40);
    const std::string after = dacText();
    const std::vector<uint8_t> pixelsAfter(pictureIndices(), pictureIndices() + W * H);
    EXPECT_TRUE(shownLook() == originalLook(paletteOf));

    std::vector<HeadlessEvent> undoRedo = events;
    for (int i = 0; i < steps + 3; ++i) undoRedo.push_back(pictureKey(C::UNDO));  // past the start: refused
    resetProgramState();
    run(undoRedo);
    EXPECT_EQ(headlessPictureCommands(), 2 * steps);
    EXPECT_EQ(dacText(), paletteText(paletteOf));
    EXPECT_TRUE(std::vector<uint8_t>(pictureIndices(), pictureIndices() + W * H) == fileIndices("art.pcx"));
    EXPECT_FALSE(pictureRemapped());

    for (int i = 0; i < steps; ++i) undoRedo.push_back(pictureKey(C::REDO));
    resetProgramState();
    run(undoRedo);
    EXPECT_EQ(dacText(), after);
    EXPECT_TRUE(std::vector<uint8_t>(pictureIndices(), pictureIndices() + W * H) == pixelsAfter);
}

// F9 after a surgery puts back the colours as they were when the editor
// opened, in the entries' new order: the art keeps its look.
TEST_F(PictureSurgeryTest, F9AfterASwapKeepsTheArt) {
    run({drop(0, 200), key(K_ENTER), key(K_RIGHT), key(K_RIGHT), key(K_ESC), key(K_F9)});
    EXPECT_TRUE(shownLook() == originalLook(paletteOf));
    EXPECT_EQ(vgaDac.rgb[200][1], withDuplicates(0)[1]);
    EXPECT_EQ(vgaDac.rgb[0][1], withDuplicates(200)[1]);
}

// The title names the entry under the pointer with its pixel count.
TEST_F(PictureSurgeryTest, TheStripTitleNamesTheEntryAndItsPixels) {
    run({drop(0, 255)});
    const auto e = withDuplicates(0);
    EXPECT_EQ(stripTitle(255), "dacpal: art.pcx (32 x 9): entry 255 (" + std::to_string(e[0]) + "," +
                                   std::to_string(e[1]) + "," + std::to_string(e[2]) + "), " +
                                   std::to_string(pictureEntryCounts()[255]) + " pixels");
    EXPECT_EQ(pictureEntryCounts()[0], 1u);  // 255 was used once
    EXPECT_NE(stripTitle(0).find("), 1 pixel"), std::string::npos);
    const std::pair<uint64_t, const char*> counts[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {1204, "1,204"},
                                                       {1234567, "1,234,567"}, {100000, "100,000"}};
    for (const auto& [n, text] : counts) EXPECT_EQ(groupedCount(n), text);
}

// F5 after a surgery writes the picture, in its own kind, and the palette;
// the two still match.  Ctrl+S writes the picture alone.
TEST_F(PictureSurgeryTest, F5SavesThePictureAndThePaletteTogether) {
    const Look before = originalLook(paletteOf);
    run({drop(3, 250), stripClick(0), stripClick(255, true), pictureKey(PictureCommand::SORT_HUE), key(K_F5)});
    EXPECT_EQ(readFile("pal.pal"), dacText());
    EXPECT_TRUE(fileLook("art.pcx") == before);
    EXPECT_TRUE(fileIndices("art.pcx") == std::vector<uint8_t>(pictureIndices(), pictureIndices() + W * H));
    EXPECT_EQ(screenText(22, 4, 17), "Picture: art.pcx ");

    // Without a surgery, F5 is the classic one: the picture is not touched.
    resetProgramState();
    writeFile("art.pcx", std::string(pcx.begin(), pcx.end()));
    usePalette(withDuplicates);
    run({key(K_ENTER), key(K_RIGHT), key(K_ENTER), key(K_F5)});
    EXPECT_EQ(readFile("art.pcx"), std::string(pcx.begin(), pcx.end()));
    EXPECT_NE(readFile("pal.pal"), paletteText(paletteOf));

    // Ctrl+S: the picture, and the palette left as it was.
    resetProgramState();
    usePalette(withDuplicates);
    run({drop(1, 2), pictureKey(PictureCommand::SAVE_PICTURE)});
    EXPECT_EQ(headlessPictureMessage(), "saved as art.pcx");
    EXPECT_EQ(readFile("pal.pal"), paletteText(paletteOf));
    EXPECT_TRUE(fileLook("art.pcx") == before);
    EXPECT_FALSE(pictureRemapped());
}

// A picture of a kind dacpal does not write goes to NAME-1.png beside it,
// and F5 writes there again next time.
TEST_F(PictureSurgeryTest, APictureWithNoWriterGoesToAPngBesideIt) {
    const Bytes screen = [] {
        Bytes b(SCREEN_BYTES_13H);
        for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 7 % 256);
        return b;
    }();
    writeFile("art.pcx", std::string(screen.begin(), screen.end()));  // a raw screen, by its content
    writeFile("art-1.png", "someone else's");
    std::string err;
    err = stderrOf(dir, [&] { run({drop(0, 1), key(K_F5), key(K_ENTER), drop(5, 6), key(K_F5)}); });
    EXPECT_EQ(readFile("art.pcx"), std::string(screen.begin(), screen.end()));
    EXPECT_EQ(readFile("art-1.png"), "someone else's");
    ASSERT_TRUE(exists("art-2.png"));
    EXPECT_NE(err.find("art.pcx: dacpal writes no picture of its kind: the remapped picture is saved as art-2.png"),
              std::string::npos) << err;
    EXPECT_FALSE(exists("art-3.png"));
    const std::string png = readFile("art-2.png");
    IndexedPicture p;
    ASSERT_TRUE(readPicture(reinterpret_cast<const uint8_t*>(png.data()), png.size(), p).ok);
    ASSERT_EQ(p.pixels.size(), screen.size());
    for (size_t i = 0; i < screen.size(); i += 97)
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(p.palette.rgb[p.pixels[i]][c], withDuplicates(screen[i])[c]) << i;
    EXPECT_EQ(readFile("pal.pal"), dacText());
}

// Esc with the remapped picture unsaved asks nothing: both go to the
// rescue place and standard error says where.
TEST_F(PictureSurgeryTest, EscKeepsAnUnsavedRemappedPictureAndItsPalette) {
    std::string err = stderrOf(dir, [&] { run({drop(0, 9), key(K_ESC)}); });
    EXPECT_EQ(readFile("art.pcx"), std::string(pcx.begin(), pcx.end()));
    EXPECT_EQ(readFile("pal.pal"), paletteText(paletteOf));
    ASSERT_TRUE(exists("art.rescue.pcx")) << err;
    ASSERT_TRUE(exists("pal.rescue.pal")) << err;
    EXPECT_TRUE(fileLook("art.rescue.pcx") == originalLook(paletteOf));
    EXPECT_NE(err.find("it is kept in art.rescue.pcx"), std::string::npos) << err;
    EXPECT_NE(err.find("\ndacpal: the palette is kept in pal.rescue.pal\n"), std::string::npos) << err;  // no empty name

    // Undone, nothing is left to keep.
    resetProgramState();
    unlink((dir + "/art.rescue.pcx").c_str());
    unlink((dir + "/pal.rescue.pal").c_str());
    err = stderrOf(dir, [&] { run({drop(0, 9), pictureKey(PictureCommand::UNDO), key(K_ESC)}); });
    EXPECT_FALSE(exists("art.rescue.pcx"));
    EXPECT_EQ(err, "");
}

// Closing the window with the remapped picture unsaved keeps both too, as
// Esc does.
TEST_F(PictureSurgeryTest, ClosingTheWindowKeepsAnUnsavedRemappedPictureAndItsPalette) {
    const std::string err = stderrOf(dir, [&] {
        headlessCloseWindowAfterKeys();
        run({drop(0, 9)});
    });
    EXPECT_EQ(readFile("art.pcx"), std::string(pcx.begin(), pcx.end()));
    ASSERT_TRUE(exists("art.rescue.pcx")) << err;
    ASSERT_TRUE(exists("pal.rescue.pal")) << err;
    EXPECT_TRUE(fileLook("art.rescue.pcx") == originalLook(paletteOf));
    EXPECT_NE(err.find("it is kept in art.rescue.pcx"), std::string::npos) << err;
}

// A fault at any file call of F5's two saves leaves both files as they
// were, or both saved.
TEST_F(PictureSurgeryTest, AFaultAtAnyCallOfF5LeavesBothAsTheyWereOrBothSaved) {
    const std::string oldPicture(pcx.begin(), pcx.end()), oldPalette = paletteText(paletteOf);
    std::string lastErr;
    const Look look = originalLook(paletteOf);
    const auto f5With = [&](FileFault fault) {
        bool given = false;
        headlessSetKeySource([&, fault](BiosKey& k) {
            if (given) return false;
            given = true;
            setFileFault(fault);
            k = K_F5;
            return true;
        });
        lastErr = stderrOf(dir, [&] { run({drop(7, 70)}); });
        std::vector<FileCall> made = fileCallsSinceFault();
        setFileFault({});
        headlessSetKeySource(nullptr);
        return made;
    };
    const size_t calls = f5With({1000000, 0, false}).size();
    ASSERT_GT(calls, 10u);
    const std::string newPalette = readFile("pal.pal");
    ASSERT_NE(newPalette, oldPalette);
    int failed = 0;
    for (size_t k = 1; k <= calls; ++k) {
        for (const int error : {ENOSPC, EIO}) {
            SCOPED_TRACE("call " + std::to_string(k) + " errno " + std::to_string(error));
            resetProgramState();
            writeFile("art.pcx", oldPicture);
            writeFile("pal.pal", oldPalette);
            f5With({static_cast<int>(k), error, false});
            const std::string picture = readFile("art.pcx"), palette = readFile("pal.pal");
            if (palette == oldPalette) {
                ++failed;
                EXPECT_EQ(picture, oldPicture);
            } else {
                EXPECT_EQ(palette, newPalette);
                EXPECT_TRUE(fileLook("art.pcx") == look) << lastErr;
                EXPECT_TRUE(picture != oldPicture);
            }
        }
    }
    EXPECT_GT(failed, 4);  // the walk reached both saves' failures
}

// The strip: cells from the window's height, the entry under a pixel, and
// its drawing: colour, crossed when unused, framed when selected.
TEST(PaletteStripTest, LayoutEntriesAndDrawing) {
    struct Case {
        int w, h, cell, left;
    };
    const Case cases[] = {{520, 200, 12, 520 - 200}, {100, 50, 8, 0}, {2000, 1000, 16, 2000 - 264}};
    for (const Case& c : cases) {
        const StripLayout l = stripLayout(c.w, c.h);
        EXPECT_EQ(l.cell, c.cell) << c.h;
        EXPECT_EQ(l.left, c.left) << c.w;
        EXPECT_EQ(stripWidthFor(c.h), l.width());
    }
    const StripLayout l = stripLayout(520, 200);
    const int x0 = l.left + STRIP_GAP, y0 = STRIP_GAP;
    EXPECT_EQ(stripEntryAt(l, x0, y0), 0);
    EXPECT_EQ(stripEntryAt(l, x0 + 12 * 15 + 11, y0 + 12 * 15 + 11), 255);
    EXPECT_EQ(stripEntryAt(l, x0 + 12 * 5 + 3, y0 + 12 * 2), 37);
    EXPECT_EQ(stripEntryAt(l, x0 - 1, y0), std::nullopt);
    EXPECT_EQ(stripEntryAt(l, x0, y0 + 12 * 16), std::nullopt);

    uint32_t colors[256];
    EntryCounts counts{};
    for (int i = 0; i < 256; ++i) {
        colors[i] = static_cast<uint32_t>(i) * 0x010101;
        counts[static_cast<size_t>(i)] = i == 5 ? 0 : 1;
    }
    const int sw = l.width();
    std::vector<uint32_t> pixels(static_cast<size_t>(sw) * 200, 0x123456);
    drawStrip(pixels.data(), sw * 4, l.left, 0, l, colors, counts, EntryRange{2, 3}, l.left, 0, 520, 200);
    const auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * sw + (x - l.left)]; };
    EXPECT_EQ(at(x0 + 12 * 9 + 5, y0 + 12 * 10 + 3), colors[169]);        // inside a used cell
    EXPECT_EQ(at(x0 + 12 * 9, y0 + 12 * 10 + 3), 0u);                    // its edge, not selected
    EXPECT_EQ(at(x0 + 12 * 2, y0 + 5), 0xFFFFFFu);                       // the edge of a selected one
    EXPECT_EQ(at(x0 + 12 * 5 + 4, y0 + 4), 0xFFFFFFu);                   // entry 5's cross, white on dark
    EXPECT_EQ(at(x0 + 12 * 5 + 4, y0 + 6), colors[5]);                   // beside the cross
    EXPECT_EQ(at(x0 + 12 * 6 + 4, y0 + 4), colors[6]);                   // entry 6 is used: no cross
    EXPECT_EQ(at(l.left + 1, 100), 0u);                                  // the gap
    EXPECT_EQ(at(x0 + 5, y0 + 12 * 16 + 2), 0u);                         // below the cells
}

}  // namespace

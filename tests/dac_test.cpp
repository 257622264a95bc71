#include "palette/palette.h"
#include "platform/dac_ports.h"
#include "display/screen.h"
#include "test_support.h"

class DacTest : public ::testing::Test {
protected:
    void SetUp() override { resetProgramState(); }
};

TEST_F(DacTest, WriteRunAdvancesAfterBlueAndWrapsAt255) {
    setDacWriteIndex(255);
    for (int16_t v : {1, 2, 3, 4, 5, 6}) writeDacData(v);
    EXPECT_EQ(dacEntry(255), (std::array<uint8_t, 3>{1, 2, 3}));
    EXPECT_EQ(dacEntry(0), (std::array<uint8_t, 3>{4, 5, 6}));
    setDacReadIndex(255);
    std::vector<int16_t> read;
    for (int i = 0; i < 6; ++i) read.push_back(readDacData());
    EXPECT_EQ(read, (std::vector<int16_t>{1, 2, 3, 4, 5, 6}));
}

TEST_F(DacTest, EntryChangesOnlyWhenBlueIsWritten) {
    setDacEntry(7, 10, 20, 30);
    setDacWriteIndex(7);
    writeDacData(1);
    writeDacData(2);
    EXPECT_EQ(dacEntry(7), (std::array<uint8_t, 3>{10, 20, 30}));
    writeDacData(3);
    EXPECT_EQ(dacEntry(7), (std::array<uint8_t, 3>{1, 2, 3}));
}

TEST_F(DacTest, ComponentsKeepSixBitsOfTheLowByte) {
    struct Case { int16_t written; int16_t readBack; };
    for (Case c : {Case{63, 63}, Case{64, 0}, Case{100, 36}, Case{255, 63}, Case{-1, 63}, Case{300, 44}, Case{256, 0}}) {
        setDacWriteIndex(9);
        writeDacData(c.written);
        writeDacData(0);
        writeDacData(0);
        setDacReadIndex(9);
        EXPECT_EQ(readDacData(), c.readBack) << "written " << c.written;
    }
}

TEST_F(DacTest, SettingAnIndexRestartsTheComponentCount) {
    setDacReadIndex(3);
    readDacData();
    setDacEntry(4, 9, 8, 7);
    setDacReadIndex(4);
    EXPECT_EQ(readDacData(), 9);
    setDacWriteIndex(5);
    writeDacData(1);
    setDacWriteIndex(6);
    writeDacData(11);
    writeDacData(12);
    writeDacData(13);
    EXPECT_EQ(dacEntry(6), (std::array<uint8_t, 3>{11, 12, 13}));
    EXPECT_EQ(dacEntry(5), (std::array<uint8_t, 3>{0, 0, 0}));
}

TEST_F(DacTest, SnapshotStartsAllZeroAndRestoresTheLatestCapture) {
    setGraphicsMode();
    restoreSnapshot();  // nothing captured yet: every entry black
    for (int i = 0; i < 256; ++i) EXPECT_EQ(dacEntry(i), (std::array<uint8_t, 3>{0, 0, 0}));

    setGraphicsMode();
    captureSnapshot();
    setDacEntry(15, 1, 2, 3);
    captureSnapshot();  // the latest capture is the only one kept
    setDacEntry(15, 9, 9, 9);
    setDacEntry(54, 0, 0, 0);
    restoreSnapshot();
    restoreSnapshot();  // twice is the same as once
    EXPECT_EQ(dacEntry(15), (std::array<uint8_t, 3>{1, 2, 3}));
    EXPECT_EQ(dacEntry(54), (std::array<uint8_t, 3>{0, 31, 63}));
}

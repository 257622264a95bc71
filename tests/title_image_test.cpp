#include <cstring>
#include <filesystem>
#include <sys/stat.h>

#include "startscreen/title_image.h"
#include "errors/runtime_errors.h"
#include "test_support.h"

class TitleImageTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        setGraphicsMode();
    }
    RunResult loadTitle(const std::string& text) {
        writeFile("title.lcd", text);
        return runWithKeys(Keys{biosKey(' ')}, loadTitleImage);
    }
    RunResult put(int16_t x, int16_t y, int16_t action = 3) {
        return runWithKeys(Keys{biosKey(' ')}, [&] { putImage(x, y, titleImage.words, TITLE_IMAGE_WORDS, action); });
    }
};

TEST_F(TitleImageTest, WordsHoldTwoPixelsLowByteFirst) {
    EXPECT_TRUE(loadTitle("0,0,5\r\n16,2,513,-253,99,99\r\n").returned);
    EXPECT_EQ(titleImage.words[3], -253);
    EXPECT_EQ(titleImage.words[6], 0);  // beyond n: never read
    EXPECT_TRUE(put(10, 20).returned);
    EXPECT_EQ(pixel(10, 20), 1);
    EXPECT_EQ(pixel(11, 20), 2);
    EXPECT_EQ(pixel(10, 21), 3);
    EXPECT_EQ(pixel(11, 21), 255);
    EXPECT_EQ(pixel(12, 20), 0);
}

TEST_F(TitleImageTest, TheAnnouncedCountDecidesWhatIsRead) {
    EXPECT_TRUE(loadTitle("0 0 1 24 3").returned);  // two words, no pixels: a 3 x 3 block of colour 0
    std::memset(screenState.pixels, 9, sizeof screenState.pixels);
    put(0, 0);
    EXPECT_EQ(pixel(2, 2), 0);
    EXPECT_EQ(pixel(3, 2), 9);

    std::memset(&titleImage, 0, sizeof titleImage);
    EXPECT_TRUE(loadTitle("0,0,2.5,1,2,3,4").returned);
    EXPECT_EQ(titleImage.words[2], 3);
    EXPECT_EQ(titleImage.words[3], 0);

    std::memset(&titleImage, 0, sizeof titleImage);
    EXPECT_TRUE(loadTitle("0,0,-1,5,5").returned);
    EXPECT_EQ(titleImage.words[0], 0);
    EXPECT_EQ(put(108, 5).status, ERR_ILLEGAL_FUNCTION_CALL);  // width 0

    EXPECT_EQ(loadTitle("0,0,10,1,2").status, ERR_INPUT_PAST_END);
    EXPECT_EQ(loadTitle("0,0,1,99999,2").status, ERR_OVERFLOW);
}

TEST_F(TitleImageTest, MoreWordsThanTheArrayHoldsAreLeftUnread) {
    std::string text = "0,0,5000\r\n";
    for (int i = 0; i < 5000; ++i) text += "7,";
    EXPECT_TRUE(loadTitle(text).returned);
    EXPECT_EQ(titleImage.words[TITLE_IMAGE_WORDS - 1], 7);
}

TEST_F(TitleImageTest, AHeaderAskingForMorePixelsThanTheWordsHoldDrawsZeros) {
    titleImage.words[0] = 8 * 200;
    titleImage.words[1] = 190;  // 38,000 pixels; the array holds 4,726
    for (size_t i = 2; i < TITLE_IMAGE_WORDS; ++i) titleImage.words[i] = 0x0505;
    std::memset(screenState.pixels, 9, sizeof screenState.pixels);
    EXPECT_TRUE(put(0, 0).returned);
    EXPECT_EQ(pixel(0, 0), 5);
    EXPECT_EQ(pixel(4725 % 200, 4725 / 200), 5);
    EXPECT_EQ(pixel(4726 % 200, 4726 / 200), 0);
    EXPECT_EQ(pixel(199, 189), 0);
    EXPECT_EQ(pixel(200, 0), 9);
}

TEST_F(TitleImageTest, FitAndActions) {
    titleImage.words[0] = 8 * 212;
    titleImage.words[1] = 1;
    EXPECT_TRUE(put(108, 5).returned);  // ends at column 319
    titleImage.words[0] = 8 * 213;
    EXPECT_EQ(put(108, 5).status, ERR_ILLEGAL_FUNCTION_CALL);
    titleImage.words[0] = 8;
    titleImage.words[1] = 196;
    EXPECT_EQ(put(108, 5).status, ERR_ILLEGAL_FUNCTION_CALL);
    EXPECT_EQ(put(-1, 5).status, ERR_ILLEGAL_FUNCTION_CALL);

    titleImage.words[1] = 1;
    titleImage.words[2] = 0x0C;
    struct Case { int16_t action; uint8_t result; };
    for (Case c : {Case{0, 0x0A | 0x0C}, {1, 0x0A & 0x0C}, {2, uint8_t(~0x0C)}, {3, 0x0C}, {4, 0x0A ^ 0x0C}}) {
        screenState.pixels[0] = 0x0A;
        put(0, 0, c.action);
        EXPECT_EQ(pixel(0, 0), c.result) << "action " << c.action;
    }
    EXPECT_EQ(put(0, 0, 5).status, ERR_ILLEGAL_FUNCTION_CALL);
}

TEST_F(TitleImageTest, MissingLocallyUsesTheInstalledCopy) {
    EXPECT_EQ(runWithKeys(Keys{biosKey(' ')}, loadTitleImage).status, ERR_FILE_NOT_FOUND);
    const std::string install = dir + "/inst";
    std::filesystem::create_directories(install + "/bin");
    std::filesystem::create_directories(install + "/share/dacpal");
    writeFile("inst/share/dacpal/title.lcd", "0,0,1,8,1");
    setInstalledDataDirectory(install + "/bin");
    EXPECT_TRUE(runWithKeys(Keys{}, loadTitleImage).returned);
    EXPECT_EQ(titleImage.words[0], 8);
    writeFile("title.lcd", "0,0,1,16,1");  // the current directory's comes first
    EXPECT_TRUE(runWithKeys(Keys{}, loadTitleImage).returned);
    EXPECT_EQ(titleImage.words[0], 16);
}

TEST_F(TitleImageTest, TheShippedPictureFitsAboveTheMenuBox) {
    std::filesystem::copy_file(std::string(DACPAL_SOURCE_DIR) + "/data/title.lcd", dir + "/title.lcd");
    ASSERT_TRUE(runWithKeys(Keys{}, loadTitleImage).returned);
    EXPECT_LE(titleImage.words[0] / 8, 104);
    EXPECT_LE(titleImage.words[1], 40);
    EXPECT_TRUE(put(108, 5).returned);
}

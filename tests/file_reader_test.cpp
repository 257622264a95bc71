#include "textfiles/text_file.h"
#include "errors/runtime_errors.h"
#include "test_support.h"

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

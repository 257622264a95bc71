// The converter's rule for every command's output: never one of its inputs,
// by whatever name, and once an input is open, never the file read, even
// after its name has moved.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/distinct_files.h"
#include "storage/file_reader.h"
#include "tests/convert_runs.h"

namespace {

class OutputRule : public ToolDirTest {
protected:
    CommandInput input(const std::string& name, const char* role, const char* remedy = nullptr) const {
        CommandInput in;
        in.path = path(name);
        in.role = role;
        in.remedy = remedy;
        return in;
    }
    void SetUp() override {
        ToolDirTest::SetUp();
        put("in.pal", {1, 2, 3});
        put("copy.pal", {1, 2, 3});  // the same bytes, another file
        put("art.pcx", {4, 5, 6});
        ASSERT_EQ(mkdir(path("sub").c_str(), 0755), 0);
        ASSERT_EQ(symlink("in.pal", path("link.pal").c_str()), 0);
        ASSERT_EQ(symlink("link.pal", path("link2.pal").c_str()), 0);
        ASSERT_EQ(symlink("../in.pal", path("sub/up.pal").c_str()), 0);
        ASSERT_EQ(link(path("in.pal").c_str(), path("hard.pal").c_str()), 0);
        ASSERT_EQ(symlink("missing.pal", path("dangling.pal").c_str()), 0);
    }
};

TEST_F(OutputRule, EveryNameOfAnInputIsThatInput) {
    const std::vector<CommandInput> inputs = {input("in.pal", "palette"),
                                              input("art.pcx", "picture", "give --in-place to replace it")};
    const std::string overPalette =
        "the output is the palette '" + path("in.pal") + "' itself; nothing is written over an input";
    struct Case {
        const char* output;
        std::string refusal;  // "" for an output that is no input
    } const cases[] = {
        {"in.pal", overPalette},
        {"./in.pal", overPalette},
        {"sub/../in.pal", overPalette},
        {"link.pal", overPalette},
        {"link2.pal", overPalette},
        {"sub/up.pal", overPalette},
        {"hard.pal", overPalette},
        {"./art.pcx", "the output is the picture '" + path("art.pcx") + "' itself; give --in-place to replace it"},
        {"copy.pal", ""},
        {"new.pal", ""},       // not there yet
        {"dangling.pal", ""},  // makes missing.pal, which is no input
        {"sub", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(outputOverInput(path(c.output), inputs), c.refusal);
    }
    // Named the other way round, the input through a link, the output plainly.
    EXPECT_NE(outputOverInput(path("in.pal"), {input("link2.pal", "input")}), "");
    EXPECT_NE(outputOverInput(path("in.pal"), {input("hard.pal", "input")}), "");
    // An input that is not there is left to its read to refuse.
    EXPECT_EQ(outputOverInput(path("in.pal"), {input("missing.pal", "input")}), "");
}

TEST_F(OutputRule, AnOpenInputIsTheFileReadWhereverItsNameHasGone) {
    CommandInput read = input("in.pal", "palette");
    FileReader reader;
    ASSERT_EQ(openFileReader(read.path, reader), ERR_NONE);
    read.identity = identityOf(reader);
    read.opened = true;
    closeFileReader(reader);
    // Another file takes the name; the file read stays reachable as hard.pal.
    ASSERT_EQ(std::rename(path("copy.pal").c_str(), path("in.pal").c_str()), 0);
    EXPECT_EQ(outputOverInput(path("hard.pal"), {read}),
              "the output is the palette '" + path("in.pal") + "' itself; nothing is written over an input");
    EXPECT_EQ(outputOverInput(path("in.pal"), {read}), "");  // now a file that was never read
    // Looked up by name, the same input is the file now there.
    EXPECT_EQ(outputOverInput(path("hard.pal"), {input("in.pal", "palette")}), "");
    EXPECT_NE(outputOverInput(path("in.pal"), {input("in.pal", "palette")}), "");
}

TEST_F(OutputRule, TheRefusalNamesBothFilesAndEndsWithOne) {
    testing::internal::CaptureStderr();
    const int status = refuseOutputOverInput(path("link.pal"), {input("copy.pal", "input"), input("in.pal", "input")});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err, "dacpal-convert: " + path("link.pal") + ": the output is the input '" + path("in.pal") +
                       "' itself; nothing is written over an input\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(refuseOutputOverInput(path("copy.pal"), {input("in.pal", "input")}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace

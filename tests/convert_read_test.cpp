// dacpal-convert reading its input: only regular files, never waiting on
// one, and in memory bounded whatever the file's size, as the editor reads.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include "tests/convert_runs.h"

#ifdef DACPAL_CONVERT_BINARY

namespace {

// Peak memory allowed a conversion of any of the files below: the
// converter keeps a block of its input, not the input.  The sanitizers'
// own memory comes on top of that.
#ifdef __SANITIZE_ADDRESS__
constexpr long PEAK_KB = 256 * 1024;
#else
constexpr long PEAK_KB = 64 * 1024;
#endif
// Long enough for a gigabyte under the sanitizers; only a hang takes it.
constexpr auto HANG = std::chrono::seconds(120);

struct TimedRun {
    int status = -1;   // -1: killed after HANG
    std::string err;
    long peakKb = 0;   // the child's peak resident memory
    double seconds = 0;
};


class ConvertReading : public ToolDirTest {
protected:
    void put(const std::string& name, const std::string& bytes) const {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    // name holding bytes, then NULs up to size without taking the disk.
    void putSparse(const std::string& name, const std::string& bytes, off_t size) const {
        put(name, bytes);
        ASSERT_EQ(truncate(path(name).c_str(), size), 0);
    }

    TimedRun runTimed(const std::vector<std::string>& args) const {
        const std::string errPath = dir + "/.stderr";
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(err, 2);
            if (chdir(dir.c_str()) != 0) _exit(127);
            std::vector<char*> argv = {const_cast<char*>(DACPAL_CONVERT_BINARY)};
            for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(DACPAL_CONVERT_BINARY, argv.data());
            _exit(127);
        }
        TimedRun result;
        int status = 0;
        rusage usage{};
        for (;;) {
            if (wait4(pid, &status, WNOHANG, &usage) == pid) break;
            if (std::chrono::steady_clock::now() - start > HANG) {
                kill(pid, SIGKILL);
                wait4(pid, &status, 0, &usage);
                status = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        result.status = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.peakKb = usage.ru_maxrss;
        result.err = slurp(errPath);
        std::filesystem::remove(errPath);
        return result;
    }
};

std::string classicPalette() {
    std::string text;
    for (int i = 0; i < 256; ++i) {
        const std::string v = std::to_string(i % 64);
        text += v + "," + v + "," + v + "\r\n";
    }
    return text;
}

}  // namespace

TEST_F(ConvertReading, WhatIsNoRegularFileIsRefusedAtOnceAndNamed) {
    ASSERT_EQ(mkfifo(path("fifo.pal").c_str(), 0644), 0);  // no writer: an open that waits would wait forever
    ASSERT_EQ(mkdir(path("folder.pal").c_str(), 0755), 0);
    const std::pair<const char*, const char*> CASES[] = {
        {"fifo.pal", "not a regular file"},     {"/dev/zero", "not a regular file"},
        {"/dev/urandom", "not a regular file"}, {"folder.pal", "a directory"},
        {"missing.pal", "No such file or directory"},
    };
    for (const auto& [input, why] : CASES) {
        SCOPED_TRACE(input);
        const TimedRun r = runTimed({input, "out.gpl"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string("dacpal-convert: ") + input + ": " + why + "\n");
        EXPECT_LT(r.peakKb, PEAK_KB);
        EXPECT_FALSE(std::filesystem::exists(path("out.gpl")));
    }
}

TEST_F(ConvertReading, AHugeFileCostsABlockOfMemory) {
    const std::string palette = classicPalette();
    putSparse("tail.pal", palette, off_t{1} << 30);      // a palette, then a gigabyte
    putSparse("nuls.pal", "1", off_t{1} << 30);          // one number and a gigabyte of NULs, which it drops
    putSparse("jasc.pal", "JASC-PAL\r\n0100\r\n256\r\n", off_t{80} << 20);
    {
        // 200 MB of one number, written as it is needed.
        std::ofstream out(path("digits.pal"), std::ios::binary);
        const std::string block(1 << 20, '7');
        for (int i = 0; i < 200; ++i) out << block;
    }
    const std::string notAny = "not a palette file of any known format; as a dacpal text palette, ";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {{"tail.pal", "out.pal"}, 0, ""},
        {{"nuls.pal", "nuls.gpl"}, 1, "nuls.pal: " + notAny + "line 1: Input past end of file (after 1 of 768 numbers)"},
        {{"--from", "dacpal", "nuls.pal", "nuls.gpl"}, 1,
         "nuls.pal: line 1: Input past end of file (after 1 of 768 numbers)"},
        {{"digits.pal", "digits.gpl"}, 1, "digits.pal: " + notAny + "line 1: Overflow (number 1 of 768)"},
        {{"jasc.pal", "jasc.gpl"}, 1, "jasc.pal: byte 67108864: JASC-PAL (Paint Shop Pro) larger than 64 MiB: too large to read"},
        {{"--from", "png", "tail.pal", "png.gpl"}, 1,
         "tail.pal: byte 67108864: indexed PNG image larger than 64 MiB: too large to read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[c.args.size() - 2]);
        const TimedRun r = runTimed(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err.empty() ? "" : "dacpal-convert: " + c.err + "\n");
        EXPECT_LT(r.peakKb, PEAK_KB);
        RecordProperty(c.args[c.args.size() - 2] + "_kb", std::to_string(r.peakKb));
        RecordProperty(c.args[c.args.size() - 2] + "_ms", std::to_string(static_cast<int>(r.seconds * 1000)));
    }
    EXPECT_EQ(slurp(path("out.pal")), palette);  // the palette before the gigabyte
}

// A format is told from the file's first bytes and kept to, however large
// the file: the same files cut short by NULs (sparse, taking no disk) at
// 1 MiB and far past the 64 MiB another format is read to.
TEST_F(ConvertReading, TheSizeOfAFileNeverChangesWhatItIsTakenFor) {
    const std::string jasc = "JASC-PAL\r\n0100\r\n256\r\n";
    std::string crJasc = "jasc-pal\r0100\r256\r";
    std::ifstream soc(std::string(DACPAL_SOURCE_DIR) + "/tests/fixtures/programs/libreoffice-html.soc", std::ios::binary);
    const std::string xml((std::istreambuf_iterator<char>(soc)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(xml.empty());
    const std::string tooLarge = "byte 67108864: JASC-PAL (Paint Shop Pro) larger than 64 MiB: too large to read";
    struct Case {
        const char* name;
        std::string bytes;
        off_t size;
        std::string err;
    };
    const Case cases[] = {
        {"bom-1m.pal", "\xEF\xBB\xBF" + jasc, off_t{1} << 20, "JASC-PAL, line 4: expected three numbers 0..255"},
        {"bom-256m.pal", "\xEF\xBB\xBF" + jasc, off_t{256} << 20, tooLarge},
        {"cr-16m.pal", crJasc, off_t{16} << 20, "JASC-PAL, line 4: expected three numbers 0..255"},
        {"cr-1g.pal", crJasc, off_t{1} << 30, tooLarge},
        {"gimp-cr-256m.gpl", "GIMP Palette\rName: x\r", off_t{256} << 20,
         "byte 67108864: GIMP palette larger than 64 MiB: too large to read"},
        // A colour table, and then NULs where XML allows nothing.
        {"html-1m.soc", xml, off_t{1} << 20, "LibreOffice colour table, line 156: more after the end of the colour table"},
        {"html-1g.soc", xml, off_t{1} << 30, "byte 67108864: LibreOffice colour table larger than 64 MiB: too large to read"},
        {"playpal-256m", std::string("\x1F\x17\x0B\x17\x0F\x07", 6), off_t{256} << 20,
         "not a palette file of any known format (268435456 bytes, binary)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        putSparse(c.name, c.bytes, c.size);
        const TimedRun r = runTimed({c.name, "out.gpl"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "dacpal-convert: " + std::string(c.name) + ": " + c.err + "\n");
        EXPECT_LT(r.peakKb, PEAK_KB);
        EXPECT_FALSE(std::filesystem::exists(path("out.gpl")));
    }
}

TEST_F(ConvertReading, AClassicFileInManyBlocksSaysWhereItFailsAsASmallOneDoes) {
    // The same numbers, alone and after 200000 blanks (four blocks, read as
    // they come): the error names the same line and number.
    std::string lines;
    for (int i = 0; i < 100; ++i) lines += "1,2,3\r\n";
    lines += "4,5\n6,40000\r\n";
    put("small.pal", lines);
    put("large.pal", std::string(200000, ' ') + lines);
    const std::string where = "line 102: Overflow (number 303 of 768)\n";  // 40000 is after the LF
    EXPECT_EQ(run({"small.pal", "out.gpl"}).err,
              "dacpal-convert: small.pal: not a palette file of any known format; as a dacpal text palette, " + where);
    EXPECT_EQ(run({"large.pal", "out.gpl"}).err,
              "dacpal-convert: large.pal: not a palette file of any known format; as a dacpal text palette, " + where);
    EXPECT_EQ(run({"--from", "dacpal", "large.pal", "out.gpl"}).err, "dacpal-convert: large.pal: " + where);
}

#endif

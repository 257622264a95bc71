#pragma once
// dacpal-convert run by the tests, as a user runs it or in the test's own
// process.
#include <string>
#include <vector>

struct ToolRun {
    int status = -1;
    std::string out, err;
};

std::string slurp(const std::string& path);

// dacpal-convert with these arguments, in directory dir: the built program
// in its own process, or, with inProcess, the same command line here, where
// the file-call fault reaches it.  What it prints is caught in files beside
// dir, so dir holds only what the program made.
ToolRun runConvert(const std::string& dir, const std::vector<std::string>& args, bool inProcess);

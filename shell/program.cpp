#include "shell/program.h"

#include "platform/host.h"
#include "shell/command_line.h"
#include "shell/main_loop.h"
#include "startscreen/title_image.h"

int programMain(int argc, char** argv, const std::string& executableDirectory) {
    ProgramOptions options;
    if (const int status = readCommandLine(argc, argv, options); status >= 0) return status;
    if (!hostStart()) return 1;
    setInstalledDataDirectory(executableDirectory);
    runProgram(options);
}

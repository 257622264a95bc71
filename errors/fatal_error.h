#pragma once
#include <source_location>
#include <string>

#include "errors/runtime_errors.h"

// The seam through which any layer ends the program on an error, as
// platform/host.h is the seam to the host: the layers include only this
// header, and the program's end (programend/) defines it, above them, with
// the screen and the keyboard it needs to show the error.

// Exit status after Ctrl+C or Ctrl+Break in the line input, as a shell
// reports an interrupted command.
constexpr int EXIT_BREAK = 130;

// Shows "<message> in module DACPAL   at address SSSS:OOOO", waits for a key
// and ends the process with the error's code as its exit status.  The
// address identifies the call site: a hash of its file and its line.
[[noreturn]] void fatalError(RuntimeErrorCode code,
                             std::source_location where = std::source_location::current());

// Ctrl+C or Ctrl+Break in the line input: "*Break*" at the cursor, then the
// ending of fatalError, with EXIT_BREAK.
[[noreturn]] void breakProgram();

// The file a fatal error is about, for the line on standard error: the name
// as the user typed it (in UTF-8, as the terminal shows it), or the host
// path as given, and what else helps (where it was looked for); "" when the
// error involves no file.  Every open sets the name, and a close that
// succeeds clears it; a detail set beforehand for the same name stays.
const std::string& fileInError();
const std::string& fileInErrorDetail();
void setFileInError(const std::string& name, const std::string& detail = "");
void noteFileInError(const std::string& name);
void clearFileInError();

// Whether fatal errors and warnings also write their line on standard
// error (on in the program; tests and fuzzers turn it off to keep their
// output readable).
bool fatalErrorLineOn();
void setFatalErrorLine(bool on);

// The fatal-error seam defined by nothing, for the link check of the layers
// below programend/, which reach the program's end only through it.
#include <cstdlib>

#include "errors/fatal_error.h"

namespace {
const std::string NONE;
}

void fatalError(RuntimeErrorCode code, std::source_location) { std::_Exit(code); }
void breakProgram() { std::_Exit(EXIT_BREAK); }
const std::string& fileInError() { return NONE; }
const std::string& fileInErrorDetail() { return NONE; }
void setFileInError(const std::string&, const std::string&) {}
void noteFileInError(const std::string&) {}
void clearFileInError() {}
bool fatalErrorLineOn() { return false; }
void setFatalErrorLine(bool) {}

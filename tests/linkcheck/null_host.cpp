// A host that does nothing: the layers' link check needs the functions of
// platform/host.h defined, not working.
#include <cstdlib>

#include "platform/host.h"

bool hostStart() { return true; }
void hostPumpEvents() {}
void hostPollEvents() {}
void hostPause(int) {}
void hostBeep() {}
uint64_t hostMilliseconds() { return 0; }
void hostEnd(int status) { std::_Exit(status); }

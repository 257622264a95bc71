// AddressSanitizer's settings for every fuzz target.  Use-after-return
// checking sweeps the fake stack on every thrown ProgramExit (a quarter of
// the loading targets' time) and allocates a fake frame for every call.
// The quarantine of freed memory is kept at 32 MiB (not 256) so a target
// stays under the 256 MiB `make fuzz` allows it; freed blocks still wait
// there long enough for the use-after-free of one input to be caught.
extern "C" const char* __asan_default_options() { return "detect_stack_use_after_return=0:quarantine_size_mb=32"; }

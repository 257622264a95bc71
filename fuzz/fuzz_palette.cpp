// loadPalette over a file of any bytes.
#include "files/palette_file.h"
#include "fuzz/fuzz_support.h"
#include "errors/runtime_errors.h"
#include "platform/dac_ports.h"
#include "display/screen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    serveFile("fuzz.pal", data, size);
    const int status = runGuarded({biosKey(' ')}, [] {
        setGraphicsMode();
        loadPalette("fuzz.pal");
    });
    FUZZ_CHECK(status == -1 || status == ERR_INPUT_PAST_END || status == ERR_OVERFLOW ||
               status == ERR_TYPE_MISMATCH);
    for (const auto& entry : vgaDac.rgb)
        for (uint8_t component : entry) FUZZ_CHECK(component <= 63);
    return 0;
}

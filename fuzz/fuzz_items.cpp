// readInteger or readSingle (the first byte chooses) over a file of any
// bytes, item after item until the reader gives up.
#include "fuzz/fuzz_support.h"
#include "services/runtime_errors.h"
#include "services/text_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool single = data[0] & 1;
    writeScratchFile("items.txt", data + 1, size - 1);
    size_t items = 0;
    const int status = runGuarded({biosKey(' ')}, [&] {  // the space answers the error's key wait
        openFile("items.txt", 1, FILE_INPUT);
        for (;;) {
            if (single)
                (void)readSingle(1);
            else
                (void)readInteger(1);
            FUZZ_CHECK(++items <= size);  // every item takes at least one byte
        }
    });
    // The file always ends the reading: past its end, or a number it cannot hold.
    FUZZ_CHECK(status == ERR_INPUT_PAST_END || status == ERR_OVERFLOW || status == ERR_TYPE_MISMATCH);
    return 0;
}

// readInteger or readSingle (the first byte chooses) over a file of any
// bytes, item after item until the reader gives up; and the rest of the
// input as one item's text, which its short form must read the same as.
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "numbers/item_reader.h"
#include "errors/runtime_errors.h"
#include "textfiles/text_file.h"

namespace {

bool sameReading(const std::string& a, const std::string& b) {
    int16_t ia = 0, ib = 0;
    float fa = 0, fb = 0;
    const RuntimeErrorCode ea = parseIntegerItem(a, ia), eb = parseIntegerItem(b, ib);
    const RuntimeErrorCode sa = parseSingleItem(a, fa), sb = parseSingleItem(b, fb);
    return ea == eb && (ea != 0 || ia == ib) && sa == sb && (sa != 0 || std::memcmp(&fa, &fb, sizeof fa) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool single = data[0] & 1;
    serveFile("items.txt", data + 1, size - 1);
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
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    FUZZ_CHECK(sameReading(text, compactItem(text)));
    return 0;
}

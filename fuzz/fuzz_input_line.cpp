// inputLine over any key sequence, from a start cell the first two bytes
// choose; every further pair of bytes is one key (character, scan code).
#include "fuzz/fuzz_support.h"
#include "input/line_input.h"
#include "errors/fatal_error.h"
#include "display/screen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    std::vector<BiosKey> keys;
    for (size_t i = 2; i + 1 < size; i += 2) keys.push_back(biosKey(data[i], data[i + 1]));
    const int status = runGuarded(keys, [&] {
        setGraphicsMode();
        locateText(static_cast<int16_t>(1 + data[0] % TEXT_ROWS), static_cast<int16_t>(1 + data[1] % TEXT_COLUMNS));
        std::string line;
        inputLine(line);
        FUZZ_CHECK(line.size() <= 255);
        std::string item;
        parseStringItem(line, item);
        FUZZ_CHECK(item.size() <= line.size());
    });
    FUZZ_CHECK(status == -1 || status == EXIT_BREAK);  // done, keys used up, or Ctrl+C / Ctrl+Break
    return 0;
}

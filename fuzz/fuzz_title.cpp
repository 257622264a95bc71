// loadTitleImage over a title.lcd of any bytes, then putImage at a position
// and with an action taken from the input's first five bytes, then the
// title as the start screen draws it.
#include "fuzz/fuzz_support.h"
#include "errors/runtime_errors.h"
#include "display/screen.h"
#include "startscreen/title_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    const auto x = static_cast<int16_t>(data[0] | data[1] << 8);
    const auto y = static_cast<int16_t>(data[2] | data[3] << 8);
    const auto action = static_cast<int16_t>(static_cast<int8_t>(data[4]));
    serveFile("title.lcd", data + 5, size - 5);
    const int status = runGuarded({biosKey(' ')}, [&] {
        setGraphicsMode();
        loadTitleImage();
        putImage(x, y, titleImage.words, TITLE_IMAGE_WORDS, action);
        drawTitleImage();
    });
    FUZZ_CHECK(status == -1 || status == ERR_ILLEGAL_FUNCTION_CALL || status == ERR_INPUT_PAST_END ||
               status == ERR_OVERFLOW || status == ERR_TYPE_MISMATCH);
    return 0;
}

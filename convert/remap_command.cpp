// dacpal-convert --remap.  The picture is read as --apply reads it, through
// the bounded reader, and decoded to its colours with the colour picture's
// own pixel limit, checked before anything is allocated.
#include "errors/message_line.h"
#include "convert/remap_command.h"

#include <cstdio>
#include <new>
#include <vector>

#include "convert/apply_command.h"
#include "convert/converter_messages.h"
#include "pictures/colour_picture.h"

namespace {


}  // namespace

int remapPicture(const std::string& picturePath, const std::string& output, const PaletteData& palette, ScaleRule rule,
                 const CommandInput& paletteInput, bool inPlace, const RemapRequest& request) {
    RemapFigures figures;
    uint64_t pixels = 0;
    const int status = writeMadePicture(
        picturePath, output, palette, rule, paletteInput, inPlace,
        [&](const std::vector<uint8_t>& bytes, IndexedPicture& picture) {
            ColourPicture colours;
            const PictureResult result = readColourPicture(bytes.data(), bytes.size(), colours);
            if (!result.ok) {
                complain(picturePath, result.error);
                return EXIT_BAD_FILE;
            }
            try {
                picture.pixels.resize(colours.rgba.size() / 4);
            } catch (const std::bad_alloc&) {
                complain(picturePath, "not enough memory to remap the picture");
                return EXIT_BAD_FILE;
            }
            picture.width = colours.width;
            picture.height = colours.height;
            pixels = picture.pixels.size();
            remapPixels(colours.rgba.data(), colours.width, colours.height, palette, request.candidates,
                        request.dither, picture.pixels.data(), request.info ? &figures : nullptr);
            return 0;
        });
    if (status == 0 && request.info)
        std::printf("%s: %s of %s pixels changed colour; largest distance %.4f\n", escapedMessageLine(output).c_str(),
                    groupedDigits(figures.changed).c_str(), groupedDigits(pixels).c_str(),
                    static_cast<double>(figures.largestDistance));
    return status;
}

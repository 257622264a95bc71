// dacpal-convert --apply and the picture lines of --info.  A picture is
// read whole (its decoders work on bytes), through the bounded reader, so
// only a regular file opens and nothing waits on a FIFO or a device.
#include "convert/apply_command.h"
#include "convert/converter_messages.h"
#include "convert/distinct_files.h"
#include "convert/surgery_command.h"

#include <sys/stat.h>

#include <cstdio>
#include <new>

#include "pictures/picture.h"
#include "pictures/picture_writers.h"
#include "platform/host_files.h"
#include "storage/file_reader.h"

namespace {

// The largest picture dacpal reads, uncompressed, and room for its headers.
constexpr uint64_t PICTURE_FILE_LIMIT = uint64_t{PICTURE_MAX_SIDE} * PICTURE_MAX_SIDE + (uint64_t{1} << 20);
constexpr size_t READ_BLOCK = 1 << 16;

// The file's bytes and its picture; false with the reason in why.
bool readPictureFile(const std::string& path, std::vector<uint8_t>& bytes, IndexedPicture& picture,
                     std::string& why) {
    FileIdentity identity;
    if (!readPictureBytes(path, bytes, identity, why)) return false;
    const PictureResult result = readPicture(bytes.data(), bytes.size(), picture);
    why = result.error;
    return result.ok;
}

// "8.2", "60", "0.5": the rate as a person would write it.
std::string rateText(float stepsPerSecond) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(stepsPerSecond));
    std::string rate = text;
    if (rate.size() > 2 && rate.compare(rate.size() - 2, 2, ".0") == 0) rate.resize(rate.size() - 2);
    return rate;
}

}  // namespace

bool readPictureBytes(const std::string& path, std::vector<uint8_t>& bytes, FileIdentity& identity, std::string& why) {
    FileReader reader;
    if (openFileReader(path, reader, &why) != ERR_NONE) return false;
    identity = identityOf(reader);
    const auto fail = [&](const std::string& what) {
        closeFileReader(reader);
        why = what;
        return false;
    };
    if (reader.size > PICTURE_FILE_LIMIT)
        return fail(std::to_string(reader.size) + " bytes, more than the " + std::to_string(PICTURE_FILE_LIMIT) +
                    " a picture file may take");
    try {
        bytes.clear();
        bytes.reserve(static_cast<size_t>(reader.size));
        std::vector<uint8_t> block(READ_BLOCK);
        for (;;) {
            size_t got = 0;
            if (readFileBlock(reader, block.data(), block.size(), got, &why) != ERR_NONE) return fail(why);
            if (got == 0) break;
            if (bytes.size() + got > PICTURE_FILE_LIMIT)  // it grew while read
                return fail("more than the " + std::to_string(PICTURE_FILE_LIMIT) + " bytes a picture file may take");
            bytes.insert(bytes.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got));
        }
    } catch (const std::bad_alloc&) {
        return fail("not enough memory to read the picture");
    }
    closeFileReader(reader);
    return true;
}

std::string refuseApply(const std::vector<std::string>& files, const char* command) {
    if (files.size() != 3) return std::string(command) + " needs PALETTE, PICTURE and OUTPUT";
    PictureOutput kind;
    if (!pictureOutputFor(files[2], kind))
        return "cannot tell the picture format from the name '" + files[2] + "' (.png .pcx .bmp .lbm .ilbm .iff)";
    return "";
}

std::vector<CommandInput> pictureCommandInputs(const CommandInput& palette, const std::string& picture, bool inPlace) {
    std::vector<CommandInput> inputs = {palette};
    if (!inPlace) {
        CommandInput input;
        input.path = picture;
        input.role = "picture";
        input.remedy = "give --in-place to replace it";
        inputs.push_back(input);
    }
    return inputs;
}

int writeMadePicture(const std::string& picturePath, const std::string& output, const PaletteData& palette,
                     ScaleRule rule, const CommandInput& paletteInput, bool inPlace, const PictureMaker& make) {
    PictureOutput kind;
    if (!pictureOutputFor(output, kind)) return EXIT_USAGE;  // refuseApply has said why
    std::vector<uint8_t> bytes;
    FileIdentity read;
    std::string why;
    if (!readPictureBytes(picturePath, bytes, read, why)) {
        complain(picturePath, why);
        return EXIT_BAD_FILE;
    }
    // From here on the picture is the file actually read, should its name
    // have moved since the names were compared.
    std::vector<CommandInput> inputs = pictureCommandInputs(paletteInput, picturePath, inPlace);
    if (inputs.size() > 1) {
        inputs[1].opened = true;
        inputs[1].identity = read;
    }
    IndexedPicture picture;
    if (const int failed = make(bytes, picture)) return failed;
    bytes.clear();
    bytes.shrink_to_fit();
    std::vector<uint8_t> written;
    std::string error;
    try {
        if (!writePicture(picture, palette, rule, kind, written, error)) {
            complain(output, error);
            return EXIT_BAD_FILE;
        }
    } catch (const std::bad_alloc&) {
        complain(output, "not enough memory to write the picture");
        return EXIT_BAD_FILE;
    }
    return writeOutput(output, written, inputs);
}

int applyPalette(const std::string& picturePath, const std::string& output, const PaletteData& palette, ScaleRule rule,
                 const CommandInput& paletteInput, bool inPlace) {
    return writeMadePicture(picturePath, output, palette, rule, paletteInput, inPlace,
                            [&](const std::vector<uint8_t>& bytes, IndexedPicture& picture) {
                                const PictureResult result = readPicture(bytes.data(), bytes.size(), picture);
                                if (result.ok) return 0;
                                complain(picturePath, result.error);
                                return EXIT_BAD_FILE;
                            });
}

std::string rawScreenWithoutPalette(const std::string& path) {
    std::vector<uint8_t> bytes;
    IndexedPicture picture;
    std::string why;
    if (!readPictureFile(path, bytes, picture, why) || picture.hasPalette || picture.kind != PictureKind::SCREEN)
        return "";
    return "a raw mode-13h screen dump, " + std::to_string(picture.width) + " x " + std::to_string(picture.height) +
           ": its pixels alone, with no palette to read";
}

bool showPictureWithoutPalette(const std::string& path) {
    std::vector<uint8_t> bytes;
    IndexedPicture picture;
    std::string why;
    if (!readPictureFile(path, bytes, picture, why) || picture.hasPalette) return false;
    const char* what = picture.kind == PictureKind::SCREEN  ? "raw mode-13h screen dump"
                       : picture.kind == PictureKind::BSAVE ? formatDescription(PaletteFormat::BSAVE)
                                                            : "picture";
    std::printf("%s: %s, %s, %d x %d, no palette\n", escapedMessageLine(path).c_str(), pictureKindName(picture.kind), what, picture.width,
                picture.height);
    return true;
}

void showPictureInfo(const std::string& path) {
    std::vector<uint8_t> bytes;
    IndexedPicture picture;
    std::string why;
    if (!readPictureFile(path, bytes, picture, why)) {
        // Its palette was read: the file is described, only not as a picture.
        std::printf("  picture: none: %s\n", why.c_str());
        return;
    }
    const int bits = pictureFileBits(bytes.data(), bytes.size(), picture.kind);
    std::printf("  picture: %d x %d, %d bit%s\n", picture.width, picture.height, bits, bits == 1 ? "" : "s");
    const std::string use = pictureEntryUse(picture.pixels.data(), picture.pixels.size());
    if (picture.cycles.empty()) {
        std::printf("  cycles: none\n  entries %s\n", use.c_str());
        return;
    }
    std::printf("  cycles: %zu\n", picture.cycles.size());
    for (const CycleRange& cycle : picture.cycles)
        std::printf("    %d-%d at %s steps a second, %s%s\n", cycle.low, cycle.high,
                    rateText(cycle.stepsPerSecond).c_str(), cycle.reverse ? "reverse" : "forward",
                    cycle.active ? "" : ", off");
    std::printf("  entries %s\n", use.c_str());
}

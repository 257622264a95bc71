#include "shell/picture_open.h"

#include <algorithm>

#include "errors/fatal_error.h"
#include "files/picture_save.h"
#include "platform/host.h"
#include "pictureview/picture_surgery.h"
#include "pictureview/shown_picture.h"
#include "storage/file_reader.h"
#include "textfiles/text_file.h"

namespace {

// No indexed picture dacpal shows needs more: a 16384 x 16384 bitmap of a
// byte a pixel, with room for its headers and padding.
constexpr uint64_t PICTURE_FILE_LIMIT = uint64_t{PICTURE_MAX_SIDE} * (PICTURE_MAX_SIDE + 8) + 65536;
constexpr size_t BLOCK = 1 << 16;

[[noreturn]] void pictureFault(const std::string& hostPath, RuntimeErrorCode code, const std::string& why) {
    // "File not found" says all that ENOENT's text would say again.
    setFileInError(hostPath, code == ERR_FILE_NOT_FOUND ? std::string() : why);
    fatalError(code);
}

// The file's bytes, at most limit of them; false with the error set.
RuntimeErrorCode readWhole(const std::string& hostPath, uint64_t limit, std::vector<uint8_t>& bytes,
                           std::string& why) {
    FileReader reader;
    if (const RuntimeErrorCode error = openFileReader(hostPath, reader, &why)) return error;
    bytes.clear();
    bytes.reserve(static_cast<size_t>(std::min(reader.size, limit)));
    for (;;) {
        const size_t at = bytes.size();
        if (at >= limit) {
            closeFileReader(reader);
            why = "larger than any picture dacpal shows";
            return ERR_OUT_OF_MEMORY;
        }
        const size_t room = static_cast<size_t>(std::min<uint64_t>(BLOCK, limit - at));
        bytes.resize(at + room);
        size_t got = 0;
        if (const RuntimeErrorCode error = readFileBlock(reader, bytes.data() + at, room, got, &why)) {
            closeFileReader(reader);
            return error;
        }
        bytes.resize(at + got);
        if (got == 0) break;
    }
    return closeFileReader(reader, &why);
}

// A large picture takes a while to decode: the window is kept alive and
// can be closed meanwhile, as during a long palette read.
PictureLimits decodingLimits() {
    longWorkBegins();
    PictureLimits limits;
    limits.poll = pumpIfDue;
    return limits;
}

std::string lastPart(const std::string& hostPath) {
    const size_t slash = hostPath.rfind('/');
    return slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
}

bool show(IndexedPicture& picture, const std::string& hostPath, const std::vector<CycleRange>& cycles, bool blend) {
    const bool own = picture.hasPalette;
    notePictureFile(hostPath, picture.cycles);  // the file's own cycles, which a save moves with their entries
    showPicture(std::move(picture), lastPart(hostPath), cycles, blend, hostMilliseconds());
    startPictureSurgery();
    return own;
}

}  // namespace

bool openPictureFromHost(const std::string& hostPath, const std::vector<CycleRange>& cycles, bool blend) {
    std::vector<uint8_t> bytes;
    std::string why;
    if (const RuntimeErrorCode error = readWhole(hostPath, PICTURE_FILE_LIMIT + 1, bytes, why))
        pictureFault(hostPath, error, why);
    IndexedPicture picture;
    const PictureResult result = readPicture(bytes.data(), bytes.size(), picture, decodingLimits());
    if (!result.ok) pictureFault(hostPath, ERR_TYPE_MISMATCH, result.error);
    bytes = {};  // the file's bytes go before the picture's colours come
    return show(picture, hostPath, cycles, blend);
}

bool openPictureIfOne(const std::string& hostPath, const std::vector<CycleRange>& cycles, bool blend) {
    std::vector<uint8_t> bytes;
    std::string why;
    // The palette loader says what is wrong with a file that cannot be read.
    if (readWhole(hostPath, PICTURE_FILE_LIMIT + 1, bytes, why) != ERR_NONE) return false;
    PictureKind kind;
    if (!detectPictureKind(bytes.data(), bytes.size(), kind)) return false;
    IndexedPicture picture;
    if (!readPicture(bytes.data(), bytes.size(), picture, decodingLimits()).ok) return false;
    bytes = {};
    show(picture, hostPath, cycles, blend);
    return true;
}

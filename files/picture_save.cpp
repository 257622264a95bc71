/*
 * Writes a picture whose pixels were remapped to other palette entries back to disk along with the
 * palette, so that the two files go on matching. The record picture is shared by the whole flow:
 * notePictureFile fills it, savePictureBeforePalette writes the picture and leaves it waiting, and
 * then pictureSavedWithPalette accepts the write or putPictureBack undoes it, depending on how the
 * palette's save went. savePictureAlone and rescueUnsavedPicture build the same bytes without that
 * wait. A kind with a writer goes back into its own file, another kind becomes a PNG beside it,
 * and a failed save sends the bytes to the rescue place.
 */
#include "files/picture_save.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "errors/fatal_error.h"
#include "errors/message_line.h"
#include "files/palette_file.h"
#include "files/palette_rescue.h"
#include "pictures/picture_writers.h"
#include "pictureview/picture_surgery.h"
#include "pictureview/shown_picture.h"
#include "platform/dac_ports.h"
#include "platform/host_files.h"
#include "storage/file_reader.h"
#include "textfiles/file_name.h"
#include "textfiles/text_file.h"

namespace {

// No picture dacpal shows needs more (shell/picture_open.cpp reads by the same bound).
constexpr uint64_t PICTURE_FILE_LIMIT = uint64_t{PICTURE_MAX_SIDE} * (PICTURE_MAX_SIDE + 8) + 65536;
constexpr size_t BLOCK = 1 << 16;
// NAME-1.png to NAME-1000.png are tried before the save gives up.
constexpr int BESIDE_NAMES = 1000;

struct PictureFile {
    std::string path;                // as opened; "" for none
    std::vector<CycleRange> cycles;  // the file's own, before any surgery
    std::string written;             // NAME-n.png once a save made it, else ""
    // During an F5: the file as it was before the picture was written, to
    // put back should the palette's save fail.
    bool waiting = false;
    // Chooses how putPictureBack undoes the write: true saves oldBytes over the file again, false
    // deletes the file.
    bool existedBefore = false;
    std::string waitingPath;
    // newBytes outlives the write because putPictureBack still needs it for the rescue copy.
    std::vector<uint8_t> oldBytes, newBytes;
};
PictureFile picture;

void say(const std::string& line) {
    if (fatalErrorLineOn()) std::fprintf(stderr, "dacpal: %s\n", escapedMessageLine(line).c_str());
}

// Reads until a block comes back with 0 bytes, since a short read need not be the end. After an
// error bytes may hold part of the file, so a caller that carries on must clear it, as
// rescueUnsavedPicture does.
RuntimeErrorCode readWhole(const std::string& path, std::vector<uint8_t>& bytes, std::string& why) {
    FileReader reader;
    if (const RuntimeErrorCode error = openFileReader(path, reader, &why)) return error;
    bytes.clear();
    for (;;) {
        const size_t at = bytes.size();
        // Tested before each block, so the buffer passes the limit by at most one block (65536
        // bytes) before the file is refused.
        if (at > PICTURE_FILE_LIMIT) {
            closeFileReader(reader);
            why = "larger than any picture dacpal shows";
            return ERR_OUT_OF_MEMORY;
        }
        bytes.resize(at + BLOCK);
        size_t got = 0;
        if (const RuntimeErrorCode error = readFileBlock(reader, bytes.data() + at, BLOCK, got, &why)) {
            closeFileReader(reader);
            return error;
        }
        bytes.resize(at + got);
        if (got == 0) break;
    }
    return closeFileReader(reader, &why);
}

// No value means that the kind has no writer here, which sends the save to NAME-n.png.
std::optional<PictureOutput> writerFor(PictureKind kind) {
    switch (kind) {
    case PictureKind::PCX: return PictureOutput::PCX;
    case PictureKind::BMP: return PictureOutput::BMP;
    case PictureKind::PNG: return PictureOutput::PNG;
    case PictureKind::ILBM: return PictureOutput::ILBM;
    default: return std::nullopt;
    }
}

// The trailing '/' stays because rescueFile joins directory and name without adding one:
// "pics/art.pcx" gives "pics/", a bare "art.pcx" gives "".
std::string directoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}
std::string lastPartOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
// "art.gif" -> "art-3.png", beside it.
std::string besideName(const std::string& path, int n) {
    const size_t start = path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1;
    const size_t dot = path.rfind('.');
    // The dot must come after the first character of the last part: "old.d/art" with n 1 gives
    // "old.d/art-1.png", and ".gif" gives ".gif-1.png".
    const std::string stem = dot != std::string::npos && dot > start ? path.substr(0, dot) : path;
    return stem + "-" + std::to_string(n) + ".png";
}

// A colour cycle names a run of entries: it moves with them where they
// stay one run, and stays where it was otherwise.
std::vector<CycleRange> movedCycles(const EntryMap& map) {
    // A copy is changed, so picture.cycles stays as the file had it and a later save applies the
    // map to the original ranges again.
    std::vector<CycleRange> cycles = picture.cycles;
    for (CycleRange& cycle : cycles) {
        bool run = true;
        // For a cycle 16 to 19, a map to 40, 41, 42, 43 keeps one run and gives 40 to 43; a map to
        // 40, 41, 50, 43 does not, and the cycle stays 16 to 19.
        for (int i = cycle.low; i <= cycle.high; ++i) run = run && map[i] == map[cycle.low] + (i - cycle.low);
        if (!run) continue;
        const int low = map[cycle.low];
        // high is set before low, because its length is taken from the old low.
        cycle.high = static_cast<uint8_t>(low + (cycle.high - cycle.low));
        cycle.low = static_cast<uint8_t>(low);
    }
    return cycles;
}

// The remapped picture's bytes in the kind of output it goes to; the file's
// own header tells its kind and scale rule.  own: it goes back into its
// file (false: NAME-n.png).
RuntimeErrorCode pictureBytes(const std::vector<uint8_t>& old, bool& own, std::vector<uint8_t>& out,
                              std::string& why) {
    // An empty old skips the header check and gives a PNG with own false; rescueUnsavedPicture
    // relies on this for its second try.
    IndexedPicture shown;
    own = false;
    ScaleRule rule = ScaleRule::ROUND;
    PictureOutput kind = PictureOutput::PNG;
    if (!old.empty()) {
        IndexedPicture file;
        // A file that no longer reads as a picture, or has other dimensions than the one shown, is
        // refused before any output is made.
        if (!readPicture(old.data(), old.size(), file).ok || file.width != pictureWidth() ||
            file.height != pictureHeight()) {
            why = "changed since it was opened";
            return ERR_FILE_ALREADY_EXISTS;
        }
        if (const std::optional<PictureOutput> writer = writerFor(file.kind)) {
            own = true;
            kind = *writer;
            // The file's own scale rule is used again for its colours; a new PNG takes ROUND.
            rule = file.palette.scale;
        }
    }
    shown.width = pictureWidth();
    shown.height = pictureHeight();
    shown.pixels.assign(pictureIndices(), pictureIndices() + static_cast<size_t>(shown.width) * shown.height);
    shown.cycles = movedCycles(pictureSurgeryMap());
    PaletteData palette;
    for (int e = 0; e < PALETTE_ENTRIES; ++e)
        for (int c = 0; c < 3; ++c) palette.rgb[e][c] = vgaDac.rgb[e][c];
    out.clear();
    if (!writePicture(shown, palette, rule, kind, out, why)) return ERR_ILLEGAL_FUNCTION_CALL;
    return ERR_NONE;
}

// The remapped picture kept in the rescue place; the path, or "" with why.
std::string keepRemapped(const std::vector<uint8_t>& bytes, bool own, std::string& why) {
    const std::string& path = picture.path;
    std::string extension = ".png";
    const size_t dot = path.rfind('.');
    // Without a '/' rfind gives npos, and adding 1 wraps to 0, so the test still asks for a dot
    // after the first character. "art.pcx" keeps ".pcx" when own is true; otherwise the bytes are
    // a PNG and must be named so.
    if (own && dot != std::string::npos && dot > path.rfind('/') + 1) extension = path.substr(dot);
    return rescueFile(directoryOf(path), lastPartOf(path), bytes, extension, why);
}

void sayKept(const std::string& kept, const std::string& why) {
    say(FileName::ofHostPath(picture.path).shown() + ": " +
        (kept.empty() ? "the remapped picture could not be kept: " + why : "the remapped picture is kept in " + kept));
}

// Writes the remapped picture to its file (or NAME-n.png): the old bytes
// and whether the file was there are kept for putting it back.
RuntimeErrorCode writeRemapped(std::string& shownAs, std::string& why, bool& own) {
    std::vector<uint8_t>& old = picture.oldBytes;
    // Both buffers are emptied first, so that bytes from an earlier save cannot be put back or
    // rescued in place of this one's.
    old.clear();
    picture.newBytes.clear();
    own = false;
    // The file as it is now: what goes back should the palette fail, and its
    // kind.  One that cannot be read is not written over.
    RuntimeErrorCode error = readWhole(picture.path, old, why);
    if (error) return error;
    if ((error = pictureBytes(old, own, picture.newBytes, why))) return error;
    std::string hostPath;
    if (own) {
        picture.waitingPath = picture.path;
        picture.existedBefore = true;
        error = saveWholeFile(FileName::ofHostPath(picture.path), picture.newBytes, hostPath);
        if (error) return error;
        shownAs = picture.path;
        return ERR_NONE;
    }
    // A kind dacpal does not write: NAME-n.png beside it, its own once made.
    picture.oldBytes.clear();
    // Later saves go over the PNG made by the first one instead of using up a new number. Its
    // present bytes are read first for putPictureBack; if it has been deleted meanwhile, undoing
    // means deleting the new one.
    if (!picture.written.empty()) {
        std::vector<uint8_t> before;
        std::string ignored;
        picture.existedBefore = readWhole(picture.written, before, ignored) == ERR_NONE;
        picture.oldBytes = std::move(before);
        picture.waitingPath = picture.written;
        if ((error = saveWholeFile(FileName::ofHostPath(picture.written), picture.newBytes, hostPath))) return error;
        shownAs = picture.written;
        return ERR_NONE;
    }
    for (int n = 1; n <= BESIDE_NAMES; ++n) {
        const std::string name = besideName(picture.path, n);
        bool taken = false;
        // A taken name comes back without an error, so the loop moves on to the next number; a
        // real error ends the search at once.
        if ((error = saveNewFile(FileName::ofHostPath(name), picture.newBytes, hostPath, taken))) return error;
        if (taken) continue;
        // Recorded after the save has succeeded, so a failed try leaves no name that a later save
        // would write over.
        picture.written = name;
        picture.waitingPath = name;
        picture.existedBefore = false;
        shownAs = name;
        say(FileName::ofHostPath(picture.path).shown() + ": dacpal writes no picture of its kind: the remapped picture is saved as " +
            FileName::ofHostPath(name).shown());
        return ERR_NONE;
    }
    why = "every name beside it is taken";
    return ERR_FILE_ALREADY_EXISTS;
}

}  // namespace

// The whole record is replaced, so the written name and waiting state of the previous picture
// cannot carry over.
void notePictureFile(const std::string& hostPath, const std::vector<CycleRange>& cycles) {
    picture = PictureFile{};
    picture.path = hostPath;
    picture.cycles = cycles;
}

void forgetPictureFile() { picture = PictureFile{}; }

// Must run before the palette is saved. It returns "" when there is no remapped picture to write,
// and nothing is then left waiting; otherwise it returns the line naming the file written.
std::string savePictureBeforePalette(const std::string& paletteName) {
    if (picture.path.empty() || !pictureShown() || !pictureRemapped()) return "";
    std::string shownAs, why;
    bool own = false;
    const RuntimeErrorCode error = writeRemapped(shownAs, why, own);
    if (error) {
        setFileInError(FileName::ofHostPath(picture.path).shown(), why);
        std::string keptWhy;
        const std::string kept = keepRemapped(picture.newBytes, own, keptWhy);
        sayKept(kept, keptWhy);
        // The palette has not been saved yet at this point, so its edits are kept too before the
        // program ends.
        keepUnsavedPalette(paletteName);
        picture.waiting = false;
        // This must not return: the lines below treat the picture as written.
        fatalError(error);
    }
    picture.waiting = true;
    return "Picture: " + FileName::ofHostPath(shownAs).inPanel();
}

// Call once the palette's save has succeeded. notePictureSaved is held back until here because
// putPictureBack may still undo the picture before that.
void pictureSavedWithPalette() {
    if (!picture.waiting) return;
    picture.waiting = false;
    picture.oldBytes = {};
    picture.newBytes = {};
    notePictureSaved();
}

// Call when the palette's save failed: the old picture belongs with the old palette still on disk.
// Does nothing unless a picture is waiting.
void putPictureBack() {
    if (!picture.waiting) return;
    picture.waiting = false;
    std::string hostPath;
    bool back = true;
    if (picture.existedBefore) back = saveWholeFile(FileName::ofHostPath(picture.waitingPath), picture.oldBytes, hostPath) == ERR_NONE;
    else back = hostUnlink(picture.waitingPath.c_str()) == 0;
    // The PNG was new and is deleted again, so its name is forgotten and the next save searches
    // from 1.
    if (!picture.existedBefore && back && picture.waitingPath == picture.written) picture.written.clear();
    if (!back) say(FileName::ofHostPath(picture.waitingPath).shown() + ": could not be put back as it was");
    std::string why;
    // Done even when the file was put back well, since that has just removed the remapped picture
    // from it.
    const std::string kept = keepRemapped(picture.newBytes, picture.waitingPath == picture.path, why);
    sayKept(kept, why);
    picture.oldBytes = {};
}

// Never sets waiting, so a later putPictureBack has nothing to undo. On failure why names the
// picture, the reason and where the bytes were kept, or why they could not be.
bool savePictureAlone(std::string& shownAs, std::string& why) {
    if (picture.path.empty() || !pictureShown()) {
        why = "no picture file";
        return false;
    }
    bool own = false;
    if (writeRemapped(shownAs, why, own) != ERR_NONE) {
        why = FileName::ofHostPath(picture.path).shown() + ": " + why;
        std::string keptWhy;
        const std::string kept = keepRemapped(picture.newBytes, own, keptWhy);
        why += kept.empty() ? "; it could not be kept: " + keptWhy : "; it is kept in " + kept;
        picture.oldBytes = {};
        return false;
    }
    picture.oldBytes = {};
    picture.newBytes = {};
    notePictureSaved();
    return true;
}

// Leaves the picture's file and the shared record as they are. "" with why untouched means that
// there was nothing to keep.
std::string rescueUnsavedPicture(std::string& why) {
    if (picture.path.empty() || !pictureShown() || !pictureRemapped()) return "";
    std::vector<uint8_t> old, bytes;
    std::string readWhy;
    bool own = false;
    // The file is read here for its kind and scale rule alone, so an unreadable one does not stop
    // the rescue: the picture becomes a PNG.
    if (readWhole(picture.path, old, readWhy) != ERR_NONE) old.clear();
    if (pictureBytes(old, own, bytes, why) != ERR_NONE) {
        old.clear();  // the file changed: kept as a PNG, which holds any picture
        if (pictureBytes(old, own, bytes, why) != ERR_NONE) return "";
    }
    return keepRemapped(bytes, own, why);
}

// dacpal's picture decoders beside SDL2_image's (PCX, BMP, LBM, GIF, PNG),
// on the same bytes from memory: the bad pictures of the tests, any saved
// inputs (a fuzzer's corpus), and the time to decode large pictures.  Each
// input is decoded in a child process, so a crash or a hang is counted
// rather than fatal; every allocation of the process (SDL's and libpng's
// included) is counted by the malloc below, so a decoder that asks for far
// more than the picture is seen.  Not part of the build: the README's
// Pictures section says how to build and run it.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pictures/picture.h"
#include "tests/picture_samples.h"

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* __libc_memalign(size_t, size_t);
}

namespace {
size_t liveBytes = 0, peakBytes = 0;
void counted(void* p) {
    if (!p) return;
    liveBytes += malloc_usable_size(p);
    peakBytes = std::max(peakBytes, liveBytes);
}
void uncounted(void* p) {
    if (p) liveBytes -= std::min(liveBytes, malloc_usable_size(p));
}
}  // namespace

extern "C" void* malloc(size_t n) {
    void* p = __libc_malloc(n);
    counted(p);
    return p;
}
extern "C" void* calloc(size_t n, size_t m) {
    void* p = __libc_calloc(n, m);
    counted(p);
    return p;
}
extern "C" void* realloc(void* old, size_t n) {
    uncounted(old);
    void* p = __libc_realloc(old, n);
    if (p) counted(p);
    else if (old && n) counted(old);
    return p;
}
extern "C" void free(void* p) {
    uncounted(p);
    __libc_free(p);
}
extern "C" void* memalign(size_t a, size_t n) {
    void* p = __libc_memalign(a, n);
    counted(p);
    return p;
}
extern "C" int posix_memalign(void** out, size_t a, size_t n) {
    *out = memalign(a, n);
    return *out ? 0 : 12;
}
extern "C" void* aligned_alloc(size_t a, size_t n) { return memalign(a, n); }

namespace {

constexpr size_t HUGE_BYTES = size_t{64} << 20;
constexpr int HANG_SECONDS = 10;

// SDL2_image's loaders for the kinds both read; null when it recognises none.
SDL_Surface* sdlLoad(const Bytes& bytes) {
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw) return nullptr;  // no bytes: SDL says why
    SDL_Surface* surface = nullptr;
    if (IMG_isPNG(rw)) surface = IMG_LoadPNG_RW(rw);
    else if (IMG_isGIF(rw)) surface = IMG_LoadGIF_RW(rw);
    else if (IMG_isBMP(rw)) surface = IMG_LoadBMP_RW(rw);
    else if (IMG_isLBM(rw)) surface = IMG_LoadLBM_RW(rw);
    else if (IMG_isPCX(rw)) surface = IMG_LoadPCX_RW(rw);
    else SDL_SetError("not a PCX, BMP, LBM, GIF or PNG");
    SDL_RWclose(rw);
    return surface;
}

struct Outcome {
    enum Kind { OK, ERROR, CRASH, HANG } kind = OK;
    size_t peak = 0;
    char text[160] = {};
};

// What one decoder makes of the bytes, in a child process.
template <typename Decode>
Outcome inChild(const Decode& decode) {
    int channel[2];
    if (pipe(channel) != 0) std::abort();
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        alarm(HANG_SECONDS);
        Outcome outcome;
        peakBytes = liveBytes;
        const size_t before = liveBytes;
        outcome.kind = decode(outcome.text) ? Outcome::OK : Outcome::ERROR;
        outcome.peak = peakBytes - before;
        if (write(channel[1], &outcome, sizeof outcome) != sizeof outcome) _exit(2);
        _exit(0);
    }
    close(channel[1]);
    Outcome outcome;
    const ssize_t got = read(channel[0], &outcome, sizeof outcome);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (got != sizeof outcome) {
        outcome = Outcome{};
        outcome.kind = WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM ? Outcome::HANG : Outcome::CRASH;
        std::snprintf(outcome.text, sizeof outcome.text, "signal %d", WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }
    return outcome;
}

Outcome dacpalOutcome(const Bytes& bytes) {
    return inChild([&](char* text) {
        IndexedPicture picture;
        const PictureResult result = readPicture(bytes.data(), bytes.size(), picture);
        std::snprintf(text, 160, "%s", result.ok ? "ok" : result.error.c_str());
        return result.ok;
    });
}

Outcome sdlOutcome(const Bytes& bytes) {
    return inChild([&](char* text) {
        SDL_Surface* surface = sdlLoad(bytes);
        if (!surface) {
            std::snprintf(text, 160, "%s", SDL_GetError());
            return false;
        }
        std::snprintf(text, 160, "%d x %d, %s", surface->w, surface->h,
                      SDL_GetPixelFormatName(surface->format->format) + 16);
        SDL_FreeSurface(surface);
        return true;
    });
}

struct Tally {
    int ok = 0, error = 0, crash = 0, hang = 0, huge = 0;
    size_t peak = 0;
    void add(const Outcome& o) {
        (o.kind == Outcome::OK ? ok : o.kind == Outcome::ERROR ? error : o.kind == Outcome::CRASH ? crash : hang)++;
        if (o.peak > HUGE_BYTES) ++huge;
        peak = std::max(peak, o.peak);
    }
    void print(const char* name) const {
        std::printf("%-9s decoded %5d  refused %5d  crashed %4d  hung %4d  over 64 MiB %4d  largest %.1f MiB\n", name, ok,
                    error, crash, hang, huge, peak / 1048576.0);
    }
};

const char* kindText(const Outcome& o) {
    switch (o.kind) {
    case Outcome::OK: return "decoded";
    case Outcome::ERROR: return "refused";
    case Outcome::CRASH: return "CRASHED";
    case Outcome::HANG: return "HUNG";
    }
    return "?";
}

int table() {
    Tally ours, theirs;
    for (const BadPicture& bad : badPictures()) {
        const Outcome a = dacpalOutcome(bad.bytes), b = sdlOutcome(bad.bytes);
        ours.add(a);
        theirs.add(b);
        std::printf("%-34s | dacpal %s (%.1f KiB) | SDL2_image %s (%.1f KiB): %s\n", bad.name, kindText(a),
                    a.peak / 1024.0, kindText(b), b.peak / 1024.0, b.text);
    }
    ours.print("dacpal");
    theirs.print("SDL2_image");
    return 0;
}

Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int replay(int argc, char** argv) {
    Tally ours, theirs;
    for (int i = 2; i < argc; ++i)
        for (const auto& entry : std::filesystem::directory_iterator(argv[i])) {
            if (!entry.is_regular_file()) continue;
            const Bytes bytes = readFile(entry.path());
            const Outcome a = dacpalOutcome(bytes), b = sdlOutcome(bytes);
            ours.add(a);
            theirs.add(b);
            if (a.kind >= Outcome::CRASH || a.peak > HUGE_BYTES)
                std::printf("dacpal %s %.1f MiB: %s\n", kindText(a), a.peak / 1048576.0, entry.path().c_str());
            if (b.kind >= Outcome::CRASH || b.peak > HUGE_BYTES)
                std::printf("SDL2_image %s %.1f MiB: %s\n", kindText(b), b.peak / 1048576.0, entry.path().c_str());
        }
    ours.print("dacpal");
    theirs.print("SDL2_image");
    return 0;
}

// Whether both give the same indices for each picture both read.
int agree(int argc, char** argv) {
    for (int i = 2; i < argc; ++i)
        for (const auto& entry : std::filesystem::directory_iterator(argv[i])) {
            const Bytes bytes = readFile(entry.path());
            IndexedPicture picture;
            const PictureResult ours = readPicture(bytes.data(), bytes.size(), picture);
            SDL_Surface* surface = sdlLoad(bytes);
            std::string verdict;
            if (!ours.ok || !surface) {
                verdict = std::string(ours.ok ? "" : "dacpal refuses") + (!ours.ok && !surface ? ", " : "") +
                          (surface ? "" : "SDL2_image refuses");
            } else if (surface->format->BytesPerPixel != 1) {
                verdict = std::string("SDL2_image gives ") + SDL_GetPixelFormatName(surface->format->format);
            } else if (surface->w != picture.width || surface->h != picture.height) {
                verdict = "sizes differ: SDL2_image " + std::to_string(surface->w) + " x " + std::to_string(surface->h);
            } else {
                int differ = 0;
                for (int y = 0; y < surface->h; ++y)
                    for (int x = 0; x < surface->w; ++x)
                        differ += static_cast<const uint8_t*>(surface->pixels)[y * surface->pitch + x] !=
                                  picture.pixels[y * picture.width + x];
                verdict = differ ? std::to_string(differ) + " indices differ" : "same indices";
            }
            SDL_FreeSurface(surface);
            std::printf("%-36s %s\n", entry.path().filename().c_str(), verdict.c_str());
        }
    return 0;
}

// The median of 41 rounds, each decoding once with each, so a busy machine
// slows both alike.
int timeFiles(int argc, char** argv) {
    for (int i = 2; i < argc; ++i) {
        const Bytes bytes = readFile(argv[i]);
        IndexedPicture picture;
        std::vector<double> ours, theirs;
        for (int round = 0; round < 41; ++round) {
            auto start = std::chrono::steady_clock::now();
            if (!readPicture(bytes.data(), bytes.size(), picture).ok) std::abort();
            ours.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            start = std::chrono::steady_clock::now();
            SDL_Surface* surface = sdlLoad(bytes);
            if (!surface) std::abort();
            SDL_FreeSurface(surface);
            theirs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(ours.begin(), ours.end());
        std::sort(theirs.begin(), theirs.end());
        std::printf("%-40s %d x %d: dacpal %.2f ms, SDL2_image %.2f ms\n", argv[i], picture.width, picture.height,
                    ours[20], theirs[20]);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "table") return table();
    if (mode == "replay" && argc > 2) return replay(argc, argv);
    if (mode == "time" && argc > 2) return timeFiles(argc, argv);
    if (mode == "agree" && argc > 2) return agree(argc, argv);
    std::fprintf(stderr, "usage: %s table | replay DIR... | time PICTURE... | agree DIR...\n", argv[0]);
    return 2;
}

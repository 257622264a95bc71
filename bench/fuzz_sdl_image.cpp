// SDL2_image's PCX, BMP, LBM, GIF and PNG loaders under libFuzzer, from
// memory, for the comparison in the README's Pictures section; the same
// kinds fuzz/fuzz_pictures.cpp gives dacpal's decoders.  SDL2_image is not
// built with coverage, so the fuzzer mutates blind from the seeds given.
// Not part of the build: the README says how to build and run it.
#include <SDL2/SDL_image.h>

#include <cstdint>

extern "C" const char* __asan_default_options() { return "quarantine_size_mb=32"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
    if (!rw) return 0;
    SDL_Surface* surface = nullptr;
    if (IMG_isPNG(rw)) surface = IMG_LoadPNG_RW(rw);
    else if (IMG_isGIF(rw)) surface = IMG_LoadGIF_RW(rw);
    else if (IMG_isBMP(rw)) surface = IMG_LoadBMP_RW(rw);
    else if (IMG_isLBM(rw)) surface = IMG_LoadLBM_RW(rw);
    else if (IMG_isPCX(rw)) surface = IMG_LoadPCX_RW(rw);
    SDL_FreeSurface(surface);
    SDL_RWclose(rw);
    return 0;
}

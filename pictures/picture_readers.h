#pragma once
// The picture readers and what they share.  Only picture.cpp calls the
// readers; each fills a freshly cleared IndexedPicture and need not clean
// up when it fails.
#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/format_readers.h"
#include "formats/palette_formats.h"
#include "pictures/picture.h"

PictureResult pictureOk();
PictureResult pictureFailAt(size_t offset, const std::string& what);
// A palette reader's result, its byte offsets moved by `offset` when it
// read a slice of the file.
PictureResult fromPaletteResult(const FormatResult& result, size_t offset = 0);

// Checks the declared size against the limits (`at`: the byte the size was
// read from), and allocatePixels then allocates the pixels, every one `fill`.
PictureResult checkPictureSize(int64_t width, int64_t height, size_t at, const PictureLimits& limits);
PictureResult allocatePixels(IndexedPicture& out, int64_t width, int64_t height, size_t at,
                             const PictureLimits& limits, uint8_t fill = 0);

// "W x H pixels", as the errors give a size.
std::string sizeText(int64_t width, int64_t height);

// Whether `bytes` of packed data whose best case turns `ratio` bytes out
// of every byte in (plus `slack` at the end) could fill `needed` bytes.
bool couldHold(uint64_t bytes, uint64_t ratio, uint64_t slack, uint64_t needed);
std::string cannotHold(uint64_t bytes, int64_t width, int64_t height);

// One bit-plane byte row into 8-pixel groups: pixels |= bit << plane.
void addPlane(const uint8_t* plane, int width, int planeNumber, uint8_t* pixels);

PictureResult readPcxPicture(const uint8_t* data, size_t size, IndexedPicture& out, const PictureLimits& limits);
PictureResult readBmpPicture(const uint8_t* data, size_t size, IndexedPicture& out, const PictureLimits& limits);
PictureResult readPngPicture(const uint8_t* data, size_t size, IndexedPicture& out, const PictureLimits& limits);
PictureResult readIffPicture(const uint8_t* data, size_t size, IndexedPicture& out, const PictureLimits& limits);
PictureResult readGifPicture(const uint8_t* data, size_t size, IndexedPicture& out, const PictureLimits& limits);
PictureResult readScreenPicture(const uint8_t* data, size_t size, IndexedPicture& out, const PictureLimits& limits);
PictureResult readTgaPicture(const uint8_t* data, size_t size, IndexedPicture& out, const PictureLimits& limits);
PictureResult readBsavePicture(const uint8_t* data, size_t size, IndexedPicture& out, const PictureLimits& limits);

#pragma once
// What the two PNG decoders of pictures/ add to the shared reader
// (png/png_reader.h), the indexed one (png_picture.cpp) and the colour one
// (colour_picture.cpp): the size checks against the picture limits, made
// before anything is allocated.
#include "pictures/picture_readers.h"
#include "png/png_reader.h"

// The walk over the chunks, as a picture's result.
PictureResult scanPngPicture(const uint8_t* data, size_t size, PngHeader& header);

// The declared size against the limits and against what the deflated
// IDAT data could hold at `channels` samples a pixel; and the IDAT data
// against what the rows need: far more than any encoder writes for them is
// refused before a byte is inflated.
PictureResult checkPngSize(const PngHeader& header, unsigned channels, const PictureLimits& limits);

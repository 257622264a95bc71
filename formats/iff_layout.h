#pragma once
// IFF pictures, as Deluxe Paint wrote them: a FORM ("FORM", a big-endian
// length, the form type "ILBM" for bitplanes or "PBM " for a byte a pixel),
// then chunks, each an id, a big-endian length and its data padded to an
// even length.  The BMHD chunk says the size and the planes, CMAP holds the
// colours (three bytes each), BODY the rows; CRNG and CCRT are colour
// cycles, CAMG the Amiga's display modes.  The detection, the palette
// reader, the picture reader and the writer all read the layout from here.
#include <cstddef>
#include <cstdint>

constexpr const char* IFF_FORM = "FORM";
constexpr const char* IFF_ILBM = "ILBM";
constexpr const char* IFF_PBM = "PBM ";
constexpr const char* IFF_BMHD = "BMHD";
constexpr const char* IFF_CMAP = "CMAP";
constexpr const char* IFF_BODY = "BODY";
constexpr const char* IFF_CRNG = "CRNG";
constexpr const char* IFF_CCRT = "CCRT";
constexpr const char* IFF_CAMG = "CAMG";
constexpr size_t IFF_ID_SIZE = 4;

constexpr size_t IFF_FORM_TYPE_AT = 8;
constexpr size_t IFF_FORM_HEADER_SIZE = 12;  // where the first chunk starts
constexpr size_t IFF_LENGTH_AT = 4;          // in a chunk's header
constexpr size_t IFF_CHUNK_HEADER_SIZE = 8;

// The BMHD's data: width and height (16 bits), x and y, then these bytes.
constexpr uint32_t IFF_BMHD_SIZE = 20;
constexpr size_t IFF_BMHD_PLANES_AT = 8;
constexpr size_t IFF_BMHD_MASKING_AT = 9;
constexpr size_t IFF_BMHD_COMPRESSION_AT = 10;
constexpr uint8_t IFF_BYTE_RUN_1 = 1;  // the compression Deluxe Paint uses

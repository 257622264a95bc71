#pragma once
// The one place where a palette file's format is told, from its first
// bytes (the first PALETTE_HEAD_SIZE, or the whole file when it is smaller)
// and its size: a file is taken for the same format whatever its length,
// and the one-pass reading knows what it reads before it reads on.
//
// In this order:
//  1. a signature: PNG, RIFF, IFF, GIF, BMP, PCX, a BSAVE of the mode-13h
//     screen (0xFD and a length of 64,000 or 64,768); and, after any byte
//     order mark (UTF-8, UTF-16), in any case of its letters and with any
//     line ends, the first line of a JASC-PAL or GIMP palette or of the
//     one Paint.NET writes ("; paint.net Palette File"), or the two of a
//     Pillow one ("# Palette", "# Mode: ...");
//  2. a file of 768 or 772 bytes that is not text: classic when the
//     classic reading takes it, else a raw VGA palette (every byte 0..63),
//     an ACT one (768 bytes, or 772 with a sensible count), or nothing;
//  3. text whose items, as far as the classic reading goes, are all number
//     forms (digits, signs, dots, exponents, &H and &O, type marks, between
//     commas, blanks and line ends): the classic format, errors and all;
//     only when the whole file is at hand, the classic reading fails and
//     every line is six hex digits is it a hex list (never a Paint.NET
//     palette: its lines of eight digits would be the classic numbers);
//  4. anything else: a hex list when every line is one, a Paint.NET palette
//     when every line is AARRGGBB or a ';' comment; the classic format
//     again for text of numbers with a few odd items among them (at most
//     one item in 16, no tags, braces or # comment lines), which the
//     classic reader reads as it always has ("12abc" as 12, "abc" as 0);
//     or refused, saying what it looks like: XML, JSON, CSS, text with #
//     comment lines, text with words where numbers stand, UTF-16 text, or
//     N bytes of binary.
#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/palette_formats.h"

struct Detection {
    enum Verdict : uint8_t { CLASSIC, FORMAT, REFUSED };
    Verdict verdict = CLASSIC;
    PaletteFormat format = PaletteFormat::DACPAL;  // FORMAT: the format
    size_t skip = 0;                               // CLASSIC: a UTF-8 byte order mark to skip
    std::string refusal;                           // REFUSED: the error
};

// head: the file's first bytes (all of them when fileSize <= headSize).
Detection detectFormat(const uint8_t* head, size_t headSize, uint64_t fileSize);

// Reads the file (data, size: all of it) as the detection says.  Another
// format's error is prefixed with its label ("JASC-PAL, line 4: ...").
FormatResult readDetected(const Detection& detection, const uint8_t* data, size_t size, PaletteData& out);

// "JPEG", "TIFF" or "WebP" when the bytes open with that picture format's
// signature: true colour, which no palette or picture reader of dacpal
// takes; null otherwise.
const char* trueColourPictureFormat(const uint8_t* data, size_t size);

// What to tell a user who gives a true-colour picture where a palette or
// indexed picture is read: how --remap takes it.
extern const char* const TRUE_COLOUR_ADVICE;

#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "services/runtime_errors.h"

// Reading numbers from text the way the file services do, on plain bytes so
// tests and fuzzers need no disk.

// A read position in a file's bytes.  0x1A counts as the end of the file:
// once met, or once the bytes run out, every further take meets the end.
struct ItemCursor {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0;
    bool atEnd = false;
};

// Takes the next item's text.  Items end at a comma, a blank, a CR or the
// end of the file; NULs are dropped; a LF stays in the item (so digits on
// both sides of it join) and a CR right after it is dropped.  False when the
// end of the file comes before the item's first byte.
bool takeItem(ItemCursor& cursor, std::string& item);

// Turn an item's text into a number.  They return 0 on success, or the
// fatal error the item gives (ERR_TYPE_MISMATCH, ERR_OVERFLOW).
RuntimeErrorCode parseIntegerItem(const std::string& item, int16_t& value);
RuntimeErrorCode parseSingleItem(const std::string& item, float& value);

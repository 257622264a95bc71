#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "errors/runtime_errors.h"

// Reading numbers from text the way the file services do, on plain bytes so
// tests and fuzzers need no disk.

struct ItemCursor;

// Where a cursor gets more bytes once its block is used up: refill points
// the cursor at the next block (data, size, position 0) and returns false
// at the end of the file.
struct ItemSource {
    virtual bool refill(ItemCursor& cursor) = 0;

protected:
    ~ItemSource() = default;
};

// A read position in a file's bytes.  0x1A counts as the end of the file:
// once met, or once the bytes run out (and the source, if any, has no
// more), every further take meets the end.
struct ItemCursor {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0;
    bool atEnd = false;
    ItemSource* source = nullptr;
};

// Takes the next item's text.  Items end at a comma, a blank, a CR or the
// end of the file; NULs are dropped; a LF stays in the item (so digits on
// both sides of it join) and a CR right after it is dropped.  False when the
// end of the file comes before the item's first byte.  An item longer than
// ITEM_TEXT_LIMIT is not kept whole: item gets a short text that gives the
// same number, overflow or type mismatch (see compactItem), so an endless
// item costs no memory.
constexpr size_t ITEM_TEXT_LIMIT = 4096;
bool takeItem(ItemCursor& cursor, std::string& item);

// A short text that both parsers below read exactly as they read text.
std::string compactItem(const std::string& text);

// Turn an item's text into a number.  They return 0 on success, or the
// fatal error the item gives (ERR_TYPE_MISMATCH, ERR_OVERFLOW).
RuntimeErrorCode parseIntegerItem(const std::string& item, int16_t& value);
RuntimeErrorCode parseSingleItem(const std::string& item, float& value);

#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "errors/runtime_errors.h"

// Reading numbers from text the way the file services do, on plain bytes so
// tests and fuzzers need no disk.

class ItemDigest;
struct ItemDigestDeleter {
    void operator()(ItemDigest* digest) const;
};

// A read position in a file's bytes, which the caller hands over a block at
// a time (feedItems), as zlib takes its input.  What an item or a separator
// has begun in one block is kept here, so items read the same however the
// file is cut into blocks.  0x1A counts as the end of the file: once met, or
// once the last block is used up, every further take meets the end.
struct ItemReader {
    // The block being read: the caller's bytes, which must stay as they are
    // until takeItem has used them up (it returns MORE).
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0;
    bool lastBlock = false;  // no bytes come after this block
    bool atEnd = false;
    // An item begun in an earlier block.
    uint8_t phase = 0;
    std::string text;
    std::unique_ptr<ItemDigest, ItemDigestDeleter> digest;  // only for an item past ITEM_TEXT_LIMIT
};

// The next block: size bytes at data, the last ones when endOfFile (an empty
// last block is the usual way to say the file has ended).  Call it first,
// and again each time takeItem returns MORE, never with bytes of the block
// left.
void feedItems(ItemReader& reader, const uint8_t* data, size_t size, bool endOfFile);

// Takes the next item's text.  Items end at a comma, a blank, a CR or the
// end of the file; NULs are dropped; a LF stays in the item (so digits on
// both sides of it join) and a CR right after it is dropped.  END when the
// end of the file comes before the item's first byte; MORE when the block is
// used up before the item and the separator after it are complete (feed the
// next block and take again).  An item longer than ITEM_TEXT_LIMIT is not
// kept whole: item gets a short text that gives the same number, overflow
// or type mismatch (see compactItem), so an endless item costs no memory.
constexpr size_t ITEM_TEXT_LIMIT = 4096;
enum class ItemTake { ITEM, END, MORE };
ItemTake takeItem(ItemReader& reader, std::string& item);

// A short text that both parsers below read exactly as they read text.
std::string compactItem(const std::string& text);

// Turn an item's text into a number.  They return 0 on success, or the
// fatal error the item gives (ERR_TYPE_MISMATCH, ERR_OVERFLOW).
RuntimeErrorCode parseIntegerItem(const std::string& item, int16_t& value);
RuntimeErrorCode parseSingleItem(const std::string& item, float& value);

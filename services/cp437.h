#pragma once
#include <cstdint>
#include <vector>

// The code page 437 code of a Unicode character, or -1 when it has none.
// Control characters have none: they arrive as keys, not as text.
int cp437FromUnicode(uint32_t codePoint);

std::vector<uint32_t> decodeUtf8(const char* text);

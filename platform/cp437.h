#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The code page 437 code of a Unicode character, or -1 when it has none.
// Control characters have none: they arrive as keys, not as text.
int cp437FromUnicode(uint32_t codePoint);

// Every character of the text; each run of bytes that is not UTF-8 is
// U+FFFD, which code page 437 does not have, so a host name shows it as '?'.
constexpr uint32_t REPLACEMENT_CHARACTER = 0xFFFD;
std::vector<uint32_t> decodeUtf8(const char* text);

// The program's strings are code page 437 bytes; host file names are UTF-8.
// Codes 0..127 are ASCII both ways.
std::string utf8FromCp437(const std::string& text);
// False when text is not valid UTF-8 or holds a character code page 437
// does not have (such a host name never matches a typed one).
bool cp437FromUtf8(const std::string& text, std::string& cp437);

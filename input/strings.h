#pragma once
#include <cstdint>
#include <string>

// The string operations of the program's own code, with the rules it relies on.

// The one-character string of a code 0..255; any other code is fatal error 5.
std::string chr(int16_t code);

// A copy in which only the letters A to Z are turned into a to z.
std::string lowerCase(const std::string& text);

// The first n characters, or the whole string when it is shorter.
std::string leftString(const std::string& text, size_t n);

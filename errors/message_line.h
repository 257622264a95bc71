#pragma once
// A message line as both programs write it to standard error: the text
// with every control character shown as an escape, so that a file name
// holding a newline, an ESC or the like can neither break the line in two
// (and fake a second message) nor drive the terminal.
#include <cstdint>
#include <string>
#include <string_view>

// LF, CR and tab become \n, \r and \t; the other C0 controls, DEL, the C1
// controls (U+0080 to U+009F, which some terminals obey) and bytes that are
// not UTF-8 become \xNN, a byte each.  Everything else, UTF-8 included,
// stays as it is.
std::string escapedMessageLine(std::string_view text);

// 2073600 as "2,073,600", as counts are shown to people.
std::string groupedDigits(uint64_t number);

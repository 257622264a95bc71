#pragma once
#include <string>

// One edited line of at most 255 characters at the text cursor, read as one
// string item into target.  Repeats with "Redo from start" when the line holds
// more than one item; Ctrl+C or Ctrl+Break ends the program.
void inputLine(std::string& target);

// The string item of a typed line: leading blanks skipped, a double-quoted
// item taken whole, otherwise up to the first comma with trailing blanks
// removed.  False when anything but blanks follows the item.
bool parseStringItem(const std::string& line, std::string& item);

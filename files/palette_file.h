#pragma once
#include <string>

// A palette file: 256 lines "red,green,blue" CR LF, one per DAC entry.
// savePalette writes the DAC, shows "Saved as: " on rows 20 and 21 and waits
// for a key; loadPalette reads 768 numbers in file order into whole entries.
void savePalette(const std::string& name);
void loadPalette(const std::string& name);

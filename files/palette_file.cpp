#include "files/palette_file.h"

#include "editor/editor_state.h"
#include "palette/palette.h"
#include "services/drawing.h"
#include "services/keyboard.h"
#include "services/screen.h"
#include "services/text_file.h"

void savePalette(const std::string& name) {
    openFile(name, 1, FILE_OUTPUT);
    setDacReadIndex(0);
    for (int entry = 0; entry < 256; ++entry) {
        const int16_t red = readDacData(), green = readDacData(), blue = readDacData();
        writeInteger(1, red, false);
        writeInteger(1, green, false);
        writeInteger(1, blue, true);
    }
    closeFile(1);
    locateText(20, 4);
    printText("Saved as: ", false);
    printText(editorState.paletteFileName, true);
    locateText(21, 6);
    printText("Press a key to continue", true);
    while (pollKey().empty()) {
    }
    fillBox(20, 152, 318, 168, 0);
}

void loadPalette(const std::string& name) {
    openFile(name, 1, FILE_INPUT);
    setDacWriteIndex(0);
    for (int entry = 0; entry < 256; ++entry) {
        // All three are read before any is written, so the DAC only gets whole entries.
        const int16_t red = readInteger(1), green = readInteger(1), blue = readInteger(1);
        writeDacData(red);
        writeDacData(green);
        writeDacData(blue);
    }
    closeFile(1);
}

#include "startscreen/start_screen.h"

#include "editor/editor_state.h"
#include "files/palette_file.h"
#include "display/drawing.h"
#include "input/keyboard.h"
#include "input/line_input.h"
#include "programend/program_end.h"
#include "display/screen.h"
#include "input/strings.h"
#include "input/key_commands.h"
#include "startscreen/title_image.h"

namespace {

constexpr int16_t MENU_MARKER = 4;  // the diamond of the PC character set

void drawMenuScreen() {
    floodFill(1, 1, 54, -1);
    drawBox(70, 45, 249, 150, 14);
    fillBox(71, 46, 248, 149, 0);
    drawTitleImage();
    locateText(12, 15);
    printText("New palette", true);
    locateText(14, 15);
    printText("Load Palette", true);
    locateText(16, 15);
    printText("Exit", true);
}

void clearDialogArea() { fillBox(71, 51, 248, 149, 0); }

void printAt(int16_t row, int16_t column, const std::string& text) {
    locateText(row, column);
    printText(text, true);
}

}  // namespace

int16_t chooseMenuItem() {
    int16_t n = 1;
    printAt(static_cast<int16_t>(10 + 2 * n), 12, chr(MENU_MARKER));
    for (;;) {
        switch (readKeyCommand()) {
        case CMD_UP:
            printAt(static_cast<int16_t>(10 + 2 * n), 12, " ");
            n = n > 1 ? static_cast<int16_t>(n - 1) : int16_t{3};
            printAt(static_cast<int16_t>(10 + 2 * n), 12, chr(MENU_MARKER));
            break;
        case CMD_DOWN:
            printAt(static_cast<int16_t>(10 + 2 * n), 12, " ");
            n = n < 3 ? static_cast<int16_t>(n + 1) : int16_t{1};
            printAt(static_cast<int16_t>(10 + 2 * n), 12, chr(MENU_MARKER));
            break;
        case CMD_ENTER:
            return n;
        default:
            break;
        }
    }
}

void askNewFileName() {
    std::string& name = editorState.paletteFileName;
    clearDialogArea();
    printAt(10, 11, "Filename with no");
    printAt(11, 11, "extensions (less than");
    printAt(12, 11, "8 letters):");
    locateText(12, 23);
    inputLine(name);
    if (name.size() > 8) name = leftString(name, 8);
    name = name + ".pal";
    printAt(14, 11, "File will be saved as");
    printAt(15, 11, name);
    waitForAnyKey();
    clearScreen();
}

bool askLoadFileName() {
    std::string& name = editorState.paletteFileName;
    for (;;) {
        clearDialogArea();
        printAt(10, 11, "What is the filename?");
        printAt(11, 11, "(include extensions)");
        locateText(12, 12);
        inputLine(name);
        clearDialogArea();
        printAt(8, 11, name);
        printAt(10, 11, "Is this correct?");
        printAt(12, 15, "Yes");
        printAt(14, 15, "No");
        printAt(16, 15, "Cancel");
        switch (chooseMenuItem()) {
        case 1: {
            const std::string copy = name;
            loadPalette(copy);
            clearScreen();
            return true;
        }
        case 2:
            continue;
        default:
            return false;
        }
    }
}

void runStartScreen() {
    loadTitleImage();
    for (;;) {
        drawMenuScreen();
        switch (chooseMenuItem()) {
        case 1:
            askNewFileName();
            return;
        case 2:
            if (askLoadFileName()) return;
            break;  // "Cancel": the menu again
        default:
            endProgram();
        }
    }
}

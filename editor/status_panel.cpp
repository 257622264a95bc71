#include "editor/status_panel.h"

#include "editor/editor_state.h"
#include "display/screen.h"

void drawStatusPanel() {
    const EditorState& s = editorState;
    locateText(18, 4);
    printText("name: ", false);
    printText(s.paletteFileName, true);
    locateText(2, 20);
    printText("Color number: ", false);
    printNumber(s.currentColor, false);
    printText(" ", true);  // clears column 37 after a three-digit number
    locateText(3, 29);
    printNumber(s.workRed, true);
    locateText(4, 29);
    printNumber(s.workGreen, true);
    locateText(5, 29);
    printNumber(s.workBlue, true);
    locateText(7, 19);
    printText("Gradient Options:", true);
    locateText(7, 37);
    if (s.gradientActive != 0) {
        setTextColor(9);
        printText("On ", true);
    } else {
        printText("Off", true);
    }
    setTextColor(15);
    locateText(9, 18);
    printText("Command:", true);
    if (s.gradientActive == 0) {
        locateText(10, 18);
        printText("Gradient status is off", true);
    }
    locateText(12, 19);
    printText("Steps:", true);
}

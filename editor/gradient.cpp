#include "editor/gradient.h"

#include <cmath>

#include "editor/colour_editor.h"
#include "editor/cursor.h"
#include "editor/editor_state.h"
#include "editor/status_panel.h"
#include "palette/palette.h"
#include "display/screen.h"
#include "input/key_commands.h"

namespace {

void endGradient() {
    editorState.gradientActive = 0;
    locateText(8, 18);
    printText(std::string(22, ' '), true);
    drawStatusPanel();
}

}  // namespace

void fillGradient(int16_t startIndex, int16_t endIndex, int16_t startRed, int16_t startGreen, int16_t startBlue,
                  int16_t endRed, int16_t endGreen, int16_t endBlue) {
    const int16_t count = static_cast<int16_t>(endIndex - startIndex);
    const float n = count;
    // Exact operands, so one float division is the nearest single to delta/count.
    const float redStep = static_cast<float>(endRed - startRed) / n;
    const float greenStep = static_cast<float>(endGreen - startGreen) / n;
    const float blueStep = static_cast<float>(endBlue - startBlue) / n;
    float red = startRed, green = startGreen, blue = startBlue;
    setDacWriteIndex(startIndex);
    for (int16_t k = 0; k < count; ++k) {
        writeDacData(static_cast<int16_t>(std::floor(red)));
        writeDacData(static_cast<int16_t>(std::floor(green)));
        writeDacData(static_cast<int16_t>(std::floor(blue)));
        red += redStep;
        green += greenStep;
        blue += blueStep;
    }
}

void runGradient() {
    EditorState& s = editorState;
    int16_t startIndex = 0, endIndex = 0;
    s.gradientStage = 0;
    captureSnapshot();
    drawStatusPanel();
    setTextColor(15);
    do {
        if (s.gradientStage == 2) {
            locateText(12, 25);
            printNumber(static_cast<int16_t>(s.currentColor - startIndex + 1), true);
        }
        if (s.gradientStage == 0) {
            locateText(10, 18);
            printText("Select starting color.", true);
        }
        if (s.gradientStage == 2) {
            locateText(10, 18);
            printText("Select ending color.  ", true);
        }
        const KeyCommand command = readCursorCommand();
        switch (command) {
        case CMD_UP:
        case CMD_DOWN:
        case CMD_LEFT:
        case CMD_RIGHT:
            moveCursor(command);
            break;
        case CMD_ENTER:
            editColor();
            if (s.gradientStage == 1) {
                startIndex = s.currentColor;
                s.gradientStage = 2;
            }
            if (s.gradientStage == 3) {
                endIndex = s.currentColor;
                s.gradientStage = 4;
            }
            break;
        case CMD_ESCAPE:
            restoreSnapshot();
            endGradient();
            return;
        case CMD_W:
            s.wrapMode = s.wrapMode == 1 ? 0 : 1;
            break;
        default:
            break;
        }
    } while (s.gradientStage != 4);

    if (endIndex < startIndex) std::swap(startIndex, endIndex);
    setDacReadIndex(startIndex);
    const int16_t startRed = readDacData(), startGreen = readDacData(), startBlue = readDacData();
    setDacReadIndex(endIndex);
    const int16_t endRed = readDacData(), endGreen = readDacData(), endBlue = readDacData();
    if (endIndex - startIndex > 0)
        fillGradient(startIndex, endIndex, startRed, startGreen, startBlue, endRed, endGreen, endBlue);
    endGradient();
}

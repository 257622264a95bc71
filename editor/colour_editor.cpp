#include "editor/colour_editor.h"

#include "editor/editor_state.h"
#include "editor/status_panel.h"
#include "palette/palette.h"
#include "display/drawing.h"
#include "input/key_commands.h"

namespace {

constexpr int16_t SLIDER_LEFT = 155;   // knob centre for value 0; 218 for 63
constexpr int16_t SLIDER_RIGHT = 217;  // the line ends at value 62's position

int16_t sliderRow(int component) { return static_cast<int16_t>(12 + 8 * component); }  // 20, 28, 36

void clearSliderArea() { fillBox(152, 18, 221, 38, 0); }

float& component(int number) {
    EditorState& s = editorState;
    return number == 1 ? s.workRed : number == 2 ? s.workGreen : s.workBlue;
}

void drawSliders(int16_t sliderColor, int selectedComponent) {
    for (int c = 1; c <= 3; ++c) {
        const int16_t y = sliderRow(c);
        drawLine(SLIDER_LEFT, y, SLIDER_RIGHT, y, sliderColor);
        drawCircle(SLIDER_LEFT + component(c), y, 3, sliderColor);
    }
    drawCircle(147, sliderRow(selectedComponent), 1, editorState.currentColor);
}

// After every value key, changed or not: the entry, the panel, a clean slider area.
void valueFollowUp() {
    const EditorState& s = editorState;
    setDacWriteIndex(s.currentColor);
    writeDacData(roundToInt16(s.workRed));
    writeDacData(roundToInt16(s.workGreen));
    writeDacData(roundToInt16(s.workBlue));
    drawStatusPanel();
    clearSliderArea();
}

}  // namespace

void editColor() {
    EditorState& s = editorState;
    captureSnapshot();
    const int16_t sliderColor = s.currentColor == 0 ? 15 : s.currentColor;
    fillBox(256, 16, 286, 38, s.currentColor);
    clearSliderArea();
    setDacReadIndex(s.currentColor);
    const int16_t savedRed = readDacData();
    const int16_t savedGreen = readDacData();
    const int16_t savedBlue = readDacData();
    setDacReadIndex(s.currentColor);
    s.workRed = readDacData();
    s.workGreen = readDacData();
    s.workBlue = readDacData();
    int selectedComponent = 1;
    drawStatusPanel();

    for (;;) {
        drawSliders(sliderColor, selectedComponent);
        float& value = component(selectedComponent);
        switch (readKeyCommand()) {
        case CMD_UP:
            if (selectedComponent > 1) --selectedComponent;
            fillBox(146, 19, 148, 37, 0);
            break;
        case CMD_DOWN:
            if (selectedComponent < 3) ++selectedComponent;
            fillBox(146, 19, 148, 37, 0);
            break;
        case CMD_LEFT:
            if (value > 0) value -= 1;
            valueFollowUp();
            break;
        case CMD_RIGHT:
            if (value < 63) value += 1;
            valueFollowUp();
            break;
        case CMD_COMMA:
            if (value > 0) value -= 5;
            if (value < 0) value = 0;
            valueFollowUp();
            break;
        case CMD_PERIOD:
            if (value < 63) value += 5;
            if (value > 63) value = 63;
            valueFollowUp();
            break;
        case CMD_ENTER:
            ++s.gradientStage;
            return;
        case CMD_ESCAPE:
            setDacWriteIndex(s.currentColor);
            writeDacData(savedRed);
            writeDacData(savedGreen);
            writeDacData(savedBlue);
            return;
        default:
            break;
        }
    }
}

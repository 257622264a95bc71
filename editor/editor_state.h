#pragma once
#include <cstdint>
#include <string>

// The editor's variables, alive for the whole run and all zero at start.
struct EditorState {
    int16_t cursorX;       // top-left pixel of the current swatch: 1 + 8k
    int16_t cursorY;
    int16_t currentColor;  // always 16 * ((cursorY - 1) / 8) + (cursorX - 1) / 8
    float workRed;         // the colour of the latest colour editor run, 0..63
    float workGreen;
    float workBlue;
    int16_t gradientActive;  // 1 while the gradient tool runs
    int16_t wrapMode;        // 1: the cursor wraps at the grid's edges
    int16_t gradientStage;   // 0..4, see runGradient
    std::string paletteFileName;
};
extern EditorState editorState;

void resetEditorState();  // all zero and empty, as at start (test set-up)

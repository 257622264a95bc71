#pragma once

// Prints the whole status panel again from editorState, over what was there.
// Leaves text colour 15 and the text cursor at row 13, column 1.
void drawStatusPanel();

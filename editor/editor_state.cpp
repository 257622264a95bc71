#include "editor/editor_state.h"

EditorState editorState;

void resetEditorState() { editorState = EditorState{}; }

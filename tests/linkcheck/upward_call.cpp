// A call from the formats' floor up into the editor: the link check must
// refuse it (layer_links_refuse_an_upward_call), or it would refuse nothing.
#include "editor/cursor.h"

void formatsThatMoveTheCursor() { showCursor(); }

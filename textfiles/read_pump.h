#pragma once

// What a long read does between its blocks now and then, so the window
// stays alive: takes the host's events and brings the display up to date.
// Ctrl+C or Ctrl+Break typed meanwhile ends the program as the line input's
// would; every other key stays queued, in its order.
void pumpDuringRead();

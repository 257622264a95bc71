#pragma once
// The picture window: the picture view (pictureview/) in a
// second SDL window beside the main one, presented from the main window's
// pump so that both show a DAC change in the same frame.
#include <SDL.h>

#include <string>

// Brings the picture window up to date: opens it once a picture is shown
// (beside mainWindow where there is room), redraws the tiles holding the
// entries the DAC or the cycles changed and sends only those, or all of it
// after a resize, zoom or pan.
void presentPictureWindow(SDL_Window* mainWindow);
// True when the picture window's pixels go out without waiting for the X
// server: they are then sent before the main window's update, whose wait
// covers both.
bool pictureWindowQueues();
// Ends a frame of the picture window's: its pixels, if sent without a wait,
// are waited for here unless the main window's update, sent after, already
// waited for both.
void settlePictureWindow();
// The program ends: lets go of the picture window's shared pixels.
void endPictureWindow();
// Milliseconds until the picture window next needs presenting on its own
// (a cycle step, or at once after a resize), -1 when it waits for an event.
int pictureWindowWait();
// The picture window's own events (pointer, wheel, resize, close); false for
// another window's, which the caller handles.
bool handlePictureWindowEvent(const SDL_Event& event);
bool isPictureWindow(Uint32 windowId);
// Alt+Enter in the picture window: its own full screen.
void togglePictureFullscreen();
// The title says a problem (a screenshot not written) until the next title.
void pictureWindowProblem(const std::string& message);
// A key pressed in the picture window: its own commands (hosts/sdl/key_map.h
// pictureCommandFor) are carried out here; false for any other, which
// reaches the editor.
bool pictureWindowKey(const SDL_KeyboardEvent& key);

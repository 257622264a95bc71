#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// An image: word 0 the width in bits (8 per pixel), word 1 the height, then
// the pixel bytes row after row, two to a word, the low byte first.
constexpr size_t TITLE_IMAGE_WORDS = 2365;

struct TitleImage {
    int16_t words[TITLE_IMAGE_WORDS];
};
extern TitleImage titleImage;

// Reads "title.lcd": two numbers not used, n, then words 0..n.  Words past
// the end of TitleImage are not read.  When the current directory has no
// title.lcd, the copy installed with the program is read instead.
void loadTitleImage();

// Where the installed copy is looked for: beside the executable, then in
// ../share/dacpal/ relative to it.  Set by the host at start-up.
void setInstalledDataDirectory(const std::string& executableDirectory);

// Combines an image with the screen at (x, y): 0 or, 1 and, 2 inverted copy,
// 3 copy, 4 exclusive or.  An empty image or one whose far corner is off the
// screen is fatal error 5.  Pixels the words do not hold are drawn as 0.
void putImage(int16_t x, int16_t y, const int16_t* image, size_t imageWords, int16_t action);

void drawTitleImage();  // the title at (108, 5), copied

// An empty image and no installed directory, as at start (test set-up).
void resetTitleImage();

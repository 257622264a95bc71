#include "hosts/sdl/screenshot.h"

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/dac_ports.h"
#include "display/screen.h"

void screenToRgb(uint32_t* out) {
    uint32_t colors[256];
    dacColors(colors);
    for (int i = 0; i < SCREEN_WIDTH * SCREEN_HEIGHT; ++i) out[i] = colors[screenState.pixels[i]];
}

bool writeScreenPng(int fd, std::string& reason) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(fdopen(fd, "wb"), std::fclose);
    if (!file) {
        reason = std::strerror(errno);
        close(fd);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        reason = "out of memory";
        return false;
    }
    std::vector<uint32_t> rgb(SCREEN_WIDTH * SCREEN_HEIGHT);
    screenToRgb(rgb.data());
    std::vector<png_byte> rows(SCREEN_WIDTH * SCREEN_HEIGHT * 3);
    for (size_t i = 0; i < rgb.size(); ++i) {
        rows[3 * i] = static_cast<png_byte>(rgb[i] >> 16);
        rows[3 * i + 1] = static_cast<png_byte>(rgb[i] >> 8);
        rows[3 * i + 2] = static_cast<png_byte>(rgb[i]);
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        reason = "PNG encoding failed";
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, SCREEN_WIDTH, SCREEN_HEIGHT, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < SCREEN_HEIGHT; ++y) png_write_row(png, &rows[static_cast<size_t>(y) * SCREEN_WIDTH * 3]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // A full disk may show only when the last buffer goes out.
    if (std::fclose(file.release()) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    return true;
}

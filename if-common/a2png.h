// a2png.h - the rendered screen as a PNG file, for a2run's --png and a2e's
// screenshots.
//
// Takes the renderer's 560 x 384 R,G,B,A pixels, repeats each dot `scale`
// times both ways, and writes them through libpng's simplified interface,
// with or without the alpha channel. The file goes through the file layer
// (a2file.h): written whole or not at all, and a failure never removes
// what was there (a device is written directly, never unlinked).
#pragma once

#include <cstdint>
#include <string>

enum class A2PngPixels { rgba, rgb };
enum class A2PngFile {
    replace,  // an existing file is overwritten
    keep,     // an existing file is never replaced: the write fails
};

enum class A2PngFault {
    none,
    open,    // the file was refused or could not be created: why says why
    encode,  // libpng failed: why holds its message
    flush,   // writing it out failed: why holds the reason (a full disk)
};

struct A2PngResult {
    A2PngFault fault = A2PngFault::none;
    std::string why;
    bool ok() const { return fault == A2PngFault::none; }
};

A2PngResult a2_png_write(const char *path, const uint8_t *rgba, int scale, A2PngPixels pixels, A2PngFile file);

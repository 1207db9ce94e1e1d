// a2png.cpp - screen PNGs through libpng for the front ends.
#include "a2png.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "a2render.h"

namespace {

struct FileCloser {
    void operator()(FILE *f) const { std::fclose(f); }
};

constexpr int RENDER_CHANNELS = 4;

A2PngResult fault(A2PngFault f, const char *why) {
    A2PngResult r;
    r.fault = f;
    r.why = why;
    return r;
}

}  // namespace

A2PngResult a2_png_write(const char *path, const uint8_t *rgba, int scale, A2PngPixels pixels, A2PngFile file) {
    if (scale < 1) scale = 1;
    const int w = A2_RENDER_W * scale, h = A2_RENDER_H * scale;
    const int channels = pixels == A2PngPixels::rgba ? 4 : 3;
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * channels);
    for (int y = 0; y < h; y++) {
        const uint8_t *src = rgba + static_cast<size_t>(y / scale) * A2_RENDER_W * RENDER_CHANNELS;
        uint8_t *dst = out.data() + static_cast<size_t>(y) * w * channels;
        for (int x = 0; x < w; x++) std::memcpy(dst + x * channels, src + (x / scale) * RENDER_CHANNELS, channels);
    }
    // "x": the file must not exist yet.
    std::unique_ptr<FILE, FileCloser> f(std::fopen(path, file == A2PngFile::keep ? "wbx" : "wb"));
    if (!f) return fault(A2PngFault::open, std::strerror(errno));
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = static_cast<png_uint_32>(w);
    img.height = static_cast<png_uint_32>(h);
    img.format = pixels == A2PngPixels::rgba ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    const int encoded = png_image_write_to_stdio(&img, f.get(), 0, out.data(), w * channels, nullptr);
    A2PngResult r;
    if (!encoded) {
        r = fault(A2PngFault::encode, img.message);
        png_image_free(&img);
        std::fclose(f.release());
    } else {
        // A failure with no reason of its own counts as an I/O error.
        int err = 0;
        if (std::fflush(f.get()) != 0 || std::ferror(f.get())) err = errno != 0 ? errno : EIO;
        if (std::fclose(f.release()) != 0 && err == 0) err = errno != 0 ? errno : EIO;
        if (err == 0) return r;
        r = fault(A2PngFault::flush, std::strerror(err));
    }
    std::remove(path);
    return r;
}

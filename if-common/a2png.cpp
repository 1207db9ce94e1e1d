// a2png.cpp - screen PNGs through libpng for the front ends.
#include "a2png.h"

#include <png.h>

#include <cstring>
#include <vector>

#include "a2file.h"
#include "a2render.h"

namespace {

// Enlarges the rendered screen by a whole factor, encodes it as a PNG in memory and passes the
// finished bytes to the file layer. Each stage reports failure through an A2PngResult holding the
// kind of fault and its text, so the caller needs no libpng or file state afterwards.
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
        // Integer division repeats source rows and, below, source dots: at scale 2, output rows 0
        // and 1 both read row 0.
        const uint8_t *src = rgba + static_cast<size_t>(y / scale) * A2_RENDER_W * RENDER_CHANNELS;
        uint8_t *dst = out.data() + static_cast<size_t>(y) * w * channels;
        // Copying 3 channels leaves out the alpha byte, while the source still advances by 4.
        for (int x = 0; x < w; x++) std::memcpy(dst + x * channels, src + (x / scale) * RENDER_CHANNELS, channels);
    }
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = static_cast<png_uint_32>(w);
    img.height = static_cast<png_uint_32>(h);
    img.format = pixels == A2PngPixels::rgba ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    // Encoded in memory first: the file is written whole or not at all.
    png_alloc_size_t size = 0;
    // With no buffer given, libpng only works out the size needed; the second call does the
    // writing.
    if (!png_image_write_to_memory(&img, nullptr, &size, 0, out.data(), w * channels, nullptr)) {
        // The message lives inside img, so it is copied into the result before img is freed.
        const A2PngResult r = fault(A2PngFault::encode, img.message);
        png_image_free(&img);
        return r;
    }
    std::vector<uint8_t> png(size);
    if (!png_image_write_to_memory(&img, png.data(), &size, 0, out.data(), w * channels, nullptr)) {
        const A2PngResult r = fault(A2PngFault::encode, img.message);
        png_image_free(&img);
        return r;
    }
    if (!a2_file_write_output(path, png.data(), size, file == A2PngFile::keep)) {
        const A2FileStatus &st = a2_file_last();
        // Any fault other than a write fault counts as the file not having been opened, which
        // includes a refusal.
        const bool opening = st.fault != A2FileFault::write;
        return fault(opening ? A2PngFault::open : A2PngFault::flush, a2_file_reason(st).c_str());
    }
    return A2PngResult{};
}

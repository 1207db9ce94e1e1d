// Screen PNGs: what is written decodes to the renderer's pixels at the
// chosen scale, with or without alpha; a kept file is never replaced, a
// replaced one is; a file that cannot be created says why.
#include <gtest/gtest.h>
#include <png.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "a2png.h"
#include "a2render.h"
#include "a2test.h"

namespace {

class Png : public testing::Test {
protected:
    // Spreads the dot's index over red, green and blue, so every dot has its own colour and a
    // shifted or swapped row shows. Dot 0x1234 becomes 0x34, 0x12, 0x00 with alpha 0xF4.
    void SetUp() override {
        ASSERT_TRUE(tmp_.ok());
        screen_.resize(A2_RENDER_BYTES);
        for (int i = 0; i < A2_RENDER_W * A2_RENDER_H; i++) {
            screen_[4 * i] = static_cast<uint8_t>(i);
            screen_[4 * i + 1] = static_cast<uint8_t>(i >> 8);
            screen_[4 * i + 2] = static_cast<uint8_t>(i >> 16);
            screen_[4 * i + 3] = static_cast<uint8_t>(0xF0 | (i & 0x0F));  // alpha that must survive
        }
    }
    std::string path(const char *name) const { return tmp_.file(name); }

    // Decodes as `format`; empty when it is no PNG.
    std::vector<uint8_t> decode(const std::string &file, png_uint_32 format, png_uint_32 &w, png_uint_32 &h) {
        // libpng's simplified reader wants the structure zeroed and its version set before the
        // first call.
        png_image img;
        std::memset(&img, 0, sizeof img);
        img.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&img, file.c_str())) return {};
        w = img.width;
        h = img.height;
        // Set after the header is read, because that call fills in the file's own format. This
        // asks for conversion to the wanted one, and PNG_IMAGE_SIZE depends on it, so the buffer
        // is sized afterwards.
        img.format = format;
        std::vector<uint8_t> px(PNG_IMAGE_SIZE(img));
        // A row stride of 0 means rows packed without gaps, which the index arithmetic in the
        // tests relies on.
        if (!png_image_finish_read(&img, nullptr, px.data(), 0, nullptr)) return {};
        return px;
    }

    a2test::TempDir tmp_{"a2png_test"};
    std::vector<uint8_t> screen_;
};

TEST_F(Png, RgbaAtScaleOneHoldsEveryByte) {
    const A2PngResult r = a2_png_write(path("a.png").c_str(), screen_.data(), 1, A2PngPixels::rgba, A2PngFile::replace);
    ASSERT_TRUE(r.ok()) << r.why;
    png_uint_32 w = 0, h = 0;
    const std::vector<uint8_t> px = decode(path("a.png"), PNG_FORMAT_RGBA, w, h);
    EXPECT_EQ(w, static_cast<png_uint_32>(A2_RENDER_W));
    EXPECT_EQ(h, static_cast<png_uint_32>(A2_RENDER_H));
    // Compares length and contents. Alpha is below 255 in most dots, so colours multiplied by
    // alpha on the way would differ here.
    EXPECT_TRUE(px == screen_);
}

TEST_F(Png, RgbRepeatsEachDotScaleTimes) {
    // Uses the keep mode on a name that does not exist yet: keep refuses only to replace a file,
    // not to create one.
    const A2PngResult r = a2_png_write(path("a.png").c_str(), screen_.data(), 3, A2PngPixels::rgb, A2PngFile::keep);
    ASSERT_TRUE(r.ok()) << r.why;
    png_uint_32 w = 0, h = 0;
    const std::vector<uint8_t> px = decode(path("a.png"), PNG_FORMAT_RGB, w, h);
    ASSERT_EQ(w, 3u * A2_RENDER_W);
    ASSERT_EQ(h, 3u * A2_RENDER_H);
    // Samples both sides of a dot's edge: 0 and 2 fall in source dot 0, while 3 begins dot 1. The
    // largest values, x 1679 and y 1151, come from dot 559 of row 383.
    for (int y : {0, 2, 3, 500, 1151})
        for (int x : {0, 2, 3, 1000, 1679}) {
            // The two buffers have different steps, 3 bytes a pixel in the decoded RGB and 4 in
            // the screen, so only the three colour bytes are compared.
            const uint8_t *p = &px[(static_cast<size_t>(y) * w + x) * 3];
            const uint8_t *s = &screen_[(static_cast<size_t>(y / 3) * A2_RENDER_W + x / 3) * 4];
            EXPECT_EQ(std::memcmp(p, s, 3), 0) << x << "," << y;
        }
}

TEST_F(Png, KeptFileStaysAndReplacedOneIsOverwritten) {
    std::ofstream(path("a.png")) << "keep";
    A2PngResult r = a2_png_write(path("a.png").c_str(), screen_.data(), 1, A2PngPixels::rgb, A2PngFile::keep);
    // The refusal is reported as a failure to open, with the system's text for EEXIST, and the old
    // contents must survive the attempt.
    EXPECT_EQ(r.fault, A2PngFault::open);
    EXPECT_EQ(r.why, std::strerror(EEXIST));
    std::ifstream f(path("a.png"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()), "keep");

    r = a2_png_write(path("a.png").c_str(), screen_.data(), 1, A2PngPixels::rgb, A2PngFile::replace);
    ASSERT_TRUE(r.ok()) << r.why;
    png_uint_32 w = 0, h = 0;
    // The four bytes of "keep" are no PNG, so a successful decode shows that the file was really
    // overwritten.
    EXPECT_FALSE(decode(path("a.png"), PNG_FORMAT_RGB, w, h).empty());
}

TEST_F(Png, FileThatCannotBeCreatedSaysWhy) {
    // Replace mode still does not create missing directories.
    const A2PngResult r =
        a2_png_write(path("no/such/a.png").c_str(), screen_.data(), 1, A2PngPixels::rgba, A2PngFile::replace);
    EXPECT_EQ(r.fault, A2PngFault::open);
    EXPECT_EQ(r.why, std::strerror(ENOENT));
}

}  // namespace

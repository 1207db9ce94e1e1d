// Tests of the full-resolution screen renderer: one small memory pattern per
// display mode with a few pixels checked, the palettes, the mixed-mode split
// and the flashing characters.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "a2colors.h"
#include "a2font.h"
#include "a2render.h"
#include "a2vars.h"
#include "a2video.h"
#include "a2machine.h"

namespace {

constexpr uint16_t TEXT1 = 0x0400;
constexpr uint16_t HIRES1 = 0x2000;

struct Rgba {
    uint8_t r, g, b, a;
    bool operator==(const Rgba &o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

std::ostream &operator<<(std::ostream &os, const Rgba &c) {
    char s[16];
    std::snprintf(s, sizeof s, "%02X%02X%02X/%02X", c.r, c.g, c.b, c.a);
    return os << s;
}

Rgba color(int palette, int index) {
    const long v = a2_color_palette[palette][index];
    return {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v), 0xFF};
}

struct Flags {
    int graphics, mixed, hires, page2, v80, ann3;
};

class Render : public ::testing::Test {
protected:
    std::vector<uint8_t> px = std::vector<uint8_t>(A2_RENDER_BYTES, 0x55);

    void SetUp() override {
        std::memset(A2_MAIN, 0, sizeof A2_MAIN);
        std::memset(A2_AUX, 0, sizeof A2_AUX);
        A2_ALTCHAR = 0;
        a2_load_default_font();
    }
    void mode(const Flags &f, int expect_big) {
        A2_GRAPHICS = f.graphics;
        A2_MIXED = f.mixed;
        A2_HIRES = f.hires;
        A2_PAGE2 = f.page2;
        A2_80VIDEO = f.v80;
        A2_ANN3 = f.ann3;
        ASSERT_EQ(a2_video_big_mode(), expect_big);
    }
    // A text page of blanks: zeroed memory would show inverse at-signs.
    void blank_text() {
        std::memset(A2_MAIN + TEXT1, 0xA0, 0x400);
        std::memset(A2_AUX + TEXT1, 0xA0, 0x400);
    }
    void render(int palette = 0, int flash = 0) { a2_render_screen(px.data(), palette, flash); }
    Rgba at(int x, int y) const {
        const uint8_t *p = &px[(static_cast<size_t>(y) * A2_RENDER_W + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    // Both output rows of scan line `line`.
    void expect_line(int x, int line, const Rgba &c, const char *what) {
        EXPECT_EQ(at(x, 2 * line), c) << what << " at x " << x << " line " << line;
        EXPECT_EQ(at(x, 2 * line + 1), c) << what << " (second row) at x " << x << " line " << line;
    }
};

const Flags TEXT40 = {0, 0, 0, 0, 0, 1};
const Flags TEXT80 = {0, 0, 0, 0, 1, 1};
const Flags LORES = {1, 0, 0, 0, 0, 1};
const Flags LORES_MIXED = {1, 1, 0, 0, 0, 1};
const Flags DLORES = {1, 0, 0, 0, 1, 0};
const Flags HIRES = {1, 0, 1, 0, 0, 1};
const Flags HIRES_MIXED = {1, 1, 1, 0, 0, 1};
const Flags DHIRES = {1, 0, 1, 0, 1, 0};

TEST_F(Render, Text40DrawsGlyphDotsTwoPixelsWide) {
    mode(TEXT40, 0);
    blank_text();
    A2_MAIN[TEXT1] = 0xC1;          // A: rows 08 14 22 22 3E 22 22 00
    A2_MAIN[TEXT1 + 0x80 + 1] = 0x20;  // row 1, column 1: inverse space
    render(5);                      // green screen: text in its colour 15
    const Rgba on = color(5, 15), off = color(5, 0);
    // Row 0 of the A lights dot 3 only: pixels 6 and 7.
    for (int x = 0; x < 14; x++) expect_line(x, 0, (x == 6 || x == 7) ? on : off, "A row 0");
    // Row 4 (3E) lights dots 1-5.
    for (int x = 0; x < 14; x++) expect_line(x, 4, (x >= 2 && x <= 11) ? on : off, "A row 4");
    // Inverse space fills the cell of text row 1, column 1 and nothing beside it.
    expect_line(14, 8, on, "inverse space");
    expect_line(27, 15, on, "inverse space");
    expect_line(28, 8, off, "next cell");
}

TEST_F(Render, Text80TakesAuxiliaryThenMainColumns) {
    mode(TEXT80, 2);
    blank_text();
    A2_AUX[TEXT1] = 0xA0;   // column 0: space
    A2_MAIN[TEXT1] = 0xC1;  // column 1: A
    A2_AUX[TEXT1 + 1] = 0x20;  // column 2: inverse space
    render();
    const Rgba on = color(0, 15), off = color(0, 0);
    for (int x = 0; x < 14; x++) expect_line(x, 0, x == 10 ? on : off, "A in column 1");
    for (int x = 14; x < 21; x++) expect_line(x, 3, on, "inverse space in column 2");
    expect_line(21, 3, off, "column 3");
}

TEST_F(Render, FlashingCharactersFollowThePhase) {
    mode(TEXT40, 0);
    A2_MAIN[TEXT1] = 0x41;      // flashing A in the primary set
    A2_MAIN[TEXT1 + 1] = 0x01;  // inverse A: steady
    const Rgba on = color(0, 15), off = color(0, 0);
    render(0, 1);  // inverse phase: row 0 is 77, dot 0 lit, dot 3 dark
    expect_line(0, 0, on, "flash inverse");
    expect_line(6, 0, off, "flash inverse");
    expect_line(14, 0, on, "inverse A");
    render(0, 0);  // normal phase: row 0 is 08
    expect_line(0, 0, off, "flash normal");
    expect_line(6, 0, on, "flash normal");
    expect_line(14, 0, on, "inverse A does not flash");
    // The alternate set shows $41 as a steady MouseText glyph.
    A2_ALTCHAR = 1;
    const A2_CHARACTER_BITMAP g = a2_get_font_char(0x41);
    for (int flash = 0; flash < 2; flash++) {
        render(0, flash);
        for (int d = 0; d < 7; d++)
            expect_line(2 * d, 0, (g.row[0] & (0x40 >> d)) ? on : off, "MouseText");
    }
}

TEST(RenderFlash, PhaseChangesEveryQuarterSecond) {
    const uint32_t quarter = A2_CPU_HZ / 4;
    EXPECT_EQ(a2_render_flash_phase(0), 0);
    EXPECT_EQ(a2_render_flash_phase(static_cast<int32_t>(quarter - 1)), 0);
    EXPECT_EQ(a2_render_flash_phase(static_cast<int32_t>(quarter)), 1);
    EXPECT_EQ(a2_render_flash_phase(static_cast<int32_t>(2 * quarter)), 0);
    // Past the sign bit the count goes on as unsigned.
    const uint32_t big = 0x80000000u;
    EXPECT_EQ(a2_render_flash_phase(static_cast<int32_t>(big)), static_cast<int>((big / quarter) & 1));
}

TEST_F(Render, LoresBlocksAreCellWideAndHalfACellHigh) {
    mode(LORES, 6);
    A2_MAIN[TEXT1] = 0x9F;  // upper block white, lower block orange
    render();
    expect_line(0, 0, color(0, 15), "upper block");
    expect_line(13, 3, color(0, 15), "upper block edge");
    expect_line(0, 4, color(0, 9), "lower block");
    expect_line(13, 7, color(0, 9), "lower block edge");
    expect_line(14, 0, color(0, 0), "next cell");
    expect_line(0, 8, color(0, 0), "next row");
}

TEST_F(Render, DoubleLoresRotatesAuxiliaryNibbles) {
    mode(DLORES, 13);
    A2_AUX[TEXT1] = 0x12;   // becomes $24: upper dark green, lower dark blue
    A2_MAIN[TEXT1] = 0x0F;  // column 1: upper white
    render();
    expect_line(0, 0, color(0, 4), "aux upper");
    expect_line(6, 4, color(0, 2), "aux lower");
    expect_line(7, 0, color(0, 15), "main upper");
    expect_line(13, 3, color(0, 15), "main upper edge");
    expect_line(14, 0, color(0, 0), "column 2");
}

TEST_F(Render, HiresColourPixelsAreFourPixelsWide) {
    mode(HIRES, 17);
    A2_MAIN[HIRES1] = 0x7F;  // line 0: white for pairs 0-6
    A2_MAIN[HIRES1 + 1] = 0x7F;
    A2_MAIN[HIRES1 + 0x400] = 0x2A;  // line 1: light green pairs
    render();
    for (int x = 0; x < 28; x++) expect_line(x, 0, color(0, 15), "white run");
    expect_line(0, 1, color(0, 12), "light green");
    expect_line(3, 1, color(0, 12), "light green");
    expect_line(0, 2, color(0, 0), "line 2");
}

TEST_F(Render, DoubleHiresRunsOfFourDots) {
    mode(DHIRES, 20);
    A2_AUX[HIRES1] = 0x01;  // q0 alone: colour 2
    A2_AUX[HIRES1 + 0x80] = 0x08;  // line 8, q3 alone: colour 1
    render();
    for (int x = 0; x < 4; x++) expect_line(x, 0, color(0, 2), "run 0");
    expect_line(4, 0, color(0, 0), "run 1");
    expect_line(0, 8, color(0, 1), "q3 alone");
}

// The window: scan lines 0-159 graphics, text rows 20-23 below.
TEST_F(Render, MixedModesSplitAtLine160) {
    const uint16_t row19 = TEXT1 + 3 * 0x80 + 2 * 40, row20 = TEXT1 + 4 * 0x80 + 2 * 40;
    A2_MAIN[row19] = 0x11;  // magenta blocks
    A2_MAIN[row20] = 0xA0;  // a space as text, grey below black as blocks
    mode(LORES_MIXED, 3);
    render();
    expect_line(0, 159, color(0, 1), "graphics above the window");
    expect_line(0, 164, color(0, 0), "text in the window");
    mode(LORES, 6);
    render();
    expect_line(0, 164, color(0, 10), "graphics without the window");

    // High resolution keeps its text window too: line 159 is graphics,
    // line 160 the top of text row 20.
    std::memset(A2_MAIN + HIRES1, 0x7F, 0x2000);
    A2_MAIN[row20] = 0x20;  // inverse space
    A2_MAIN[row20 + 1] = 0xA0;
    mode(HIRES_MIXED, 14);
    render();
    expect_line(20, 159, color(0, 15), "hires above");
    expect_line(20, 160, color(0, 0), "space in the window");
    expect_line(0, 160, color(0, 15), "inverse space in the window");
}

TEST_F(Render, EveryPaletteEntryReachesThePixels) {
    mode(LORES, 6);
    for (int p = 0; p < A2_PALETTE_COUNT; p++)
        for (int i = 0; i < A2_PALETTE_COLORS; i++) {
            A2_MAIN[TEXT1] = static_cast<unsigned char>(i * 0x11);
            render(p);
            EXPECT_EQ(at(5, 5), color(p, i)) << "palette " << p << " colour " << i;
            uint8_t rgba[4];
            a2_render_color(p, i, rgba);
            EXPECT_EQ((Rgba{rgba[0], rgba[1], rgba[2], rgba[3]}), color(p, i));
        }
    A2_MAIN[TEXT1] = 0x99;
    render(A2_PALETTE_COUNT);  // out of range: palette 0
    EXPECT_EQ(at(0, 0), color(0, 9));
    render(-1);
    EXPECT_EQ(at(0, 0), color(0, 9));
}

TEST_F(Render, EveryPixelIsWritten) {
    // Each mode covers the whole buffer: no pixel keeps the fill of the last frame.
    const Flags modes[] = {TEXT40, TEXT80, LORES, LORES_MIXED, DLORES, HIRES, HIRES_MIXED, DHIRES};
    for (const Flags &f : modes) {
        std::fill(px.begin(), px.end(), 0x55);
        A2_GRAPHICS = f.graphics, A2_MIXED = f.mixed, A2_HIRES = f.hires;
        A2_PAGE2 = f.page2, A2_80VIDEO = f.v80, A2_ANN3 = f.ann3;
        render();
        size_t stale = 0;
        for (size_t i = 3; i < px.size(); i += 4) stale += px[i] != 0xFF;
        EXPECT_EQ(stale, 0u) << "big mode " << a2_video_big_mode();
    }
}

TEST(RenderFont, FirstRenderLoadsTheBuiltInFont) {
    // Nothing has loaded a font in this process unless another test did; the
    // render must show the A either way.
    std::memset(A2_MAIN, 0, sizeof A2_MAIN);
    A2_GRAPHICS = A2_MIXED = A2_HIRES = A2_PAGE2 = A2_80VIDEO = A2_ALTCHAR = 0;
    A2_ANN3 = 1;
    A2_MAIN[TEXT1] = 0xC1;
    std::vector<uint8_t> px(A2_RENDER_BYTES);
    a2_render_screen(px.data(), 0, 0);
    EXPECT_EQ(px[(0 * A2_RENDER_W + 6) * 4], 0xFF);  // dot 3 of the top row
    EXPECT_EQ(px[(0 * A2_RENDER_W + 0) * 4], 0x00);
}

}  // namespace

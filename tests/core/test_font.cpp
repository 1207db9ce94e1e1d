// Tests of the character generator: the default glyphs, the character set
// lookups and loading a font file.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "a2font.h"
#include "a2test.h"
#include "a2vars.h"

namespace {

using Rows = std::array<unsigned char, 8>;

// Copying into a std::array lets EXPECT_EQ compare glyphs by value and print their rows on
// failure; raw arrays would compare as pointers. The copy also outlives a glyph that was passed as
// a temporary.
Rows rows_of(const A2_CHARACTER_BITMAP &g) {
    Rows r;
    std::memcpy(r.data(), g.row, 8);
    return r;
}

// Each "%02X " writes two digits, a space and the terminator, which fills hex[4] exactly, so a
// longer format needs a larger buffer.
std::string show(const Rows &r) {
    std::string s;
    char hex[4];
    for (unsigned char b : r) {
        std::snprintf(hex, sizeof hex, "%02X ", b);
        s += hex;
    }
    return s;
}

// Must run first in this process: nothing has loaded a font yet.
TEST(FontBeforeLoad, EveryLookupIsBlank) {
    for (int alt : {0, 1}) {
        A2_ALTCHAR = alt;
        for (int ch = 0; ch < 256; ++ch)
            EXPECT_EQ(rows_of(a2_get_font_char(static_cast<unsigned char>(ch))), Rows{}) << "code " << ch;
    }
    // The flag is global to the process, so it goes back to 0 for whatever test runs next.
    A2_ALTCHAR = 0;
}

// Literal shapes anchor the table itself. The tests below only relate glyphs to each other and
// would also accept a table that is consistently different.
TEST(DefaultFont, GivenGlyphs) {
    struct Case {
        int code;
        Rows rows;
    };
    const Case cases[] = {
        {0xC1, {0x08, 0x14, 0x22, 0x22, 0x3E, 0x22, 0x22, 0x00}},
        {0x01, {0x77, 0x6B, 0x5D, 0x5D, 0x41, 0x5D, 0x5D, 0x7F}},
        {0xE7, {0x00, 0x00, 0x1C, 0x22, 0x22, 0x1E, 0x02, 0x1C}},
        {0xDF, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x7F}},
        {0xA0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {0x20, {0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F}},
        {0x48, {0x08, 0x10, 0x20, 0x7F, 0x20, 0x10, 0x08, 0x00}},
        {0xFF, {0x00, 0x2A, 0x14, 0x2A, 0x14, 0x2A, 0x00, 0x00}},
    };
    for (const Case &c : cases) EXPECT_EQ(rows_of(A2_DEFAULT_FONT[c.code]), c.rows) << "code " << c.code;
}

TEST(DefaultFont, InverseGlyphsComplementTheNormalOnes) {
    // XOR with 0x7F flips the seven pixel bits and leaves bit 7 clear. For code 0x01, row 0 is
    // 0x77 and the normal glyph at 0x81 has 0x08: 0x08 ^ 0x7F = 0x77.
    auto check = [](int code) {
        for (int r = 0; r < 8; ++r)
            EXPECT_EQ(A2_DEFAULT_FONT[code].row[r], A2_DEFAULT_FONT[code + 0x80].row[r] ^ 0x7F)
                << "code " << code << " row " << r;
    };
    // The two ranges skip 0x40 to 0x5F, which hold glyphs of their own instead of inverses.
    for (int code = 0x00; code < 0x40; ++code) check(code);
    for (int code = 0x60; code < 0x80; ++code) check(code);
    // This range is a plain repeat, not an inverse: 0xC1 is compared with 0x81.
    for (int code = 0xC0; code < 0xE0; ++code)
        EXPECT_EQ(rows_of(A2_DEFAULT_FONT[code]), rows_of(A2_DEFAULT_FONT[code - 0x40])) << "code " << code;
}

TEST(DefaultFont, GlyphsAreDistinctAndFitTheCell) {
    // Every drawn glyph differs from every other (the repeats at $C0-$DF and
    // the derived inverses aside), and no row uses bit 7.
    auto drawn = [](int code) { return (code >= 0x40 && code < 0x60) || (code >= 0x80 && code < 0xC0) || code >= 0xE0; };
    // Bit 7 is checked for all 256 codes, before the skip. Only the 128 drawn codes go on to the
    // pair check, and starting b at a + 1 compares each pair once.
    for (int a = 0; a < 256; ++a) {
        for (unsigned char r : A2_DEFAULT_FONT[a].row) EXPECT_EQ(r & 0x80, 0) << "code " << a;
        if (!drawn(a)) continue;
        for (int b = a + 1; b < 256; ++b)
            if (drawn(b)) {
                EXPECT_NE(rows_of(A2_DEFAULT_FONT[a]), rows_of(A2_DEFAULT_FONT[b])) << "codes " << a << " and " << b;
            }
    }
    // Letters and digits are lit, and upper case keeps its bottom row clear.
    for (int code = 0x81; code <= 0x9A; ++code) {
        EXPECT_NE(rows_of(A2_DEFAULT_FONT[code]), Rows{}) << "code " << code;
        EXPECT_EQ(A2_DEFAULT_FONT[code].row[7], 0) << "code " << code;
    }
    // Lower case descenders reach the bottom row.
    for (int ch : {'g', 'j', 'p', 'q', 'y'}) EXPECT_NE(A2_DEFAULT_FONT[ch + 0x80].row[7], 0) << char(ch);
    // ASCII plus 0x80 gives the normal lower case code: 'a' is 0x61, so its glyph is 0xE1.
    for (int ch : {'a', 'b', 'e', 'o', 'x'}) EXPECT_EQ(A2_DEFAULT_FONT[ch + 0x80].row[7], 0) << char(ch);
}

// A2_FONT and A2_ALTCHAR are globals that outlive a test, so each test starts from the default
// font and the 0 character set, with a temporary directory of its own for font files.
class Font : public ::testing::Test {
protected:
    void SetUp() override {
        A2_ALTCHAR = 0;
        a2_load_default_font();
        // A fatal failure here makes gtest skip the test body, so no test runs without its
        // directory.
        ASSERT_TRUE(dir_.ok());
    }
    // Only the flag is put back. A font loaded by the test stays in A2_FONT until the next SetUp
    // replaces it.
    void TearDown() override { A2_ALTCHAR = 0; }
    std::string path(const char *name) const { return dir_.file(name); }
    // ASSERT_TRUE needs a function returning void and leaves only this helper, so the calling test
    // carries on after a failed write.
    static void write_file(const std::string &p, const unsigned char *data, size_t n) {
        ASSERT_TRUE(a2test::write_file(p, data, n));
    }
    a2test::TempDir dir_{"a2font"};
};

TEST_F(Font, LookupsUnderBothCharacterSets) {
    struct Case {
        unsigned char ch;
        int altchar, glyph;
    };
    // With the flag at 0, codes 0x40 to 0x7F drop by 0x40: 0x61 shows glyph 0x21 and 0x7F shows
    // 0x3F. With it at 1, they index their own glyphs. The codes listed outside that range give
    // the same glyph under either setting or are tried under one only.
    const Case cases[] = {
        {0xC1, 0, 0xC1}, {0x81, 0, 0x81}, {0xC1, 1, 0xC1}, {0x41, 0, 0x01}, {0x41, 1, 0x41}, {0x48, 1, 0x48},
        {0x01, 0, 0x01}, {0x01, 1, 0x01}, {0xE1, 0, 0xE1}, {0xE1, 1, 0xE1}, {0x61, 1, 0x61}, {0x61, 0, 0x21},
        {0x7F, 0, 0x3F}, {0x7F, 1, 0x7F}, {0x5F, 0, 0x1F}, {0xFF, 0, 0xFF},
    };
    for (const Case &c : cases) {
        A2_ALTCHAR = c.altchar;
        EXPECT_EQ(rows_of(a2_get_font_char(c.ch)), rows_of(A2_DEFAULT_FONT[c.glyph]))
            << "code " << int(c.ch) << " ALTCHAR " << c.altchar;
    }
    // A and MouseText are not the same glyph, so the set matters.
    EXPECT_NE(rows_of(A2_DEFAULT_FONT[0x41]), rows_of(A2_DEFAULT_FONT[0x01]));
    EXPECT_EQ(rows_of(A2_DEFAULT_FONT[0x81]), rows_of(A2_DEFAULT_FONT[0xC1]));
}

TEST_F(Font, LookupFollowsTheLoadedFontWholly) {
    unsigned char data[2048];
    // Because 7 is odd, 256 bytes in a row are all different, so a shifted row shows up. Some
    // values have bit 7 set, such as 18 * 7 + 3 = 0x81, so the lookup must return bytes unmasked.
    for (int i = 0; i < 2048; ++i) data[i] = static_cast<unsigned char>(i * 7 + 3);
    write_file(path("font"), data, sizeof data);
    a2_load_font(path("font").c_str());
    // The set must be 1 here, or codes 0x40 to 0x7F would be answered from the glyphs 0x40 lower.
    A2_ALTCHAR = 1;
    for (int ch = 0; ch < 256; ++ch) {
        const A2_CHARACTER_BITMAP g = a2_get_font_char(static_cast<unsigned char>(ch));
        ASSERT_EQ(std::memcmp(g.row, data + ch * 8, 8), 0) << "code " << ch << ": " << show(rows_of(g));
    }
}

TEST_F(Font, ShortFileReplacesOnlyItsBytes) {
    // 13 bytes: glyph 0 and five rows of glyph 1.
    const unsigned char data[13] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    write_file(path("font"), data, sizeof data);
    a2_load_font(path("font").c_str());
    // Both tables are walked as 2048 flat bytes from their first row, which relies on glyphs being
    // eight bytes each with no padding.
    const unsigned char *font = A2_FONT[0].row;
    const unsigned char *dflt = A2_DEFAULT_FONT[0].row;
    EXPECT_EQ(std::memcmp(font, data, sizeof data), 0);
    // The remaining 2035 bytes, from row 5 of glyph 1 onward, must still be the default ones that
    // SetUp loaded.
    EXPECT_EQ(std::memcmp(font + sizeof data, dflt + sizeof data, 2048 - sizeof data), 0);
}

TEST_F(Font, LongFileFillsTheFontAndNoMore) {
    // The file is 100 bytes longer than the 256 * 8 = 2048 that the font holds.
    unsigned char data[2048 + 100];
    std::memset(data, 0x55, sizeof data);
    write_file(path("font"), data, sizeof data);
    a2_load_font(path("font").c_str());
    for (int ch = 0; ch < 256; ++ch)
        for (unsigned char r : A2_FONT[ch].row) ASSERT_EQ(r, 0x55) << "code " << ch;
}

// The loads follow one another without a reset, so each comparison also covers the steps before
// it.
TEST_F(Font, MissingOrEmptyFileChangesNothing) {
    a2_load_font(path("no-such-font").c_str());
    EXPECT_EQ(std::memcmp(A2_FONT, A2_DEFAULT_FONT, sizeof A2_FONT), 0);
    // C++ has no zero-length arrays, so one byte is declared and a length of 0 is passed.
    const unsigned char none[1] = {0};
    write_file(path("font"), none, 0);
    a2_load_font(path("font").c_str());
    EXPECT_EQ(std::memcmp(A2_FONT, A2_DEFAULT_FONT, sizeof A2_FONT), 0);
    a2_load_font(dir_.path().c_str());  // a directory opens but gives no bytes
    EXPECT_EQ(std::memcmp(A2_FONT, A2_DEFAULT_FONT, sizeof A2_FONT), 0);
    a2_load_font(nullptr);
    EXPECT_EQ(std::memcmp(A2_FONT, A2_DEFAULT_FONT, sizeof A2_FONT), 0);
}

TEST_F(Font, DefaultLoadRestoresAfterAFile) {
    // An all-zero font blanks 0xC1, whose default glyph is lit, so the check after the restore
    // can't pass on leftovers.
    unsigned char data[2048] = {};
    write_file(path("font"), data, sizeof data);
    a2_load_font(path("font").c_str());
    EXPECT_EQ(rows_of(a2_get_font_char(0xC1)), Rows{});
    a2_load_default_font();
    EXPECT_EQ(rows_of(a2_get_font_char(0xC1)), rows_of(A2_DEFAULT_FONT[0xC1]));
}

}  // namespace

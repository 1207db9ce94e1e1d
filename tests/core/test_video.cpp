// Tests of the display mode codes, the page copies and the graphics decoders.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "a2colors.h"
#include "a2vars.h"
#include "a2video.h"

namespace {

// Sizes in bytes: 24 rows of 40 or 80 characters, 192 lines of 40 or 80 bytes, and a decoded frame
// of 192 lines with 140 colours each, packed two to a byte (192 * 70 = 13440).
constexpr int TEXT40 = 960, TEXT80 = 1920, HGR40 = 7680, HGR80 = 15360, FRAME = 13440;

// One value for each display switch, held apart from the globals so that the expected_ functions
// work from their argument and not from the state the tested code reads.
struct Flags {
    int graphics, mixed, hires, page2, v80, ann3;
};

// Bit 0 is graphics and bit 5 is annunciator 3, so counting from 0 to 63 gives each combination
// once; 37 (100101 in binary) means graphics, hires and annunciator 3 on.
Flags flags_of(int bits) {
    return {bits & 1, (bits >> 1) & 1, (bits >> 2) & 1, (bits >> 3) & 1, (bits >> 4) & 1, (bits >> 5) & 1};
}

// Writes the six switches the mode codes depend on; 80STORE and ALTCHAR are left as they were, and
// a test that needs them sets them itself.
void set_flags(const Flags &f) {
    A2_GRAPHICS = f.graphics;
    A2_MIXED = f.mixed;
    A2_HIRES = f.hires;
    A2_PAGE2 = f.page2;
    A2_80VIDEO = f.v80;
    A2_ANN3 = f.ann3;
}

// The mode table read row by row: -1 matches either value.
int expected_mode(const Flags &f) {
    // The four switches that decide the mode code, then the code; MIXED and PAGE2 have no column
    // because they do not change it.
    struct Row {
        int graphics, hires, ann3, v80, code;
    };
    static const Row rows[] = {
        {0, -1, -1, 0, 0}, {0, -1, -1, 1, 1}, {1, 0, 1, -1, 2}, {1, 0, 0, 1, 3},
        {1, 0, 0, 0, 4},   {1, 1, 1, -1, 5},  {1, 1, 0, 0, 5},  {1, 1, 0, 1, 6},
    };
    // A negative entry in the table accepts either setting; otherwise the two values must be
    // equal, which relies on flags of exactly 0 or 1 as flags_of makes them.
    auto fits = [](int want, int have) { return want < 0 || want == have; };
    int found = -1, matches = 0;
    // The loop runs on after a hit so that overlapping rows are counted too. Graphics, hires and
    // 80-column video on with annunciator 3 off fits only the last row and gives 6.
    for (const Row &r : rows)
        if (fits(r.graphics, f.graphics) && fits(r.hires, f.hires) && fits(r.ann3, f.ann3) && fits(r.v80, f.v80)) {
            found = r.code;
            ++matches;
        }
    EXPECT_EQ(matches, 1) << "the mode table must cover each case once";
    return found;
}

// Page code 0 or 1 follows PAGE2 while 80-column video is off; with it on PAGE2 no longer counts,
// and the answer is 0 or 2.
int expected_page(const Flags &f) {
    if (!f.v80) return f.page2 ? 1 : 0;
    // Graphics of ordinary resolution stay on page 1 of main memory even under 80-column video;
    // only text and double-resolution graphics take the interleaved code 2.
    if (f.ann3 && f.graphics) return 0;
    return 2;
}

// 0 means there is no text window, either because the screen is all text or because it is all
// graphics; 1 and 2 stand for a window of 40 and 80 columns.
int expected_split_mode(const Flags &f) {
    if (!f.graphics || !f.mixed) return 0;
    return f.v80 ? 2 : 1;
}

// Does not look at graphics or MIXED: the page code has a defined value even when
// expected_split_mode says there is no window.
int expected_split_page(const Flags &f) { return f.v80 ? 2 : (f.page2 ? 1 : 0); }

// What the screen shows, worked out from the display hardware rather than
// from the order of the big-mode tests: text alone, or graphics of a kind
// (double resolution when annunciator 3 is off under 80-column video) with
// a four-row text window in mixed mode. 80-column video takes its text and
// double graphics from page code 2 and ignores PAGE2 everywhere.
struct Shown {
    A2Gfx gfx;
    int gfx_page;
    // 0 when no text is on the screen; otherwise 40 or 80.
    int text_cols;
    int text_page;
    bool ann3_off_lores;  // codes 8-11: low resolution, annunciator 3 and 80-column video off
};

// Builds the picture from the switches alone, without any mode code, so that expected_big_mode can
// look it up in the documented table. Graphics, hires, mixed, PAGE2, 80-column video and
// annunciator 3 on give hires page 0 over 80-column text from page 2, which is code 16.
Shown shown_by(const Flags &f) {
    const int text_page = f.v80 ? 2 : (f.page2 ? 1 : 0);
    const int text_cols = f.v80 ? 80 : 40;
    if (!f.graphics) return {A2Gfx::none, 0, text_cols, text_page, false};
    const bool dbl = f.v80 && !f.ann3;
    A2Gfx gfx = f.hires ? (dbl ? A2Gfx::dhires : A2Gfx::hires) : (dbl ? A2Gfx::dlores : A2Gfx::lores);
    // PAGE2 selects the graphics page only while 80-column video is off; with it on, ordinary
    // graphics fall back to page 0 and double graphics use code 2.
    const int gfx_page = dbl ? 2 : (!f.v80 && f.page2 ? 1 : 0);
    // Codes 8 to 11 show the same picture as 3, 4, 6 and 7. Without this flag in the comparison
    // two rows would match and the lookup would not be unique.
    const bool plain_lores = !f.hires && !f.ann3 && !f.v80;
    if (f.mixed) return {gfx, gfx_page, text_cols, text_page, plain_lores};
    // The text fields are set to 0 rather than to the page worked out above, because the table
    // holds zeros for full-screen graphics and same() compares each field.
    return {gfx, gfx_page, 0, 0, plain_lores};
}

// The table of what each code shows, row by row as the machine's
// documentation gives it.
const Shown documented[A2_BIG_MODES] = {
    {A2Gfx::none, 0, 40, 0, false},   {A2Gfx::none, 0, 40, 1, false},   {A2Gfx::none, 0, 80, 2, false},
    {A2Gfx::lores, 0, 40, 0, false},  {A2Gfx::lores, 1, 40, 1, false},  {A2Gfx::lores, 0, 80, 2, false},
    {A2Gfx::lores, 0, 0, 0, false},   {A2Gfx::lores, 1, 0, 0, false},   {A2Gfx::lores, 0, 40, 0, true},
    {A2Gfx::lores, 1, 40, 1, true},   {A2Gfx::lores, 0, 0, 0, true},    {A2Gfx::lores, 1, 0, 0, true},
    {A2Gfx::dlores, 2, 80, 2, false}, {A2Gfx::dlores, 2, 0, 0, false},  {A2Gfx::hires, 0, 40, 0, false},
    {A2Gfx::hires, 1, 40, 1, false},  {A2Gfx::hires, 0, 80, 2, false},  {A2Gfx::hires, 0, 0, 0, false},
    {A2Gfx::hires, 1, 0, 0, false},   {A2Gfx::dhires, 2, 80, 2, false}, {A2Gfx::dhires, 2, 0, 0, false},
};

// Compares the fields without exception, also those that have no effect on the screen, so both
// shown_by and the table must use 0 for an unused page.
bool same(const Shown &a, const Shown &b) {
    return a.gfx == b.gfx && a.gfx_page == b.gfx_page && a.text_cols == b.text_cols && a.text_page == b.text_page &&
           a.ann3_off_lores == b.ann3_off_lores;
}

// The one documented code that shows what the switches show.
int expected_big_mode(const Flags &f) {
    const Shown s = shown_by(f);
    int found = -1, matches = 0;
    // Searches the whole table instead of stopping at the first hit, so that a duplicated row
    // fails the count below just as a missing one does.
    for (int code = 0; code < A2_BIG_MODES; ++code)
        if (same(documented[code], s)) {
            found = code;
            ++matches;
        }
    EXPECT_EQ(matches, 1) << "one documented code for each screen";
    return found;
}

// The switches and both memory banks are globals shared with the other tests, so the fixture puts
// them into one known state before and after each test.
class Video : public ::testing::Test {
protected:
    // Also called from inside tests that loop over several cases, to wipe the marker bytes of the
    // case before. All switches are off here, annunciator 3 included.
    void SetUp() override {
        set_flags({0, 0, 0, 0, 0, 0});
        A2_80STORE = 0;
        A2_ALTCHAR = 0;
        std::memset(A2_MAIN, 0, sizeof A2_MAIN);
        std::memset(A2_AUX, 0, sizeof A2_AUX);
    }
    // Clears again so that a test in the same program that does not use this fixture finds no
    // switches or memory left over from here.
    void TearDown() override { SetUp(); }
};

TEST_F(Video, ModeAndPageCodesFollowTheSwitchesForAllCombinations) {
    // 64 settings of the six switches times four of the other two make 256 checks of each of the
    // five functions.
    for (int bits = 0; bits < 64; ++bits) {
        const Flags f = flags_of(bits);
        // 80STORE and ALTCHAR take no part.
        for (int other = 0; other < 4; ++other) {
            set_flags(f);
            A2_80STORE = other & 1;
            A2_ALTCHAR = other >> 1;
            SCOPED_TRACE(::testing::Message() << "GR " << f.graphics << " MIX " << f.mixed << " HIRES " << f.hires
                                              << " PAGE2 " << f.page2 << " 80COL " << f.v80 << " AN3 " << f.ann3
                                              << " 80STORE " << A2_80STORE << " ALTCHAR " << A2_ALTCHAR);
            EXPECT_EQ(a2_video_mode(), expected_mode(f));
            EXPECT_EQ(a2_video_page(), expected_page(f));
            EXPECT_EQ(a2_video_split_mode(), expected_split_mode(f));
            EXPECT_EQ(a2_video_split_page(), expected_split_page(f));
            EXPECT_EQ(a2_video_big_mode(), expected_big_mode(f));
        }
    }
}

TEST_F(Video, AnyNonZeroFlagCountsAsOn) {
    // The values are chosen to catch a test for 1 or for bit 0: 2 has bit 0 clear and -1 is
    // negative. Full-screen hires with annunciator 3 on is mode 5 and big mode 17.
    set_flags({2, 0, -1, 0, 0, 7});  // graphics, hires, annunciator 3
    EXPECT_EQ(a2_video_mode(), 5);
    EXPECT_EQ(a2_video_big_mode(), 17);
    // Mixed mode, 80-column video and annunciator 3 off turn the same screen into double hires
    // over 80-column text, big mode 19 with split mode 2.
    A2_MIXED = 0x80;
    A2_80VIDEO = 5;
    A2_ANN3 = 0;
    EXPECT_EQ(a2_video_big_mode(), 19);
    EXPECT_EQ(a2_video_split_mode(), 2);
}

TEST_F(Video, ResetStateIsFortyColumnText) {
    // The fixture leaves annunciator 3 off, so it has to be switched on here; the other switches
    // are already 0.
    A2_ANN3 = 1;
    EXPECT_EQ(a2_video_mode(), 0);
    EXPECT_EQ(a2_video_big_mode(), 0);
    EXPECT_EQ(a2_video_page(), 0);
}

// The exported layout, which the renderers draw from, says for every code
// what the documentation says it shows.
TEST_F(Video, LayoutTableMatchesTheDocumentedScreens) {
    for (int code = 0; code < A2_BIG_MODES; ++code) {
        const A2VideoLayout &l = a2_video_layout(code);
        const Shown &d = documented[code];
        SCOPED_TRACE(::testing::Message() << "big mode " << code);
        EXPECT_EQ(l.gfx, d.gfx);
        // The page of a part that is not shown has no meaning, so the layout may hold anything
        // there; the same goes for the text page below.
        if (d.gfx != A2Gfx::none) {
            EXPECT_EQ(l.gfx_page, d.gfx_page);
        }
        EXPECT_EQ(l.text_cols, d.text_cols);
        if (d.text_cols != 0) {
            EXPECT_EQ(l.text_page, d.text_page);
        }
        EXPECT_EQ(a2_video_layout_mixed(l), d.gfx != A2Gfx::none && d.text_cols != 0);
    }
    // Compares addresses, not contents: an unknown code must return the very entry of code 0.
    // A2_BIG_MODES is the first index past the table.
    EXPECT_EQ(&a2_video_layout(-1), &a2_video_layout(0)) << "an unknown code reads as 40-column text";
    EXPECT_EQ(&a2_video_layout(A2_BIG_MODES), &a2_video_layout(0));
}

struct RowCase {
    int row;
    uint16_t page1, page2;
};

TEST_F(Video, TextRowsComeFromTheirInterleavedAddresses) {
    // Rows step by $80 within a group of eight, and each further group starts 40 bytes on. Row 23
    // is 7 * $80 + 2 * 40 = $3D0 past the start of the page, so $07D0 on page 1.
    const RowCase cases[] = {{0, 0x0400, 0x0800}, {1, 0x0480, 0x0880}, {8, 0x0428, 0x0828}, {23, 0x07D0, 0x0BD0}};
    for (const RowCase &c : cases) {
        SCOPED_TRACE(::testing::Message() << "text row " << c.row);
        SetUp();
        A2_MAIN[c.page1] = 0x11;
        A2_MAIN[c.page1 + 39] = 0x12;
        A2_MAIN[c.page2] = 0x21;
        A2_MAIN[c.page2 + 39] = 0x22;
        A2_AUX[c.page1] = 0x31;
        A2_AUX[c.page1 + 39] = 0x32;
        A2_AUX[c.page2] = 0x41;  // page 2 of aux is never shown
        // Large enough for the 80-column copy; the $EE filling reveals a 40-column copy that
        // writes past its 960 bytes.
        std::vector<unsigned char> buf(TEXT80, 0xEE);

        a2_memcpy_text_buffer(buf.data(), 0);
        EXPECT_EQ(buf[c.row * 40], 0x11);
        EXPECT_EQ(buf[c.row * 40 + 39], 0x12);
        EXPECT_EQ(buf[TEXT40], 0xEE) << "page 1 copy is 960 bytes";

        a2_memcpy_text_buffer(buf.data(), 1);
        EXPECT_EQ(buf[c.row * 40], 0x21);
        EXPECT_EQ(buf[c.row * 40 + 39], 0x22);

        a2_memcpy_text_buffer(buf.data(), 2);
        // In 80 columns the even columns come from auxiliary and the odd ones from main memory, so
        // byte 39 of each bank ends up in columns 78 and 79.
        EXPECT_EQ(buf[c.row * 80], 0x31) << "auxiliary byte first";
        EXPECT_EQ(buf[c.row * 80 + 1], 0x11);
        EXPECT_EQ(buf[c.row * 80 + 78], 0x32);
        EXPECT_EQ(buf[c.row * 80 + 79], 0x12);
    }
}

TEST_F(Video, HiresLinesComeFromTheirInterleavedAddresses) {
    const RowCase cases[] = {
        {0, 0x2000, 0x4000}, {1, 0x2400, 0x4400}, {8, 0x2080, 0x4080}, {64, 0x2028, 0x4028}, {191, 0x3FD0, 0x5FD0}};
    for (const RowCase &c : cases) {
        SCOPED_TRACE(::testing::Message() << "hires line " << c.row);
        SetUp();
        A2_MAIN[c.page1] = 0x11;
        A2_MAIN[c.page1 + 39] = 0x12;
        A2_MAIN[c.page2] = 0x21;
        A2_MAIN[c.page2 + 39] = 0x22;
        A2_AUX[c.page1] = 0x31;
        A2_AUX[c.page1 + 39] = 0x32;
        std::vector<unsigned char> buf(HGR80, 0xEE);

        a2_memcpy_hires_buffer(buf.data(), 0);
        EXPECT_EQ(buf[c.row * 40], 0x11);
        EXPECT_EQ(buf[c.row * 40 + 39], 0x12);
        EXPECT_EQ(buf[HGR40], 0xEE) << "page 1 copy is 7680 bytes";

        a2_memcpy_hires_buffer(buf.data(), 1);
        EXPECT_EQ(buf[c.row * 40], 0x21);
        EXPECT_EQ(buf[c.row * 40 + 39], 0x22);

        a2_memcpy_hires_buffer(buf.data(), 2);
        EXPECT_EQ(buf[c.row * 80], 0x31);
        EXPECT_EQ(buf[c.row * 80 + 1], 0x11);
        EXPECT_EQ(buf[c.row * 80 + 78], 0x32);
        EXPECT_EQ(buf[c.row * 80 + 79], 0x12);
    }
}

// The row addresses a front end asks for: page 2 adds its offset, page code
// 2 (auxiliary and main) and unknown codes start where page 1 does.
TEST_F(Video, RowAddressesOfEachPageCode) {
    const RowCase text[] = {{0, 0x0400, 0x0800}, {1, 0x0480, 0x0880}, {8, 0x0428, 0x0828}, {23, 0x07D0, 0x0BD0}};
    const RowCase hires[] = {
        {0, 0x2000, 0x4000}, {1, 0x2400, 0x4400}, {8, 0x2080, 0x4080}, {64, 0x2028, 0x4028}, {191, 0x3FD0, 0x5FD0}};
    for (const RowCase &c : text) {
        EXPECT_EQ(a2_text_row_address(c.row, 0), c.page1) << "text row " << c.row;
        EXPECT_EQ(a2_text_row_address(c.row, 1), c.page2) << "text row " << c.row;
        for (int page : {2, 3, -1})
            EXPECT_EQ(a2_text_row_address(c.row, page), c.page1) << "text row " << c.row << " page " << page;
    }
    for (const RowCase &c : hires) {
        EXPECT_EQ(a2_hires_line_address(c.row, 0), c.page1) << "hires line " << c.row;
        EXPECT_EQ(a2_hires_line_address(c.row, 1), c.page2) << "hires line " << c.row;
        for (int page : {2, 3, -1})
            EXPECT_EQ(a2_hires_line_address(c.row, page), c.page1) << "hires line " << c.row << " page " << page;
    }
}

TEST_F(Video, HiresPageCopyTakesEveryShownByteOnce) {
    // Each shown byte holds its own line number; screen holes stay zero.
    std::vector<int> seen(0x2000, 0);
    std::vector<unsigned char> buf(HGR40);
    for (int page : {0, 1}) {
        std::memset(A2_MAIN, 0, sizeof A2_MAIN);
        for (int y = 0; y < 192; ++y)
            for (int x = 0; x < 40; ++x) {
                const int addr = (y % 8) * 0x400 + ((y / 8) % 8) * 0x80 + (y / 64) * 40 + x;
                // The count before the increment must equal the page number: 0 in the first pass
                // and 1 in the second. A second hit on an address within one pass would find it
                // one too high.
                ASSERT_EQ(seen[addr]++, page) << "line " << y << " overlaps another";
                A2_MAIN[0x2000 * (page + 1) + addr] = static_cast<unsigned char>(y + 1);
            }
        a2_memcpy_hires_buffer(buf.data(), page);
        for (int y = 0; y < 192; ++y)
            for (int x = 0; x < 40; ++x) ASSERT_EQ(buf[y * 40 + x], y + 1) << "page " << page << " line " << y;
    }
}

TEST_F(Video, UnknownPageCodeShowsPageOne) {
    // The i >> 8 term is what makes the pages differ: 13 * $400 and 13 * $2000 are multiples of
    // 256, so without it page 1 and page 2 would hold equal bytes and a wrong page would pass.
    for (int i = 0; i < A2_RAM_SIZE; ++i) A2_MAIN[i] = static_cast<unsigned char>(i * 13 + (i >> 8));
    // Both buffers have the hires size and are compared whole. A text copy fills only their first
    // 960 bytes; the rest is equal because both start as zeros and later hold equal hires copies.
    std::vector<unsigned char> want(HGR40), got(HGR40);
    for (int page : {3, -1, 1000}) {
        a2_memcpy_text_buffer(want.data(), 0);
        a2_memcpy_text_buffer(got.data(), page);
        EXPECT_EQ(got, want) << "text, page code " << page;
        a2_memcpy_hires_buffer(want.data(), 0);
        a2_memcpy_hires_buffer(got.data(), page);
        EXPECT_EQ(got, want) << "hires, page code " << page;
    }
}

TEST_F(Video, DoubleLoresRotatesOnlyAuxiliaryNibbles) {
    std::vector<unsigned char> buf(TEXT80);
    for (int i = 0; i < TEXT80; i += 2) {
        // Alternates two auxiliary bytes: $12 must become $24, and $88 must become $11 because the
        // top bit of each nibble wraps to its bottom. The main bytes between them count up and
        // must come back unchanged.
        buf[i] = (i / 2) % 2 ? 0x88 : 0x12;
        buf[i + 1] = static_cast<unsigned char>(i / 2);
    }
    a2_decode_dlr_buffer(buf.data());
    for (int i = 0; i < TEXT80; i += 2) {
        ASSERT_EQ(buf[i], (i / 2) % 2 ? 0x11 : 0x24) << "offset " << i;
        ASSERT_EQ(buf[i + 1], static_cast<unsigned char>(i / 2)) << "main byte at " << i + 1;
    }
    // Every nibble rotates by itself.
    for (int b = 0; b < 256; ++b) {
        // The decoder is given no length and works on a full 1920-byte screen, so even a check of
        // one byte needs a buffer of that size.
        unsigned char one[TEXT80] = {};
        one[0] = static_cast<unsigned char>(b);
        a2_decode_dlr_buffer(one);
        const int hi = b >> 4, lo = b & 15;
        // Each nibble turns left by one within its own four bits: $93 gives $36, as 1001 becomes
        // 0011 and 0011 becomes 0110.
        EXPECT_EQ(one[0], (((hi << 1) | (hi >> 3)) & 15) << 4 | (((lo << 1) | (lo >> 3)) & 15)) << "byte " << b;
    }
}

TEST(VideoBits, BitReverseMirrorsEveryByte) {
    for (int b = 0; b < 256; ++b) {
        int want = 0;
        // Bit i moves to bit 7 - i, so $16 (bits 1, 2 and 4) becomes $68 (bits 6, 5 and 3).
        for (int i = 0; i < 8; ++i)
            if (b & (1 << i)) want |= 0x80 >> i;
        EXPECT_EQ(a2_video_bit_reverse(static_cast<unsigned char>(b)), want) << "byte " << b;
    }
}

TEST(VideoBits, PairColours) {
    struct Case {
        int bp, g, colour;
    };
    // bp holds the two dots with the left one as the high bit, and g is bit 7 of their byte. One
    // lit dot takes its colour from its side and the group, while both lit are white in either
    // group.
    const Case in_byte[] = {{0, 0, 0}, {1, 0, 12}, {2, 0, 3}, {3, 0, 15}, {0, 1, 0}, {1, 1, 9}, {2, 1, 6}, {3, 1, 15}};
    for (const Case &c : in_byte) EXPECT_EQ(a2_video_hgr_pxl(c.bp, c.g), c.colour) << "bp " << c.bp << " group " << c.g;

    struct Straddle {
        int bp, g1, g2, colour;
    };
    // The first six pairs have lit dots and differing groups, which gives colours no pair inside a
    // byte has. The last six must agree with the table above: an unlit pair is black in any
    // groups, and equal groups act as one byte.
    const Straddle across[] = {
        {1, 0, 1, 13}, {2, 0, 1, 7}, {3, 0, 1, 1}, {1, 1, 0, 14}, {2, 1, 0, 2}, {3, 1, 0, 8},
        {0, 0, 1, 0},  {0, 1, 0, 0}, {1, 0, 0, 12}, {2, 1, 1, 6}, {3, 1, 1, 15}, {2, 0, 0, 3},
    };
    for (const Straddle &c : across) {
        SCOPED_TRACE(::testing::Message() << "bp " << c.bp << " g1 " << c.g1 << " g2 " << c.g2);
        EXPECT_EQ(a2_video_hgr_wrd_pxl(c.bp, c.g1, c.g2), c.colour);
        // The field form: left dot, left group, right dot; any non-zero g2.
        const int field = (c.bp >> 1) << 2 | c.g1 << 1 | (c.bp & 1);
        EXPECT_EQ(a2_video_hgr_wrd_pxl2(field, c.g2 ? 0x80 : 0), c.colour);
    }
}

// A straightforward hires decoder: dot by dot, pair by pair.
std::vector<unsigned char> reference_hgr(const std::vector<unsigned char> &src) {
    std::vector<unsigned char> out(FRAME);
    // Both tables are indexed by group and then by dot pair; the second one goes by the group of
    // the left dot.
    const int in_byte[2][4] = {{0, 12, 3, 15}, {0, 9, 6, 15}};
    const int weird[2][4] = {{0, 13, 7, 1}, {0, 14, 2, 8}};
    // Four bytes carry 28 dots, which make 14 pairs and so 7 output bytes; 1920 such groups cover
    // the 7680 source bytes.
    for (int n = 0; n < 1920; ++n) {
        int dot[28], grp[28];
        for (int p = 0; p < 28; ++p) {
            const unsigned char b = src[4 * n + p / 7];
            // Bit 0 is the leftmost dot of a byte, and bit 7 is no dot but the group of all seven.
            dot[p] = (b >> (p % 7)) & 1;
            grp[p] = b >> 7;
        }
        for (int i = 0; i < 14; ++i) {
            const int l = 2 * i, r = l + 1, bp = 2 * dot[l] + dot[r];
            // Only pairs 3 (dots 6 and 7) and 10 (dots 20 and 21) take their dots from two bytes,
            // so only they can have differing groups. $40 $81 lights both dots of pair 3 with
            // groups 0 and 1, which gives colour 1.
            const int c = (grp[l] == grp[r] || bp == 0) ? in_byte[grp[l]][bp] : weird[grp[l]][bp];
            unsigned char &o = out[7 * n + i / 2];
            // The even pair assigns the whole byte and so clears the low half, into which the odd
            // pair is then merged; the order of the loop matters.
            o = static_cast<unsigned char>(i % 2 ? (o | c) : (c << 4));
        }
    }
    return out;
}

// Reads one colour back from a packed frame: pair 0 to 13 within a group of 7 bytes, even pairs in
// the high half.
int pair_at(const std::vector<unsigned char> &frame, int group, int pair) {
    const unsigned char b = frame[7 * group + pair / 2];
    return pair % 2 ? b & 15 : b >> 4;
}

struct HgrCase {
    const char *name;
    unsigned char bytes[4];
    int pair, colour;
};

TEST(VideoHires, PairsAndStraddlingPairs) {
    // Pairs 3 and 10 are the ones that straddle two bytes; the others check that neighbouring
    // pairs keep their ordinary colours.
    const HgrCase cases[] = {
        {"$7F $7F: white p0-p1", {0x7F, 0x7F, 0, 0}, 0, 15},
        {"$7F $7F: white straddle", {0x7F, 0x7F, 0, 0}, 3, 15},
        {"$7F $7F: white p12-p13", {0x7F, 0x7F, 0, 0}, 6, 15},
        {"$7F $7F: black after", {0x7F, 0x7F, 0, 0}, 7, 0},
        {"$2A: light green", {0x2A, 0, 0, 0}, 0, 12},
        {"$2A: light green 2", {0x2A, 0, 0, 0}, 1, 12},
        {"$2A: light green 3", {0x2A, 0, 0, 0}, 2, 12},
        {"$01 $80: purple", {0x01, 0x80, 0, 0}, 0, 3},
        {"$01 $80: black straddle", {0x01, 0x80, 0, 0}, 3, 0},
        {"$40 $81: magenta", {0x40, 0x81, 0, 0}, 3, 1},
        {"$40 $80: light blue", {0x40, 0x80, 0, 0}, 3, 7},
        {"$40 $00: purple", {0x40, 0x00, 0, 0}, 3, 3},
        {"$C0 $00: dark blue", {0xC0, 0x00, 0, 0}, 3, 2},
        {"$C0 $01: brown", {0xC0, 0x01, 0, 0}, 3, 8},
        {"$80 $01: aquamarine", {0x80, 0x01, 0, 0}, 3, 14},
        {"$00 $81: yellow", {0x00, 0x81, 0, 0}, 3, 13},
        {"second straddle: $40 $81 in bytes 2, 3", {0, 0, 0x40, 0x81}, 10, 1},
        {"second straddle: $80 $01", {0, 0, 0x80, 0x01}, 10, 14},
        {"last pair, group 1: orange", {0, 0, 0, 0xC0}, 13, 9},
        {"byte 1 inner pair, group 1: blue", {0, 0x82, 0, 0}, 4, 6},
    };
    for (const HgrCase &c : cases) {
        // The same group at the start and at the end of the frame.
        for (int group : {0, 1919}) {
            std::vector<unsigned char> src(HGR40, 0), dst(FRAME, 0xEE);
            std::memcpy(&src[4 * group], c.bytes, 4);
            a2_decode_hgr_buffer(dst.data(), src.data());
            EXPECT_EQ(pair_at(dst, group, c.pair), c.colour) << c.name << " in group " << group;
        }
    }
}

TEST(VideoHires, GroupsAreIndependent) {
    // p27 on in group 1 next to p28 on in group 0: no straddling pair between groups.
    std::vector<unsigned char> src(HGR40, 0), dst(FRAME);
    src[3] = 0xC0;
    src[4] = 0x01;
    a2_decode_hgr_buffer(dst.data(), src.data());
    EXPECT_EQ(pair_at(dst, 0, 13), 9);
    EXPECT_EQ(pair_at(dst, 1, 0), 3);
}

TEST(VideoHires, MatchesADotByDotDecoderOnRandomMemory) {
    // A fixed seed gives the same bytes in each run, so a failure can be repeated.
    std::mt19937 rng(6502);
    for (int round = 0; round < 4; ++round) {
        std::vector<unsigned char> src(HGR40), dst(FRAME, 0xEE);
        for (auto &b : src) b = static_cast<unsigned char>(rng());
        a2_decode_hgr_buffer(dst.data(), src.data());
        ASSERT_EQ(dst, reference_hgr(src)) << "round " << round;
    }
}

std::vector<unsigned char> reference_dhr(const std::vector<unsigned char> &src) {
    std::vector<unsigned char> out(FRAME);
    for (int n = 0; n < 1920; ++n) {
        int q[56];
        // Eight bytes give 56 dots, seven from each with bit 0 first; bit 7 is dropped and, unlike
        // in plain hires, selects no colour group.
        for (int i = 0; i < 56; ++i) q[i] = (src[8 * n + i / 7] >> (i % 7)) & 1;
        for (int r = 0; r < 14; ++r) {
            const int v = q[4 * r] + 2 * q[4 * r + 1] + 4 * q[4 * r + 2] + 8 * q[4 * r + 3];
            // A rotation left by one within four bits: v = 8 gives 17 mod 16 = 1, and v = 15 stays
            // 15.
            const int c = (v * 2 + v / 8) % 16;
            unsigned char &o = out[7 * n + r / 2];
            o = static_cast<unsigned char>(r % 2 ? (o | c) : (c << 4));
        }
    }
    return out;
}

TEST(VideoDoubleHires, RunColours) {
    struct Case {
        const char *name;
        int byte, value, run, colour;
    };
    // Dot q6 is the third of run 1, so v = 4 and the colour is 8; q7, bit 0 of the next byte, is
    // the fourth of the same run and gives 1.
    const Case cases[] = {
        {"q0 alone", 0, 0x01, 0, 2},
        {"q3 alone", 0, 0x08, 0, 1},
        {"q0-q3", 0, 0x0F, 0, 15},
        {"bit 7 ignored", 0, 0x80, 0, 0},
        {"q6, run 1 across aux and main", 0, 0x40, 1, 8},
        {"q7 in main byte, run 1", 1, 0x01, 1, 1},
        {"q55, last run", 7, 0x40, 13, 1},
    };
    for (const Case &c : cases) {
        std::vector<unsigned char> src(HGR80, 0), dst(FRAME, 0xEE);
        src[c.byte] = static_cast<unsigned char>(c.value);
        a2_decode_dhr_buffer(dst.data(), src.data());
        EXPECT_EQ(pair_at(dst, 0, c.run), c.colour) << c.name;
        // The remaining runs must be black, so that a dot counted into a neighbouring run is
        // noticed as well.
        for (int r = 0; r < 14; ++r)
            if (r != c.run) {
                EXPECT_EQ(pair_at(dst, 0, r), 0) << c.name << ", run " << r;
            }
    }
}

TEST(VideoDoubleHires, InPlaceEqualsSeparateAndMatchesReference) {
    std::mt19937 rng(1983);
    for (int round = 0; round < 4; ++round) {
        std::vector<unsigned char> src(HGR80), dst(FRAME, 0xEE);
        for (auto &b : src) b = static_cast<unsigned char>(rng());
        // The copy has to be made before decoding, as the call in place overwrites its own source.
        // Each group turns 8 bytes into 7, so the output is shorter than the input.
        std::vector<unsigned char> inplace = src;
        a2_decode_dhr_buffer(dst.data(), src.data());
        a2_decode_dhr_buffer(inplace.data(), inplace.data());
        ASSERT_EQ(dst, reference_dhr(src)) << "round " << round;
        // Only the first 13440 bytes are the result; the buffer is 15360 long, and what lies
        // behind the frame is not compared.
        ASSERT_TRUE(std::equal(dst.begin(), dst.end(), inplace.begin())) << "round " << round;
    }
}

TEST_F(Video, ScreenCodesToAscii) {
    struct Case {
        unsigned char ch;
        int altchar;
        char want;
    };
    // ALTCHAR matters only from $40 to $7F in these cases: $41 is A with it off and ? with it on,
    // and $61 turns from ! into a. $7F under ALTCHAR and $FF would be the unprintable DEL, so they
    // give #.
    const Case cases[] = {
        {0x00, 0, '@'}, {0x01, 0, 'A'}, {0x1F, 1, '_'}, {0x20, 0, ' '}, {0x21, 1, '!'}, {0x3F, 0, '?'},
        {0x40, 0, '@'}, {0x41, 0, 'A'}, {0x5F, 0, '_'}, {0x40, 1, '?'}, {0x41, 1, '?'}, {0x5F, 1, '?'},
        {0x60, 0, ' '}, {0x61, 0, '!'}, {0x7F, 0, '?'}, {0x60, 1, '`'}, {0x61, 1, 'a'}, {0x7E, 1, '~'},
        {0x7F, 1, '#'}, {0x80, 0, '@'}, {0x81, 1, 'A'}, {0x9F, 0, '_'}, {0xA0, 0, ' '}, {0xBF, 1, '?'},
        {0xC1, 0, 'A'}, {0xC1, 1, 'A'}, {0xDF, 0, '_'}, {0xE1, 0, 'a'}, {0xE1, 1, 'a'}, {0xFE, 0, '~'},
        {0xFF, 0, '#'}, {0xFF, 1, '#'},
    };
    for (const Case &c : cases) {
        A2_ALTCHAR = c.altchar;
        EXPECT_EQ(a2_char_strip_fmt(c.ch), c.want) << "code " << int(c.ch) << " ALTCHAR " << c.altchar;
    }
    // Always printable ASCII, whatever the set.
    for (int alt : {0, 1}) {
        A2_ALTCHAR = alt;
        for (int ch = 0; ch < 256; ++ch) {
            // Goes through unsigned char so that a result with bit 7 set is reported as 128 or
            // more, not as a negative number where char is signed.
            const int r = static_cast<unsigned char>(a2_char_strip_fmt(static_cast<unsigned char>(ch)));
            EXPECT_TRUE(r >= 0x20 && r < 0x7F) << "code " << ch << " ALTCHAR " << alt << " gives " << r;
        }
    }
}

TEST(VideoPalettes, MonochromeBrightnessFollowsTheBitCount) {
    // Palettes 4 to 6 are the monochrome ones: colours with equally many bits set, such as 3 and
    // 9, must have the same entry.
    for (int p = 4; p < 7; ++p)
        for (int i = 0; i < 16; ++i)
            for (int j = 0; j < 16; ++j)
                if (__builtin_popcount(i) == __builtin_popcount(j)) {
                    EXPECT_EQ(a2_color_palette[p][i], a2_color_palette[p][j]) << "palette " << p << " " << i << " " << j;
                }
    for (int p = 0; p < 7; ++p) {
        EXPECT_EQ(a2_color_palette[p][0], 0) << "black, palette " << p;
        // Colours 5 (0101) and 10 (1010) are the two greys. In palettes 4 to 6 their equality
        // already follows from the bit count, so the check adds something for 0 to 3.
        EXPECT_EQ(a2_color_palette[p][5], a2_color_palette[p][10]) << "two greys, palette " << p;
    }
}

}  // namespace

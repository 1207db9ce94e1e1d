// Text pages as plain lines: the row order of the screen memory, the two
// 40-column pages, the 80-column interleave of auxiliary and main bytes,
// and inverse and flashing characters read as their letters.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "a2textscreen.h"
#include "a2vars.h"

namespace {

constexpr int PAGE1 = 0x0400, PAGE2 = 0x0800, PAGE_SIZE = 0x0400;
constexpr unsigned char BLANK = 0xA0;    // a normal space
constexpr int ROW1 = 0x80, ROW8 = 0x28;  // row offsets within a page

void blank_pages() {
    std::memset(A2_MAIN + PAGE1, BLANK, 2 * PAGE_SIZE);
    std::memset(A2_AUX + PAGE1, BLANK, 2 * PAGE_SIZE);
    A2_ALTCHAR = 0;
}

TEST(A2TextScreen, FortyColumnPagesInScreenOrder) {
    blank_pages();
    A2_MAIN[PAGE1 + 0] = 0xC8;          // normal H
    A2_MAIN[PAGE1 + 1] = 0xC9;          // normal I
    A2_MAIN[PAGE1 + ROW1] = 0x01;       // inverse A, row 1
    A2_MAIN[PAGE1 + ROW8 + 39] = 0x42;  // flashing B, end of row 8
    A2_MAIN[PAGE2 + 0] = 0xDA;          // Z on page 2
    const auto lines = a2_text_screen_lines(0);
    ASSERT_EQ(lines.size(), 24u);
    for (const std::string &l : lines) EXPECT_EQ(l.size(), 40u);
    EXPECT_EQ(lines[0], "HI" + std::string(38, ' '));
    EXPECT_EQ(lines[1], "A" + std::string(39, ' '));
    EXPECT_EQ(lines[8], std::string(39, ' ') + "B");
    EXPECT_EQ(lines[23], std::string(40, ' '));
    EXPECT_EQ(a2_text_screen_lines(1)[0], "Z" + std::string(39, ' '));
}

TEST(A2TextScreen, EightyColumnsTakeAuxiliaryThenMain) {
    blank_pages();
    A2_AUX[PAGE1 + 0] = 0xC1;    // column 0
    A2_MAIN[PAGE1 + 0] = 0xC2;   // column 1
    A2_AUX[PAGE1 + 39] = 0xD9;   // column 78
    A2_MAIN[PAGE1 + 39] = 0xDA;  // column 79
    const auto lines = a2_text_screen_lines(2);
    ASSERT_EQ(lines.size(), 24u);
    for (const std::string &l : lines) EXPECT_EQ(l.size(), 80u);
    EXPECT_EQ(lines[0], "AB" + std::string(76, ' ') + "YZ");
}

}  // namespace

// A WOZ title reaches a window title with its printable characters only:
// controls (C0, DEL, C1) and bytes that are not UTF-8 are left out.
TEST(PrintableText, KeepsOnlyPrintableCharacters) {
  struct Case {
    const char *in, *out;
  } cases[] = {
      {"Demo Disk", "Demo Disk"},
      {"a\x1b]0;evil\x07" "b", "a]0;evilb"},
      {"bell\x07 del\x7f ff\xff", "bell del ff"},
      {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},  // UTF-8 stays
      {"c1\xc2\x9b[31m", "c1[31m"},                                  // CSI as a C1 control
      {"cut\xc3", "cut"},
      {"", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(a2_printable_text(c.in), c.out) << c.in;
  EXPECT_EQ(a2_printable_text(nullptr), "");
}

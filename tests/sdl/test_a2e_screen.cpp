// Screenshots and the text copy: the file name, a PNG that decodes at the
// window's size with the screen's pixels, no file replaced; the text of a
// 40-column screen.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <vector>

#include "a2iou.h"
#include "a2mmu.h"
#include "a2render.h"
#include "a2vars.h"
#include "a2e_screen.h"
#include "a2test.h"

using namespace a2e;
namespace fs = std::filesystem;

namespace {

class Screen : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes gtest skip the test body, so no test goes on to write files
    // without its directory.
    ASSERT_TRUE(tmp_.ok());
    dir_ = tmp_.path();
  }
  a2test::TempDir tmp_{"a2e_screen"};
  std::string dir_;
};

TEST(ScreenshotName, DateAndTime) {
  // The time is whatever the clock says, so only the shape is checked; regex_match must cover the
  // whole name.
  const std::string n = screenshot_name(std::time(nullptr));
  EXPECT_TRUE(std::regex_match(n, std::regex("a2e-[0-9]{8}-[0-9]{6}\\.png"))) << n;
}

// Two shots within a second get numbers, never an existing file's name.
TEST_F(Screen, ScreenshotNameSkipsTakenNames) {
  // One t serves all three calls, so a clock tick in between cannot change the base name.
  const std::time_t t = std::time(nullptr);
  const std::string first = free_screenshot_name(t, dir_);
  EXPECT_EQ(first, dir_ + "/" + screenshot_name(t));
  // The temporary stream closes at the end of the statement, so the file is on disk before the
  // next name is asked for.
  std::ofstream(first) << "x";
  const std::string second = free_screenshot_name(t, dir_);
  // Dropping four characters removes ".png", so the number goes before the extension; numbering
  // starts at 2.
  EXPECT_EQ(second, first.substr(0, first.size() - 4) + "-2.png");
  std::ofstream(second) << "x";
  EXPECT_EQ(free_screenshot_name(t, dir_), first.substr(0, first.size() - 4) + "-3.png");
}

TEST_F(Screen, PngDecodesAtTheScaledSizeWithTheScreensPixels) {
  std::vector<uint8_t> rgba(A2_RENDER_BYTES, 0);
  // Red and green carry the low 16 bits of the pixel's index, so a pixel taken from a neighbouring
  // column or row shows up as a wrong colour.
  for (int i = 0; i < A2_RENDER_W * A2_RENDER_H; i++) {
    rgba[4 * i] = static_cast<uint8_t>(i);
    rgba[4 * i + 1] = static_cast<uint8_t>(i >> 8);
    rgba[4 * i + 2] = 0x40;
    rgba[4 * i + 3] = 0xFF;
  }
  const std::string path = dir_ + "/shot.png";
  std::string err;
  ASSERT_TRUE(write_png(path.c_str(), rgba.data(), 2, err)) << err;

  png_image img;
  // libpng's simplified API wants the struct zeroed and the version set before the read begins.
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&img, path.c_str()));
  EXPECT_EQ(img.width, 2u * A2_RENDER_W);
  EXPECT_EQ(img.height, 2u * A2_RENDER_H);
  // The format must be set before PNG_IMAGE_SIZE, which depends on it: RGB gives three bytes a
  // pixel and drops alpha.
  img.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> px(PNG_IMAGE_SIZE(img));
  ASSERT_TRUE(png_image_finish_read(&img, nullptr, px.data(), 0, nullptr));
  for (int y : {0, 1, 200, 767})
    for (int x : {0, 1, 333, 1119}) {
      const uint8_t *p = &px[(static_cast<size_t>(y) * img.width + x) * 3];
      // Halving the coordinates maps each 2x2 block back to its source pixel: x 333, y 200 comes
      // from column 166, row 100.
      const uint8_t *s = &rgba[(static_cast<size_t>(y / 2) * A2_RENDER_W + x / 2) * 4];
      EXPECT_EQ(p[0], s[0]);
      EXPECT_EQ(p[1], s[1]);
      EXPECT_EQ(p[2], s[2]);
    }
}

TEST_F(Screen, PngNeverReplacesAFile) {
  const std::string path = dir_ + "/taken.png";
  std::ofstream(path) << "keep";
  std::vector<uint8_t> rgba(A2_RENDER_BYTES, 0);
  std::string err;
  EXPECT_FALSE(write_png(path.c_str(), rgba.data(), 1, err));
  EXPECT_NE(err.find("taken.png"), std::string::npos);
  std::ifstream f(path);
  std::string s;
  // Reading one word is enough, as the old content has no spaces.
  f >> s;
  EXPECT_EQ(s, "keep");
}

// 40-column text page 1 from $0400: the rows interleave in memory.
TEST(ScreenText, FortyColumnPageAsLines) {
  a2_iou_reset();
  a2_mmu_reset();
  std::memset(A2_MAIN + 0x400, 0xA0, 0x400);  // normal spaces
  const char *hello = "HELLO";
  for (int i = 0; i < 5; i++) A2_MAIN[0x400 + i] = static_cast<unsigned char>(0x80 | hello[i]);
  A2_MAIN[0x480] = 0x80 | 'X';       // row 1
  // Rows in a group of eight lie 0x80 apart and the groups 0x28 apart: row 23 is 0x400 + 7 * 0x80
  // + 2 * 0x28 = 0x7D0.
  A2_MAIN[0x7D0 + 39] = 0x80 | 'Z';  // row 23, last column
  const std::string t = screen_text();
  std::vector<std::string> lines;
  size_t start = 0;
  // Only text ended by a newline is collected, so a count of 24 also shows that the last row has
  // its newline.
  for (size_t nl; (nl = t.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(t.substr(start, nl - start));
  ASSERT_EQ(lines.size(), 24u);
  EXPECT_EQ(lines[0], "HELLO");
  EXPECT_EQ(lines[1], "X");
  // Leading spaces stay and trailing ones are cut, so a blank row such as row 12 is an empty line.
  EXPECT_EQ(lines[23], std::string(39, ' ') + "Z");
  EXPECT_EQ(lines[12], "");
}

TEST(ScreenWatch, SeesWhatTheRendererDrawsFromAndNothingElse) {
  a2_iou_reset();
  ScreenWatch w;
  // Each call compares with the state seen by the one before, so a change is reported once and the
  // next call returns false.
  EXPECT_TRUE(w.changed(0, 0)) << "the first look";
  EXPECT_FALSE(w.changed(0, 0));
  A2_MAIN[0x0300]++;  // below the text pages
  A2_MAIN[0x1000]++;  // between text and hires
  A2_AUX[0x6000]++;   // above hires page 2
  EXPECT_FALSE(w.changed(0, 0));
  struct Poke {
    unsigned char *mem;
    // The main memory addresses include the edges of the watched ranges: 0x0400 and 0x0BFF bound
    // the two text pages, 0x2000 starts hires page 1, and 0x5FFF in aux ends page 2.
    int addr;
  } pokes[] = {{A2_MAIN, 0x0400}, {A2_MAIN, 0x0BFF}, {A2_AUX, 0x07D0},
               {A2_MAIN, 0x2000}, {A2_AUX, 0x5FFF}};
  for (const Poke &p : pokes) {
    p.mem[p.addr]++;
    EXPECT_TRUE(w.changed(0, 0)) << std::hex << p.addr;
    EXPECT_FALSE(w.changed(0, 0));
  }
  // Flipping a flag and flipping it back must both be seen; the flag then has its old value again,
  // so each one is tested alone.
  for (int *flag : {&A2_GRAPHICS, &A2_MIXED, &A2_PAGE2, &A2_HIRES, &A2_80VIDEO, &A2_ALTCHAR, &A2_ANN3}) {
    *flag ^= 1;
    EXPECT_TRUE(w.changed(0, 0));
    *flag ^= 1;
    EXPECT_TRUE(w.changed(0, 0));
  }
  EXPECT_TRUE(w.changed(3, 0)) << "palette";
  EXPECT_TRUE(w.changed(3, 1)) << "flash phase";
  EXPECT_FALSE(w.changed(3, 1));
}

TEST(Overlay, HelpBoxDrawsWithinTheScreen) {
  std::vector<uint8_t> rgba(A2_RENDER_BYTES, 0);
  draw_text_box(rgba.data(), a2e_help_lines, a2e_help_count);
  draw_status(rgba.data(), "a status line that is longer than eighty characters, so it must be cut to fit the line");
  size_t lit = 0;
  // The | operators bind before ?:, so this adds one for each pixel with any colour and ignores
  // alpha.
  for (size_t i = 0; i < rgba.size(); i += 4) lit += rgba[i] | rgba[i + 1] | rgba[i + 2] ? 1 : 0;
  EXPECT_GT(lit, 10000u);
}

}  // namespace

// The memory side of the Nano-X layer on the headless backend.
#include <gtest/gtest.h>

#include <string>

#include "a2test.h"
#include "nanox_headless.h"

namespace {

// The tests draw into a 160 by 128 window or pixmap and read single pixels back through the
// headless backend, so the results can be checked in memory. Input is pushed into the same backend
// and fetched with GrCheckNextEvent. The fixture opens a session and makes a window, a pixmap and
// a context for its tests, and TearDown closes the session.
constexpr GR_COLOR RED = GR_RGB(255, 0, 0);
constexpr GR_COLOR BLUE = GR_RGB(0, 0, 255);

class Nanox : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GE(GrOpen(), 0);
    wid = GrNewWindow(GR_ROOT_WINDOW_ID, 0, 0, 160, 128, 0, GR_RGB(0, 0, 0), GR_RGB(0, 0, 0));
    pix = GrNewPixmap(160, 128, nullptr);
    gc = GrNewGC();
    // An id of 0 counts as failure. A fatal assertion in SetUp keeps the test body from running
    // with it.
    ASSERT_NE(wid, 0u);
    ASSERT_NE(pix, 0u);
    ASSERT_NE(gc, 0u);
  }
  void TearDown() override { GrClose(); }
  GR_WINDOW_ID wid = 0, pix = 0;
  GR_GC_ID gc = 0;
};

TEST_F(Nanox, ColoursPutRedInTheLowByte) {
  // Green and blue follow upwards and the top byte is FF, so black is not zero.
  EXPECT_EQ(GR_RGB(0xD0, 0x6A, 0x1A), 0xFF1A6AD0u);
  EXPECT_EQ(GR_RGB(0, 0, 0), 0xFF000000u);
}

TEST_F(Nanox, DrawingIsClippedToTheDrawable) {
  GrSetGCForeground(gc, RED);
  GrPoint(pix, gc, -1, 0);
  GrPoint(pix, gc, 160, 0);
  GrPoint(pix, gc, 0, 128);
  // The rectangle spans x 150-169 and y 120-139. Only x 150-159 and y 120-127 are on the pixmap.
  GrFillRect(pix, gc, 150, 120, 20, 20);
  EXPECT_EQ(nx_headless_pixel(pix, 159, 127), RED);
  EXPECT_EQ(nx_headless_pixel(pix, 149, 127), GR_RGB(0, 0, 0));
  EXPECT_EQ(nx_headless_pixel(pix, 159, 119), GR_RGB(0, 0, 0));
  // Spans -5 to 0 on both axes, which leaves one visible pixel.
  GrFillRect(pix, gc, -5, -5, 6, 6);
  EXPECT_EQ(nx_headless_pixel(pix, 0, 0), RED);
  EXPECT_EQ(nx_headless_pixel(pix, 1, 0), GR_RGB(0, 0, 0));
  GrPoint(99, gc, 0, 0);        // unknown drawable: nothing happens
  GrPoint(pix, 99, 0, 0);       // unknown context
}

TEST_F(Nanox, CopyMovesBothCornersWhenClipped) {
  GrSetGCForeground(gc, BLUE);
  GrPoint(pix, gc, 10, 20);
  GrPoint(pix, gc, 0, 0);
  // Copies are counted as a difference, so earlier ones do not matter.
  long before = nx_headless_window_copies();
  GrCopyArea(wid, gc, 5, 5, 160, 128, pix, 0, 0, GR_MODE_COPY);
  EXPECT_EQ(nx_headless_pixel(wid, 15, 25), BLUE);
  EXPECT_EQ(nx_headless_pixel(wid, 5, 5), BLUE);
  EXPECT_EQ(nx_headless_window_copies(), before + 1);
  // Ten columns and twenty rows fall outside, so the source start has to move by the same amount.
  GrCopyArea(wid, gc, -10, -20, 50, 50, pix, 0, 0, GR_MODE_COPY);
  EXPECT_EQ(nx_headless_pixel(wid, 0, 0), BLUE);   // source (10, 20)
  GrCopyArea(pix, gc, 0, 0, 160, 128, wid, 0, 0, GR_MODE_COPY);
  EXPECT_EQ(nx_headless_window_copies(), before + 2) << "copies onto pixmaps are not frames";
}

TEST_F(Nanox, EventsNeedTheirMaskBitAndComeInOrder) {
  GR_EVENT e;
  // No events are selected yet, so the push is refused.
  EXPECT_FALSE(nx_headless_push_key('m'));
  GrSelectEvents(wid, GR_EVENT_MASK_KEY_DOWN | GR_EVENT_MASK_EXPOSURE);
  EXPECT_FALSE(nx_headless_push_mouse(1, 2));
  EXPECT_TRUE(nx_headless_push_key('m'));
  EXPECT_TRUE(nx_headless_push_exposure());
  GrCheckNextEvent(&e);
  EXPECT_EQ(e.type, GR_EVENT_TYPE_KEY_DOWN);
  EXPECT_EQ(e.keystroke.ch, 'm');
  EXPECT_EQ(e.keystroke.wid, wid);
  GrCheckNextEvent(&e);
  EXPECT_EQ(e.type, GR_EVENT_TYPE_EXPOSURE);
  EXPECT_EQ(e.exposure.width, 160);
  GrCheckNextEvent(&e);
  EXPECT_EQ(e.type, GR_EVENT_TYPE_NONE);
}

TEST_F(Nanox, WindowSavesAsPpm) {
  GrSetGCForeground(gc, GR_RGB(1, 2, 3));
  GrPoint(wid, gc, 159, 127);
  a2test::TempDir dir("nanox_ppm");
  ASSERT_TRUE(dir.ok());
  std::string path = dir.file("w.ppm");
  ASSERT_TRUE(nx_headless_save_ppm(wid, path.c_str()));
  std::string data = a2test::read_text(path);
  std::string header = "P6\n160 128\n255\n";
  // 15 header bytes plus 61440 bytes of pixels, three for each.
  ASSERT_EQ(data.size(), header.size() + 160 * 128 * 3);
  EXPECT_EQ(data.substr(0, header.size()), header);
  EXPECT_EQ(data.substr(data.size() - 3), std::string("\x01\x02\x03", 3));
  EXPECT_FALSE(nx_headless_save_ppm(wid, dir.file("no/such/dir.ppm").c_str()));
}

TEST(NanoxOpen, FailureIsNegative) {
  // The setting holds until it is cleared, which the successful open below needs.
  nx_headless_fail_open(1);
  EXPECT_LT(GrOpen(), 0);
  nx_headless_fail_open(0);
  EXPECT_GT(GrOpen(), 0);
  GrClose();
}

}  // namespace

namespace {

TEST_F(Nanox, AreaIsClippedAndKeepsItsRows) {
  GR_COLOR src[3 * 2] = {1, 2, 3, 4, 5, 6};
  GrArea(pix, gc, 158, 126, 3, 2, src, MWPF_RGB);
  EXPECT_EQ(nx_headless_pixel(pix, 158, 126), 1u);
  EXPECT_EQ(nx_headless_pixel(pix, 159, 126), 2u);
  EXPECT_EQ(nx_headless_pixel(pix, 158, 127), 4u);
  EXPECT_EQ(nx_headless_pixel(pix, 159, 127), 5u);
  // The first row and column are cut off, so (0, 0) gets the second value of the second row.
  GrArea(pix, gc, -1, -1, 3, 2, src, MWPF_RGB);
  EXPECT_EQ(nx_headless_pixel(pix, 0, 0), 5u);
  EXPECT_EQ(nx_headless_pixel(pix, 1, 0), 6u);
}

}  // namespace

// ipod_test.h - a started iPod front end on the headless Nano-X backend.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "65c02.h"
#include "a2vars.h"
#include "font.h"
#include "ifvars.h"
#include "iipod.h"
#include "keyboard.h"
#include "nanox_headless.h"
#include "pace.h"
#include "video.h"

// The host's clock as the tests see it: it moves only when the loop waits
// (by the wait's length) or when a test moves it.
inline int64_t ipod_fake_us;
inline int64_t ipod_fake_clock(void) { return ipod_fake_us; }
inline void ipod_fake_wait(GR_TIMEOUT ms) { ipod_fake_us += int64_t{ms} * 1000; }

class IpodTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nx_headless_fail_open(0);
    ipod_fake_us = 1000000;
    a2_pace_clock = ipod_fake_clock;
    nx_headless_wait_hook = ipod_fake_wait;
    char arg0[] = "iipod";
    char *argv[] = {arg0, nullptr};
    ASSERT_EQ(a2_iipod_start(1, argv), 1);
  }
  void TearDown() override {
    a2_exit_hook = std::exit;
    GrClose();
    a2_pace_clock = real_clock;
    nx_headless_wait_hook = nullptr;
  }
  int64_t (*const real_clock)(void) = a2_pace_clock;


 public:
  // The processor at $0300 in a loop of NOPs (2 cycles each) and a JMP,
  // so the clock moves whether or not ROM images are at hand.
  static void run_nops() {
    std::memset(A2_MAIN + 0x300, 0xEA, 0xFD);
    const unsigned char jmp[] = {0x4C, 0x00, 0x03};   // JMP $0300
    std::memcpy(A2_MAIN + 0x3FD, jmp, sizeof jmp);
    C02_PC = 0x300;
  }

  static GR_COLOR px(int x, int y) { return nx_headless_pixel(a2_bufwid, x, y); }
  static GR_COLOR win(int x, int y) { return nx_headless_pixel(a2_wid, x, y); }

  static void fill(GR_DRAW_ID id, GR_COLOR c) {
    GrSetGCForeground(a2_gc, c);
    GrFillRect(id, a2_gc, 0, 0, A2_LCD_WIDTH, A2_LCD_HEIGHT);
  }

  // A 4 x 5 cell read back as a glyph: white pixels are set bits. Any pixel
  // that is neither white nor black makes it -1.
  static long cell(GR_DRAW_ID id, int x, int y) {
    long g = 0;
    for (int row = 0; row < 5; row++)
      for (int col = 0; col < 4; col++) {
        GR_COLOR c = nx_headless_pixel(id, x + col, y + row);
        if (c != A2_WHITE && c != A2_BLACK) return -1;
        g = (g << 1) | (c == A2_WHITE ? 1 : 0);
      }
    return g;
  }

  // Every pixel of the rectangle has colour c.
  static ::testing::AssertionResult all(GR_DRAW_ID id, int x, int y, int w, int h, GR_COLOR c) {
    for (int j = y; j < y + h; j++)
      for (int i = x; i < x + w; i++)
        if (nx_headless_pixel(id, i, j) != c)
          return ::testing::AssertionFailure()
                 << "pixel (" << i << ", " << j << ") is " << std::hex
                 << nx_headless_pixel(id, i, j) << ", not " << c;
    return ::testing::AssertionSuccess();
  }

};

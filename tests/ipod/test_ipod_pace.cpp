// Real time on the iPod: the loop against a fake host clock that moves only
// while the loop waits, so what the machine ran in a second of that clock is
// counted in cycles and set against the IIe's 1.0205 MHz.
#include <cstring>

#include "a2disk.h"
#include "ipod_test.h"
#include "menu.h"

namespace {

constexpr int64_t SECOND_US = 1000000;
constexpr int64_t IIE_HZ = 1020500;   // the IIe's processor clock
constexpr int32_t VIDEO_FRAME = 17030;   // 65 cycles a line, 262 lines

class Pace : public IpodTest {
 protected:
  void SetUp() override {
    IpodTest::SetUp();
    run_nops();
    vbl = A2_CLOCK;
  }
  void TearDown() override {
    a2_speed = A2_SPEED_1X;
    IpodTest::TearDown();
  }
  // Passes until the fake clock has moved on by `us`; the cycles run.
  int64_t run_for(int64_t us) {
    const int64_t end = ipod_fake_us + us;
    int64_t cycles = 0;
    while (ipod_fake_us < end) {
      int32_t before = A2_CLOCK;
      a2_iipod_loop(&vbl, 1);
      cycles += static_cast<uint32_t>(A2_CLOCK) - static_cast<uint32_t>(before);
      if (cycles > 100 * IIE_HZ) break;   // never waits: give up
    }
    return cycles;
  }
  int32_t vbl = 0;
};

// A second of host time holds a second of the IIe's cycles times the
// multiple, give or take a frame, and 60 frames at every paced speed.
TEST_F(Pace, EachPacedSpeedRunsItsMultipleOfTheIIeClockAndSixtyFrames) {
  struct {
    int speed;
    int64_t multiple;
  } cases[] = {{A2_SPEED_1X, 1}, {A2_SPEED_2X, 2}, {A2_SPEED_4X, 4}};
  for (auto &c : cases) {
    SCOPED_TRACE(a2_speed_names[c.speed]);
    a2_speed = c.speed;
    a2_pace_restart();
    run_for(SECOND_US / 10);   // settle on the new speed
    long copies = nx_headless_window_copies();
    int64_t cycles = run_for(5 * SECOND_US);
    long frames = nx_headless_window_copies() - copies;
    EXPECT_NEAR(static_cast<double>(cycles), 5.0 * IIE_HZ * c.multiple,
                2.0 * VIDEO_FRAME * c.multiple);
    EXPECT_NEAR(frames, 300, 3) << "60 frames a second";
  }
}

// Ahead of the clock the loop waits; every wait ends a frame, none is
// longer than the frame's time.
TEST_F(Pace, OneWaitAFrameAndNoneLongerThanAFrame) {
  long waits = nx_headless_waits();
  long copies = nx_headless_window_copies();
  run_for(SECOND_US);
  long frames = nx_headless_window_copies() - copies;
  EXPECT_NEAR(nx_headless_waits() - waits, frames, 1);
  int64_t t = ipod_fake_us;
  int32_t c = A2_CLOCK;
  while (A2_CLOCK - c <= VIDEO_FRAME + 2) a2_iipod_loop(&vbl, 1);
  EXPECT_LE(ipod_fake_us - t, SECOND_US / 60 + 1000);
}

// A host that fell far behind (a stall) is not made up for in a burst: the
// next frame is paced again.
TEST_F(Pace, AStallIsNotMadeUpInABurst) {
  run_for(SECOND_US / 10);
  ipod_fake_us += 2 * SECOND_US;   // the host stood still for two seconds
  int64_t cycles = run_for(SECOND_US);
  EXPECT_NEAR(static_cast<double>(cycles), static_cast<double>(IIE_HZ), 2.0 * VIDEO_FRAME);
}

// Fastest never waits, and draws only when a 60th of a second of host time
// has passed since the last frame.
TEST_F(Pace, FastestNeverWaitsAndDrawsSixtyTimesASecond) {
  a2_speed = A2_SPEED_FASTEST;
  a2_pace_restart();
  long waits = nx_headless_waits();
  long copies = nx_headless_window_copies();
  int32_t start = A2_CLOCK;
  while (A2_CLOCK - start < 50 * VIDEO_FRAME) a2_iipod_loop(&vbl, 1);
  EXPECT_EQ(nx_headless_waits(), waits);
  EXPECT_EQ(nx_headless_window_copies(), copies) << "the host's clock stood still";
  for (int i = 0; i < 30; i++) {
    ipod_fake_us += SECOND_US / 120;   // two frames of the machine a 60th
    start = A2_CLOCK;
    while (A2_CLOCK - start < VIDEO_FRAME + 2) a2_iipod_loop(&vbl, 1);
  }
  EXPECT_NEAR(nx_headless_window_copies() - copies, 15, 1);
}

// With the disk fast, a frame in which the program worked a floppy drive
// runs unpaced; a quiet drive brings the pace back.
TEST_F(Pace, TheDiskRunsFastWhileItIsWorked) {
  a2_speed = A2_SPEED_1X_FAST_DISK;
  // $0300 LDA $C0EC (the data latch of slot 6)  JMP $0300
  const unsigned char reader[] = {0xAD, 0xEC, 0xC0, 0x4C, 0x00, 0x03};
  std::memcpy(A2_MAIN + 0x300, reader, sizeof reader);
  C02_PC = 0x300;
  uint32_t accesses = a2_disk_accesses[0];
  int32_t start = A2_CLOCK;
  long waits = nx_headless_waits();
  while (A2_CLOCK - start < 60 * VIDEO_FRAME) a2_iipod_loop(&vbl, 1);
  ASSERT_NE(a2_disk_accesses[0], accesses) << "the drive was worked";
  EXPECT_LE(nx_headless_waits() - waits, 1) << "no waits while the drive works";
  run_nops();
  int64_t cycles = run_for(SECOND_US);
  EXPECT_NEAR(static_cast<double>(cycles), static_cast<double>(IIE_HZ), 2.0 * VIDEO_FRAME);
  a2_speed = A2_SPEED_1X;
}

// Paused or in the menu nothing runs and every pass is a wait of the idle
// length: the process sleeps.
TEST_F(Pace, PausedOrInTheMenuEveryPassSleeps) {
  for (int what = 0; what < 2; what++) {
    SCOPED_TRACE(what ? "menu" : "paused");
    if (what) a2_menu_show();
    else a2_paused = 1;
    int32_t clock = A2_CLOCK;
    long waits = nx_headless_waits();
    int64_t t = ipod_fake_us;
    a2_iipod_loop(&vbl, 10);
    EXPECT_EQ(A2_CLOCK, clock);
    EXPECT_EQ(nx_headless_waits() - waits, 10);
    EXPECT_EQ(ipod_fake_us - t, 10 * int64_t{A2_IDLE_WAIT_MS} * 1000);
    a2_paused = 0;
    a2_menu_open = 0;
    // Running again, the time spent waiting is not made up.
    int64_t cycles = run_for(SECOND_US);
    EXPECT_NEAR(static_cast<double>(cycles), static_cast<double>(IIE_HZ), 2.0 * VIDEO_FRAME);
  }
}

// Play/pause stops the machine and starts it again; the strip says so.
TEST_F(Pace, PlayPausesAndResumes) {
  ASSERT_TRUE(nx_headless_push_key('d'));
  a2_iipod_loop(&vbl, 1);
  ASSERT_EQ(a2_paused, 1);
  int32_t clock = A2_CLOCK;
  a2_iipod_loop(&vbl, 5);
  EXPECT_EQ(A2_CLOCK, clock);
  EXPECT_EQ(cell(a2_wid, 0, A2_KEYBOARD_Y), 0x65640) << "P of PAUSED over the strip";
  ASSERT_TRUE(nx_headless_push_key('d'));
  a2_iipod_loop(&vbl, 5);
  EXPECT_EQ(a2_paused, 0);
  EXPECT_NE(A2_CLOCK, clock);
}

// The menu's speed entry steps through the choices and says which is on.
TEST_F(Pace, TheMenuEntryStepsThroughTheSpeeds) {
  a2_menu_show();
  a2_menu_sel = A2_MENU_SPEED;
  const int want[] = {A2_SPEED_1X_FAST_DISK, A2_SPEED_2X, A2_SPEED_4X, A2_SPEED_FASTEST,
                      A2_SPEED_1X};
  for (int w : want) {
    a2_menu_input('\r');
    EXPECT_EQ(a2_speed, w);
  }
  EXPECT_STREQ(a2_speed_names[A2_SPEED_1X_FAST_DISK], "1X, DISK FAST");
  a2_menu_close();
}

}  // namespace

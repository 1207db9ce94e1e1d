// Pacing arithmetic: how long to sleep after each slice at real and other
// speeds, catching up from a small lag, re-anchoring after a large one.
#include <gtest/gtest.h>

#include "a2e_pacing.h"
#include "a2e_speaker.h"
#include "a2machine.h"

using namespace a2e;

namespace {

constexpr int64_t MS = 1000000;
// One slice at 1.0205 MHz: 17030 / 1020500 s.
constexpr int64_t SLICE_NS = 16687898;

TEST(Pacer, RealSpeedSleepsOneFramePerSlice) {
  Pacer p(A2E_CPU_HZ);
  p.restart(5 * MS);
  EXPECT_NEAR(p.slice_done(A2E_SLICE_CYCLES, 5 * MS), SLICE_NS, 2);
  // The slice cost 2 ms of host time: sleep the rest of the frame.
  EXPECT_NEAR(p.slice_done(A2E_SLICE_CYCLES, 5 * MS + SLICE_NS + 2 * MS), SLICE_NS - 2 * MS, 2);
}

TEST(Pacer, SleepsAddUpToRealTimeOverASecond) {
  Pacer p(A2E_CPU_HZ);
  int64_t t = 0;
  p.restart(t);
  uint64_t cycles = 0;
  while (cycles < A2_CPU_HZ) {
    // Slices overrun by a few cycles, as instructions end where they end.
    const uint32_t ran = A2E_SLICE_CYCLES + static_cast<uint32_t>(cycles % 7);
    cycles += ran;
    t += 1 * MS;  // the slice's own cost
    t += p.slice_done(ran, t);
  }
  EXPECT_NEAR(static_cast<double>(t), cycles * 1e9 / A2E_CPU_HZ, 1000.0);
}

TEST(Pacer, SpeedMultiplesScaleTheSleep) {
  struct Case {
    double speed;
    int64_t sleep;
  } cases[] = {{1.0, SLICE_NS}, {2.0, SLICE_NS / 2}, {0.5, 2 * SLICE_NS}, {0.0, 0}};
  for (const Case &c : cases) {
    Pacer p(A2E_CPU_HZ);
    p.set_speed(c.speed);
    p.restart(0);
    EXPECT_NEAR(p.slice_done(A2E_SLICE_CYCLES, 0), c.sleep, 2) << "speed " << c.speed;
    EXPECT_EQ(p.unlimited(), c.speed == 0.0);
  }
}

TEST(Pacer, SmallLagIsCaughtUpLargeLagIsForgiven) {
  Pacer p(A2E_CPU_HZ);
  p.restart(0);
  // 50 ms late: no sleep, and the next slices run back to back until the
  // machine is on time again.
  EXPECT_EQ(p.slice_done(A2E_SLICE_CYCLES, SLICE_NS + 50 * MS), 0);
  EXPECT_EQ(p.slice_done(A2E_SLICE_CYCLES, SLICE_NS + 51 * MS), 0);
  EXPECT_EQ(p.slice_done(A2E_SLICE_CYCLES, SLICE_NS + 52 * MS), 0);
  EXPECT_EQ(p.slice_done(A2E_SLICE_CYCLES, SLICE_NS + 53 * MS), 0);
  // Five slices are due at 83.4 ms: now 12.7 ms early.
  EXPECT_NEAR(p.slice_done(A2E_SLICE_CYCLES, SLICE_NS + 54 * MS), 5 * SLICE_NS - SLICE_NS - 54 * MS, 2);

  // Half a second late (the window was dragged): start over from now.
  Pacer q(A2E_CPU_HZ);
  q.restart(0);
  EXPECT_EQ(q.slice_done(A2E_SLICE_CYCLES, 500 * MS), 0);
  EXPECT_NEAR(q.slice_done(A2E_SLICE_CYCLES, 500 * MS), SLICE_NS, 2);
}

TEST(SpeedMeter, ReportsMegahertzOncePerSecond) {
  SpeedMeter m;
  m.restart(0);
  m.add(510250);
  EXPECT_FALSE(m.update(500 * MS));
  m.add(510250);
  EXPECT_TRUE(m.update(1000 * MS));
  EXPECT_NEAR(m.mhz(), 1.0205, 1e-9);
  m.add(20410000);
  EXPECT_TRUE(m.update(2000 * MS));
  EXPECT_NEAR(m.mhz(), 20.41, 1e-9);
}

}  // namespace

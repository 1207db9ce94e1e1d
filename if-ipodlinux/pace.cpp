// pace.cpp - the pacing arithmetic of the iPod front end (see pace.h).
#include "pace.h"

#include <chrono>

#include "a2machine.h"

namespace {

int64_t steady_us_(void) {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

constexpr int64_t A2_US_PER_SECOND = 1000000;

int64_t a2_anchor_us;
uint64_t a2_anchor_cycles;   // run since the anchor, below a second's worth
int64_t a2_last_draw_us;

}  // namespace

const char *const a2_speed_names[A2_SPEED_CHOICES] = {"1X", "1X, DISK FAST", "2X", "4X",
                                                      "FASTEST"};

int a2_speed;
int64_t (*a2_pace_clock)(void) = steady_us_;

int a2_speed_multiple(int speed) {
  switch (speed) {
    case A2_SPEED_2X: return 2;
    case A2_SPEED_4X: return 4;
    case A2_SPEED_FASTEST: return 0;
    default: return 1;
  }
}

bool a2_speed_fast_disk(int speed) { return speed == A2_SPEED_1X_FAST_DISK; }

int32_t a2_pace_frame_cycles(void) {
  int m = a2_speed_multiple(a2_speed);
  return static_cast<int32_t>(A2_VIDEO_FRAME_CYCLES) * (m ? m : 1);
}

void a2_pace_restart(void) {
  a2_anchor_us = a2_pace_clock();
  a2_anchor_cycles = 0;
  a2_last_draw_us = a2_anchor_us;
}

A2PaceStep a2_pace_frame(int32_t cycles, bool disk_busy) {
  const int64_t now = a2_pace_clock();
  const int m = a2_speed_multiple(a2_speed);
  if (m == 0 || (disk_busy && a2_speed_fast_disk(a2_speed))) {
    // Unpaced: the next paced frame counts from here.
    a2_anchor_us = now;
    a2_anchor_cycles = 0;
    // Frames on a grid of 60ths, so they do not drift to fewer; after a
    // long gap the grid starts at now.
    bool draw = now - a2_last_draw_us >= A2_PACE_DRAW_US;
    if (draw) a2_last_draw_us += A2_PACE_DRAW_US;
    if (now - a2_last_draw_us >= A2_PACE_DRAW_US) a2_last_draw_us = now;
    return {0, draw};
  }
  a2_last_draw_us = now;
  const uint64_t hz = uint64_t{A2_CPU_HZ} * static_cast<uint64_t>(m);
  a2_anchor_cycles += cycles > 0 ? static_cast<uint64_t>(cycles) : 0;
  // Whole seconds move into the anchor, so the product below stays small.
  while (a2_anchor_cycles >= hz) {
    a2_anchor_cycles -= hz;
    a2_anchor_us += A2_US_PER_SECOND;
  }
  const int64_t due =
      a2_anchor_us + static_cast<int64_t>(a2_anchor_cycles * A2_US_PER_SECOND / hz);
  const int64_t wait = due - now;
  if (wait < -A2_PACE_MAX_LAG_US) {
    a2_anchor_us = now;
    a2_anchor_cycles = 0;
    return {0, true};
  }
  return {wait > 0 ? wait : 0, true};
}

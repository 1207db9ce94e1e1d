// a2e_pacing.h - holding the emulated machine to real time.
//
// The machine runs in slices of one video frame, 17030 cycles (65 cycles a
// line, 262 lines), and then waits until the wall clock has caught up with
// the cycles run: cycles / (1.0205 MHz x speed) since the anchor. Waiting
// is a sleep, so a machine at real speed costs only what its slices cost.
// A host that falls far behind (a stall, a drag of the window) is not made
// to catch up in a burst: the anchor moves to now.
#pragma once

#include <cstdint>

#include "a2machine.h"

namespace a2e {

constexpr uint32_t A2E_SLICE_CYCLES = A2_VIDEO_FRAME_CYCLES;
constexpr int64_t A2E_MAX_LAG_NS = 100000000;  // behind by more: re-anchor

class Pacer {
 public:
  explicit Pacer(double cycles_per_second);
  // Multiple of real speed; 0 runs unlimited.
  void set_speed(double multiple);
  double speed() const { return speed_; }
  bool unlimited() const { return speed_ <= 0.0; }
  // Starts counting from now, as after a pause.
  void restart(int64_t now_ns);
  // Counts cycles just run and returns how long to sleep (ns, >= 0)
  // before the next slice.
  int64_t slice_done(uint32_t cycles, int64_t now_ns);

 private:
  double hz_;
  double speed_ = 1.0;
  int64_t anchor_ns_ = 0;
  uint64_t cycles_ = 0;  // since the anchor
};

// Emulated speed over the last second, for the title bar.
class SpeedMeter {
 public:
  void restart(int64_t now_ns);
  void add(uint32_t cycles) { cycles_ += cycles; }
  // True once a second, with mhz() refreshed.
  bool update(int64_t now_ns);
  double mhz() const { return mhz_; }

 private:
  int64_t start_ns_ = 0;
  uint64_t cycles_ = 0;
  double mhz_ = 0.0;
};

}  // namespace a2e

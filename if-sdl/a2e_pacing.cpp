// a2e_pacing.cpp - the pacing arithmetic of the desktop front end.
#include "a2e_pacing.h"

namespace a2e {

namespace {
constexpr double NS_PER_SECOND = 1e9;
constexpr int64_t METER_PERIOD_NS = 1000000000;
}  // namespace

Pacer::Pacer(double cycles_per_second) : hz_(cycles_per_second) {}

void Pacer::set_speed(double multiple) { speed_ = multiple > 0.0 ? multiple : 0.0; }

void Pacer::restart(int64_t now_ns) {
  anchor_ns_ = now_ns;
  cycles_ = 0;
}

int64_t Pacer::slice_done(uint32_t cycles, int64_t now_ns) {
  cycles_ += cycles;
  if (unlimited()) {
    restart(now_ns);
    return 0;
  }
  // The due time counts from the anchor, not from the last slice, so late wake-ups do not add up.
  // One slice of 17030 cycles at 1.0205 MHz and speed 1 is due about 16.69 ms after the anchor.
  // Unlimited speed has returned above, as it would divide by zero here.
  const double due = static_cast<double>(anchor_ns_) +
                     static_cast<double>(cycles_) * NS_PER_SECOND / (hz_ * speed_);
  const int64_t wait = static_cast<int64_t>(due) - now_ns;
  if (wait < -A2E_MAX_LAG_NS) {
    restart(now_ns);
    return 0;
  }
  return wait > 0 ? wait : 0;
}

void SpeedMeter::restart(int64_t now_ns) {
  start_ns_ = now_ns;
  cycles_ = 0;
}

bool SpeedMeter::update(int64_t now_ns) {
  const int64_t span = now_ns - start_ns_;
  if (span < METER_PERIOD_NS) return false;
  // Cycles per nanosecond times 1000 are MHz: 1020500 cycles in 1e9 ns give 1.0205.
  mhz_ = static_cast<double>(cycles_) * 1000.0 / static_cast<double>(span);
  restart(now_ns);
  return true;
}

}  // namespace a2e

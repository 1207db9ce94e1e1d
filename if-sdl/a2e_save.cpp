// a2e_save.cpp - the idle-save timer.
#include "a2e_save.h"

namespace a2e {

bool SavePolicy::poll(int unit, uint64_t activity, bool dirty, int64_t now_ms) {
  if (unit < 0 || unit >= A2E_UNITS) return false;
  Unit &u = units_[unit];
  // Any change of activity restarts the one-second wait and lifts the hold of a failed save. The
  // first look at a unit only records its state, so a dirty image waits from there too.
  if (!u.seen || activity != u.activity) {
    u.activity = activity;
    u.since_ms = now_ms;
    u.seen = true;
    u.held = false;
    return false;
  }
  return dirty && !u.held && now_ms - u.since_ms >= A2E_SAVE_IDLE_MS;
}

void SavePolicy::saved(int unit, bool ok) {
  if (unit < 0 || unit >= A2E_UNITS) return;
  units_[unit].held = !ok;
}

void SavePolicy::forget(int unit) {
  if (unit < 0 || unit >= A2E_UNITS) return;
  units_[unit] = Unit{};
}

}  // namespace a2e

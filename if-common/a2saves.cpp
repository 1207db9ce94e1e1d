// a2saves.cpp - the idle-save timer.
#include "a2saves.h"

bool A2SavePolicy::poll(int unit, uint64_t activity, bool dirty, int64_t now_ms) {
  if (unit < 0 || unit >= A2_SAVE_UNITS) return false;
  Unit &u = units_[unit];
  const bool moved = !u.seen || activity != u.activity;
  // A clean image that turns dirty was written since the last save, even
  // when the head ended where it was.
  const bool written = dirty && !u.dirty;
  if (written) u.dirty_ms = now_ms;
  u.dirty = dirty;
  const bool gap_over = !u.was_saved || now_ms - u.saved_ms >= A2_SAVE_GAP_MS;
  if (moved || written) {
    u.activity = activity;
    u.since_ms = now_ms;
    u.seen = true;
    if (moved) u.held = false;
    // Busy for a long time: save between two looks rather than never.
    return dirty && !u.failed && gap_over && now_ms - u.dirty_ms >= A2_SAVE_GAP_MS;
  }
  if (!dirty || u.held || now_ms - u.since_ms < A2_SAVE_IDLE_MS) return false;
  u.failed = false;   // rested: an idle save may try again
  return gap_over;
}

void A2SavePolicy::saved(int unit, bool ok, int64_t now_ms) {
  if (unit < 0 || unit >= A2_SAVE_UNITS) return;
  Unit &u = units_[unit];
  u.held = !ok;
  u.failed = !ok;
  u.dirty = !ok;
  u.dirty_ms = now_ms;
  u.since_ms = now_ms;
  u.saved_ms = now_ms;
  u.was_saved = true;
}

void A2SavePolicy::forget(int unit) {
  if (unit < 0 || unit >= A2_SAVE_UNITS) return;
  units_[unit] = Unit{};
}

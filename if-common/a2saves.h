// a2saves.h - when a front end writes changed disk images back.
//
// An image the machine has written to is saved once its unit has been idle
// for a second (so a save seldom lands between the sectors of one DOS or
// ProDOS operation). After each save the idle timer starts over, and no two
// saves of one unit come closer than A2_SAVE_GAP_MS: a guest that rewrites
// one block in a loop leaves the head where it was, so without the gap
// every look after the first second would save again. A unit that never
// rests (a program that writes steadily) is saved all the same once its
// image has been dirty for A2_SAVE_GAP_MS, so at most that much of its
// work is lost to a crash or a pulled battery; the next save, at the next
// rest or gap, completes what one landing mid-operation left half done. The front end
// also saves before an image leaves its unit (eject, a new image in the
// drive), when the drives are swapped and at quit; those saves do not ask
// the policy, and it is told of them through saved() or forget().
//
// A save that fails leaves the image dirty; it is not retried from idle
// until the unit works again, nor while it works until it has rested once,
// so a full disk is reported once per burst of work, not every second.
//
// No clock of its own: every call takes the time in milliseconds from any
// monotonic source, so the policy runs the same under a test's fake clock.
//
// Units: the core's (a2drives.h), floppy drives then hard disk units.
#pragma once

#include <cstdint>

#include "a2drives.h"

constexpr int A2_SAVE_UNITS = A2_UNITS;
constexpr int A2_SAVE_FLOPPY1 = A2_UNIT_FLOPPY1;
constexpr int A2_SAVE_HARD1 = A2_UNIT_HARD1;
constexpr int64_t A2_SAVE_IDLE_MS = 1000;
constexpr int64_t A2_SAVE_GAP_MS = 5000;

class A2SavePolicy {
 public:
  // One look at a unit (about every frame): activity is any value that
  // changes while the unit's head works, dirty the image's flag. True when
  // the image should be saved now; the caller saves and reports saved().
  bool poll(int unit, uint64_t activity, bool dirty, int64_t now_ms);
  // The outcome of a save of the unit at now_ms, whatever asked for it.
  void saved(int unit, bool ok, int64_t now_ms);
  // A new image or none: start over.
  void forget(int unit);

 private:
  struct Unit {
    uint64_t activity = 0;
    int64_t since_ms = 0;     // last sign of work: activity or a new write
    int64_t saved_ms = 0;     // last save, when there was one
    bool seen = false;
    bool dirty = false;       // the flag at the last look
    int64_t dirty_ms = 0;     // first seen dirty since the last save
    bool was_saved = false;
    bool held = false;        // the last save failed
    bool failed = false;      // ... and the unit has not rested since
  };
  Unit units_[A2_SAVE_UNITS];
};

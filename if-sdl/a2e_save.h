// a2e_save.h - when the desktop front end writes changed images back.
//
// An image the machine has written to is saved once its drive has been
// idle for a second (so a save never lands between the sectors of one DOS
// operation), and also before it leaves the drive (eject, a new image
// dropped on the drive), when the drives are swapped and at quit. A save
// that fails leaves the image dirty; it is not retried from idle until the
// drive works again, so a full disk is reported once, not every second.
//
// Units: 0 and 1 are floppy drives 1 and 2, 2 and 3 hard disk units 1 and 2.
#pragma once

#include <cstdint>

namespace a2e {

constexpr int A2E_UNITS = 4;
constexpr int A2E_FLOPPY1 = 0;
constexpr int A2E_HARD1 = 2;
constexpr int64_t A2E_SAVE_IDLE_MS = 1000;

class SavePolicy {
 public:
  // One look at a unit (every frame): activity is any value that changes
  // while the unit's head works, dirty the image's flag. True when the
  // image should be saved now.
  bool poll(int unit, uint64_t activity, bool dirty, int64_t now_ms);
  // The outcome of a save of the unit.
  void saved(int unit, bool ok);
  // A new image or none: start over.
  void forget(int unit);

 private:
  struct Unit {
    uint64_t activity = 0;
    int64_t since_ms = 0;
    bool seen = false;
    bool held = false;  // the last save failed
  };
  Unit units_[A2E_UNITS];
};

}  // namespace a2e

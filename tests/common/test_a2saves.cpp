// The save policy under a fake clock: idle saves, the timer restarted after
// each save, the gap between saves while a guest keeps writing, failed
// saves held until the unit works again.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "a2saves.h"

namespace {

TEST(SavePolicy, SavesADirtyImageOnceItsHeadRestedASecond) {
  A2SavePolicy p;
  EXPECT_FALSE(p.poll(0, 1, true, 0));
  EXPECT_FALSE(p.poll(0, 2, true, 500));   // still working
  EXPECT_FALSE(p.poll(0, 3, true, 900));
  EXPECT_FALSE(p.poll(0, 3, true, 1899));  // idle 999 ms
  EXPECT_TRUE(p.poll(0, 3, true, 1900));   // idle a second
  p.saved(0, true, 1900);
  EXPECT_FALSE(p.poll(0, 3, false, 2500)) << "saved: clean now";
}

TEST(SavePolicy, CleanImagesAndOtherUnitsAreLeftAlone) {
  A2SavePolicy p;
  EXPECT_FALSE(p.poll(1, 7, false, 0));
  EXPECT_FALSE(p.poll(1, 7, false, 5000));
  EXPECT_FALSE(p.poll(3, 9, true, 0));
  EXPECT_TRUE(p.poll(3, 9, true, 1000));
  EXPECT_FALSE(p.poll(2, 9, true, 1000)) << "each unit has its own timer";
  EXPECT_FALSE(p.poll(A2_SAVE_UNITS, 9, true, 9000));
  EXPECT_FALSE(p.poll(-1, 9, true, 9000));
}

TEST(SavePolicy, FailedSaveWaitsForTheDriveToWorkAgain) {
  A2SavePolicy p;
  p.poll(0, 1, true, 0);
  ASSERT_TRUE(p.poll(0, 1, true, 1000));
  p.saved(0, false, 1000);
  EXPECT_FALSE(p.poll(0, 1, true, 2000));
  EXPECT_FALSE(p.poll(0, 1, true, 60000)) << "reported once, not every second";
  EXPECT_FALSE(p.poll(0, 2, true, 60001));  // the machine writes again
  EXPECT_TRUE(p.poll(0, 2, true, 61001));
}

TEST(SavePolicy, ForgetStartsTheTimerOver) {
  A2SavePolicy p;
  p.poll(1, 5, true, 0);
  p.forget(1);
  EXPECT_FALSE(p.poll(1, 5, true, 1500));
  EXPECT_TRUE(p.poll(1, 5, true, 2500));
}

// A guest rewriting one block in a loop: the head's position is the same at
// every look, only the dirty flag shows the writes. Looked at once a frame
// for a minute, the image is saved every A2_SAVE_GAP_MS, not every frame.
TEST(SavePolicy, WritesInALoopSaveOnlyEveryFewSeconds) {
  struct Case {
    const char *what;
    int unit;
    int64_t frame_ms;
  } cases[] = {{"floppy at 60 Hz", 0, 16}, {"hard disk at 60 Hz", A2_SAVE_HARD1, 16},
               {"hard disk at 1 kHz", A2_SAVE_HARD1 + 1, 1}};
  for (const Case &c : cases) {
    A2SavePolicy p;
    int saves = 0;
    int64_t last = -A2_SAVE_GAP_MS;
    bool dirty = true;
    for (int64_t t = 0; t < 60000; t += c.frame_ms) {
      if (p.poll(c.unit, 42, dirty, t)) {
        EXPECT_GE(t - last, A2_SAVE_GAP_MS) << c.what << " at " << t;
        last = t;
        saves++;
        p.saved(c.unit, true, t);
        dirty = false;
      } else {
        dirty = true;  // the guest wrote the block again during the frame
      }
    }
    EXPECT_GE(saves, 60000 / A2_SAVE_GAP_MS - 2) << c.what << ": the writes still reach the file";
    EXPECT_LE(saves, 60000 / A2_SAVE_GAP_MS + 1) << c.what;
  }
}

// After a save the idle second starts over from the save, and a new write
// after the gap is saved one idle second after it.
TEST(SavePolicy, TheIdleTimerRestartsAfterEachSave) {
  A2SavePolicy p;
  p.poll(0, 1, true, 0);
  ASSERT_TRUE(p.poll(0, 1, true, 1000));
  p.saved(0, true, 1000);
  EXPECT_FALSE(p.poll(0, 1, false, 1500));
  EXPECT_FALSE(p.poll(0, 2, true, 7000)) << "written again";
  EXPECT_FALSE(p.poll(0, 2, true, 7999));
  EXPECT_TRUE(p.poll(0, 2, true, 8000));
  // A save the front end made on its own (a swap) counts as well.
  p.saved(0, true, 8000);
  EXPECT_FALSE(p.poll(0, 2, true, 9500)) << "within the gap of the last save";
  EXPECT_TRUE(p.poll(0, 2, true, 13000));
}

// A head that never rests (a program writing steadily) is saved all the
// same: first once the image has been dirty for the gap, then at most once
// a gap, so no more than a gap of its work is ever lost.
TEST(SavePolicy, ABusyUnitIsSavedOnceEveryGap) {
  A2SavePolicy p;
  std::vector<int64_t> saves;
  for (int64_t t = 0; t < 30000; t += 16) {
    if (p.poll(0, static_cast<uint64_t>(t), true, t)) {
      saves.push_back(t);
      p.saved(0, true, t);
    }
  }
  ASSERT_FALSE(saves.empty());
  EXPECT_GE(saves[0], A2_SAVE_GAP_MS);
  EXPECT_LT(saves[0], A2_SAVE_GAP_MS + 16);
  for (size_t i = 1; i < saves.size(); i++) {
    EXPECT_GE(saves[i] - saves[i - 1], A2_SAVE_GAP_MS) << i;
    EXPECT_LT(saves[i] - saves[i - 1], A2_SAVE_GAP_MS + 32) << i;
  }
  EXPECT_EQ(saves.size(), 30000 / A2_SAVE_GAP_MS - 1);
}

// A busy unit written only now and then: the gap counts from the first
// write after a save, not from the save.
TEST(SavePolicy, TheBusyGapCountsFromTheFirstWriteAfterASave) {
  A2SavePolicy p;
  EXPECT_FALSE(p.poll(0, 1, false, 0));
  EXPECT_FALSE(p.poll(0, 2, false, 9000)) << "reading only";
  EXPECT_FALSE(p.poll(0, 3, true, 10000)) << "the first write";
  EXPECT_FALSE(p.poll(0, 4, true, 10000 + A2_SAVE_GAP_MS - 1));
  EXPECT_TRUE(p.poll(0, 5, true, 10000 + A2_SAVE_GAP_MS));
}

// A failed save of a busy unit is not retried while it stays busy; once it
// has rested the idle rule tries again.
TEST(SavePolicy, AFailedBusySaveWaitsForARest) {
  A2SavePolicy p;
  int64_t t = 0;
  for (; !p.poll(0, static_cast<uint64_t>(t), true, t); t += 16) ASSERT_LT(t, 10000);
  p.saved(0, false, t);
  for (int64_t end = t + 60000; t < end; t += 16)
    ASSERT_FALSE(p.poll(0, static_cast<uint64_t>(t), true, t)) << t;
  const uint64_t rest = static_cast<uint64_t>(t);   // the head's last move
  EXPECT_FALSE(p.poll(0, rest, true, t));
  EXPECT_FALSE(p.poll(0, rest, true, t + A2_SAVE_IDLE_MS - 1));
  EXPECT_TRUE(p.poll(0, rest, true, t + A2_SAVE_IDLE_MS));
}

}  // namespace

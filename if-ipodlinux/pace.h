// pace.h - holding the iPod's machine to real time.
//
// The machine runs in frames: one video frame of cycles (17030, 65 cycles a
// line, 262 lines) times the speed's multiple, then a frame is drawn and the
// loop waits until the host's monotonic clock has caught up with the cycles
// run since the anchor: cycles / (1.0205 MHz x multiple). So the screen
// changes 60 times a second at every paced speed and the machine gets the
// cycles it would have had. Waiting happens in GrGetNextEventTimeout, so a
// button wakes the loop early; the anchor keeps the rate right anyway.
// A host that falls far behind (a long save, a stall) is not made to catch
// up in a burst: the anchor moves to now.
//
// "Fastest" runs without waiting and draws a frame only when the next 60th
// of a second of wall time has come (the clock is read once per 17030
// cycles). With the fast disk on, a paced speed runs as
// fastest while a floppy drive is being worked (its head or latch accessed
// during the last frame), as handheld emulators do for loading.
//
// All arithmetic is in integers (the iPod has no floating point unit).
#pragma once

#include <cstdint>

// The speed choices the media menu steps through, in its order.
enum a2_speed_choice {
  A2_SPEED_1X,
  A2_SPEED_1X_FAST_DISK,
  A2_SPEED_2X,
  A2_SPEED_4X,
  A2_SPEED_FASTEST,
  A2_SPEED_CHOICES
};
// What the menu shows for each choice.
extern const char *const a2_speed_names[A2_SPEED_CHOICES];

constexpr int64_t A2_PACE_MAX_LAG_US = 100000;   // behind by more: re-anchor
constexpr int64_t A2_PACE_DRAW_US = 16666;       // a 60th of a second

extern int a2_speed;   // an a2_speed_choice
// The host's monotonic clock in microseconds; tests put a fake one here.
extern int64_t (*a2_pace_clock)(void);

// The choice's multiple of real speed; 0 for fastest.
int a2_speed_multiple(int speed);
bool a2_speed_fast_disk(int speed);
// Cycles in one frame of the loop at the chosen speed.
int32_t a2_pace_frame_cycles(void);

// Starts counting from now: at start-up, after a pause, the menu or a new
// speed.
void a2_pace_restart(void);
// Counts a frame of `cycles` just run; `disk_busy` when a floppy drive was
// worked during it. Returns the microseconds to wait before the next frame
// (0 when behind, or when running fast), and whether to draw this frame.
struct A2PaceStep {
  int64_t wait_us;
  bool draw;
};
A2PaceStep a2_pace_frame(int32_t cycles, bool disk_busy);

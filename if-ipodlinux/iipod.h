// iipod.h - entry, command line and event loop of the iPod front end.
#pragma once

#include <cstdint>

#include "a2machine.h"
#include "nano-X.h"

// A frame ends once more than a frame of processor cycles (one video frame,
// times the speed's multiple: pace.h) has passed, or once this many
// instructions have run.
constexpr int32_t A2_FRAME_CYCLES = A2_VIDEO_FRAME_CYCLES;   // at 1x
constexpr long A2_FRAME_INSNS = 60000;
// With nothing to run (paused, the menu open) the loop sleeps in the
// wait for an event at most this long between its looks at the drives.
constexpr GR_TIMEOUT A2_IDLE_WAIT_MS = 100;
// Events are looked at once per slice of the machine's run: at most this
// many cycles (under a millisecond of emulated time) or instructions, and
// never past the instruction that makes a frame due.
constexpr int32_t A2_SLICE_CYCLES = 1000;
constexpr int A2_SLICE_INSNS = 1000;

int a2_event_handler(GR_EVENT *e);
void a2_command_line(int argc, char *const argv[]);
void a2_start_state(void);

// Start-up up to the first frame: A2_START_RUN, A2_START_NO_DISPLAY (after
// the message), or A2_START_DONE when --help printed the options.
constexpr int A2_START_NO_DISPLAY = 0;
constexpr int A2_START_RUN = 1;
constexpr int A2_START_DONE = 2;
int a2_iipod_start(int argc, char *const argv[]);
// Switches the machine off and on again with the ROMs of start-up, the
// disks staying in their units: the IIe boots.
void a2_iipod_power_cycle(void);
// Where missing ROM files are looked for: null for the directory the
// program is in (tests put another here).
extern const char *a2_firmware_dir;
// The loop, `passes` times, or for ever when `passes` is negative; *vbl is
// A2_CLOCK at the last timed frame. A pass takes at most one event (waiting
// for it when nothing runs), runs one slice of the machine and ends a frame
// when one is due: draws it, looks at the drives and waits while ahead of
// real time, taking an event that comes during the wait.
void a2_iipod_loop(int32_t *vbl, long passes);
// The play/pause button: the machine stands still, the screen says so.
extern int a2_paused;
// Instructions run since the last timed frame.
extern long a2_frame_insns;

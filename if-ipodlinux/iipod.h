// iipod.h - entry, command line and event loop of the iPod front end.
#pragma once

#include <cstdint>

#include "nano-X.h"

// A frame is drawn once more than this many processor cycles have passed,
// or once this many instructions have run, whichever comes first.
constexpr int32_t A2_FRAME_CYCLES = 60000;
constexpr long A2_FRAME_INSNS = 60000;
// Events are looked at once per slice of the machine's run: at most this
// many cycles (under a millisecond of emulated time) or instructions, and
// never past the instruction that makes a frame due.
constexpr int32_t A2_SLICE_CYCLES = 1000;
constexpr int A2_SLICE_INSNS = 1000;

int a2_event_handler(GR_EVENT *e);
void a2_command_line(int argc, char *const argv[]);
void a2_start_state(void);

// Start-up up to the first frame; 0 (after the message) when there is no
// display, 1 otherwise.
int a2_iipod_start(int argc, char *const argv[]);
// The loop, `passes` times, or for ever when `passes` is negative; *vbl is
// A2_CLOCK at the last timed frame. A pass takes at most one event, runs one
// slice of the machine and draws a frame when one is due.
void a2_iipod_loop(int32_t *vbl, long passes);
// Instructions run since the last timed frame.
extern long a2_frame_insns;

// iipod.h - entry, command line and event loop of the iPod front end.
#pragma once

#include <cstdint>

#include "nano-X.h"

// A frame is drawn once more than this many processor cycles have passed.
constexpr int32_t A2_FRAME_CYCLES = 60000;

int a2_event_handler(GR_EVENT *e);
void a2_command_line(int argc, char *const argv[]);
void a2_start_state(void);

// Start-up up to the first frame; 0 (after the message) when there is no
// display, 1 otherwise.
int a2_iipod_start(int argc, char *const argv[]);
// The loop, `passes` times, or for ever when `passes` is negative; *vbl is
// A2_CLOCK at the last timed frame.
void a2_iipod_loop(int32_t *vbl, long passes);

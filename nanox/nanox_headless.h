// nanox_headless.h - the memory-only Nano-X backend's side door for tests:
// queue events as the server would deliver them, read pixels back, count
// the frames copied onto windows and write a drawable to a PPM file.
#pragma once

#include "nano-X.h"

// Make the next GrOpen fail (a negative result), as with no display.
void nx_headless_fail_open(int fail);
int nx_headless_is_open(void);

// Queue an event; a zero wid means the first window. Returns 1 when queued
// (the window must have selected the event's type).
int nx_headless_push(GR_EVENT ev);
int nx_headless_push_key(GR_KEY ch);
int nx_headless_push_key_up(GR_KEY ch);
int nx_headless_push_mouse(GR_COORD x, GR_COORD y);
int nx_headless_push_button(int down, GR_COORD x, GR_COORD y);
int nx_headless_push_exposure(void);
int nx_headless_pending(void);
// GrGetNextEventTimeout with nothing queued calls this with the timeout in
// milliseconds (a test's clock moves on by it) and reports a timeout; it
// never sleeps. Null: nothing is called.
extern void (*nx_headless_wait_hook)(GR_TIMEOUT ms);
// Timeouts ended that way since GrOpen.
long nx_headless_waits(void);

// What the program made of its windows.
GR_WINDOW_ID nx_headless_window(void);
int nx_headless_mapped(GR_WINDOW_ID wid);
GR_EVENT_MASK nx_headless_event_mask(GR_WINDOW_ID wid);
int nx_headless_size(GR_DRAW_ID id, int *w, int *h);
// 0 for pixels outside the drawable or unknown drawables.
GR_COLOR nx_headless_pixel(GR_DRAW_ID id, GR_COORD x, GR_COORD y);
// Copies onto any window since GrOpen: one a frame.
long nx_headless_window_copies(void);

// Binary PPM (P6) of a drawable; returns 1 when the whole file was written.
int nx_headless_save_ppm(GR_DRAW_ID id, const char *path);

// nxcore.h - the memory side of the Nano-X layer, shared by both backends:
// every window and pixmap is an array of 0xAABBGGRR pixels, every graphics
// context a foreground colour, and pending events wait in one ring.
//
// A backend supplies GrOpen, GrClose, GrMapWindow and GrCheckNextEvent and
// the three nx_backend_ hooks below; it shows a window by reading its pixels.
#pragma once

#include "nano-X.h"

constexpr int NX_MAX_IDS = 16;       // ids 1 (root) to 15
constexpr int NX_QUEUE_SIZE = 256;   // events waiting; more are dropped

struct nx_drawable {
  GR_COLOR *pix;        // w * h pixels, row by row; null for the root and free ids
  int w, h;
  int is_window;
  int mapped;
  int changed;          // set by every drawing operation, cleared by the backend
  GR_EVENT_MASK mask;   // events selected for this window
};

extern nx_drawable nx_drawables[NX_MAX_IDS];
extern GR_COLOR nx_gc_fg[NX_MAX_IDS];
extern int nx_gc_used[NX_MAX_IDS];

// Release every drawable, context and pending event.
void nx_reset_all(void);

// Queue an event for its window (ep->general.wid); dropped when the window
// has not selected its type or the ring is full. Returns 1 when queued, and
// then the next poll reaches the backend.
int nx_queue_event(const GR_EVENT &ev);
// Take the oldest pending event; 0 when there is none.
int nx_queue_pop(GR_EVENT *ep);
int nx_queue_pending(void);
extern int nx_queue_count;

// The window that the backend shows: the first window made below the root.
GR_WINDOW_ID nx_main_window(void);

// Backend hooks.
void nx_backend_window_created(GR_WINDOW_ID wid);
void nx_backend_window_copied(GR_WINDOW_ID wid);

// nano-X.h - the part of the Nano-X client API that the iPod front end uses.
//
// The iPod's display is a 160 x 128 window, its controls arrive as key-down
// events. This header declares the ids, the event union in the usual Nano-X
// shapes, the event numbers and mask bits, and the calls for one window, one
// off-screen pixmap and one graphics context. Two backends implement it and
// are chosen at link time: nanox_sdl (an SDL2 window on a desktop) and
// nanox_headless (memory only, for tests; see nanox_headless.h).
//
// Left out: fonts, regions, clipping beyond the drawable's edges, raster
// operations other than the plain copy, timers (GrCreateTimer) and the
// server-side window tree beyond one level below the root. Waiting is
// GrGetNextEventTimeout, as in Nano-X: a program that is ahead of its time
// sleeps there and wakes early for an event.
#pragma once

#include <cstdint>

typedef unsigned int GR_ID;
typedef GR_ID GR_DRAW_ID;
typedef GR_ID GR_WINDOW_ID;
typedef GR_ID GR_PIXMAP_ID;
typedef GR_ID GR_GC_ID;
typedef GR_ID GR_TIMER_ID;
typedef int GR_COORD;
typedef int GR_SIZE;
typedef int GR_EVENT_TYPE;
typedef uint32_t GR_COLOR;       // 0xAABBGGRR: red in the low byte
typedef uint32_t GR_EVENT_MASK;
typedef unsigned short GR_KEY;   // key values reach beyond 8 bits
typedef unsigned short GR_SCANCODE;
typedef unsigned int GR_BUTTON;
typedef unsigned int GR_KEYMOD;
typedef uint32_t GR_TIMEOUT;
typedef int GR_BOOL;

constexpr GR_WINDOW_ID GR_ROOT_WINDOW_ID = 1;

// Colour from its components, as Nano-X packs it.
constexpr GR_COLOR GR_RGB(unsigned r, unsigned g, unsigned b) {
  return 0xFF000000u | ((b & 0xFFu) << 16) | ((g & 0xFFu) << 8) | (r & 0xFFu);
}

// Event types.
constexpr GR_EVENT_TYPE GR_EVENT_TYPE_ERROR = -1;
constexpr GR_EVENT_TYPE GR_EVENT_TYPE_NONE = 0;
constexpr GR_EVENT_TYPE GR_EVENT_TYPE_EXPOSURE = 1;
constexpr GR_EVENT_TYPE GR_EVENT_TYPE_BUTTON_DOWN = 2;
constexpr GR_EVENT_TYPE GR_EVENT_TYPE_BUTTON_UP = 3;
constexpr GR_EVENT_TYPE GR_EVENT_TYPE_MOUSE_ENTER = 4;
constexpr GR_EVENT_TYPE GR_EVENT_TYPE_MOUSE_EXIT = 5;
constexpr GR_EVENT_TYPE GR_EVENT_TYPE_MOUSE_MOTION = 6;
constexpr GR_EVENT_TYPE GR_EVENT_TYPE_MOUSE_POSITION = 7;
constexpr GR_EVENT_TYPE GR_EVENT_TYPE_KEY_DOWN = 8;
constexpr GR_EVENT_TYPE GR_EVENT_TYPE_KEY_UP = 9;
constexpr GR_EVENT_TYPE GR_EVENT_TYPE_TIMEOUT = 16;   // GrGetNextEventTimeout ran out
constexpr GR_EVENT_TYPE GR_EVENT_TYPE_TIMER = 21;

// Bit n of a mask selects event type n.
constexpr GR_EVENT_MASK GR_EVENTMASK(GR_EVENT_TYPE n) { return GR_EVENT_MASK(1) << n; }
constexpr GR_EVENT_MASK GR_EVENT_MASK_NONE = 0;
constexpr GR_EVENT_MASK GR_EVENT_MASK_EXPOSURE = GR_EVENTMASK(GR_EVENT_TYPE_EXPOSURE);
constexpr GR_EVENT_MASK GR_EVENT_MASK_BUTTON_DOWN = GR_EVENTMASK(GR_EVENT_TYPE_BUTTON_DOWN);
constexpr GR_EVENT_MASK GR_EVENT_MASK_BUTTON_UP = GR_EVENTMASK(GR_EVENT_TYPE_BUTTON_UP);
constexpr GR_EVENT_MASK GR_EVENT_MASK_MOUSE_POSITION = GR_EVENTMASK(GR_EVENT_TYPE_MOUSE_POSITION);
constexpr GR_EVENT_MASK GR_EVENT_MASK_KEY_DOWN = GR_EVENTMASK(GR_EVENT_TYPE_KEY_DOWN);
constexpr GR_EVENT_MASK GR_EVENT_MASK_KEY_UP = GR_EVENTMASK(GR_EVENT_TYPE_KEY_UP);
constexpr GR_EVENT_MASK GR_EVENT_MASK_TIMER = GR_EVENTMASK(GR_EVENT_TYPE_TIMER);

// Pointer buttons.
constexpr GR_BUTTON GR_BUTTON_R = 1;
constexpr GR_BUTTON GR_BUTTON_M = 2;
constexpr GR_BUTTON GR_BUTTON_L = 4;

// Pixel layout for GrArea: GR_COLOR words.
constexpr int MWPF_RGB = 0;

// Copy operation for GrCopyArea.
constexpr unsigned long GR_MODE_COPY = 0;

struct GR_EVENT_GENERAL {
  GR_EVENT_TYPE type;
  GR_WINDOW_ID wid;
  GR_WINDOW_ID otherid;
};

struct GR_EVENT_BUTTON {
  GR_EVENT_TYPE type;
  GR_WINDOW_ID wid;
  GR_WINDOW_ID subwid;
  GR_COORD rootx, rooty;
  GR_COORD x, y;             // relative to the window
  GR_BUTTON buttons;         // buttons now down
  GR_BUTTON changebuttons;   // buttons that went down or up
  GR_KEYMOD modifiers;
  GR_TIMEOUT time;
};

struct GR_EVENT_KEYSTROKE {
  GR_EVENT_TYPE type;
  GR_WINDOW_ID wid;
  GR_WINDOW_ID subwid;
  GR_COORD rootx, rooty;
  GR_COORD x, y;
  GR_BUTTON buttons;
  GR_KEYMOD modifiers;
  GR_KEY ch;
  GR_SCANCODE scancode;
  GR_BOOL hotkey;
};

struct GR_EVENT_EXPOSURE {
  GR_EVENT_TYPE type;
  GR_WINDOW_ID wid;
  GR_COORD x, y;
  GR_SIZE width, height;
};

struct GR_EVENT_MOUSE {
  GR_EVENT_TYPE type;
  GR_WINDOW_ID wid;
  GR_WINDOW_ID subwid;
  GR_COORD rootx, rooty;
  GR_COORD x, y;             // relative to the window
  GR_BUTTON buttons;
  GR_KEYMOD modifiers;
};

struct GR_EVENT_TIMER {
  GR_EVENT_TYPE type;
  GR_WINDOW_ID wid;
  GR_TIMER_ID tid;
};

union GR_EVENT {
  GR_EVENT_TYPE type;
  GR_EVENT_GENERAL general;
  GR_EVENT_BUTTON button;
  GR_EVENT_KEYSTROKE keystroke;
  GR_EVENT_EXPOSURE exposure;
  GR_EVENT_MOUSE mouse;
  GR_EVENT_TIMER timer;
};

// The key value a backend that can time the iPod's buttons sends when the
// menu button is held down (a long press) instead of its short press 'm'.
// Outside the byte range of the buttons' own key values.
constexpr GR_KEY NX_KEY_MENU_HELD = 0xF100;

// Connection: a negative result from GrOpen means no display.
int GrOpen(void);
void GrClose(void);
// What closing the desktop window does (backends with one): by default
// GrClose, then exit status 0; a program that must save first puts its own
// quit here.
extern void (*nx_window_closed)(void);

// Drawables. Ids are small positive integers; 0 is returned on failure.
GR_WINDOW_ID GrNewWindow(GR_WINDOW_ID parent, GR_COORD x, GR_COORD y, GR_SIZE width,
                         GR_SIZE height, GR_SIZE bordersize, GR_COLOR background,
                         GR_COLOR bordercolor);
GR_PIXMAP_ID GrNewPixmap(GR_SIZE width, GR_SIZE height, void *pixels);
GR_GC_ID GrNewGC(void);
void GrSelectEvents(GR_WINDOW_ID wid, GR_EVENT_MASK eventmask);
void GrMapWindow(GR_WINDOW_ID wid);

// Non-blocking: the event's type is GR_EVENT_TYPE_NONE when none is pending.
// Programs poll once per step of their work, so the usual answer (nothing
// queued, the backend's next look at the system not yet due) is one inline
// count; the backend's nx_check_next_event does the rest. Queuing an event
// brings the count to zero.
extern int nx_poll_countdown;   // polls until the backend looks again
void nx_check_next_event(GR_EVENT *ep);

inline void GrCheckNextEvent(GR_EVENT *ep) {
  if (--nx_poll_countdown > 0) {
    ep->type = GR_EVENT_TYPE_NONE;
    return;
  }
  nx_check_next_event(ep);
}

// Waits up to `timeout` milliseconds for an event; the type is
// GR_EVENT_TYPE_TIMEOUT when none came. As in Nano-X, a timeout of 0 waits
// for ever (GrGetNextEvent); callers that mean "a moment" pass at least 1.
void GrGetNextEventTimeout(GR_EVENT *ep, GR_TIMEOUT timeout);

// Drawing; everything outside the drawable is clipped away.
void GrSetGCForeground(GR_GC_ID gc, GR_COLOR foreground);
void GrPoint(GR_DRAW_ID id, GR_GC_ID gc, GR_COORD x, GR_COORD y);
void GrFillRect(GR_DRAW_ID id, GR_GC_ID gc, GR_COORD x, GR_COORD y, GR_SIZE width,
                GR_SIZE height);
// A rectangle of pixels from memory, row by row (pixtype MWPF_RGB only).
void GrArea(GR_DRAW_ID id, GR_GC_ID gc, GR_COORD x, GR_COORD y, GR_SIZE width, GR_SIZE height,
            void *pixels, int pixtype);
void GrCopyArea(GR_DRAW_ID id, GR_GC_ID gc, GR_COORD x, GR_COORD y, GR_SIZE width,
                GR_SIZE height, GR_DRAW_ID srcid, GR_COORD srcx, GR_COORD srcy,
                unsigned long op);

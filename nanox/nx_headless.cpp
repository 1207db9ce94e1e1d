// nx_headless.cpp - the Nano-X backend without a display.
//
// Windows and pixmaps live only in memory (nxcore). Events come from the
// queue that tests fill through nanox_headless.h; GrCheckNextEvent never
// asks anything else. A window can be saved as a PPM image.
#include "nanox_headless.h"
#include "nxcore.h"

#include <climits>
#include <fstream>
#include <vector>

namespace {
int nx_open;
// GrOpen and GrClose leave this alone, so opens keep failing until nx_headless_fail_open(0).
int nx_open_fails;
// Zeroed by a successful GrOpen but not by GrClose, so a test can still read the count after the
// program has closed; nx_waits works alike.
long nx_copies;
long nx_waits;
}  // namespace

void (*nx_headless_wait_hook)(GR_TIMEOUT ms);

void nx_backend_window_created(GR_WINDOW_ID) {}
void nx_backend_window_copied(GR_WINDOW_ID) { nx_copies++; }

int GrOpen(void) {
  // Tested before the reset, so a failed open leaves existing drawables and both counters as they
  // were.
  if (nx_open_fails) return -1;
  nx_reset_all();
  nx_open = 1;
  nx_copies = 0;
  nx_waits = 0;
  return 1;
}

void GrClose(void) {
  nx_reset_all();
  nx_open = 0;
}

void GrMapWindow(GR_WINDOW_ID wid) {
  // Ids are unsigned, so one comparison bounds the index; is_window keeps a pixmap from being
  // marked mapped.
  if (wid < static_cast<GR_ID>(NX_MAX_IDS) && nx_drawables[wid].is_window)
    nx_drawables[wid].mapped = 1;
}

// Nothing outside the queue to look at: come back while events wait, else
// only when one is queued.
void nx_check_next_event(GR_EVENT *ep) {
  if (!nx_queue_pop(ep)) ep->type = GR_EVENT_TYPE_NONE;
  // GrCheckNextEvent decrements before it tests: from 0 it gets -1 and comes back here, while from
  // INT_MAX it answers "none" inline until the count runs down or an event is queued.
  nx_poll_countdown = nx_queue_count ? 0 : INT_MAX;
}

// A queued event is taken at once; otherwise the wait is the hook's.
void GrGetNextEventTimeout(GR_EVENT *ep, GR_TIMEOUT timeout) {
  if (nx_queue_pop(ep)) {
    nx_poll_countdown = nx_queue_count ? 0 : INT_MAX;
    return;
  }
  nx_waits++;
  // Events the hook queues are not returned by this call, which still reports a timeout; they wait
  // for the next one. A timeout of 0 also returns at once.
  if (nx_headless_wait_hook) nx_headless_wait_hook(timeout);
  ep->type = GR_EVENT_TYPE_TIMEOUT;
}

long nx_headless_waits(void) { return nx_waits; }

void nx_headless_fail_open(int fail) { nx_open_fails = fail; }
int nx_headless_is_open(void) { return nx_open; }

int nx_headless_push(GR_EVENT ev) {
  // type and wid lead every event struct, so general.wid reaches the window id whichever member
  // was filled in.
  if (ev.general.wid == 0) ev.general.wid = nx_main_window();
  return nx_queue_event(ev);
}

static int push_keystroke_(GR_EVENT_TYPE type, GR_KEY ch) {
  GR_EVENT ev{};
  // Assigning the whole member zeroes its fields; wid stays 0, which nx_headless_push replaces
  // with the first window.
  ev.keystroke = GR_EVENT_KEYSTROKE{};
  ev.keystroke.type = type;
  ev.keystroke.ch = ch;
  return nx_headless_push(ev);
}

int nx_headless_push_key(GR_KEY ch) { return push_keystroke_(GR_EVENT_TYPE_KEY_DOWN, ch); }

int nx_headless_push_key_up(GR_KEY ch) { return push_keystroke_(GR_EVENT_TYPE_KEY_UP, ch); }

int nx_headless_push_mouse(GR_COORD x, GR_COORD y) {
  GR_EVENT ev{};
  ev.mouse = GR_EVENT_MOUSE{};
  ev.mouse.type = GR_EVENT_TYPE_MOUSE_POSITION;
  ev.mouse.x = ev.mouse.rootx = x;
  ev.mouse.y = ev.mouse.rooty = y;
  return nx_headless_push(ev);
}

int nx_headless_push_button(int down, GR_COORD x, GR_COORD y) {
  GR_EVENT ev{};
  ev.button = GR_EVENT_BUTTON{};
  ev.button.type = down ? GR_EVENT_TYPE_BUTTON_DOWN : GR_EVENT_TYPE_BUTTON_UP;
  ev.button.x = ev.button.rootx = x;
  ev.button.y = ev.button.rooty = y;
  // The state after the change: a press reports GR_BUTTON_L down, a release none, while
  // changebuttons names the left button both times.
  ev.button.buttons = down ? GR_BUTTON_L : 0;
  ev.button.changebuttons = GR_BUTTON_L;
  return nx_headless_push(ev);
}

int nx_headless_push_exposure(void) {
  GR_EVENT ev{};
  ev.exposure = GR_EVENT_EXPOSURE{};
  ev.exposure.type = GR_EVENT_TYPE_EXPOSURE;
  GR_WINDOW_ID wid = nx_main_window();
  if (wid) {
    ev.exposure.width = nx_drawables[wid].w;
    ev.exposure.height = nx_drawables[wid].h;
  }
  return nx_headless_push(ev);
}

int nx_headless_pending(void) { return nx_queue_pending(); }

GR_WINDOW_ID nx_headless_window(void) { return nx_main_window(); }

int nx_headless_mapped(GR_WINDOW_ID wid) {
  return wid < static_cast<GR_ID>(NX_MAX_IDS) ? nx_drawables[wid].mapped : 0;
}

GR_EVENT_MASK nx_headless_event_mask(GR_WINDOW_ID wid) {
  return wid < static_cast<GR_ID>(NX_MAX_IDS) ? nx_drawables[wid].mask : 0;
}

int nx_headless_size(GR_DRAW_ID id, int *w, int *h) {
  // On failure *w and *h stay unwritten, so test the result before using them.
  if (id >= static_cast<GR_ID>(NX_MAX_IDS) || !nx_drawables[id].pix) return 0;
  *w = nx_drawables[id].w;
  *h = nx_drawables[id].h;
  return 1;
}

GR_COLOR nx_headless_pixel(GR_DRAW_ID id, GR_COORD x, GR_COORD y) {
  if (id >= static_cast<GR_ID>(NX_MAX_IDS)) return 0;
  const nx_drawable &d = nx_drawables[id];
  if (!d.pix || x < 0 || y < 0 || x >= d.w || y >= d.h) return 0;
  // Rows are stored one after another: in a drawable 160 wide, (3, 2) is word 2 * 160 + 3 = 323.
  return d.pix[y * d.w + x];
}

long nx_headless_window_copies(void) { return nx_copies; }

int nx_headless_save_ppm(GR_DRAW_ID id, const char *path) {
  int w, h;
  if (!nx_headless_size(id, &w, &h)) return 0;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return 0;
  out << "P6\n" << w << ' ' << h << "\n255\n";
  std::vector<char> rgb(static_cast<size_t>(w) * 3);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      GR_COLOR c = nx_drawables[id].pix[y * w + x];
      // Red is the low byte, so 0xFF332211 is written as 11 22 33 and the top byte is dropped.
      rgb[x * 3] = static_cast<char>(c & 0xFF);
      rgb[x * 3 + 1] = static_cast<char>((c >> 8) & 0xFF);
      rgb[x * 3 + 2] = static_cast<char>((c >> 16) & 0xFF);
    }
    out.write(rgb.data(), static_cast<std::streamsize>(rgb.size()));
  }
  // Flushed before the check, since a failed write may only show once buffered bytes go out.
  out.flush();
  return out.good() ? 1 : 0;
}

// nxcore.cpp - windows, pixmaps and graphics contexts in memory.
//
// Drawing runs tens of thousands of times a frame, so GrPoint is an index,
// one unsigned compare per axis and a store. Windows draw like pixmaps;
// the backend learns of changes through the `changed` flag and, after a
// copy onto a window, through nx_backend_window_copied.
#include "nxcore.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
// Default for nx_window_closed: it ends the process with exit status 0, so code that must outlive
// its window has to point nx_window_closed at another function.
void nx_close_and_exit_(void) {
  GrClose();
  std::exit(0);
}
}  // namespace
void (*nx_window_closed)(void) = nx_close_and_exit_;

nx_drawable nx_drawables[NX_MAX_IDS];
GR_COLOR nx_gc_fg[NX_MAX_IDS];
int nx_gc_used[NX_MAX_IDS];
int nx_queue_count;
int nx_poll_countdown;

namespace {

// Owns the pixels that nx_drawables[id].pix points into. Resizing one of these vectors without
// refreshing pix would leave that pointer dangling.
std::vector<GR_COLOR> nx_pixels[NX_MAX_IDS];
GR_EVENT nx_queue[NX_QUEUE_SIZE];
int nx_queue_head;   // next to take
GR_WINDOW_ID nx_first_window;

// A null pix stands for both the root and a free id, so drawing calls that get nullptr here return
// without effect.
nx_drawable *nx_target_(GR_DRAW_ID id) {
  if (id >= static_cast<GR_DRAW_ID>(NX_MAX_IDS)) return nullptr;
  nx_drawable *d = &nx_drawables[id];
  return d->pix ? d : nullptr;
}

GR_ID nx_new_drawable_(GR_SIZE w, GR_SIZE h, int is_window, GR_COLOR fill) {
  // The 4096 limit also keeps pixel indexes inside an int: 4096 * 4096 is 16,777,216.
  if (w <= 0 || h <= 0 || w > 4096 || h > 4096) return 0;
  for (GR_ID id = GR_ROOT_WINDOW_ID + 1; id < static_cast<GR_ID>(NX_MAX_IDS); id++) {
    if (nx_drawables[id].pix) continue;
    nx_pixels[id].assign(static_cast<size_t>(w) * static_cast<size_t>(h), fill);
    // It starts unmapped, marked changed, and with an empty event mask, so nx_queue_event drops
    // its events until GrSelectEvents is called.
    nx_drawables[id] = nx_drawable{nx_pixels[id].data(), w, h, is_window, 0, 1, 0};
    return id;
  }
  return 0;
}

// Clip a rectangle to a w x h area; false when nothing is left.
bool nx_clip_(int w, int h, GR_COORD &x, GR_COORD &y, GR_SIZE &cw, GR_SIZE &ch) {
  // Cutting the left or top edge shrinks the size by the same amount: x = -3 with cw = 5 becomes x
  // = 0, cw = 2. This must precede the min, which needs the corrected x.
  if (x < 0) { cw += x; x = 0; }
  if (y < 0) { ch += y; y = 0; }
  cw = std::min(cw, w - x);
  ch = std::min(ch, h - y);
  return cw > 0 && ch > 0;
}

}  // namespace

void nx_reset_all(void) {
  for (int i = 0; i < NX_MAX_IDS; i++) {
    nx_pixels[i].clear();
    // clear() alone keeps the capacity, so this asks for the memory back too.
    nx_pixels[i].shrink_to_fit();
    nx_drawables[i] = nx_drawable{};
    nx_gc_fg[i] = 0;
    nx_gc_used[i] = 0;
  }
  nx_queue_head = 0;
  nx_queue_count = 0;
  nx_first_window = 0;
}

int nx_queue_event(const GR_EVENT &ev) {
  GR_WINDOW_ID wid = ev.general.wid;
  if (wid >= static_cast<GR_ID>(NX_MAX_IDS) || ev.type < 0 || ev.type >= 32) return 0;
  if (!(nx_drawables[wid].mask & GR_EVENTMASK(ev.type))) return 0;
  // A full ring refuses the new event and keeps the older ones.
  if (nx_queue_count == NX_QUEUE_SIZE) return 0;
  // The free slot lies count places after the head, wrapped: head 250 with 10 waiting gives 260 %
  // 256 = 4.
  nx_queue[(nx_queue_head + nx_queue_count) % NX_QUEUE_SIZE] = ev;
  nx_queue_count++;
  nx_poll_countdown = 0;
  return 1;
}

int nx_queue_pop(GR_EVENT *ep) {
  if (nx_queue_count == 0) return 0;
  *ep = nx_queue[nx_queue_head];
  nx_queue_head = (nx_queue_head + 1) % NX_QUEUE_SIZE;
  nx_queue_count--;
  return 1;
}

int nx_queue_pending(void) { return nx_queue_count; }

GR_WINDOW_ID nx_main_window(void) { return nx_first_window; }

GR_WINDOW_ID GrNewWindow(GR_WINDOW_ID parent, GR_COORD, GR_COORD, GR_SIZE width,
                         GR_SIZE height, GR_SIZE, GR_COLOR background, GR_COLOR) {
  // Windows nest no deeper than the root's direct children; position, border size and border
  // colour are ignored.
  if (parent != GR_ROOT_WINDOW_ID) return 0;
  GR_WINDOW_ID id = nx_new_drawable_(width, height, 1, background);
  if (id && !nx_first_window) {
    // Set before the hook runs, so nx_main_window() already answers with this id inside it.
    nx_first_window = id;
    nx_backend_window_created(id);
  }
  return id;
}

GR_PIXMAP_ID GrNewPixmap(GR_SIZE width, GR_SIZE height, void *pixels) {
  GR_PIXMAP_ID id = nx_new_drawable_(width, height, 0, GR_RGB(0, 0, 0));
  // A nonzero id proves both sizes are positive, so the casts below cannot wrap. The caller's
  // buffer must hold width * height packed pixels.
  if (id && pixels)
    std::memcpy(nx_drawables[id].pix, pixels,
                static_cast<size_t>(width) * static_cast<size_t>(height) * sizeof(GR_COLOR));
  return id;
}

GR_GC_ID GrNewGC(void) {
  // Ids start at 1 because 0 reports that no context is free.
  for (GR_GC_ID id = 1; id < static_cast<GR_ID>(NX_MAX_IDS); id++) {
    if (nx_gc_used[id]) continue;
    nx_gc_used[id] = 1;
    nx_gc_fg[id] = GR_RGB(255, 255, 255);
    return id;
  }
  return 0;
}

void GrSelectEvents(GR_WINDOW_ID wid, GR_EVENT_MASK eventmask) {
  // Pixmaps fail the is_window test and keep an empty mask. The new mask replaces the old one.
  if (wid < static_cast<GR_ID>(NX_MAX_IDS) && nx_drawables[wid].is_window)
    nx_drawables[wid].mask = eventmask;
}

void GrSetGCForeground(GR_GC_ID gc, GR_COLOR foreground) {
  if (gc < static_cast<GR_ID>(NX_MAX_IDS)) nx_gc_fg[gc] = foreground;
}

void GrPoint(GR_DRAW_ID id, GR_GC_ID gc, GR_COORD x, GR_COORD y) {
  nx_drawable *d = nx_target_(id);
  if (!d || gc >= static_cast<GR_ID>(NX_MAX_IDS)) return;
  // As unsigned, a negative coordinate becomes huge, so one compare rejects both ends: -1 turns
  // into 4294967295.
  if (static_cast<unsigned>(x) >= static_cast<unsigned>(d->w) ||
      static_cast<unsigned>(y) >= static_cast<unsigned>(d->h))
    return;
  d->pix[y * d->w + x] = nx_gc_fg[gc];
  d->changed = 1;
}

void GrFillRect(GR_DRAW_ID id, GR_GC_ID gc, GR_COORD x, GR_COORD y, GR_SIZE width,
                GR_SIZE height) {
  nx_drawable *d = nx_target_(id);
  if (!d || gc >= static_cast<GR_ID>(NX_MAX_IDS)) return;
  if (!nx_clip_(d->w, d->h, x, y, width, height)) return;
  GR_COLOR c = nx_gc_fg[gc];
  for (int r = 0; r < height; r++) {
    GR_COLOR *p = d->pix + (y + r) * d->w + x;
    std::fill(p, p + width, c);
  }
  d->changed = 1;
}

void GrArea(GR_DRAW_ID id, GR_GC_ID, GR_COORD x, GR_COORD y, GR_SIZE width, GR_SIZE height,
            void *pixels, int pixtype) {
  nx_drawable *d = nx_target_(id);
  if (!d || !pixels || pixtype != MWPF_RGB || width <= 0) return;
  const GR_COLOR *src = static_cast<const GR_COLOR *>(pixels);
  // Keep the caller's row length before clipping narrows width; source rows are still this far
  // apart.
  int pitch = width;
  GR_COORD dx = x, dy = y;
  if (!nx_clip_(d->w, d->h, dx, dy, width, height)) return;
  // Skip the source pixels clipped off: with x = -2, y = -1 and pitch 8, src advances 1 * 8 + 2 =
  // 10.
  src += (dy - y) * pitch + (dx - x);
  for (int r = 0; r < height; r++)
    std::memcpy(d->pix + (dy + r) * d->w + dx, src + r * pitch,
                static_cast<size_t>(width) * sizeof(GR_COLOR));
  d->changed = 1;
}

void GrCopyArea(GR_DRAW_ID id, GR_GC_ID, GR_COORD x, GR_COORD y, GR_SIZE width,
                GR_SIZE height, GR_DRAW_ID srcid, GR_COORD srcx, GR_COORD srcy,
                unsigned long) {
  nx_drawable *d = nx_target_(id);
  nx_drawable *s = nx_target_(srcid);
  if (!d || !s) return;
  // Clip against the source, then the destination, moving both corners.
  GR_COORD sx = srcx, sy = srcy;
  if (!nx_clip_(s->w, s->h, sx, sy, width, height)) return;
  // Whatever the source clip cut from the left or top shifts the destination too: srcx = -3 with x
  // = 10 gives sx = 0, x = 13.
  x += sx - srcx;
  y += sy - srcy;
  GR_COORD dx = x, dy = y;
  if (!nx_clip_(d->w, d->h, dx, dy, width, height)) return;
  // Likewise, a cut at the destination's edge moves the source corner, so both still name the same
  // pixel.
  sx += dx - x;
  sy += dy - y;
  for (int r = 0; r < height; r++)
    std::memmove(d->pix + (dy + r) * d->w + dx, s->pix + (sy + r) * s->w + sx,
                 static_cast<size_t>(width) * sizeof(GR_COLOR));
  d->changed = 1;
  if (d->is_window) nx_backend_window_copied(id);
}

// nx_sdl.cpp - the Nano-X backend on an SDL2 window.
//
// The first window made below the root is shown in one desktop window,
// scaled by a whole factor (4 at start; the window can be resized and keeps
// a whole factor, with black borders). The iPod's controls come from the
// desktop keyboard and mouse: keys w, m, d, f, l, r and Return arrive as
// key-down events with those key values (and key-up at their release, to a
// window that asks for them), the mouse wheel as l (up) and r
// (down), the pointer as mouse-position events in display pixels, its
// buttons as button events. The menu key m is timed as the iPod's menu
// button is: released within NX_LONG_PRESS_MS it arrives as m at the
// release, held longer as NX_KEY_MENU_HELD once the time is up (and
// nothing at the release). Closing the desktop window calls
// nx_window_closed (by default GrClose, then exit status 0).
//
// The program polls once per slice of emulated time (well under a
// millisecond of it), so GrCheckNextEvent is an inline counter test almost
// always (nano-X.h); every NX_POLL_EVERY polls it
// reads the millisecond clock, and the operating system is asked for events
// at most once a millisecond. Frames arrive far faster than any display shows
// them; a copy onto the window only marks it, and the newest frame reaches
// the screen at most once per refresh period, from the copy itself or from
// the next poll after the period ends, so the last frame is always shown.
// With no display to open (SDL finds only its offscreen or dummy driver and
// the user did not ask for it), GrOpen fails.
#include "nxcore.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr int NX_SCALE = 4;              // display pixels to desktop pixels at start
constexpr int NX_POLL_EVERY = 16;        // GrCheckNextEvent calls between clock reads
constexpr int NX_DEFAULT_REFRESH = 60;   // Hz, when the display does not say
constexpr uint32_t NX_LONG_PRESS_MS = 600;
constexpr uint32_t NX_WAIT_STEP_MS = 50;   // longest sleep without a look

SDL_Window *nx_win;
SDL_Renderer *nx_ren;
SDL_Texture *nx_tex;
GR_WINDOW_ID nx_wid;
uint32_t nx_last_poll_ms;
uint64_t nx_last_present;
uint64_t nx_frame_ticks;  // performance-counter ticks per refresh period
int nx_frame_pending;
// The menu key while it is down: since when, and whether its long press
// has been sent.
int nx_menu_down;
uint32_t nx_menu_down_ms;
int nx_menu_held_sent;

void nx_destroy_(void) {
  nx_menu_down = 0;
  if (nx_tex) SDL_DestroyTexture(nx_tex);
  if (nx_ren) SDL_DestroyRenderer(nx_ren);
  if (nx_win) SDL_DestroyWindow(nx_win);
  nx_tex = nullptr;
  nx_ren = nullptr;
  nx_win = nullptr;
  nx_wid = 0;
  nx_frame_pending = 0;
}

void nx_present_(uint64_t now) {
  const nx_drawable &d = nx_drawables[nx_wid];
  if (!nx_tex || !d.pix) return;
  SDL_UpdateTexture(nx_tex, nullptr, d.pix, d.w * static_cast<int>(sizeof(GR_COLOR)));
  SDL_SetRenderDrawColor(nx_ren, 0, 0, 0, 255);
  SDL_RenderClear(nx_ren);
  SDL_RenderCopy(nx_ren, nx_tex, nullptr, nullptr);
  SDL_RenderPresent(nx_ren);
  nx_last_present = now;
  nx_frame_pending = 0;
  nx_drawables[nx_wid].changed = 0;
}

void nx_present_if_due_(void) {
  uint64_t now = SDL_GetPerformanceCounter();
  if (now - nx_last_present >= nx_frame_ticks) nx_present_(now);
}

GR_EVENT nx_event_(GR_EVENT_TYPE type) {
  GR_EVENT ev{};
  ev.button = GR_EVENT_BUTTON{};  // the largest member: every field starts at 0
  ev.type = type;
  ev.general.wid = nx_wid;
  return ev;
}

void nx_queue_key_(GR_KEY ch, GR_EVENT_TYPE type = GR_EVENT_TYPE_KEY_DOWN) {
  GR_EVENT ev = nx_event_(type);
  ev.keystroke.ch = ch;
  nx_queue_event(ev);
}

void nx_queue_exposure_(void) {
  GR_EVENT ev = nx_event_(GR_EVENT_TYPE_EXPOSURE);
  ev.exposure.width = nx_drawables[nx_wid].w;
  ev.exposure.height = nx_drawables[nx_wid].h;
  nx_queue_event(ev);
}

// Pointer position in display pixels, kept inside the display.
void nx_display_xy_(int sx, int sy, GR_COORD *x, GR_COORD *y) {
  const nx_drawable &d = nx_drawables[nx_wid];
  *x = sx < 0 ? 0 : (sx >= d.w ? d.w - 1 : sx);
  *y = sy < 0 ? 0 : (sy >= d.h ? d.h - 1 : sy);
}

GR_BUTTON nx_button_(uint8_t b) {
  switch (b) {
    case SDL_BUTTON_LEFT: return GR_BUTTON_L;
    case SDL_BUTTON_MIDDLE: return GR_BUTTON_M;
    case SDL_BUTTON_RIGHT: return GR_BUTTON_R;
    default: return 0;
  }
}

GR_BUTTON nx_buttons_down_(uint32_t state) {
  GR_BUTTON b = 0;
  if (state & SDL_BUTTON(SDL_BUTTON_LEFT)) b |= GR_BUTTON_L;
  if (state & SDL_BUTTON(SDL_BUTTON_MIDDLE)) b |= GR_BUTTON_M;
  if (state & SDL_BUTTON(SDL_BUTTON_RIGHT)) b |= GR_BUTTON_R;
  return b;
}

// The iPod controls on a desktop keyboard.
GR_KEY nx_key_(SDL_Keycode k) {
  switch (k) {
    case SDLK_w: return 'w';   // rewind
    case SDLK_m: return 'm';   // menu
    case SDLK_d: return 'd';   // play
    case SDLK_f: return 'f';   // fast forward
    case SDLK_l: return 'l';   // wheel left
    case SDLK_r: return 'r';   // wheel right
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return '\r';  // action
    default: return 0;
  }
}

void nx_translate_(const SDL_Event &e) {
  switch (e.type) {
    case SDL_QUIT:
      nx_window_closed();
      break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          nx_window_closed();
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          nx_frame_pending = 1;
          nx_queue_exposure_();
          break;
        default:
          break;
      }
      break;
    case SDL_KEYDOWN: {
      GR_KEY ch = nx_key_(e.key.keysym.sym);
      if (ch == 'm') {
        if (!nx_menu_down) {   // not the keyboard's own repeat
          nx_menu_down = 1;
          nx_menu_down_ms = SDL_GetTicks();
          nx_menu_held_sent = 0;
        }
      } else if (ch) {
        nx_queue_key_(ch);
      }
      break;
    }
    case SDL_KEYUP: {
      const GR_KEY ch = nx_key_(e.key.keysym.sym);
      if (ch == 'm') {
        if (nx_menu_down) {
          nx_menu_down = 0;
          if (!nx_menu_held_sent) nx_queue_key_('m');
        }
      } else if (ch) {
        nx_queue_key_(ch, GR_EVENT_TYPE_KEY_UP);
      }
      break;
    }
    case SDL_MOUSEWHEEL: {
      int steps = e.wheel.y;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
      for (; steps > 0; steps--) nx_queue_key_('l');
      for (; steps < 0; steps++) nx_queue_key_('r');
      break;
    }
    case SDL_MOUSEMOTION: {
      GR_EVENT ev = nx_event_(GR_EVENT_TYPE_MOUSE_POSITION);
      nx_display_xy_(e.motion.x, e.motion.y, &ev.mouse.x, &ev.mouse.y);
      ev.mouse.rootx = ev.mouse.x;
      ev.mouse.rooty = ev.mouse.y;
      ev.mouse.buttons = nx_buttons_down_(e.motion.state);
      nx_queue_event(ev);
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      bool down = e.type == SDL_MOUSEBUTTONDOWN;
      GR_EVENT ev = nx_event_(down ? GR_EVENT_TYPE_BUTTON_DOWN : GR_EVENT_TYPE_BUTTON_UP);
      nx_display_xy_(e.button.x, e.button.y, &ev.button.x, &ev.button.y);
      ev.button.rootx = ev.button.x;
      ev.button.rooty = ev.button.y;
      ev.button.changebuttons = nx_button_(e.button.button);
      ev.button.buttons = nx_buttons_down_(SDL_GetMouseState(nullptr, nullptr));
      nx_queue_event(ev);
      break;
    }
    default:
      break;
  }
}

void nx_poll_os_(void) {
  uint32_t ms = SDL_GetTicks();
  if (ms == nx_last_poll_ms) return;
  nx_last_poll_ms = ms;
  SDL_Event e;
  while (SDL_PollEvent(&e)) nx_translate_(e);
  if (nx_menu_down && !nx_menu_held_sent && SDL_GetTicks() - nx_menu_down_ms >= NX_LONG_PRESS_MS) {
    nx_menu_held_sent = 1;
    nx_queue_key_(NX_KEY_MENU_HELD);
  }
  if (!nx_wid) return;
  // Drawing straight onto the window (the keyboard strip) shows too.
  if (nx_drawables[nx_wid].changed) nx_frame_pending = 1;
  if (nx_frame_pending) nx_present_if_due_();
}

// SDL falls back to a driver that shows nothing (offscreen, dummy) when no
// X or Wayland display can be reached. That is no display, unless the user
// asked for exactly that driver.
bool nx_shows_nothing_(void) {
  const char *drv = SDL_GetCurrentVideoDriver();
  if (!drv) return true;
  if (std::strcmp(drv, "offscreen") != 0 && std::strcmp(drv, "dummy") != 0) return false;
  const char *asked = std::getenv("SDL_VIDEODRIVER");
  return !asked || std::strcmp(asked, drv) != 0;
}

}  // namespace

int GrOpen(void) {
  if (SDL_Init(SDL_INIT_VIDEO) < 0) return -1;
  if (nx_shows_nothing_()) {
    SDL_Quit();
    return -1;
  }
  nx_reset_all();
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  nx_frame_ticks = SDL_GetPerformanceFrequency() / NX_DEFAULT_REFRESH;
  return 1;
}

void GrClose(void) {
  nx_destroy_();
  nx_reset_all();
  SDL_Quit();
}

void nx_backend_window_created(GR_WINDOW_ID wid) {
  const nx_drawable &d = nx_drawables[wid];
  nx_win = SDL_CreateWindow("iipod", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                            d.w * NX_SCALE, d.h * NX_SCALE,
                            SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
  if (!nx_win) return;
  nx_ren = SDL_CreateRenderer(nx_win, -1, 0);
  if (!nx_ren) nx_ren = SDL_CreateRenderer(nx_win, -1, SDL_RENDERER_SOFTWARE);
  if (!nx_ren) {
    nx_destroy_();
    return;
  }
  SDL_RenderSetLogicalSize(nx_ren, d.w, d.h);
  SDL_RenderSetIntegerScale(nx_ren, SDL_TRUE);
  // 0xAABBGGRR words: SDL's packed ABGR8888.
  nx_tex = SDL_CreateTexture(nx_ren, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING,
                             d.w, d.h);
  if (!nx_tex) {
    nx_destroy_();
    return;
  }
  SDL_DisplayMode mode;
  int refresh = NX_DEFAULT_REFRESH;
  if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(nx_win), &mode) == 0 &&
      mode.refresh_rate > 0)
    refresh = mode.refresh_rate;
  nx_frame_ticks = SDL_GetPerformanceFrequency() / static_cast<uint64_t>(refresh);
  nx_wid = wid;
}

void GrMapWindow(GR_WINDOW_ID wid) {
  if (wid >= static_cast<GR_ID>(NX_MAX_IDS) || !nx_drawables[wid].is_window) return;
  nx_drawables[wid].mapped = 1;
  if (wid != nx_wid) return;
  SDL_ShowWindow(nx_win);
  nx_frame_pending = 1;
  nx_queue_exposure_();
}

void nx_backend_window_copied(GR_WINDOW_ID wid) {
  if (wid != nx_wid) return;
  nx_frame_pending = 1;
  nx_present_if_due_();
}

// Sleeps in SDL until the OS has an event or the time is up, in steps of
// at most NX_WAIT_STEP_MS, so a held menu key still turns into its long
// press and the newest frame is still shown.
void GrGetNextEventTimeout(GR_EVENT *ep, GR_TIMEOUT timeout) {
  const uint32_t start = SDL_GetTicks();
  for (;;) {
    nx_poll_os_();
    if (nx_queue_pop(ep)) {
      nx_poll_countdown = nx_queue_count ? 0 : NX_POLL_EVERY;
      return;
    }
    const uint32_t gone = SDL_GetTicks() - start;
    if (timeout != 0 && gone >= timeout) break;
    uint32_t step = timeout == 0 ? NX_WAIT_STEP_MS : timeout - gone;
    if (step > NX_WAIT_STEP_MS) step = NX_WAIT_STEP_MS;
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, static_cast<int>(step))) {
      nx_translate_(e);
      nx_last_poll_ms = 0;   // look at the rest at once
    }
  }
  ep->type = GR_EVENT_TYPE_TIMEOUT;
}

// Reached every NX_POLL_EVERY polls, and on every poll while events wait.
void nx_check_next_event(GR_EVENT *ep) {
  nx_poll_os_();
  if (!nx_queue_pop(ep)) ep->type = GR_EVENT_TYPE_NONE;
  nx_poll_countdown = nx_queue_count ? 0 : NX_POLL_EVERY;
}

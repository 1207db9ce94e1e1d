// pointer.cpp - the wheel and the action button as the mouse card's
// pointer and button (see pointer.h).
#include "pointer.h"

#include <cstdint>

#include "a2mouse.h"
#include "ifvars.h"
#include "keyboard.h"
#include "pace.h"

const char *const a2_wheel_names[A2_WHEEL_CHOICES] = {"KEYS", "MOUSE X, HELD Y", "MOUSE Y, HELD X"};

int a2_wheel_mode;
int a2_pointer_held;

namespace {

int64_t a2_pointer_us = INT64_MIN / 2;
int a2_pointer_dir, a2_pointer_run;

// A click's step on an axis whose clamp window is lo to hi.
int step_(int dir, int lo, int hi) {
  const int64_t now = a2_pace_clock();
  const bool fast = dir == a2_pointer_dir && now - a2_pointer_us < A2_WHEEL_FAST_US;
  a2_pointer_run = fast ? a2_pointer_run + 1 : 0;
  a2_pointer_dir = dir;
  a2_pointer_us = now;
  int step = (hi - lo + 1) / A2_POINTER_CLICKS;
  if (step < 1) step = 1;
  return step * (a2_pointer_run >= A2_WHEEL_RUN4 ? 4 : a2_pointer_run >= A2_WHEEL_RUN2 ? 2 : 1);
}

void button_(bool down) {
  a2_pointer_held = down;
  a2_mouse_host_button(down);
  a2_keyboard_serial++;
}

}  // namespace

void a2_pointer_start(void) {
  a2_wheel_mode = a2_mouse_installed() ? A2_WHEEL_MOUSE_X : A2_WHEEL_KEYS;
  a2_pointer_held = 0;
  a2_pointer_run = 0;
  a2_pointer_us = INT64_MIN / 2;
}

bool a2_pointing(void) { return a2_wheel_mode != A2_WHEEL_KEYS && a2_mouse_installed(); }

void a2_wheel_next(void) {
  if (a2_pointer_held) button_(false);
  a2_wheel_mode = (a2_wheel_mode + 1) % A2_WHEEL_CHOICES;
  a2_keyboard_serial++;
}

bool a2_pointer_key(int ch, bool down) {
  if (!a2_pointing()) return false;
  switch (ch) {
    case A2_IPOD_WHEEL_LEFT:
    case A2_IPOD_WHEEL_RIGHT: {
      if (!down) return true;
      const int dir = ch == A2_IPOD_WHEEL_RIGHT ? 1 : -1;
      // The held button swaps the axis the wheel moves.
      const bool across = (a2_wheel_mode == A2_WHEEL_MOUSE_X) != (a2_pointer_held != 0);
      const A2Mouse &m = a2_mouse;
      const int d = dir * (across ? step_(dir, m.min_x, m.max_x) : step_(dir, m.min_y, m.max_y));
      a2_mouse_host_move(across ? d : 0, across ? 0 : d);
      a2_keyboard_serial++;   // the strip shows where it went
      return true;
    }
    case A2_IPOD_ACTION:
    case A2_IPOD_ACTION_LF:
      // The keyboard's own repeat of a held button is no new press.
      if (down != (a2_pointer_held != 0)) button_(down);
      a2_pointer_run = 0;
      return true;
    default:
      return false;
  }
}

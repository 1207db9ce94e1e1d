// pointer.h - the click wheel as the mouse card's pointer.
//
// With a mouse card in the machine the wheel either types (the key strip)
// or points, as the media menu's WHEEL entry chooses; it points from the
// start when the card is there. Pointing, a turn moves the pointer along
// one axis (right and down for a clockwise turn) and, with the action
// button held, along the other; the action button is the mouse button,
// down from its press to its release. A click moves 1/A2_POINTER_CLICKS of
// the card's clamp window on that axis (at least one unit), twice that
// and four times that when the wheel turns fast, as the key strip speeds
// up (keyboard.h).
#pragma once

// The wheel's choices, in the order the menu steps through them.
enum a2_wheel_modes { A2_WHEEL_KEYS, A2_WHEEL_MOUSE_X, A2_WHEEL_MOUSE_Y, A2_WHEEL_CHOICES };
extern const char *const a2_wheel_names[A2_WHEEL_CHOICES];
constexpr int A2_POINTER_CLICKS = 140;

extern int a2_wheel_mode;
// The action button is down (pointing).
extern int a2_pointer_held;

// Start-up: pointing when a mouse card is in the machine, else typing.
void a2_pointer_start(void);
// Whether the wheel and the action button go to the pointer now.
bool a2_pointing(void);
// The menu's choice: the next mode; the button goes up.
void a2_wheel_next(void);
// An iPod control's key value, down (true) or up: true when the pointer
// took it.
bool a2_pointer_key(int ch, bool down);

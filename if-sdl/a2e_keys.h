// a2e_keys.h - host keys to IIe key codes and to the emulator's own commands.
//
// The IIe keyboard encoder gives 7-bit codes: printable ASCII, the control
// codes $00-$1F and DELETE $7F. Printable characters arrive through the
// host's text input, so the host keyboard layout decides what a key types;
// this table handles only the keys that text input does not carry: Return,
// Escape, Tab, Delete, the four arrows and Ctrl combinations, plus the
// function keys the emulator keeps for itself. None of the emulator's keys
// takes a combination the IIe can type, except Ctrl+V (paste), which types
// $16 when the clipboard holds no text.
//
// No SDL in here: the window layer turns its key symbols into A2eKey values
// (printable keys as their unshifted character, others as A2E_KEY_*).
#pragma once

#include <cstdint>

namespace a2e {

// Printable keys are their unshifted character, 0x20-0x7E (lower-case
// letters); the keys below lie past that range.
enum : int {
  KEY_NONE = 0,
  KEY_SPECIAL = 0x100,
  KEY_RETURN = KEY_SPECIAL,
  KEY_ESCAPE,
  KEY_TAB,
  KEY_BACKSPACE,
  KEY_DELETE,
  KEY_LEFT,
  KEY_RIGHT,
  KEY_UP,
  KEY_DOWN,
  KEY_INSERT,
  KEY_PAUSE,
  KEY_SCROLLLOCK,
  KEY_PRINTSCREEN,
  KEY_F1,
  KEY_F2,
  KEY_F3,
  KEY_F4,
  KEY_F5,
  KEY_F6,
  KEY_F7,
  KEY_F8,
  KEY_F9,
  KEY_F10,
  KEY_F11,
  KEY_F12,
};

// What the emulator does for one of its own keys.
enum class Command {
  none,
  help,         // F1: key overlay on and off
  power_cycle,  // F2: a2_init(0), images kept
  reset,        // Ctrl+F2, Ctrl+Pause: the processor's reset
  pause,        // Pause
  eject,        // F3 (Shift: drive 2)
  reinsert,     // F4 (Shift: drive 2)
  swap,         // F5: exchange the two floppies
  fullscreen,   // F6
  full_speed,   // F8, Scroll Lock
  palette,      // F9: next of the seven palettes
  screenshot,   // Print Screen
  state_slot,   // F10: the next save-state slot, 1-8
  state_save,   // F11: save the machine into the slot
  state_load,   // F12: load it back
  paste,        // Shift+Insert, Ctrl+V
  copy,         // Ctrl+Shift+C: the text screen to the clipboard
};

struct KeyMods {
  bool ctrl = false;
  bool shift = false;
};

// The result of one key press. A key either types an IIe code, or runs a
// command (drive holds 0 or 1 for eject and reinsert), or does nothing here
// (printable keys, left to text input). A paste also carries the code to
// type when there is nothing to paste.
struct KeyAction {
  Command command = Command::none;
  int code = -1;    // IIe key code 0-127, or -1
  int drive2 = 0;   // 0 drive 1, 1 drive 2
};

KeyAction translate_key(int key, KeyMods mods);

// A character from text input as the IIe types it, or -1 when the IIe has
// no such key. host_caps undoes the host's own Caps Lock (the IIe keeps its
// own); iie_caps turns lower-case letters to upper case as the IIe's
// CAPS LOCK does.
int translate_text(uint32_t codepoint, bool host_caps, bool iie_caps);

}  // namespace a2e

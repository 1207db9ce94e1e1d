// a2e_keys.cpp - the key translation table of the desktop front end.
#include "a2e_keys.h"

namespace a2e {

namespace {

// IIe codes of the keys that are not printable characters.
constexpr int CODE_RETURN = 0x0D;
constexpr int CODE_ESCAPE = 0x1B;
constexpr int CODE_TAB = 0x09;
constexpr int CODE_DELETE = 0x7F;
constexpr int CODE_LEFT = 0x08;
constexpr int CODE_RIGHT = 0x15;
constexpr int CODE_UP = 0x0B;
constexpr int CODE_DOWN = 0x0A;
constexpr int CODE_CTRL_V = 0x16;
constexpr int CONTROL_MASK = 0x1F;  // Ctrl keeps the low five bits

struct Plain {
  int key;
  int code;
};

// Keys that type one code whatever the modifiers (Ctrl+Return is Return).
constexpr Plain plain_keys[] = {
    {KEY_RETURN, CODE_RETURN}, {KEY_ESCAPE, CODE_ESCAPE}, {KEY_TAB, CODE_TAB},
    {KEY_BACKSPACE, CODE_LEFT}, {KEY_DELETE, CODE_DELETE}, {KEY_LEFT, CODE_LEFT},
    {KEY_RIGHT, CODE_RIGHT},    {KEY_UP, CODE_UP},         {KEY_DOWN, CODE_DOWN},
};

// Ctrl with a key of the @ [ \ ] ^ _ column; the unshifted keys that carry
// @, ^ and _ on a US layout (2, 6 and -) count too.
constexpr Plain control_keys[] = {
    {'@', 0x00}, {'2', 0x00}, {'[', 0x1B}, {'\\', 0x1C}, {']', 0x1D},
    {'^', 0x1E}, {'6', 0x1E}, {'_', 0x1F}, {'-', 0x1F},
};

KeyAction command(Command c, int drive2 = 0) {
  KeyAction a;
  a.command = c;
  a.drive2 = drive2;
  return a;
}

KeyAction code(int c) {
  KeyAction a;
  a.code = c;
  return a;
}

}  // namespace

KeyAction translate_key(int key, KeyMods mods) {
  const int drive2 = mods.shift ? 1 : 0;
  switch (key) {
    case KEY_F1: return command(Command::help);
    case KEY_F2: return command(mods.ctrl ? Command::reset : Command::power_cycle);
    case KEY_PAUSE: return command(mods.ctrl ? Command::reset : Command::pause);
    case KEY_F3: return command(Command::eject, drive2);
    case KEY_F4: return command(Command::reinsert, drive2);
    case KEY_F5: return command(Command::swap);
    case KEY_F6: return command(Command::fullscreen);
    case KEY_F8:
    case KEY_SCROLLLOCK: return command(Command::full_speed);
    case KEY_F9: return command(Command::palette);
    case KEY_F10: return command(Command::state_slot);
    case KEY_F11: return command(Command::state_save);
    case KEY_F12: return command(Command::state_load);
    case KEY_PRINTSCREEN: return command(Command::screenshot);
    case KEY_INSERT: return mods.shift ? command(Command::paste) : KeyAction{};
    default: break;
  }
  for (const Plain &p : plain_keys)
    if (p.key == key) return code(p.code);
  if (!mods.ctrl) return {};
  if (key >= 'a' && key <= 'z') {
    if (key == 'c' && mods.shift) return command(Command::copy);
    if (key == 'v' && !mods.shift) {
      KeyAction a = command(Command::paste);
      a.code = CODE_CTRL_V;
      return a;
    }
    return code(key & CONTROL_MASK);
  }
  for (const Plain &p : control_keys)
    if (p.key == key) return code(p.code);
  return {};
}

int translate_text(uint32_t codepoint, bool host_caps, bool iie_caps) {
  if (codepoint < 0x20 || codepoint > 0x7E) return -1;
  int c = static_cast<int>(codepoint);
  const bool lower = c >= 'a' && c <= 'z';
  const bool upper = c >= 'A' && c <= 'Z';
  // The host's Caps Lock swapped the case of the letters it typed.
  if (host_caps && (lower || upper)) c ^= 0x20;
  if (iie_caps && c >= 'a' && c <= 'z') c -= 0x20;
  return c;
}

}  // namespace a2e

// Key translation: the IIe codes of the non-printing keys and Ctrl
// combinations, the emulator's own keys, and text input under both Caps Locks.
#include <gtest/gtest.h>

#include "a2e_keys.h"

using namespace a2e;

namespace {

struct KeyCase {
  int key;
  bool ctrl, shift;
  Command command;
  int code;
  int drive2;
};

const KeyCase key_cases[] = {
    {KEY_RETURN, false, false, Command::none, 0x0D, 0},
    {KEY_ESCAPE, false, false, Command::none, 0x1B, 0},
    {KEY_TAB, false, false, Command::none, 0x09, 0},
    {KEY_DELETE, false, false, Command::none, 0x7F, 0},
    {KEY_BACKSPACE, false, false, Command::none, 0x08, 0},
    {KEY_LEFT, false, false, Command::none, 0x08, 0},
    {KEY_RIGHT, false, false, Command::none, 0x15, 0},
    {KEY_UP, false, false, Command::none, 0x0B, 0},
    {KEY_DOWN, false, false, Command::none, 0x0A, 0},
    {'a', true, false, Command::none, 0x01, 0},
    {'z', true, false, Command::none, 0x1A, 0},
    {'c', true, false, Command::none, 0x03, 0},     // Ctrl+C stays the IIe's
    {'x', true, true, Command::none, 0x18, 0},      // Shift does not change a control code
    {'@', true, false, Command::none, 0x00, 0},
    {'2', true, true, Command::none, 0x00, 0},
    {'[', true, false, Command::none, 0x1B, 0},
    {'\\', true, false, Command::none, 0x1C, 0},
    {']', true, false, Command::none, 0x1D, 0},
    {'6', true, true, Command::none, 0x1E, 0},
    {'-', true, true, Command::none, 0x1F, 0},
    {'a', false, false, Command::none, -1, 0},      // printable: text input types it
    {' ', false, false, Command::none, -1, 0},
    {'1', true, false, Command::none, -1, 0},       // no IIe code for Ctrl+1
    {KEY_F1, false, false, Command::help, -1, 0},
    {KEY_F2, false, false, Command::power_cycle, -1, 0},
    {KEY_F2, true, false, Command::reset, -1, 0},
    {KEY_PAUSE, true, false, Command::reset, -1, 0},
    {KEY_PAUSE, false, false, Command::pause, -1, 0},
    {KEY_F3, false, false, Command::eject, -1, 0},
    {KEY_F3, false, true, Command::eject, -1, 1},
    {KEY_F4, false, true, Command::reinsert, -1, 1},
    {KEY_F5, false, false, Command::swap, -1, 0},
    {KEY_F6, false, false, Command::fullscreen, -1, 0},
    {KEY_F8, false, false, Command::full_speed, -1, 0},
    {KEY_SCROLLLOCK, false, false, Command::full_speed, -1, 0},
    {KEY_F9, false, false, Command::palette, -1, 0},
    {KEY_F10, false, false, Command::state_slot, -1, 0},
    {KEY_F11, false, false, Command::state_save, -1, 0},
    {KEY_F12, false, false, Command::state_load, -1, 0},
    {KEY_PRINTSCREEN, false, false, Command::screenshot, -1, 0},
    {KEY_INSERT, false, true, Command::paste, -1, 0},
    {KEY_INSERT, false, false, Command::none, -1, 0},
    {'v', true, false, Command::paste, 0x16, 0},   // types Ctrl+V when there is nothing to paste
    {'v', true, true, Command::none, 0x16, 0},
    {'c', true, true, Command::copy, -1, 0},
};

TEST(KeyTable, KeysGiveTheirCodesOrCommands) {
  for (const KeyCase &c : key_cases) {
    KeyMods m;
    m.ctrl = c.ctrl;
    m.shift = c.shift;
    const KeyAction a = translate_key(c.key, m);
    SCOPED_TRACE(testing::Message() << "key 0x" << std::hex << c.key << " ctrl " << c.ctrl
                                    << " shift " << c.shift);
    EXPECT_EQ(a.command, c.command);
    EXPECT_EQ(a.code, c.code);
    if (c.command == Command::eject || c.command == Command::reinsert) {
      EXPECT_EQ(a.drive2, c.drive2);
    }
  }
}

TEST(KeyTable, EveryCtrlLetterIsItsControlCode) {
  KeyMods m;
  m.ctrl = true;
  for (int k = 'a'; k <= 'z'; k++) {
    const KeyAction a = translate_key(k, m);
    const int want = k == 'v' ? 0x16 : k - 'a' + 1;
    EXPECT_EQ(a.code, want) << static_cast<char>(k);
  }
}

struct TextCase {
  uint32_t cp;
  bool host_caps, iie_caps;
  int code;
};

const TextCase text_cases[] = {
    {'a', false, true, 'A'},   // the IIe's Caps Lock, on at start
    {'a', false, false, 'a'},
    {'A', false, false, 'A'},  // shifted letter
    {'A', true, false, 'a'},   // host Caps Lock undone
    {'a', true, false, 'A'},   // host Caps Lock with Shift
    {'A', true, true, 'A'},
    {'1', true, true, '1'},    // Caps Lock leaves digits and signs
    {'{', false, true, '{'},
    {'~', false, false, '~'},
    {' ', false, false, ' '},
    {0x7F, false, false, -1},
    {0x1B, false, false, -1},
    {0xE9, false, false, -1},   // no e-acute on the IIe keyboard
    {0x20AC, false, true, -1},
};

TEST(KeyTable, TextInputUnderBothCapsLocks) {
  for (const TextCase &c : text_cases)
    EXPECT_EQ(translate_text(c.cp, c.host_caps, c.iie_caps), c.code)
        << "U+" << std::hex << c.cp << " host caps " << c.host_caps << " iie caps " << c.iie_caps;
}

}  // namespace

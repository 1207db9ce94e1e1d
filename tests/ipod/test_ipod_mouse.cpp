// The click wheel as the mouse card's pointer, seen as a program sees it:
// a program calls the card's firmware (INITMOUSE, CLAMPMOUSE, SETMOUSE,
// then READMOUSE in a loop) and the test reads slot 5's screen holes while
// scripted wheel and button events go through the front end's loop. The
// media menu's WHEEL entry switches between typing and pointing.
#include <string>
#include <vector>

#include "a2mouse.h"
#include "ipod_test.h"
#include "media.h"
#include "menu.h"
#include "pointer.h"

namespace {

constexpr int SLOT = 5;
constexpr uint16_t X_LO = 0x0478 + SLOT, X_HI = 0x0578 + SLOT, Y_LO = 0x04F8 + SLOT, Y_HI = 0x05F8 + SLOT;
constexpr uint16_t STATUS = 0x0778 + SLOT;
enum Entry { SETMOUSE, SERVEMOUSE, READMOUSE, CLEARMOUSE, POSMOUSE, CLAMPMOUSE, HOMEMOUSE, INITMOUSE };

// An entry called as a program calls it: through the offset table at
// $Cn12, with X = $Cn and Y = $n0, by way of JMP ($0008) at $0300.
void call_(std::vector<unsigned char> &c, Entry e, unsigned char a) {
  const uint16_t table = static_cast<uint16_t>(0xC012 + 0x100 * SLOT + e);
  const std::vector<unsigned char> seq = {
      0xAD, static_cast<unsigned char>(table), static_cast<unsigned char>(table >> 8), 0x85, 0x08,
      0xA9, 0xC0 + SLOT, 0x85, 0x09, 0xA9, a, 0xA2, 0xC0 + SLOT, 0xA0, SLOT << 4, 0x20, 0x00, 0x03};
  c.insert(c.end(), seq.begin(), seq.end());
}

// CLAMPMOUSE's bounds in slot 0's holes.
void bounds_(std::vector<unsigned char> &c, int lo, int hi) {
  const unsigned char v[4] = {static_cast<unsigned char>(lo), static_cast<unsigned char>(lo >> 8),
                              static_cast<unsigned char>(hi), static_cast<unsigned char>(hi >> 8)};
  const uint16_t at[4] = {0x0478, 0x0578, 0x04F8, 0x05F8};
  for (int i = 0; i < 4; i++)
    c.insert(c.end(), {0xA9, v[i], 0x8D, static_cast<unsigned char>(at[i]), static_cast<unsigned char>(at[i] >> 8)});
}

class Mouse : public IpodTest {
 protected:
  void SetUp() override {
    IpodTest::SetUp();
    start({"--mouse-card"});
  }
  void TearDown() override {
    a2_firmware_dir = nullptr;
    IpodTest::TearDown();
  }
  static void start(std::vector<std::string> a) {
    GrClose();
    a2_firmware_dir = A2_ROM_DIR;
    a.insert(a.begin(), "iipod");
    std::vector<char *> argv;
    for (auto &s : a) argv.push_back(&s[0]);
    argv.push_back(nullptr);
    ASSERT_EQ(a2_iipod_start(static_cast<int>(a.size()), argv.data()), A2_START_RUN);
  }
  // The paint program's set-up: the hi-res screen as the window, the
  // mouse on, then READMOUSE for ever.
  void program() {
    std::memcpy(A2_MAIN + 0x300, "\x6C\x08\x00", 3);
    std::vector<unsigned char> c;
    call_(c, INITMOUSE, 0);
    bounds_(c, 0, 279);
    call_(c, CLAMPMOUSE, 0);
    bounds_(c, 0, 191);
    call_(c, CLAMPMOUSE, 1);
    call_(c, SETMOUSE, 1);
    const uint16_t loop = static_cast<uint16_t>(0x0800 + c.size());
    call_(c, READMOUSE, 0);
    c.insert(c.end(), {0x4C, static_cast<unsigned char>(loop), static_cast<unsigned char>(loop >> 8)});
    std::memcpy(A2_MAIN + 0x0800, c.data(), c.size());
    C02_PC = 0x0800;
    C02_P |= C02_FLAG_I;
    run(40);
  }
  void run(long passes) { a2_iipod_loop(&vbl, passes); }
  // A slow click (the last one long ago), then the program's next reads.
  void click(GR_KEY k) {
    ipod_fake_us += 200000;
    ASSERT_TRUE(nx_headless_push_key(k));
    run(20);
  }
  static int x() { return A2_MAIN[X_LO] | A2_MAIN[X_HI] << 8; }
  static int y() { return A2_MAIN[Y_LO] | A2_MAIN[Y_HI] << 8; }
  static bool down() { return (A2_MAIN[STATUS] & 0x80) != 0; }
  int32_t vbl = A2_CLOCK;
};

// A click moves a 140th of the clamp window: 2 of 280 across, 1 of 192
// down; the held action button is the mouse button and turns the wheel's
// axis; fast turns go further and stop at the window's edge.
TEST_F(Mouse, TheWheelMovesThePointerAndActionIsTheButton) {
  ASSERT_TRUE(a2_mouse_installed());
  EXPECT_EQ(a2_wheel_mode, A2_WHEEL_MOUSE_X) << "a mouse card: the wheel points from the start";
  program();
  EXPECT_EQ(x(), 0);
  for (int i = 0; i < 5; i++) click('r');
  EXPECT_EQ(x(), 10);
  EXPECT_EQ(y(), 0);
  EXPECT_FALSE(down());
  click('\r');
  EXPECT_TRUE(down());
  for (int i = 0; i < 3; i++) click('r');
  EXPECT_EQ(y(), 3) << "held: up and down";
  EXPECT_EQ(x(), 10);
  EXPECT_TRUE(down());
  ASSERT_TRUE(nx_headless_push_key_up('\r'));
  run(20);
  EXPECT_FALSE(down());
  click('l');
  EXPECT_EQ(x(), 8);
  EXPECT_EQ(A2_KEYBOARD & 0x80, 0) << "nothing was typed";
  // Fast: clicks close together go 2, then 4 times as far; the edge holds.
  for (int i = 0; i < 60; i++) ASSERT_TRUE(nx_headless_push_key('r'));
  run(200);
  EXPECT_EQ(x(), 279);
  const int fast_left = 2 * 4 + 4 * 6 + 8 * 4;   // clicks 1-4, 5-10, 11-14
  for (int i = 0; i < 14; i++) ASSERT_TRUE(nx_headless_push_key('l'));
  run(60);
  EXPECT_EQ(x(), 279 - fast_left);
  // The strip says where the pointer is, the axis the wheel moves inverted.
  const long m = a2_tinyfont_bitmaps['M' | 0x80];
  EXPECT_EQ(cell(a2_wid, 0, A2_KEYBOARD_Y), m);
  EXPECT_EQ(cell(a2_wid, 6 * 4, A2_KEYBOARD_Y), ~a2_tinyfont_bitmaps['X' | 0x80] & 0xFFFFF);
  EXPECT_EQ(cell(a2_wid, 13 * 4, A2_KEYBOARD_Y), a2_tinyfont_bitmaps['Y' | 0x80]);
}

// The menu's WHEEL entry goes round keys, mouse across and mouse down, and
// shows the choice; with keys the wheel types again.
TEST_F(Mouse, TheMenuSwitchesTheWheel) {
  program();
  struct {
    int mode;
    const char *shown;
  } const rounds[] = {{A2_WHEEL_MOUSE_Y, "WHEEL: MOUSE Y, HELD X"}, {A2_WHEEL_KEYS, "WHEEL: KEYS"},
                      {A2_WHEEL_MOUSE_X, "WHEEL: MOUSE X, HELD Y"}};
  for (const auto &r : rounds) {
    ASSERT_TRUE(nx_headless_push_key('m'));
    run(1);
    ASSERT_TRUE(a2_menu_open);
    for (int i = 0; i < A2_MENU_WHEEL; i++) ASSERT_TRUE(nx_headless_push_key('r'));
    ASSERT_TRUE(nx_headless_push_key('\r'));
    run(A2_MENU_WHEEL + 1);
    ASSERT_EQ(a2_menu_sel, A2_MENU_WHEEL);
    EXPECT_EQ(a2_wheel_mode, r.mode);
    // Its row: the fifth below the units, every row in use.
    for (int i = 0; r.shown[i]; i++)
      EXPECT_EQ(cell(a2_wid, 4 * i, 6 * (4 + A2_MENU_WHEEL)),
                ~a2_tinyfont_bitmaps[static_cast<unsigned char>(r.shown[i]) | 0x80] & 0xFFFFF)
          << r.shown << " at " << i;
    ASSERT_TRUE(nx_headless_push_key('m'));
    run(2);
    ASSERT_FALSE(a2_menu_open);
    const int x0 = x(), y0 = y(), pos = a2_keyboard_pos;
    click('r');
    switch (r.mode) {
      case A2_WHEEL_KEYS:
        EXPECT_EQ(a2_keyboard_pos, pos + 1) << "the wheel picks keys";
        EXPECT_EQ(x(), x0);
        click('\r');
        EXPECT_NE(A2_KEYBOARD & 0x80, 0) << "action types";
        EXPECT_FALSE(down());
        break;
      case A2_WHEEL_MOUSE_Y:
        EXPECT_EQ(y(), y0 + 1);
        EXPECT_EQ(x(), x0);
        break;
      default:
        EXPECT_EQ(x(), x0 + 2);
        EXPECT_EQ(y(), y0);
        break;
    }
  }
}

// Without a mouse card there is no WHEEL entry (the wheel passes it by)
// and the wheel types.
TEST_F(Mouse, NoCardNoEntry) {
  start({});
  ASSERT_FALSE(a2_mouse_installed());
  EXPECT_EQ(a2_wheel_mode, A2_WHEEL_KEYS);
  a2_menu_show();
  a2_menu_sel = A2_MENU_ZOOM;
  a2_menu_input('r');
  EXPECT_EQ(a2_menu_sel, A2_MENU_RESET);
  a2_menu_input('l');
  EXPECT_EQ(a2_menu_sel, A2_MENU_ZOOM);
  // The items keep their rows: the first under the blank after the units.
  EXPECT_EQ(cell(a2_wid, 0, 6 * 5), a2_tinyfont_bitmaps['I' | 0x80]);
  a2_menu_input('m');
  a2_ipl_keypress('r');
  EXPECT_EQ(a2_keyboard_pos, 1);
}

}  // namespace

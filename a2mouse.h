// a2mouse.h - the mouse card: the pointer's position, button and
// interrupts, behind registers the card's own firmware (firmware/mouse/)
// drives.
//
// The AppleMouse card talks to its firmware through a PIA and a
// microcontroller; this card has no such chips but a small register file
// at $C080 + 16n that does what the microcontroller did, one command a
// write, and the firmware copies the answers into the slot's screen holes.
// Programs call the firmware, never these registers, so the layout is the
// card's own:
//   +0  write: a command (A2_MOUSE_CMD_*); read: the command's status byte
//   +1..+4  read: X low, X high, Y low, Y high, as the last command left
//           them; write: parameters (a position, or a clamp's low and high
//           bounds)
//   +5  the mode: bit 0 mouse on, bit 1 interrupt on movement, bit 2 on
//       the button, bit 3 every vertical blank
// The card looks at the mouse once a frame, at the start of the vertical
// blank (a2_mouse_vbl): with the mouse on, it notes there the interrupts
// the mode asks for (movement since the last look, a change of the
// button, the blank itself) and holds /IRQ low until SERVE. Positions are
// clamped to the clamp window, 0-1023 on both axes by default.
//
// The host moves the pointer with a2_mouse_host_move (relative) or
// a2_mouse_host_place (absolute) and sets the button with
// a2_mouse_host_button.
#pragma once

#include <cstdint>

enum A2MouseCmd : uint8_t {
    A2_MOUSE_CMD_READ = 0,    // latch the position; status: b7 button now, b6 at the last read, b5 moved
    A2_MOUSE_CMD_SERVE = 1,   // status: the interrupts noted (b1 move, b2 button, b3 VBL), then cleared
    A2_MOUSE_CMD_CLEAR = 2,   // position 0,0
    A2_MOUSE_CMD_POS = 3,     // position from the parameters: X +1/+2, Y +3/+4
    A2_MOUSE_CMD_CLAMPX = 4,  // X bounds: low +1/+2, high +3/+4
    A2_MOUSE_CMD_CLAMPY = 5,  // Y bounds, the same
    A2_MOUSE_CMD_HOME = 6,    // position at the window's top left
    A2_MOUSE_CMD_INIT = 7,    // default clamps, position 0,0, nothing noted
};
enum A2MouseReg : int {
    A2_MOUSE_REG_CMD = 0, A2_MOUSE_REG_XL = 1, A2_MOUSE_REG_XH = 2, A2_MOUSE_REG_YL = 3, A2_MOUSE_REG_YH = 4,
    A2_MOUSE_REG_MODE = 5,
};
// Mode bits, and the status bits of READ and SERVE (as the screen hole
// $0778 + n holds them).
constexpr uint8_t A2_MOUSE_ON = 0x01, A2_MOUSE_IRQ_MOVE = 0x02, A2_MOUSE_IRQ_BUTTON = 0x04, A2_MOUSE_IRQ_VBL = 0x08;
constexpr uint8_t A2_MOUSE_ST_DOWN = 0x80, A2_MOUSE_ST_WAS_DOWN = 0x40, A2_MOUSE_ST_MOVED = 0x20;
constexpr int A2_MOUSE_CLAMP_MAX = 1023;

struct A2Mouse {
    int x, y;                 // where the pointer is, inside the clamps
    int min_x, max_x, min_y, max_y;
    bool button;              // the host's button now
    bool read_button;         // the button at the last READ
    bool moved_read;          // moved since the last READ
    bool moved_look;          // moved since the last look at the blank
    bool button_look;         // the button at the last look
    uint8_t mode;
    uint8_t noted;            // interrupts noted and not yet served
    uint8_t status;           // the last command's answer
    uint8_t param[4];
    int out_x, out_y;         // the position the last command left
};
extern A2Mouse a2_mouse;

void a2_mouse_power_on(void);
// The RESET line: the mouse off and nothing noted.
void a2_mouse_reset(void);

uint8_t a2_mouse_io_read(int reg);
void a2_mouse_io_write(int reg, uint8_t v);
// The card's look at the start of each vertical blank.
void a2_mouse_vbl(void);
// /IRQ held low: an interrupt noted in a mode that asks for it.
inline bool a2_mouse_irq(void) { return (a2_mouse.mode & A2_MOUSE_ON) && (a2_mouse.noted & a2_mouse.mode) != 0; }
// Whether the card needs its look at the blank: the mouse is on with an
// interrupt mode.
inline bool a2_mouse_wants_vbl(void) {
    return (a2_mouse.mode & A2_MOUSE_ON) && (a2_mouse.mode & (A2_MOUSE_IRQ_MOVE | A2_MOUSE_IRQ_BUTTON | A2_MOUSE_IRQ_VBL));
}

// Whether a slot holds the card now (a front end captures its mouse only
// then).
bool a2_mouse_installed(void);

void a2_mouse_host_move(int dx, int dy);
void a2_mouse_host_place(int x, int y);
void a2_mouse_host_button(bool down);

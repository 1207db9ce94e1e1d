// a2mouse.cpp - the mouse card's commands, clamps and interrupts.
#include "a2mouse.h"

#include <algorithm>

// Keeps one global mouse state that the host side and the card's registers share. Host calls move
// the pointer or set the button and raise movement flags. Register writes store parameters or the
// mode, or run a command that acts on that state and latches an answer for later reads. The look
// at the vertical blank turns changes into noted interrupts, which stay until a command or reset
// clears them. Parameters must be written before the command that uses them.
A2Mouse a2_mouse;

namespace {

int mouse_param_(int i) {
    // Sixteen bits, as the firmware's holes hold them: a signed bound or
    // position.
    return static_cast<int16_t>(a2_mouse.param[i] | (a2_mouse.param[i + 1] << 8));
}

void mouse_clamp_(void) {
    A2Mouse &m = a2_mouse;
    // std::clamp needs low <= high, so a reversed pair collapses to its low bound: 500 to 100 pins
    // x at 500.
    const int x = std::clamp(m.x, m.min_x, std::max(m.min_x, m.max_x));
    const int y = std::clamp(m.y, m.min_y, std::max(m.min_y, m.max_y));
    if (x != m.x || y != m.y) m.moved_read = m.moved_look = true;
    m.x = x;
    m.y = y;
}

// The new position is stored before clamping, so only a clamp that alters it raises the movement
// flags here: with default bounds 50 raises none, 2000 becomes 1023 and does.
void mouse_goto_(int x, int y) {
    a2_mouse.x = x;
    a2_mouse.y = y;
    mouse_clamp_();
}

void mouse_default_clamps_(void) {
    a2_mouse.min_x = a2_mouse.min_y = 0;
    a2_mouse.max_x = a2_mouse.max_y = A2_MOUSE_CLAMP_MAX;
}

}  // namespace

void a2_mouse_power_on(void) {
    const bool button = a2_mouse.button;  // the host's hand stays where it is
    a2_mouse = A2Mouse{};
    // Equal copies keep a button held through power-on from counting as a change.
    a2_mouse.button = a2_mouse.read_button = a2_mouse.button_look = button;
    mouse_default_clamps_();
}

void a2_mouse_reset(void) {
    a2_mouse.mode = 0;
    a2_mouse.noted = 0;
}

uint8_t a2_mouse_io_read(int reg) {
    const A2Mouse &m = a2_mouse;
    switch (reg & 0x0F) {
        case A2_MOUSE_REG_CMD: return m.status;
        case A2_MOUSE_REG_XL: return static_cast<uint8_t>(m.out_x);
        case A2_MOUSE_REG_XH: return static_cast<uint8_t>(m.out_x >> 8);
        case A2_MOUSE_REG_YL: return static_cast<uint8_t>(m.out_y);
        case A2_MOUSE_REG_YH: return static_cast<uint8_t>(m.out_y >> 8);
        case A2_MOUSE_REG_MODE: return m.mode;
        default: return 0x00;
    }
}

void a2_mouse_io_write(int reg, uint8_t v) {
    A2Mouse &m = a2_mouse;
    reg &= 0x0F;
    if (reg >= A2_MOUSE_REG_XL && reg <= A2_MOUSE_REG_YH) {
        m.param[reg - A2_MOUSE_REG_XL] = v;
        return;
    }
    if (reg == A2_MOUSE_REG_MODE) {
        m.mode = v & 0x0F;
        return;
    }
    if (reg != A2_MOUSE_REG_CMD) return;
    // Commands other than READ and SERVE therefore answer 0.
    m.status = 0;
    switch (v) {
        case A2_MOUSE_CMD_READ:
            m.status = static_cast<uint8_t>((m.button ? A2_MOUSE_ST_DOWN : 0) | (m.read_button ? A2_MOUSE_ST_WAS_DOWN : 0) |
                                            (m.moved_read ? A2_MOUSE_ST_MOVED : 0));
            m.read_button = m.button;
            m.moved_read = false;
            break;
        case A2_MOUSE_CMD_SERVE:
            m.status = static_cast<uint8_t>(m.noted & m.mode & (A2_MOUSE_IRQ_MOVE | A2_MOUSE_IRQ_BUTTON | A2_MOUSE_IRQ_VBL));
            if (!(m.mode & A2_MOUSE_ON)) m.status = 0;
            m.noted = 0;
            break;
        case A2_MOUSE_CMD_CLEAR: mouse_goto_(0, 0); break;
        case A2_MOUSE_CMD_POS: mouse_goto_(mouse_param_(0), mouse_param_(2)); break;
        case A2_MOUSE_CMD_CLAMPX:
            m.min_x = mouse_param_(0);
            m.max_x = mouse_param_(2);
            mouse_clamp_();
            break;
        case A2_MOUSE_CMD_CLAMPY:
            m.min_y = mouse_param_(0);
            m.max_y = mouse_param_(2);
            mouse_clamp_();
            break;
        case A2_MOUSE_CMD_HOME: mouse_goto_(m.min_x, m.min_y); break;
        case A2_MOUSE_CMD_INIT:
            mouse_default_clamps_();
            m.x = m.y = 0;
            m.moved_read = m.moved_look = false;
            m.noted = 0;
            m.read_button = m.button_look = m.button;
            break;
        default: return;  // not a command: nothing moves
    }
    // Reads see this copy, so host movement between reading the low and high bytes cannot mix two
    // positions.
    m.out_x = m.x;
    m.out_y = m.y;
}

void a2_mouse_vbl(void) {
    A2Mouse &m = a2_mouse;
    // Movement flagged while the mouse is off stays pending for the first look after it is turned
    // on.
    if (!(m.mode & A2_MOUSE_ON)) return;
    if (m.moved_look) m.noted |= A2_MOUSE_IRQ_MOVE;
    if (m.button != m.button_look) m.noted |= A2_MOUSE_IRQ_BUTTON;
    // With mode 0x09 and movement, 0x0A is masked to 0x08.
    m.noted |= A2_MOUSE_IRQ_VBL;
    // Only what the mode asks for interrupts; the rest is forgotten.
    m.noted &= m.mode;
    m.moved_look = false;
    m.button_look = m.button;
}

void a2_mouse_host_move(int dx, int dy) {
    if (dx == 0 && dy == 0) return;
    // Set before clamping, so pushing against an edge still counts as movement.
    a2_mouse.moved_read = a2_mouse.moved_look = true;
    mouse_goto_(a2_mouse.x + dx, a2_mouse.y + dy);
}

void a2_mouse_host_place(int x, int y) {
    if (x == a2_mouse.x && y == a2_mouse.y) return;
    a2_mouse.moved_read = a2_mouse.moved_look = true;
    mouse_goto_(x, y);
}

// Only the level is kept; a2_mouse_vbl finds changes by comparing it with the last look.
void a2_mouse_host_button(bool down) { a2_mouse.button = down; }

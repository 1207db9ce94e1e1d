// a2card_mouse.cpp - the mouse card (a2mouse) as a card of the slot table:
// MOUSE.ROM at $Cn00, its registers at $C0n0, and the card's look at the
// mouse at the start of each vertical blank as a timed event, asked for only
// while an interrupt mode is on. The machine holds one mouse card.
#include "a2iou.h"
#include "a2machine.h"
#include "a2main.h"
#include "a2mouse.h"
#include "a2slots.h"
#include "a2state.h"
#include "a2vars.h"

extern const A2Card A2_CARD_MOUSE;

namespace {

// The cycle of the card's next look, while an interrupt mode wants one.
uint32_t mc_due = 0;
bool mc_due_set = false;

void mc_irq_(int slot) {
    if (a2_mouse_irq()) a2_irq_raise(slot);
    else a2_irq_drop(slot);
}

void mc_power_on_(int slot, bool) {
    a2_mouse_power_on();
    mc_due_set = false;
    a2_irq_drop(slot);
}

void mc_reset_(int slot) {
    a2_mouse_reset();
    a2_irq_drop(slot);
}

unsigned char mc_read_(unsigned short addr) { return a2_mouse_io_read(addr & 0x0F); }

void mc_write_(unsigned short addr, unsigned char ch) {
    a2_mouse_io_write(addr & 0x0F, ch);
    // SERVE drops the line; a mode change starts or stops the looks.
    mc_irq_(a2_slot_of_io(addr));
    a2_slots_reschedule();
}

// Cycles from now to the next start of the vertical blank, in the frame
// phase the I/O unit keeps for $C019 (0: it starts now).
uint32_t mc_to_blank_(void) {
    const uint32_t pos = (a2_iou_read_frame_cycle() + 1) % A2_VIDEO_FRAME_CYCLES;
    return (A2_VIDEO_DISPLAY_CYCLES + A2_VIDEO_FRAME_CYCLES - pos) % A2_VIDEO_FRAME_CYCLES;
}

uint32_t mc_next_event_(int) {
    if (!a2_mouse_wants_vbl()) {
        mc_due_set = false;
        return A2_NO_EVENT;
    }
    const uint32_t now = static_cast<uint32_t>(A2_CLOCK);
    if (!mc_due_set) {
        mc_due = now + mc_to_blank_();
        mc_due_set = true;
    }
    const int32_t wait = static_cast<int32_t>(mc_due - now);
    return wait <= 0 ? 0 : static_cast<uint32_t>(wait);
}

void mc_event_(int slot) {
    a2_mouse_vbl();
    // The next blank, a frame on (more if the run came late).
    const uint32_t now = static_cast<uint32_t>(A2_CLOCK);
    do mc_due += A2_VIDEO_FRAME_CYCLES;
    while (static_cast<int32_t>(mc_due - now) <= 0);
    mc_irq_(slot);
}

bool mc_save_(int, A2StateOut &out) {
    const A2Mouse &m = a2_mouse;
    for (int v : {m.x, m.y, m.min_x, m.max_x, m.min_y, m.max_y, m.out_x, m.out_y}) out.i32(v);
    for (bool b : {m.button, m.read_button, m.moved_read, m.moved_look, m.button_look}) out.u8(b);
    out.u8(m.mode);
    out.u8(m.noted);
    out.u8(m.status);
    out.raw(m.param, sizeof m.param);
    return true;
}

bool mc_load_(int slot, A2StateIn &in) {
    A2Mouse m = a2_mouse;
    for (int *v : {&m.x, &m.y, &m.min_x, &m.max_x, &m.min_y, &m.max_y, &m.out_x, &m.out_y})
        *v = static_cast<int32_t>(in.u32());
    for (bool *b : {&m.button, &m.read_button, &m.moved_read, &m.moved_look, &m.button_look}) *b = in.u8() != 0;
    m.mode = static_cast<uint8_t>(in.u8() & 0x0F);
    m.noted = static_cast<uint8_t>(in.u8() & 0x0E);
    m.status = static_cast<uint8_t>(in.u8());
    for (uint8_t &p : m.param) p = static_cast<uint8_t>(in.u8());
    if (!in.ok) return false;
    a2_mouse = m;
    mc_due_set = false;
    mc_irq_(slot);
    return true;
}

}  // namespace

bool a2_mouse_installed(void) { return a2_slot_find(&A2_CARD_MOUSE) != 0; }

extern const A2Card A2_CARD_MOUSE = {
    "mouse", "mouse card with its own firmware MOUSE.ROM (default slot 5)", A2_ROM_MOUSE, -1, 0,
    mc_power_on_, mc_reset_, mc_read_, mc_write_, nullptr, nullptr,
    mc_next_event_, mc_event_, mc_save_, mc_load_,
};

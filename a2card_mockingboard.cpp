// a2card_mockingboard.cpp - the Mockingboard (a2mockingboard) as a card of
// the slot table: its $Cn00 page is I/O (the two VIAs), it has no ROM, and
// its timers end the run loop's batches only when an enabled time-out is
// due, so a music player's 60 Hz interrupt costs one event a tick. The
// machine holds one Mockingboard; a second one answers in its slot as the
// same card.
#include "a2mockingboard.h"
#include "a2machine.h"
#include "a2slots.h"
#include "a2state.h"
#include "a2vars.h"

extern const A2Card A2_CARD_MOCKINGBOARD;

namespace {

// A VIA access is made in the last cycle its instruction has charged.
uint32_t mbc_access_(void) { return static_cast<uint32_t>(A2_CLOCK) - 1; }

void mbc_irq_(int slot, uint32_t now) {
    if (a2_mb_irq(now)) a2_irq_raise(slot);
    else a2_irq_drop(slot);
}

void mbc_power_on_(int slot, bool) {
    a2_mb_power_on(static_cast<uint32_t>(A2_CLOCK));
    a2_irq_drop(slot);
}

void mbc_reset_(int slot) {
    a2_mb_reset(static_cast<uint32_t>(A2_CLOCK));
    a2_irq_drop(slot);
}

// The registers whose access can move the card's next interrupt or its
// line: the timers' counters and high latch, the flags, the enables and
// the timer mode. The ports (the sound chips' bus, most of the traffic)
// leave the run loop's batch alone.
bool mbc_timing_(unsigned short addr, bool write) {
    const int reg = addr & 0x0F;
    if (!write) return reg == A2_VIA_T1CL || reg == A2_VIA_T2CL;
    return reg == A2_VIA_T1CH || reg == A2_VIA_T1LH || reg == A2_VIA_T2CH || reg == A2_VIA_ACR ||
           reg == A2_VIA_IFR || reg == A2_VIA_IER;
}

unsigned char mbc_read_(unsigned short addr) {
    const uint32_t now = mbc_access_();
    const unsigned char v = a2_mb_read(addr & 0xFF, now);
    if (mbc_timing_(addr, false)) {
        mbc_irq_(a2_slot_of_page(addr), now);
        a2_slots_reschedule();
    }
    return v;
}

void mbc_write_(unsigned short addr, unsigned char ch) {
    const uint32_t now = mbc_access_();
    a2_mb_write(addr & 0xFF, ch, now);
    if (mbc_timing_(addr, true)) {
        mbc_irq_(a2_slot_of_page(addr), now);
        a2_slots_reschedule();
    }
}

// The event comes when the first cycle with the flag set has passed, so
// the instruction boundary that follows sees the line low. While the line
// is low nothing is due: only an access clears a flag or an enable, and
// every such access looks at the line again. The run loop asks before each
// instruction of the interrupt's entry, so that answer comes first.
uint32_t mbc_next_event_(int slot) {
    if (a2_irq_lines & (1u << slot)) return A2_NO_EVENT;
    const uint32_t now = mbc_access_();
    const uint32_t wait = a2_mb_next_event(now);
    return wait;  // 0, due now: the line goes low at once
}

void mbc_event_(int slot) { mbc_irq_(slot, mbc_access_()); }

void mbc_save_via_(A2StateOut &out, const A2Via &v) {
    for (uint8_t b : {v.orb, v.ora, v.ddrb, v.ddra, v.sr, v.acr, v.pcr, v.ier, v.ifr, v.pa_in, v.pb_in, v.t2_latch_lo})
        out.u8(b);
    out.u16(v.t1_latch);
    out.u32(v.t1_next);
    out.u32(v.t1_prev);
    out.u8(v.t1_pending);
    out.u32(v.t2_next);
    out.u8(v.t2_pending);
}

void mbc_load_via_(A2StateIn &in, A2Via &v) {
    for (uint8_t *b : {&v.orb, &v.ora, &v.ddrb, &v.ddra, &v.sr, &v.acr, &v.pcr, &v.ier, &v.ifr, &v.pa_in, &v.pb_in,
                       &v.t2_latch_lo})
        *b = static_cast<uint8_t>(in.u8());
    v.t1_latch = static_cast<uint16_t>(in.u16());
    v.t1_next = in.u32();
    v.t1_prev = in.u32();
    v.t1_pending = in.u8() != 0;
    v.t2_next = in.u32();
    v.t2_pending = in.u8() != 0;
}

// The chip's registers and generators; the sampling is the front end's
// and starts afresh.
void mbc_save_ay_(A2StateOut &out, const A2Ay &a) {
    out.raw(a.regs, sizeof a.regs);
    out.u8(a.addr);
    for (uint32_t t : a.tone_left) out.u32(t);
    out.u32(a.noise_left);
    out.u32(a.env_left);
    out.u32(a.lfsr);
    for (uint8_t b : {a.tone_bits, a.env_step, a.env_up, a.env_holding, a.env_level, a.phase}) out.u8(b);
}

void mbc_load_ay_(A2StateIn &in, A2Ay &a) {
    for (uint8_t &r : a.regs) r = static_cast<uint8_t>(in.u8());
    a.addr = static_cast<uint8_t>(in.u8());
    for (uint32_t &t : a.tone_left) t = in.u32() | 1u;  // never 0: a counter at 0 has acted
    a.noise_left = in.u32() | 1u;
    a.env_left = in.u32() | 1u;
    a.lfsr = in.u32() & 0x1FFFF;
    if (a.lfsr == 0) a.lfsr = 1;
    for (uint8_t *b : {&a.tone_bits, &a.env_step, &a.env_up, &a.env_holding, &a.env_level, &a.phase})
        *b = static_cast<uint8_t>(in.u8());
    a.tone_bits &= 7;
    a.env_step &= 15;
    a.env_level &= 15;
    a.phase &= 7;
    a2_ay_write(a, A2_AY_MIXER, a.regs[A2_AY_MIXER]);  // works out what sounds again
}

bool mbc_save_(int, A2StateOut &out) {
    for (int c = 0; c < A2_MB_CHIPS; c++) {
        mbc_save_via_(out, a2_mb_via[c]);
        mbc_save_ay_(out, a2_mb_ay[c]);
    }
    return true;
}

bool mbc_load_(int slot, A2StateIn &in) {
    A2Via via[A2_MB_CHIPS] = {a2_mb_via[0], a2_mb_via[1]};
    A2Ay ay[A2_MB_CHIPS] = {a2_mb_ay[0], a2_mb_ay[1]};
    for (int c = 0; c < A2_MB_CHIPS; c++) {
        mbc_load_via_(in, via[c]);
        mbc_load_ay_(in, ay[c]);
    }
    if (!in.ok) return false;
    for (int c = 0; c < A2_MB_CHIPS; c++) {
        a2_mb_via[c] = via[c];
        a2_mb_ay[c] = ay[c];
    }
    mbc_irq_(slot, static_cast<uint32_t>(A2_CLOCK) - 1);
    return true;
}

}  // namespace

bool a2_mb_installed(void) { return a2_slot_find(&A2_CARD_MOCKINGBOARD) != 0; }

extern const A2Card A2_CARD_MOCKINGBOARD = {
    "mockingboard", "Mockingboard: two 6522 VIAs and two AY-3-8910s, stereo (default slot 4)", -1, -1, 0,
    mbc_power_on_, mbc_reset_, nullptr, nullptr, mbc_read_, mbc_write_,
    mbc_next_event_, mbc_event_, mbc_save_, mbc_load_,
};

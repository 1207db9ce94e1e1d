// a2via.cpp - the 6522's registers and its two timers, worked out from the
// cycle of each access rather than ticked (a2via.h has the timing).
#include "a2via.h"

namespace {

// Whether cycle a comes at or after cycle b, on the wrapping counter.
inline bool via_reached_(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) >= 0; }

inline bool via_t1_free_(const A2Via &via) { return (via.acr & A2_VIA_ACR_T1_FREE) != 0; }

// Timer 1's counter in cycle now (after an update to now).
uint16_t via_t1_value_(const A2Via &via, uint32_t now) {
    if (via_t1_free_(via) && now == via.t1_prev) return 0xFFFF;
    // Counting down to $FFFF at t1_next; a one-shot timer past its
    // time-out keeps counting, which the wrap to sixteen bits gives.
    return static_cast<uint16_t>(via.t1_next - 1 - now);
}

uint16_t via_t2_value_(const A2Via &via, uint32_t now) { return static_cast<uint16_t>(via.t2_next - 1 - now); }

void via_set_ifr_any_(A2Via &via) {
    via.ifr = static_cast<uint8_t>((via.ifr & 0x7F) | ((via.ifr & via.ier & 0x7F) ? A2_VIA_IRQ_ANY : 0));
}

void via_clear_flags_(A2Via &via, uint8_t bits) {
    via.ifr = static_cast<uint8_t>(via.ifr & ~bits);
    via_set_ifr_any_(via);
}

}  // namespace

void a2_via_update(A2Via &via, uint32_t now) {
    if (via.t1_pending && via_reached_(now, via.t1_next)) {
        via.ifr |= A2_VIA_IRQ_T1;
        if (via_t1_free_(via)) {
            // Each period is the latch at its reload plus the 0 and $FFFF
            // cycles; the latch cannot have changed in between, as every
            // write updates first.
            const uint32_t period = static_cast<uint32_t>(via.t1_latch) + 2;
            const uint32_t periods = (now - via.t1_next) / period;
            via.t1_prev = via.t1_next + periods * period;
            via.t1_next = via.t1_prev + period;
        } else {
            via.t1_pending = false;
        }
    }
    if (via.t2_pending && via_reached_(now, via.t2_next)) {
        via.ifr |= A2_VIA_IRQ_T2;
        via.t2_pending = false;
    }
    via_set_ifr_any_(via);
}

uint32_t a2_via_next_irq(const A2Via &via, uint32_t now) {
    if (a2_via_irq(via)) return 0;
    uint32_t best = A2_VIA_NEVER;
    if (via.t1_pending && (via.ier & A2_VIA_IRQ_T1)) best = via.t1_next - now;
    if (via.t2_pending && (via.ier & A2_VIA_IRQ_T2) && via.t2_next - now < best) best = via.t2_next - now;
    return best;
}

void a2_via_power_on(A2Via &via, uint32_t now) {
    via = A2Via{};
    via.pa_in = via.pb_in = 0xFF;
    via.t1_next = via.t1_prev = via.t2_next = now;
    a2_via_reset(via, now);
}

void a2_via_reset(A2Via &via, uint32_t now) {
    a2_via_update(via, now);
    via.orb = via.ora = via.ddrb = via.ddra = 0;
    via.acr = via.pcr = via.ier = via.ifr = 0;
    // The counters run on; with the flags cleared and no write since, no
    // time-out sets one again.
    via.t1_pending = via.t2_pending = false;
}

namespace {

// A register's value in cycle now, the VIA updated to now.
uint8_t via_value_(const A2Via &v, int reg, uint32_t now) {
    switch (reg & 0xF) {
        case A2_VIA_ORB: return a2_via_port_b(v);
        case A2_VIA_ORA:
        case A2_VIA_ORA_NH: return a2_via_port_a(v);
        case A2_VIA_DDRB: return v.ddrb;
        case A2_VIA_DDRA: return v.ddra;
        case A2_VIA_T1CL: return static_cast<uint8_t>(via_t1_value_(v, now));
        case A2_VIA_T1CH: return static_cast<uint8_t>(via_t1_value_(v, now) >> 8);
        case A2_VIA_T1LL: return static_cast<uint8_t>(v.t1_latch);
        case A2_VIA_T1LH: return static_cast<uint8_t>(v.t1_latch >> 8);
        case A2_VIA_T2CL: return static_cast<uint8_t>(via_t2_value_(v, now));
        case A2_VIA_T2CH: return static_cast<uint8_t>(via_t2_value_(v, now) >> 8);
        case A2_VIA_SR: return v.sr;
        case A2_VIA_ACR: return v.acr;
        case A2_VIA_PCR: return v.pcr;
        case A2_VIA_IFR: return v.ifr;
        default: return static_cast<uint8_t>(v.ier | A2_VIA_IRQ_ANY);  // IER: bit 7 reads 1
    }
}

}  // namespace

uint8_t a2_via_peek(const A2Via &via, int reg, uint32_t now) {
    A2Via v = via;
    a2_via_update(v, now);
    return via_value_(v, reg, now);
}

uint8_t a2_via_read(A2Via &via, int reg, uint32_t now) {
    a2_via_update(via, now);
    const uint8_t v = via_value_(via, reg, now);
    // Reading a timer's low counter byte acknowledges its time-out.
    if ((reg & 0xF) == A2_VIA_T1CL) via_clear_flags_(via, A2_VIA_IRQ_T1);
    if ((reg & 0xF) == A2_VIA_T2CL) via_clear_flags_(via, A2_VIA_IRQ_T2);
    return v;
}

void a2_via_write(A2Via &via, int reg, uint8_t v, uint32_t now) {
    a2_via_update(via, now);
    switch (reg & 0xF) {
        case A2_VIA_ORB: via.orb = v; break;
        case A2_VIA_ORA:
        case A2_VIA_ORA_NH: via.ora = v; break;
        case A2_VIA_DDRB: via.ddrb = v; break;
        case A2_VIA_DDRA: via.ddra = v; break;
        case A2_VIA_T1CL:
        case A2_VIA_T1LL: via.t1_latch = static_cast<uint16_t>((via.t1_latch & 0xFF00) | v); break;
        case A2_VIA_T1CH:
            // Latch to counter: N in the next cycle, $FFFF N+1 cycles later.
            via.t1_latch = static_cast<uint16_t>((via.t1_latch & 0x00FF) | (v << 8));
            via.t1_next = now + 2 + via.t1_latch;
            via.t1_prev = now;
            via.t1_pending = true;
            via_clear_flags_(via, A2_VIA_IRQ_T1);
            break;
        case A2_VIA_T1LH:
            // The latch only, no transfer; it too acknowledges timer 1.
            via.t1_latch = static_cast<uint16_t>((via.t1_latch & 0x00FF) | (v << 8));
            via_clear_flags_(via, A2_VIA_IRQ_T1);
            break;
        case A2_VIA_T2CL: via.t2_latch_lo = v; break;
        case A2_VIA_T2CH:
            via.t2_next = now + 2 + static_cast<uint32_t>(via.t2_latch_lo | (v << 8));
            via.t2_pending = true;
            via_clear_flags_(via, A2_VIA_IRQ_T2);
            break;
        case A2_VIA_SR: via.sr = v; break;
        case A2_VIA_ACR: {
            const bool was_free = via_t1_free_(via);
            via.acr = v;
            if (!was_free && via_t1_free_(via) && !via.t1_pending) {
                // A one-shot count left running past its time-out: the
                // next pass through $FFFF now reloads and sets the flag.
                via.t1_next = now + 1 + via_t1_value_(via, now);
                via.t1_pending = true;
            }
            break;
        }
        case A2_VIA_PCR: via.pcr = v; break;
        case A2_VIA_IFR: via_clear_flags_(via, v & 0x7F); break;
        default:  // IER: bit 7 says whether the 1 bits set or clear
            if (v & A2_VIA_IRQ_ANY) via.ier = static_cast<uint8_t>(via.ier | (v & 0x7F));
            else via.ier = static_cast<uint8_t>(via.ier & ~v);
            via.ier &= 0x7F;
            via_set_ifr_any_(via);
            break;
    }
}

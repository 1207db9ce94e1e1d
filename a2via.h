// a2via.h - the 6522 Versatile Interface Adapter, as a sound card uses it.
//
// What is emulated: the two eight-bit ports with their data direction
// registers, timer 1 in one-shot and free-running mode, timer 2 in one-shot
// mode, the interrupt flag and enable registers and the IRQ output they
// make. The shift register, the auxiliary and peripheral control registers
// are held and read back; the handshake lines CA1/CA2/CB1/CB2, shifting,
// timer 2 counting PB6 pulses and timer 1's PB7 output are left out (the
// Mockingboard wires none of them).
//
// How it is driven: every call takes `now`, the processor cycle of the
// access (A2_CLOCK - 1 for the cycle a load or store makes its access).
// The timers are not ticked: each holds the cycle of its next time-out and
// the counter is worked out from it, so a VIA costs nothing between
// accesses. a2_via_next_irq says how many cycles from now the IRQ output
// would go active, for a run loop that wants to stop there.
//
// Counter timing, as the data sheet draws it: after a write of the high
// counter byte in cycle w, a read in cycle w+1 sees N (the latch), in w+1+k
// sees N-k, in w+N+1 sees 0 and in w+N+2 sees $FFFF, the cycle the
// interrupt flag sets (N + 1.5 cycles after the write, the flag being
// visible from the next full cycle). In free-running mode timer 1 then
// reloads from the latches, so time-outs follow every N+2 cycles; in
// one-shot mode both timers count on down from $FFFF and set no flag until
// written again. A flag set in the cycle of a read that clears it is
// cleared.
#pragma once

#include <cstdint>

// Register offsets, the data sheet's names.
enum A2ViaReg : int {
    A2_VIA_ORB = 0x0, A2_VIA_ORA = 0x1, A2_VIA_DDRB = 0x2, A2_VIA_DDRA = 0x3,
    A2_VIA_T1CL = 0x4, A2_VIA_T1CH = 0x5, A2_VIA_T1LL = 0x6, A2_VIA_T1LH = 0x7,
    A2_VIA_T2CL = 0x8, A2_VIA_T2CH = 0x9, A2_VIA_SR = 0xA, A2_VIA_ACR = 0xB,
    A2_VIA_PCR = 0xC, A2_VIA_IFR = 0xD, A2_VIA_IER = 0xE, A2_VIA_ORA_NH = 0xF,
};

// Interrupt flag and enable bits.
constexpr uint8_t A2_VIA_IRQ_T1 = 0x40;
constexpr uint8_t A2_VIA_IRQ_T2 = 0x20;
constexpr uint8_t A2_VIA_IRQ_ANY = 0x80;  // IFR: some enabled flag is set; IER: set/clear
// ACR bit 6: timer 1 free-running.
constexpr uint8_t A2_VIA_ACR_T1_FREE = 0x40;

// a2_via_next_irq's answer when nothing will raise the IRQ output.
constexpr uint32_t A2_VIA_NEVER = UINT32_MAX;

struct A2Via {
    uint8_t orb, ora, ddrb, ddra;
    uint8_t sr, acr, pcr, ier, ifr;
    // The levels the outside world puts on each port's pins that the VIA
    // does not drive itself (lines with their direction bit 0). Undriven
    // lines read high.
    uint8_t pa_in, pb_in;
    uint16_t t1_latch;
    uint8_t t2_latch_lo;
    // Timer 1: the cycle of its next time-out (the counter reads $FFFF
    // then), whether that time-out sets the flag, and the cycle of the last
    // free-running time-out (the one cycle it reads $FFFF before the reload).
    uint32_t t1_next, t1_prev;
    bool t1_pending;
    uint32_t t2_next;
    bool t2_pending;
};

// Power-on: ports inputs, timers stopped with their flags clear.
void a2_via_power_on(A2Via &via, uint32_t now);
// The RESET line: clears the port, direction, control and interrupt
// registers; the counters and latches run on.
void a2_via_reset(A2Via &via, uint32_t now);

uint8_t a2_via_read(A2Via &via, int reg, uint32_t now);
void a2_via_write(A2Via &via, int reg, uint8_t v, uint32_t now);
// What a read would return, changing nothing (no flag is cleared).
uint8_t a2_via_peek(const A2Via &via, int reg, uint32_t now);

// Sets the flags of the time-outs up to now.
void a2_via_update(A2Via &via, uint32_t now);
// The IRQ output, as of the last access or update.
inline bool a2_via_irq(const A2Via &via) { return (via.ifr & via.ier & 0x7F) != 0; }
// Cycles from now until the IRQ output goes active with no access in
// between: 0 when it is active already, A2_VIA_NEVER when no enabled timer
// is due to time out. Call after a2_via_update(now).
uint32_t a2_via_next_irq(const A2Via &via, uint32_t now);

// The levels on the port pins: what the VIA drives, and the outside
// world's levels on the others.
inline uint8_t a2_via_port_a(const A2Via &via) {
    return static_cast<uint8_t>((via.ora & via.ddra) | (via.pa_in & ~via.ddra));
}
inline uint8_t a2_via_port_b(const A2Via &via) {
    return static_cast<uint8_t>((via.orb & via.ddrb) | (via.pb_in & ~via.ddrb));
}

// a2mockingboard.cpp - the Mockingboard's two VIAs and their sound chips:
// port writes turned into the chips' bus cycles, and the samples kept for
// the front end.
#include "a2mockingboard.h"

#include <algorithm>
#include <cstring>

#include "a2machine.h"

A2Via a2_mb_via[A2_MB_CHIPS];
A2Ay a2_mb_ay[A2_MB_CHIPS];

namespace {

constexpr unsigned MB_VIA_SELECT = 0x80;  // A7: which VIA
constexpr uint32_t MB_LONGEST_WAIT = 1u << 30;

// Rendering: each chip's samples not yet taken, and the cycle it has been
// run up to.
float mb_samples[A2_MB_CHIPS][A2_MB_AUDIO_BUFFER];
int mb_count[A2_MB_CHIPS];
uint32_t mb_rendered[A2_MB_CHIPS];
bool mb_rendering = false;

void mb_run_(int chip, uint32_t now) {
    if (!mb_rendering) return;
    const int32_t ahead = static_cast<int32_t>(now - mb_rendered[chip]);
    if (ahead <= 0) return;
    mb_rendered[chip] = now;
    mb_count[chip] += a2_ay_run(a2_mb_ay[chip], static_cast<uint32_t>(ahead), mb_samples[chip] + mb_count[chip],
                                A2_MB_AUDIO_BUFFER - mb_count[chip]);
}

// The chip's bus after a change of its VIA's ports.
void mb_bus_(int chip, uint32_t now) {
    A2Via &via = a2_mb_via[chip];
    A2Ay &ay = a2_mb_ay[chip];
    const uint8_t b = a2_via_port_b(via);
    via.pa_in = 0xFF;  // the chip drives port A only while read
    if (!(b & A2_MB_RESET_N)) {
        mb_run_(chip, now);
        a2_ay_reset(ay);
        return;
    }
    switch (b & (A2_MB_BDIR | A2_MB_BC1)) {
        case A2_MB_BDIR | A2_MB_BC1: ay.addr = a2_via_port_a(via); break;
        case A2_MB_BDIR:
            if (ay.addr < A2_AY_REGS) {
                mb_run_(chip, now);
                a2_ay_write(ay, ay.addr, a2_via_port_a(via));
            }
            break;
        case A2_MB_BC1:
            if (ay.addr < A2_AY_REGS) via.pa_in = a2_ay_read(ay, ay.addr);
            break;
        default: break;
    }
}

bool mb_port_reg_(int reg) {
    return reg == A2_VIA_ORB || reg == A2_VIA_ORA || reg == A2_VIA_DDRB || reg == A2_VIA_DDRA || reg == A2_VIA_ORA_NH;
}

}  // namespace

void a2_mb_power_on(uint32_t now) {
    for (int c = 0; c < A2_MB_CHIPS; c++) {
        a2_via_power_on(a2_mb_via[c], now);
        a2_ay_reset(a2_mb_ay[c]);
        mb_rendered[c] = now;
    }
}

void a2_mb_reset(uint32_t now) {
    for (int c = 0; c < A2_MB_CHIPS; c++) {
        a2_via_reset(a2_mb_via[c], now);
        mb_bus_(c, now);
    }
}

uint8_t a2_mb_read(unsigned addr, uint32_t now) {
    const int chip = (addr & MB_VIA_SELECT) ? 1 : 0;
    return a2_via_read(a2_mb_via[chip], static_cast<int>(addr & 0x0F), now);
}

uint8_t a2_mb_peek(unsigned addr, uint32_t now) {
    const int chip = (addr & MB_VIA_SELECT) ? 1 : 0;
    return a2_via_peek(a2_mb_via[chip], static_cast<int>(addr & 0x0F), now);
}

void a2_mb_write(unsigned addr, uint8_t v, uint32_t now) {
    const int chip = (addr & MB_VIA_SELECT) ? 1 : 0;
    const int reg = static_cast<int>(addr & 0x0F);
    a2_via_write(a2_mb_via[chip], reg, v, now);
    if (mb_port_reg_(reg)) mb_bus_(chip, now);
}

bool a2_mb_irq(uint32_t now) {
    bool low = false;
    for (A2Via &via : a2_mb_via) {
        a2_via_update(via, now);
        low |= a2_via_irq(via);
    }
    return low;
}

uint32_t a2_mb_next_event(uint32_t now) {
    uint32_t best = MB_LONGEST_WAIT;
    for (A2Via &via : a2_mb_via) {
        a2_via_update(via, now);
        best = std::min(best, a2_via_next_irq(via, now));
    }
    return best;
}

void a2_mb_audio_rate(double rate, uint32_t now) {
    mb_rendering = rate > 0.0;
    for (int c = 0; c < A2_MB_CHIPS; c++) {
        a2_ay_set_rate(a2_mb_ay[c], mb_rendering ? A2_CPU_HZ / rate : 0.0);
        mb_count[c] = 0;
        mb_rendered[c] = now;
    }
}

int a2_mb_audio_take(float *left, float *right, int max, uint32_t now) {
    if (!mb_rendering) return 0;
    for (int c = 0; c < A2_MB_CHIPS; c++) mb_run_(c, now);
    // Both chips run from the same start at the same rate: their counts
    // agree but for a sample finishing in one run and not the other.
    const int n = std::max(0, std::min({max, mb_count[0], mb_count[1]}));
    float *const out[A2_MB_CHIPS] = {left, right};
    for (int c = 0; c < A2_MB_CHIPS; c++) {
        std::memcpy(out[c], mb_samples[c], sizeof(float) * static_cast<size_t>(n));
        std::memmove(mb_samples[c], mb_samples[c] + n, sizeof(float) * static_cast<size_t>(mb_count[c] - n));
        mb_count[c] -= n;
    }
    return n;
}

// a2ay.cpp - the AY-3-8910's generators, run from event to event.
#include "a2ay.h"

#include <cmath>

namespace {

constexpr uint32_t AY_TICK_CLOCKS = 8;   // a tone period TP is TP ticks high, TP low
constexpr uint8_t AY_NOISE_BIT = 0x08;
constexpr uint8_t AY_ENV_BIT = 0x10;
constexpr uint32_t AY_IDLE = UINT32_MAX;

// Bits that each register holds.
constexpr uint8_t AY_MASK[A2_AY_REGS] = {0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0x1F, 0xFF,
                                         0x1F, 0x1F, 0x1F, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF};

uint32_t ay_tone_period_(const A2Ay &ay, int ch) {
    const uint32_t tp = ay.regs[2 * ch] | ((ay.regs[2 * ch + 1] & 0x0F) << 8);
    return tp ? tp : 1;
}
uint32_t ay_noise_period_(const A2Ay &ay) {
    const uint32_t np = ay.regs[A2_AY_NOISE] & 0x1F;
    return 2 * (np ? np : 1);
}
uint32_t ay_env_period_(const A2Ay &ay) {
    const uint32_t ep = ay.regs[A2_AY_ENV_FINE] | (ay.regs[A2_AY_ENV_COARSE] << 8);
    return 2 * (ep ? ep : 1);
}

// The level from the generators' bits: a channel sounds while its tone
// (or a disabled tone) and its noise (or disabled noise) are both high.
inline void ay_level_(A2Ay &ay) {
    const uint8_t noise = (ay.lfsr & 1) ? 0x07 : 0x00;
    ay.level = ay.sums[(ay.tone_bits | ay.tone_off) & (noise | ay.noise_off) & 0x07];
}

// After a register write or an envelope step: which generators anyone can
// hear, the level of each set of sounding channels, and the level now.
void ay_mix_(A2Ay &ay) {
    const uint8_t mixer = ay.regs[A2_AY_MIXER];
    uint8_t active = 0;
    float vol[3];
    for (int ch = 0; ch < 3; ch++) {
        const uint8_t amp = ay.regs[A2_AY_AMP_A + ch];
        const bool env = (amp & A2_AY_AMP_ENVELOPE) != 0;
        const int v = env ? ay.env_level : (amp & 0x0F);
        vol[ch] = A2_AY_VOLUME[v] * (1.0f / 3.0f);
        if (env) active |= AY_ENV_BIT;
        if (v || env) {
            if (!(mixer & (1u << ch))) active |= static_cast<uint8_t>(1u << ch);
            if (!(mixer & (AY_NOISE_BIT << ch))) active |= AY_NOISE_BIT;
        }
    }
    for (int m = 0; m < 8; m++)
        ay.sums[m] = ((m & 1) ? vol[0] : 0.0f) + ((m & 2) ? vol[1] : 0.0f) + ((m & 4) ? vol[2] : 0.0f);
    if (ay.env_holding) active &= static_cast<uint8_t>(~AY_ENV_BIT);
    ay.active = active;
    ay.tone_off = mixer & 0x07;
    ay.noise_off = (mixer >> 3) & 0x07;
    ay_level_(ay);
}

void ay_env_restart_(A2Ay &ay) {
    ay.env_step = 0;
    ay.env_up = (ay.regs[A2_AY_ENV_SHAPE] & A2_AY_ENV_ATT) ? 1 : 0;
    ay.env_holding = 0;
    ay.env_level = ay.env_up ? 0 : 15;
    ay.env_left = ay_env_period_(ay);
}

// One envelope step; at the end of a sweep the shape decides what follows.
void ay_env_step_(A2Ay &ay) {
    if (ay.env_holding) return;
    if (++ay.env_step < 16) {
        ay.env_level = static_cast<uint8_t>(ay.env_up ? ay.env_step : 15 - ay.env_step);
        return;
    }
    const uint8_t shape = ay.regs[A2_AY_ENV_SHAPE];
    if (!(shape & A2_AY_ENV_CONT)) {
        ay.env_holding = 1;
        ay.env_level = 0;
    } else if (shape & A2_AY_ENV_HOLD) {
        ay.env_holding = 1;
        const bool high = (shape & A2_AY_ENV_ALT) ? !ay.env_up : ay.env_up;
        ay.env_level = high ? 15 : 0;
    } else {
        ay.env_step = 0;
        if (shape & A2_AY_ENV_ALT) ay.env_up ^= 1;
        ay.env_level = ay.env_up ? 0 : 15;
    }
}

// A counter whose period changes goes on from the ticks it has counted.
uint32_t ay_repace_(uint32_t left, uint32_t old_period, uint32_t new_period) {
    const uint32_t done = left < old_period ? old_period - left : 0;
    return new_period > done ? new_period - done : 1;
}

// The level holds for n clocks: complete the sample spans they cover. The
// span in progress takes its share; the spans wholly inside are the level
// itself, written without arithmetic; the rest starts the next span.
int ay_integrate_(A2Ay &ay, uint32_t n, float *out, int room, int put) {
    double rem = static_cast<double>(n);
    const double space = ay.cps - ay.filled;
    if (rem < space) {
        ay.filled += rem;
        ay.acc += ay.level * rem;
        return put;
    }
    ay.acc += ay.level * space;
    rem -= space;
    if (put < room) out[put++] = static_cast<float>(ay.acc * ay.per_clock);
    uint32_t whole = static_cast<uint32_t>(rem * ay.per_clock);
    rem -= whole * ay.cps;
    // Rounding may leave the split a hair off either way.
    if (rem < 0.0) {
        whole--;
        rem += ay.cps;
    } else if (rem >= ay.cps) {
        whole++;
        rem -= ay.cps;
    }
    const int fill = static_cast<int>(whole < static_cast<uint32_t>(room - put) ? whole : static_cast<uint32_t>(room - put));
    const float level = ay.level;
    for (int i = 0; i < fill; i++) out[put + i] = level;
    put += fill;
    ay.filled = rem;
    ay.acc = ay.level * rem;
    return put;
}

}  // namespace

// 2^((v - 15) / 2): 3 dB a step down from full scale.
const float A2_AY_VOLUME[16] = {
    0.0f, 0.00781250f, 0.01104854f, 0.01562500f, 0.02209709f, 0.03125000f, 0.04419417f, 0.06250000f,
    0.08838835f, 0.12500000f, 0.17677670f, 0.25000000f, 0.35355339f, 0.50000000f, 0.70710678f, 1.00000000f,
};

void a2_ay_reset(A2Ay &ay) {
    // The sampling belongs to the output, not the chip: a reset mid-stream
    // keeps the span it is in.
    const double cps = ay.cps, per_clock = ay.per_clock, filled = ay.filled, acc = ay.acc;
    ay = A2Ay{};
    ay.cps = cps;
    ay.per_clock = per_clock;
    ay.filled = filled;
    ay.acc = acc;
    ay.lfsr = 1;
    for (int ch = 0; ch < 3; ch++) ay.tone_left[ch] = 1;
    ay.noise_left = ay_noise_period_(ay);
    ay_env_restart_(ay);
    ay_mix_(ay);
}

void a2_ay_set_rate(A2Ay &ay, double clocks_per_sample) {
    ay.cps = clocks_per_sample > 0.0 ? clocks_per_sample : 0.0;
    ay.per_clock = ay.cps > 0.0 ? 1.0 / ay.cps : 0.0;
    ay.filled = ay.acc = 0.0;
}

uint8_t a2_ay_read(const A2Ay &ay, int reg) { return ay.regs[reg & 0x0F]; }

void a2_ay_write(A2Ay &ay, int reg, uint8_t v) {
    reg &= 0x0F;
    v &= AY_MASK[reg];
    if (reg <= A2_AY_TONE_C_COARSE) {
        const int ch = reg >> 1;
        const uint32_t old = ay_tone_period_(ay, ch);
        ay.regs[reg] = v;
        ay.tone_left[ch] = ay_repace_(ay.tone_left[ch], old, ay_tone_period_(ay, ch));
    } else if (reg == A2_AY_NOISE) {
        const uint32_t old = ay_noise_period_(ay);
        ay.regs[reg] = v;
        ay.noise_left = ay_repace_(ay.noise_left, old, ay_noise_period_(ay));
    } else if (reg == A2_AY_ENV_FINE || reg == A2_AY_ENV_COARSE) {
        const uint32_t old = ay_env_period_(ay);
        ay.regs[reg] = v;
        ay.env_left = ay_repace_(ay.env_left, old, ay_env_period_(ay));
    } else {
        ay.regs[reg] = v;
        // Writing the shape starts the envelope again, even with the same value.
        if (reg == A2_AY_ENV_SHAPE) ay_env_restart_(ay);
    }
    ay_mix_(ay);
}

int a2_ay_run(A2Ay &ay, uint32_t clocks, float *out, int room) {
    if (ay.cps <= 0.0) return 0;
    int put = 0;
    while (clocks > 0) {
        uint32_t next = AY_IDLE;
        const uint8_t act = ay.active;
        for (int ch = 0; ch < 3; ch++)
            if ((act >> ch & 1) && ay.tone_left[ch] < next) next = ay.tone_left[ch];
        if ((act & AY_NOISE_BIT) && ay.noise_left < next) next = ay.noise_left;
        if ((act & AY_ENV_BIT) && ay.env_left < next) next = ay.env_left;
        if (next == AY_IDLE) {
            // Nothing moves: the level holds for the whole run.
            put = ay_integrate_(ay, clocks, out, room, put);
            break;
        }
        const uint32_t to_event = next * AY_TICK_CLOCKS - ay.phase;
        const uint32_t step = clocks < to_event ? clocks : to_event;
        put = ay_integrate_(ay, step, out, room, put);
        clocks -= step;
        const uint32_t ticks = (ay.phase + step) / AY_TICK_CLOCKS;
        ay.phase = static_cast<uint8_t>((ay.phase + step) % AY_TICK_CLOCKS);
        if (ticks == 0) continue;
        bool changed = false, env_moved = false;
        for (int ch = 0; ch < 3; ch++) {
            if (!(act >> ch & 1)) continue;
            ay.tone_left[ch] -= ticks;
            if (ay.tone_left[ch] == 0) {
                ay.tone_bits ^= static_cast<uint8_t>(1u << ch);
                ay.tone_left[ch] = ay_tone_period_(ay, ch);
                changed = true;
            }
        }
        if (act & AY_NOISE_BIT) {
            ay.noise_left -= ticks;
            if (ay.noise_left == 0) {
                const uint32_t bit = (ay.lfsr ^ (ay.lfsr >> 3)) & 1;
                ay.lfsr = (ay.lfsr >> 1) | (bit << 16);
                ay.noise_left = ay_noise_period_(ay);
                changed = true;
            }
        }
        if (act & AY_ENV_BIT) {
            ay.env_left -= ticks;
            if (ay.env_left == 0) {
                ay_env_step_(ay);
                ay.env_left = ay_env_period_(ay);
                env_moved = true;
            }
        }
        if (env_moved) ay_mix_(ay);
        else if (changed) ay_level_(ay);
    }
    return put;
}

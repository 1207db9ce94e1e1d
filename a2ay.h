// a2ay.h - the General Instrument AY-3-8910 programmable sound generator.
//
// What is emulated: the sixteen registers, the three square-wave tone
// channels (period 16 x TP clocks, a 12-bit TP, 0 counting as 1), the noise
// generator (a 17-bit shift register with taps at bits 0 and 3, shifted
// every 16 x NP clocks), the mixer (register 7, a 0 bit enables), the
// amplitude registers with their envelope bit, the envelope generator with
// its sixteen shapes (16 steps a sweep, a step every 16 x EP clocks, so a
// sweep of 256 x EP) and the logarithmic volume table (3 dB a step, level 0
// silent). The I/O ports of registers 14 and 15 are only held.
//
// What is left out: the analogue output stage (the three channels are
// summed linearly), the exact phase relation of a generator nothing can
// hear: a tone channel that is disabled or silent, the noise when no
// audible channel takes it, and the envelope when no channel uses it stand
// still until they are heard again.
//
// How it is driven: the chip is clocked by the Apple's processor clock
// (1.0205 MHz on the Mockingboard), so time is counted in processor
// cycles. Before each register write the owner runs the chip up to the
// write's cycle with a2_ay_run, which renders output samples at the rate
// set by a2_ay_set_rate: each sample is the mean output level over its
// span of cycles (a box filter), the fraction of a span left at the end of
// a run carried into the next, so a stream cut into any number of runs is
// the same stream, with no step at the cuts. With no rate set a run only
// keeps time. Generators change state only at their own events, so a run
// costs a little a sample and a little an edge.
#pragma once

#include <cstdint>

// Register numbers.
enum A2AyReg : int {
    A2_AY_TONE_A_FINE = 0, A2_AY_TONE_A_COARSE = 1, A2_AY_TONE_B_FINE = 2, A2_AY_TONE_B_COARSE = 3,
    A2_AY_TONE_C_FINE = 4, A2_AY_TONE_C_COARSE = 5, A2_AY_NOISE = 6, A2_AY_MIXER = 7,
    A2_AY_AMP_A = 8, A2_AY_AMP_B = 9, A2_AY_AMP_C = 10, A2_AY_ENV_FINE = 11, A2_AY_ENV_COARSE = 12,
    A2_AY_ENV_SHAPE = 13, A2_AY_PORT_A = 14, A2_AY_PORT_B = 15, A2_AY_REGS = 16,
};
constexpr uint8_t A2_AY_AMP_ENVELOPE = 0x10;  // amplitude register: follow the envelope
// Envelope shape bits, register 13.
constexpr uint8_t A2_AY_ENV_HOLD = 0x01, A2_AY_ENV_ALT = 0x02, A2_AY_ENV_ATT = 0x04, A2_AY_ENV_CONT = 0x08;

// The output of one channel at each amplitude level, full scale 1.0: 3 dB
// (a factor of the square root of 2) a step down from level 15, level 0 off.
extern const float A2_AY_VOLUME[16];

struct A2Ay {
    uint8_t regs[A2_AY_REGS];
    uint8_t addr;  // the latched register address; above 15 selects nothing
    // Generators, counted in ticks of 8 clocks: ticks until each next acts.
    uint32_t tone_left[3], noise_left, env_left;
    uint8_t tone_bits;  // bit i: channel i's square wave is high
    uint32_t lfsr;
    uint8_t env_step, env_up, env_holding, env_level;
    uint8_t active;   // generators that run: bits 0-2 tones, 3 noise, 4 envelope
    uint8_t phase;    // clocks into the current tick, 0-7
    float level;      // the mixed output now, 0.0 to 1.0
    // From the mixer and amplitudes: channels whose tone or noise is
    // disabled, and the level of each set of sounding channels.
    uint8_t tone_off, noise_off;
    float sums[8];
    // Sampling: clocks a sample (0: not rendering), how much of the
    // current sample's span is done and the level summed over it.
    double cps, per_clock, filled, acc;
};

// Power-on and the /RESET line: all registers 0, generators at rest.
void a2_ay_reset(A2Ay &ay);
// Processor clocks an output sample; 0 stops rendering. Starts a new
// sample span.
void a2_ay_set_rate(A2Ay &ay, double clocks_per_sample);
void a2_ay_write(A2Ay &ay, int reg, uint8_t v);
// A register's value as the chip holds it (the unused bits 0).
uint8_t a2_ay_read(const A2Ay &ay, int reg);
// Runs the chip for `clocks` clocks, putting each finished sample into
// out while room lasts (the rest are dropped). Returns how many it put.
int a2_ay_run(A2Ay &ay, uint32_t clocks, float *out, int room);

// a2mockingboard.h - the Sweet Micro Systems Mockingboard: two 6522 VIAs,
// each driving one AY-3-8910.
//
// What is emulated: the card's $Cn00 page, where A7 selects the VIA
// ($Cn00-$Cn7F the first, $Cn80-$CnFF the second) and A0-A3 its register
// (so $Cn00-$Cn0F and $Cn80-$Cn8F, mirrored through each half). Each VIA's
// port A is its sound chip's data bus and port B bits 0-2 its BC1, BDIR and
// /RESET lines: with /RESET high, BDIR/BC1 1/1 latches the register number
// from port A, 1/0 writes port A into the latched register, 0/1 puts the
// register on port A for a read and 0/0 leaves the bus alone; /RESET low
// clears the chip. A register number above 15 selects nothing. Both VIAs'
// IRQ outputs drive the Apple's /IRQ line. The chips are clocked by the
// Apple's clock. The speech chip of some models is left out.
//
// How it is driven: the bus calls a2_mb_read and a2_mb_write with the
// access cycle; a2_mb_irq says whether the card holds /IRQ low and
// a2_mb_next_event how many cycles until it will. The sound is rendered
// only while a front end asks for it (a2_mb_audio_rate): then each register
// write first runs its chip up to the write, and a2_mb_audio_take runs both
// to the present and hands over the samples, chip 1 as the left channel and
// chip 2 as the right, each 0.0 to 1.0 (the three channels' mean).
#pragma once

#include <cstdint>

#include "a2ay.h"
#include "a2via.h"

constexpr int A2_MB_CHIPS = 2;
// Samples each chip holds for the front end: over a second at 48 kHz, so a
// front end that takes them once a frame never loses one; when nobody
// takes them the newest are dropped.
constexpr int A2_MB_AUDIO_BUFFER = 65536;
// Port B's lines to the sound chip.
constexpr uint8_t A2_MB_BC1 = 0x01, A2_MB_BDIR = 0x02, A2_MB_RESET_N = 0x04;

// The card's state, one card (the machine holds at most one).
extern A2Via a2_mb_via[A2_MB_CHIPS];
extern A2Ay a2_mb_ay[A2_MB_CHIPS];

void a2_mb_power_on(uint32_t now);
// The Apple's RESET line reaches the VIAs (and so, through port B going to
// inputs, leaves the chips' /RESET high).
void a2_mb_reset(uint32_t now);

// $Cn00-$CnFF, by the address's low byte.
uint8_t a2_mb_read(unsigned addr, uint32_t now);
void a2_mb_write(unsigned addr, uint8_t v, uint32_t now);
uint8_t a2_mb_peek(unsigned addr, uint32_t now);

// Updates the VIAs to now and gives the card's /IRQ output.
bool a2_mb_irq(uint32_t now);
// Cycles from now until /IRQ goes low with no access in between; 0 when
// it is low, and at most 2^30 (a time-keeping look at a long idle timer).
uint32_t a2_mb_next_event(uint32_t now);

// Whether a slot holds the card now (front ends render only then).
bool a2_mb_installed(void);

// Output samples an emulated second (a front end running the machine at
// N times real speed asks for its device's rate / N), 0 to stop
// rendering; starts both channels afresh at now.
void a2_mb_audio_rate(double rate, uint32_t now);
// Runs both chips to now and moves up to max samples of each into left
// and right; returns how many.
int a2_mb_audio_take(float *left, float *right, int max, uint32_t now);

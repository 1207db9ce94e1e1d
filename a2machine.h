// a2machine.h - facts of the emulated Apple IIe that every layer asks for:
// the processor clock, the length of a video frame, the keyboard latch's
// strobe bit and the slots the cards sit in. Front ends and tests take them
// from here rather than restating them.
#pragma once

#include <cstdint>

// The IIe's processor clock: 14.31818 MHz divided down, with the long
// cycle of every scan line, comes to 1 020 500 cycles a second.
constexpr uint32_t A2_CPU_HZ = 1020500;

// One NTSC video frame: 262 scan lines of 65 cycles.
constexpr uint32_t A2_CYCLES_PER_LINE = 65;
constexpr uint32_t A2_LINES_PER_FRAME = 262;
constexpr uint32_t A2_VIDEO_FRAME_CYCLES = A2_CYCLES_PER_LINE * A2_LINES_PER_FRAME;
static_assert(A2_VIDEO_FRAME_CYCLES == 17030, "a frame is 17030 cycles");
// Its first 192 lines are the display, the other 70 the vertical blank.
constexpr uint32_t A2_DISPLAY_LINES = 192;
constexpr uint32_t A2_VIDEO_DISPLAY_CYCLES = A2_CYCLES_PER_LINE * A2_DISPLAY_LINES;
static_assert(A2_VIDEO_DISPLAY_CYCLES == 12480, "the display is 12480 cycles of a frame");

// Bit 7 of the keyboard latch ($C000): set when a key waits, cleared by any
// access to $C010.
constexpr unsigned char A2_KEY_STROBE = 0x80;

// Slots of the default machine's cards: firmware at $Cn00, registers at
// $C080 + 16n (a2slots.h: the machine description may place them elsewhere).
constexpr int A2_SLOT_SERIAL1 = 1;
constexpr int A2_SLOT_SERIAL2 = 2;
constexpr int A2_SLOT_CLOCK = 4;
constexpr int A2_SLOT_MOCKINGBOARD = 4;  // the usual slots of the sound and mouse cards
constexpr int A2_SLOT_MOUSE = 5;
constexpr int A2_SLOT_DISK2 = 6;
constexpr int A2_SLOT_HDISK = 7;
constexpr int A2_SLOT_COUNT = 8;  // slot 0 holds no card ROM

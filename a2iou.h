// a2iou.h - the I/O page: keyboard latch, display switches, game port,
// outputs and the dispatch of slot I/O to the cards.
#pragma once

#include <cstdint>

#include "a2machine.h"
#include "a2slots.h"
#include "a2vars.h"

unsigned char a2_iou_peek(unsigned short addr);
// What a read of addr would return, with no effect at all: the keyboard
// latch (left waiting), the status reads and $C019 as the counter stands.
// The addresses whose read acts ($C010, $C020, $C030, $C040, $C050-$C05F,
// $C070) read $00 as a real read does, without acting; the card registers
// $C090-$C0FF read $00 and are not touched; an empty slot's registers and
// the addresses no switch answers read the floating bus.
unsigned char a2_iou_safe_read(unsigned short addr);
void a2_iou_poke(unsigned short addr, unsigned char ch);
void a2_iou_reset(void);

// Before every instruction: ends each running paddle timer once more than
// 11 cycles per unit of its value have passed since the trigger, the count
// taken as the wrapped 32-bit difference. Only a trigger or reset restarts
// one. Runs before every instruction and finds no timer running nearly
// always, so that test is made in place.
void a2_iou_poll_timers(void);
inline void a2_iou_poll(void) {
    if (A2_PDL0_TIMER | A2_PDL1_TIMER | A2_PDL2_TIMER | A2_PDL3_TIMER) a2_iou_poll_timers();
}

// Set while a paddle timer may be running: the batch looks at this one
// flag, not the four timers, to know whether it must poll before each
// instruction. Kept by the trigger, reset and the poll; a2_iou_sync_timers
// takes it afresh from the timers (for a batch that starts after they were
// set from outside).
extern bool a2_iou_timers_on;
inline void a2_iou_sync_timers(void) {
    a2_iou_timers_on = (A2_PDL0_TIMER | A2_PDL1_TIMER | A2_PDL2_TIMER | A2_PDL3_TIMER) != 0;
}

// Called, when set, as the program reads the keyboard latch while a key
// waits, and as it toggles the speaker (A2_CLOCK already counts the
// instruction). The run loop of a2main sets them for the length of a run.
extern void (*a2_iou_key_read_hook)(void);
extern void (*a2_iou_speaker_hook)(void);

// A read of the keyboard latch, $C000.
inline unsigned char a2_iou_kbd_read(void) {
    if (a2_iou_key_read_hook && (A2_KEYBOARD & A2_KEY_STROBE)) a2_iou_key_read_hook();
    return A2_KEYBOARD;
}

// The floating bus: what a read of an address nothing drives returns, the
// byte the video scanner fetches in the read's cycle (a2video.h has the
// scanner). The read's cycle is the last one the counter has charged,
// A2_CLOCK - 1: the cycle in which a load makes its read. Frames are
// phased as the vertical blank's.
unsigned char a2_iou_floating_bus(void);

// A read of a card's I/O address, $C090-$C0FF: the card in that slot
// answers, or, with none (or one that drives nothing there), the floating
// bus.
inline unsigned char a2_iou_card_read(unsigned short addr) {
    const A2SlotIo &io = a2_slot_io(addr);
    return io.peek ? io.peek(addr) : a2_iou_floating_bus();
}
// The frame cycle, 0-17029, of the read now being made.
uint32_t a2_iou_read_frame_cycle(void);

// Front-end entry points.
void a2_key_down(char ch);
void a2_pb_down(int i);
void a2_pb_up(int i);
void a2_set_paddle(int i, int v);
void a2_cassette_input(void);
void a2_reset_strobe(void);
int a2_speaker_output(void);
int a2_strobe_output(void);
int a2_cassette_output(void);
int a2_annunciator(int i);

// Vertical blank, $C019: bit 7 is 1 during the display (the first 12480
// cycles of each 17030-cycle frame) and 0 during the blank (the last 4550),
// the IIe's active-low signal, with frames counted from A2_CLOCK = 0.
// a2_iou_vbl returns the flag at the current count and stores it in A2_VBL.
// a2_set_vbl(i) forces it by moving the frame: A2_VBL := i, and a display
// (i non-zero) or a blank (i = 0) starts at the current count, so the
// forced value holds until that period ends and the timing goes on from
// there. The timing wins over a direct store into A2_VBL, which the next
// read of $C019 overwrites.
int a2_iou_vbl(void);
// A2_CLOCK at the start of the current video frame, as the unit keeps it
// (for save states: the frame's phase is machine state).
uint32_t a2_iou_frame_start(void);
void a2_iou_set_frame_start(uint32_t start);
void a2_set_vbl(int i);

// a2iou.h - the I/O page: keyboard latch, display switches, game port,
// outputs and the dispatch of slot I/O to the cards.
#pragma once

#include "a2vars.h"

unsigned char a2_iou_peek(unsigned short addr);
void a2_iou_poke(unsigned short addr, unsigned char ch);
void a2_iou_reset(void);

// Before every instruction: ends each running paddle timer once more than
// 11 cycles per unit of its value have passed since the trigger, the count
// taken as the wrapped 32-bit difference. Only a trigger or reset restarts
// one. Runs before every instruction and finds no timer running nearly
// always, so that test is made in place.
void __iou_poll_timers(void);
inline void a2_iou_poll(void) {
    if (A2_PDL0_TIMER | A2_PDL1_TIMER | A2_PDL2_TIMER | A2_PDL3_TIMER) __iou_poll_timers();
}

// Called, when set, as the program reads the keyboard latch while a key
// waits, and as it toggles the speaker (A2_CLOCK already counts the
// instruction). The run loop of a2main sets them for the length of a run.
extern void (*a2_iou_key_read_hook)(void);
extern void (*a2_iou_speaker_hook)(void);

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
void a2_set_vbl(int i);

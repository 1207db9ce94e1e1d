// a2iou.cpp - placeholder until the machine core lands.
#include "a2iou.h"

unsigned char a2_iou_peek(unsigned short) { return 0; }
void a2_iou_poke(unsigned short, unsigned char) {}
void a2_iou_reset(void) {}
void a2_iou_poll(void) {}
void a2_key_down(char) {}
void a2_pb_down(int) {}
void a2_pb_up(int) {}
void a2_set_paddle(int, int) {}
void a2_cassette_input(void) {}
void a2_reset_strobe(void) {}
int a2_speaker_output(void) { return 0; }
int a2_strobe_output(void) { return 0; }
int a2_cassette_output(void) { return 0; }
int a2_annunciator(int) { return 0; }
void a2_set_vbl(int) {}

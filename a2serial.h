// a2serial.h - the serial cards (A2_CARD_SERIAL): a 6551 ACIA each, at
// $C088-$C08B + 16n, behind the -s1 and -s2 files.
#pragma once

struct A2Card;
extern const A2Card A2_CARD_SERIAL;

void a2_serial_reset(void);
void a2_read_serial_rom(const char *fn);
void a2_read_serial_xrom(const char *fn);
unsigned char a2_serial_peek(unsigned short a);
void a2_serial_poke(unsigned short a, unsigned char ch);

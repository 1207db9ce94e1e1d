// a2serial.h - serial card firmware in slots 1 and 2; the registers are inert.
#pragma once

void a2_serial_reset(void);
void a2_read_serial_rom(const char *fn);
void a2_read_serial_xrom(const char *fn);
unsigned char a2_serial_peek(unsigned short a);
void a2_serial_poke(unsigned short a, unsigned char ch);

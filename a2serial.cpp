// a2serial.cpp - placeholder until the serial cards land.
#include "a2serial.h"

void a2_serial_reset(void) {}
void a2_read_serial_rom(const char *) {}
void a2_read_serial_xrom(const char *) {}
unsigned char a2_serial_peek(unsigned short) { return 0; }
void a2_serial_poke(unsigned short, unsigned char) {}

// a2hdisk.cpp - placeholder until the hard disk card lands.
#include "a2hdisk.h"

unsigned char a2_hdisk_peek(unsigned short) { return 0; }
void a2_hdisk_poke(unsigned short, unsigned char) {}
void a2_load_hdisk(int, const char *) {}
void a2_write_hdisk(int) {}
void a2_eject_hdisk(int) {}
void a2_hdisk_reset(void) {}
void a2_read_hdisk_rom(const char *) {}

// a2disk.cpp - placeholder until the Disk II controller lands.
#include "a2disk.h"

unsigned char a2_disk_memacc(unsigned short, unsigned char) { return 0; }
unsigned char a2_disk_peek(unsigned short) { return 0; }
void a2_disk_poke(unsigned short, unsigned char) {}
void a2_disk_motor(unsigned char) {}
void a2_load_disk(int, int, const char *) {}
void a2_write_disk(int) {}
void a2_eject_disk(int) {}
void a2_disk_reset(void) {}
void a2_read_disk_rom(const char *) {}
void a2_disk_setup_sector(int, int) {}
void a2_disk_unsetup_sector(int, int) {}
void a2_disk_encode(int, int) {}
void a2_disk_decode(int, int) {}
unsigned char a2_disk_nibbletable1r(unsigned char) { return 0; }
unsigned char a2_disk_nibbletable2r(unsigned char) { return 0; }
void a2_disk_test(void) {}

// a2hdisk.h - block-device hard disk card in slot 7, two units.
#pragma once

unsigned char a2_hdisk_peek(unsigned short a);
void a2_hdisk_poke(unsigned short a, unsigned char ch);
void a2_load_hdisk(int drive2, const char *fn);
void a2_write_hdisk(int drive2);
void a2_eject_hdisk(int drive2);
void a2_hdisk_reset(void);
void a2_read_hdisk_rom(const char *fn);

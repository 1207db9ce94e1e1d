// a2disk.h - Disk II controller in slot 6 and its two floppy drives.
#pragma once

// Controller registers at $C0E0-$C0EF.
unsigned char a2_disk_memacc(unsigned short addr, unsigned char ch);
unsigned char a2_disk_peek(unsigned short addr);
void a2_disk_poke(unsigned short addr, unsigned char ch);
void a2_disk_motor(unsigned char a);

// Images.
void a2_load_disk(int drive2, int pdorder, const char *fn);
void a2_write_disk(int drive2);
void a2_eject_disk(int drive2);
void a2_disk_reset(void);
void a2_read_disk_rom(const char *fn);

// Sector nibblizing on the selected drive.
void a2_disk_setup_sector(int tr, int sec);
void a2_disk_unsetup_sector(int tr, int sec);
void a2_disk_encode(int tr, int sec);
void a2_disk_decode(int tr, int sec);
unsigned char a2_disk_nibbletable1r(unsigned char ch);
unsigned char a2_disk_nibbletable2r(unsigned char ch);
void a2_disk_test(void);

// a2hdisk.h - block-device hard disk card in slot 7, two units.
#pragma once

#include <cstdint>

// Size of a block, and of a unit's buffer: a block and two trailing zeros
// that $C0F8 delivers once the block has been read out.
constexpr int A2_HDISK_BLOCK_SIZE = 512;
constexpr int A2_HDISK_BUFFER_SIZE = 514;

// Status codes answered at $C0F0.
constexpr unsigned char A2_HDISK_OK = 0;
constexpr unsigned char A2_HDISK_NO_IMAGE = 3;
constexpr unsigned char A2_HDISK_BAD_BLOCK = 8;
constexpr unsigned char A2_HDISK_WRITE_PROTECTED = 0x2B;

// Commands written to $C0F2; 0 and 4 to 255 act as status.
constexpr int A2_HDISK_CMD_STATUS = 0;
constexpr int A2_HDISK_CMD_READ = 1;
constexpr int A2_HDISK_CMD_WRITE = 2;
constexpr int A2_HDISK_CMD_FORMAT = 3;

// Card registers at $C0F0-$C0FF.
unsigned char a2_hdisk_peek(unsigned short a);
void a2_hdisk_poke(unsigned short a, unsigned char ch);

// Images.
void a2_load_hdisk(int drive2, const char *fn);
void a2_write_hdisk(int drive2);
void a2_eject_hdisk(int drive2);
// A copy of the unit's image saved at path: in a 2MG container when the
// name says .2mg/.2img (the unit's own header, or a fresh one), else the
// bare blocks. False, with a2_image_error set, on failure.
bool a2_hdisk_save_as(int drive2, const char *path);
void a2_hdisk_reset(void);
void a2_read_hdisk_rom(const char *fn);

// Card state, exposed for tests and dumps. Index 0 is unit 1, 1 is unit 2.
extern int a2_hdisk_drive2;   // selected unit (bit 7 of the last $C0F3 write)
extern int a2_hdisk_command;  // last value written to $C0F2, both units
extern int a2_hdisk_error;    // 1 if the last executed command failed
extern int a2_hdisk_block[2];   // block number, 16 bits
extern int a2_hdisk_memloc[2];  // memory address for block writes, 16 bits
extern unsigned char a2_hdisk_buffer[2][A2_HDISK_BUFFER_SIZE];
extern unsigned char *a2_hdisk_ptr[2];  // read position in the buffer, or null
extern uint32_t a2_hdisk_accesses[2];   // register accesses while the unit was selected

// a2disk.h - Disk II controller in slot 6 and its two floppy drives.
//
// The controller answers $C0E0-$C0EF: four stepper phases, motor, drive
// select, and the Q6/Q7 latches that read or write the nibble under the head.
// A track streams as 16 sector slots of 416 nibbles each, built one slot at a
// time from a DOS-order or ProDOS-order image with the 6-and-2 encoding, or
// copied from a nibble image. See a2disk.cpp for what is left out.
#pragma once

#include <cstdint>

// Geometry of the images and of the nibble stream.
constexpr int A2_DISK_TRACKS = 35;              // tracks held by every layout
constexpr int A2_DISK_SECTORS = 16;             // sector slots a track
constexpr int A2_DISK_SECTOR_BYTES = 256;
constexpr int A2_DISK_SLOT_NIBBLES = 416;       // nibbles of one sector slot
constexpr int A2_DISK_TRACK_NIBBLES = A2_DISK_SECTORS * A2_DISK_SLOT_NIBBLES;  // 6656
constexpr int A2_DISK_NIB_SIZE = A2_DISK_TRACKS * A2_DISK_TRACK_NIBBLES;       // 232960
constexpr int A2_DISK_DSK_SIZE = A2_DISK_TRACKS * A2_DISK_SECTORS * A2_DISK_SECTOR_BYTES;  // 143360
constexpr int A2_DISK_IMAGE_SIZE = A2_DISK_NIB_SIZE;  // every image is allocated this large
constexpr int A2_DISK_BUFFER_SIZE = 1024;       // a slot's nibbles, its 0 end marker, spare
constexpr int A2_DISK_DATA_NIBBLES = 343;       // 6-and-2 data field with its checksum
// Head positions in quarter tracks, as a WOZ image's track map counts them:
// track t lies at 4t. The stop lies past track 39.
constexpr int A2_DISK_MAX_QTRACK = 159;
// The track a sector image streams for a head at quarter track q: the
// nearest, a head half-way between two tracks reading the outer one.
constexpr int a2_disk_track_of(int q) { return (q + 2) / 4; }
constexpr int A2_DISK_MAX_TRACK = a2_disk_track_of(A2_DISK_MAX_QTRACK);  // 40

// Image layouts (A2_DISK_PRODOS_ORDER).
constexpr int A2_DISK_LAYOUT_DOS = 0;
constexpr int A2_DISK_LAYOUT_PRODOS = 1;
constexpr int A2_DISK_LAYOUT_NIB = 2;
constexpr int A2_DISK_LAYOUT_WOZ = 3;  // a WOZ image's bit streams (a2woz)

// Sync byte written into the gaps.
inline constexpr unsigned char a2_disk_gap = 0xFF;

// 6-and-2 auxiliary-byte table: entry (c*16 + b*4 + a) holds the two-bit
// values a, b and c, each with its bits swapped, in bits 2-3, 4-5 and 6-7.
inline constexpr unsigned char a2_disk_nibbletable1[64] = {
    0x00, 0x08, 0x04, 0x0C, 0x20, 0x28, 0x24, 0x2C, 0x10, 0x18, 0x14, 0x1C, 0x30, 0x38, 0x34, 0x3C,
    0x80, 0x88, 0x84, 0x8C, 0xA0, 0xA8, 0xA4, 0xAC, 0x90, 0x98, 0x94, 0x9C, 0xB0, 0xB8, 0xB4, 0xBC,
    0x40, 0x48, 0x44, 0x4C, 0x60, 0x68, 0x64, 0x6C, 0x50, 0x58, 0x54, 0x5C, 0x70, 0x78, 0x74, 0x7C,
    0xC0, 0xC8, 0xC4, 0xCC, 0xE0, 0xE8, 0xE4, 0xEC, 0xD0, 0xD8, 0xD4, 0xDC, 0xF0, 0xF8, 0xF4, 0xFC};

// DOS 3.3 write-translate table: the disk byte for each 6-bit value.
inline constexpr unsigned char a2_disk_nibbletable2[64] = {
    0x96, 0x97, 0x9A, 0x9B, 0x9D, 0x9E, 0x9F, 0xA6, 0xA7, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0xB2, 0xB3,
    0xB4, 0xB5, 0xB6, 0xB7, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xCB, 0xCD, 0xCE, 0xCF, 0xD3,
    0xD6, 0xD7, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xE5, 0xE6, 0xE7, 0xE9, 0xEA, 0xEB, 0xEC,
    0xED, 0xEE, 0xEF, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF};

// Physical sector in the address field of each logical sector slot (the
// DOS 3.3 interleave), and where a ProDOS-order image keeps each DOS sector.
inline constexpr unsigned char a2_disk_sector_map[16] = {0, 13, 11, 9, 7, 5, 3, 1,
                                                          14, 12, 10, 8, 6, 4, 2, 15};
inline constexpr unsigned char a2_disk_sector_pmap[16] = {0, 14, 13, 12, 11, 10, 9, 8,
                                                           7, 6, 5, 4, 3, 2, 1, 15};

// Controller state (index 0 drive 1, index 1 drive 2).
extern int a2_disk_drive2;             // selected drive
extern int a2_disk_track[2];           // track each drive streams, 0-40
extern int a2_disk_sector[2];          // logical sector slot in the buffer
extern int a2_disk_sector_dirty[2];    // buffer rewritten, store back before replacing
extern unsigned char *a2_disk_sptr;    // stream position of the selected drive, or null
extern unsigned char *a2_disk_spt[2];  // positions saved while the other drive is selected
extern unsigned char a2_disk_wr_reg;   // data register
extern int a2_disk_write;              // Q7: write mode
// The data latch in read mode. A read of $C0EC that delivers a nibble (the
// next one of the stream, advancing it) sets a2_disk_latch to it and
// a2_disk_latch_held to 1; the next read returns a2_disk_latch with bit 7
// clear, does not advance, and clears a2_disk_latch_held; the read after
// that delivers the next nibble. So consecutive reads differ while a disk
// is in the drive, and a LDA $C08C,X / BPL loop receives every nibble in
// order, at most two reads each. With no disk every read returns $FF and
// nothing changes. A write of a non-zero data register in write mode
// stores it and advances at once, and clears a2_disk_latch_held.
extern unsigned char a2_disk_latch;
extern int a2_disk_latch_held;
extern unsigned char a2_disk_buffer[2][A2_DISK_BUFFER_SIZE];

// Head state, kept for the life of the process (a reset leaves it alone).
// Magnet n holds the head at the quarter tracks 2n modulo 8 (phase 0 on
// the even tracks, phase 2 on the odd ones, 1 and 3 on the half tracks
// between); see a2_disk_motor.
extern int a2_disk_mag[2][4];     // phase magnets, 1 energised
extern int a2_disk_qtrack[2];     // head position in quarter tracks, 0-159
extern int a2_disk_ptrack[2];     // track the stream was last restarted for
extern uint32_t a2_disk_accesses[2];  // register accesses while the drive was selected

// Volume number the address fields carry: 254, or what a 2MG image names.
extern int a2_disk_volume[2];

// Controller registers at $C0E0-$C0EF.
unsigned char a2_disk_memacc(unsigned short addr, unsigned char ch);
unsigned char a2_disk_peek(unsigned short addr);
void a2_disk_poke(unsigned short addr, unsigned char ch);
void a2_disk_motor(unsigned char a);

// Images. A negative pdorder takes the layout from the name (.nib, .po,
// else DOS order), then, for a sector image, from the order its content
// shows where it shows one (a2_image_sector_order).
void a2_load_disk(int drive2, int pdorder, const char *fn);
void a2_write_disk(int drive2);
void a2_eject_disk(int drive2);
// Stores the sector still held in the drive's nibble buffer into its image.
void a2_disk_flush(int drive2);
// Forgets the drive's buffer and stream position (its image changed under it).
void a2_disk_restart_stream(int drive2);
void a2_disk_reset(void);
void a2_read_disk_rom(const char *fn);
// A copy of the drive's disk saved at path, in the kind its name gives
// (.dsk/.do, .po, .nib, .2mg/.2img, .woz); the drive keeps its own path. False,
// with a2_image_error set, when the disk cannot be held in that kind (a
// track that is not 16 readable sectors saved as sectors) or the file
// cannot be written.
bool a2_disk_save_as(int drive2, const char *path);
// Track tr of the drive's disk as 6656 nibbles, slots in physical order
// (as a nibble image holds them); false when there is none.
bool a2_disk_track_nibbles(int drive2, int tr, unsigned char *out);
// The drive's disk as a DOS-order sector image of A2_DISK_DSK_SIZE bytes;
// false when a track does not decode into 16 sectors.
bool a2_disk_sectors(int drive2, unsigned char *dos_order);
// Exchanges what the drives hold beyond the A2_DISK fields (the image's
// container, its volume), for a front end that swaps the two disks.
void a2_disk_swap_images(void);

// Sector nibblizing on the selected drive.
void a2_disk_setup_sector(int tr, int sec);
void a2_disk_unsetup_sector(int tr, int sec);
void a2_disk_encode(int tr, int sec);
void a2_disk_decode(int tr, int sec);
unsigned char a2_disk_nibbletable1r(unsigned char ch);
unsigned char a2_disk_nibbletable2r(unsigned char ch);

// a2woz.h - WOZ disk images (versions 1 and 2) and the timed bit stream the
// Disk II reads and writes them through.
//
// A WOZ image holds each track as the bits a drive's head sees. While the
// drive's motor turns ($C0E9 on; $C0E8 off, about a second before it really
// stops) the track passes under the head at the image's bit timing (4
// cycles a bit unless version 2 gives another). The controller's shift
// logic builds the data latch: each bit shifts in, a byte is complete once
// its top bit is set and the next bits start a new one, so ten-bit sync
// bytes bring a reader into step as on the machine; a complete byte stays
// in the latch for two bit times. In write mode the data register shifts
// its bits out at the same timing into the track under the head. A quarter
// track the map leaves empty reads random bits. A write-protected image
// takes no writes. Saves write version 2, with the chunks the emulator does
// not read (and META) kept as they were.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Cycles the motor keeps turning after $C0E8.
constexpr int32_t A2_WOZ_SPINDOWN_CYCLES = 1020500;

// Reads a whole WOZ file into drive drive2's WOZ state; false, with
// a2_image_error set, when the file is damaged (CRC, header, chunks, track
// table) or is not a 5.25" disk.
bool a2_woz_load(int drive2, const unsigned char *file, size_t n);
// Gives the drive a WOZ disk made from 35 tracks of nibbles (a sector or
// nibble image), sync bytes (gaps, and runs of $FF in nibble tracks) made
// ten-bit.
void a2_woz_from_nibbles(int drive2, const unsigned char *tracks, bool from_sectors);
bool a2_woz_loaded(int drive2);
void a2_woz_eject(int drive2);
void a2_woz_swap(void);
// The drive's disk as a WOZ version 2 file, at least at_least bytes long
// (the length of the file it is to replace: each track keeps the blocks
// its file gave it, and spare room stays at the end of the track area).
std::vector<unsigned char> a2_woz_file(int drive2, size_t at_least = 0);
// Track tr (0-34) read round once as nibbles; empty when there is none.
std::vector<unsigned char> a2_woz_track_nibbles(int drive2, int tr);
// The META chunk's title, or "".
const char *a2_woz_title(int drive2);
// The controller's hook: every access of $C0E0-$C0EF. True when the
// selected drive's WOZ disk answered it (the answer in *out); false when the
// sector stream is to answer (motor, phase and drive switches always go on).
bool a2_woz_io(unsigned reg, unsigned char ch, unsigned char *out);
// Forgets the motor (power-on).
void a2_woz_reset(void);
// The CRC32 a WOZ header carries.
uint32_t a2_woz_crc32(const unsigned char *p, size_t n);

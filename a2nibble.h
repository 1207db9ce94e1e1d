// a2nibble.h - whole tracks of disk bytes: 6-and-2 data fields, sector
// slots built from 256-byte sectors, and a track's nibbles decoded back into
// the sectors its address fields name.
//
// Pure functions over caller buffers; the Disk II (a2disk) streams slots
// built here, the WOZ unit and the converters build and read whole tracks,
// and formatting on a sector image reads back what the machine wrote.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int A2_NIB_VOLUME = 254;  // volume the address fields carry by default

// The 343 nibbles of a data field (without prologue and epilogue) for a
// 256-byte sector; returns the end of what was written.
unsigned char *a2_nib_encode_data(const unsigned char *sector, unsigned char *out);

// The 256 bytes of a data field's 343 nibbles; true when its checksum holds
// and every nibble is a valid disk byte.
bool a2_nib_decode_data(const unsigned char *in, unsigned char *sector);

// One 416-nibble sector slot: sync bytes, the address field for volume,
// track and physical sector, sync bytes, the data field, sync bytes.
void a2_nib_build_slot(const unsigned char *sector, unsigned volume, unsigned track,
                       unsigned phys, unsigned char *out);

// Physical sectors of a track's nibbles, read round the track from offset 0
// and once past its end as a drive would: sectors receives the 256 bytes of
// each physical sector 0-15 found, with an address field for `track`, a
// good checksum and a data field after it whose checksum holds. Returns the
// mask of the sectors found (bit p for physical sector p); *volume, when
// given, the volume of the last one.
unsigned a2_nib_decode_track(const unsigned char *nibs, size_t n, int track,
                             unsigned char sectors[16][256], int *volume);

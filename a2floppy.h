// a2floppy.h - what the Disk II controller (a2disk.cpp) asks of the floppy
// image code (a2floppy.cpp) as its stream passes a drive's slots.
#pragma once

// The 6656 nibbles track tr of drive d streams from: its nibble image's
// track, or a track the machine rewrote kept as nibbles; null for a track
// held as sectors.
unsigned char *a2_floppy_nibble_track(int d, int tr);
// The 416 nibbles of physical slot p of track tr in the selected drive's
// nibble track, or null.
unsigned char *a2_floppy_image_slot(int tr, int p);
// Stores the drive's rewritten slot back before its buffer is replaced: its
// sector, or the whole track as nibbles when it was written another way.
void a2_floppy_flush_sector(int d);
// A track kept as nibbles goes back into the image once it reads as 16
// sectors; true when the track is in sectors.
bool a2_floppy_settle_track(int d, int tr);

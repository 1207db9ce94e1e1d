// a2volume.h - a disk image as the disk tool sees it: a floppy's 560
// sectors in DOS order or a hard disk's blocks, loaded through the
// emulator's own drive and unit code (every kind it reads), and changes
// written back through the file layer (lock, temporary file, rename).
#pragma once

#include <string>

#include "a2fs.h"

struct A2Volume {
    std::string path;
    bool hard = false;
    int layout = 0;   // a floppy's A2_DISK_LAYOUT_
    A2Bytes data;     // floppy: 143360 bytes, DOS order; hard disk: whole blocks
};

// Loads path into floppy drive 2 or hard disk unit 2 (left holding it for
// a save). for_change: refused at once when another program holds the
// image's lock, or the disk is write-protected.
bool a2_volume_open(const char *path, bool for_change, A2Volume &v, std::string &err);
// Writes data (same size as v.data) back into the image: only the sectors
// that changed, in the image's own kind (a nibble or WOZ track keeps every
// bit but the data fields rewritten). Checked by reading the disk back
// before the file is replaced; on failure the file is as it was.
bool a2_volume_save(A2Volume &v, const A2Bytes &data, std::string &err);
// Lets go of the drive or unit.
void a2_volume_close();

// A floppy's sectors as ProDOS blocks and back.
A2Bytes a2_volume_blocks(const A2Bytes &dos_order);
A2Bytes a2_volume_sectors(const A2Bytes &blocks);

// Makes a new image at path from a volume's bytes (floppy: DOS order, or
// hard: blocks) in the kind path's name gives; volume is the DOS volume
// the address fields carry; prodos_order keeps a floppy's blocks in order
// where the kind can (a 2MG). An existing file only with force, never one
// another program holds.
bool a2_volume_create(const char *path, bool hard, const A2Bytes &data, int volume, bool prodos_order, bool force,
                      std::string &err);

// The file name written safely for a terminal, in quotes.
std::string a2_volume_shown(const std::string &path);

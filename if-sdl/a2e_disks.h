// a2e_disks.h - the desktop front end's disk handling over the core's
// floppy drives and hard disk units: insert, eject and reinsert, swap,
// safe saves. Units as in a2saves.h: 0, 1 floppy drives, 2, 3 hard disks.
//
// The Disk II controller keeps a rewritten sector in its nibble buffer and
// decodes it into the image only when the stream moves on to the next
// sector. a2_write_disk stores it before saving; a swap must store it too,
// since the buffer stays with the drive while the image moves.
#pragma once

#include <cstdint>
#include <string>

namespace a2e {

bool unit_loaded(int unit);
bool unit_dirty(int unit);
const char *unit_path(int unit);
// Changes while the unit's head works: track, sector and stream position
// of a floppy drive, block, address and length of a hard disk unit.
uint64_t unit_activity(int unit);

// Stores a floppy drive's rewritten sector back into its image.
void flush_floppy(int drive2);

// Saves the image when it is dirty (through a temporary file that is
// renamed over the old one). True when it was clean or is now saved; false
// when the save failed, and the image then stays dirty.
bool save_unit(int unit);

// Takes the image out, saving it first unless read_only. False, with the
// image left in place, when that save failed.
bool eject_unit(int unit, bool read_only);

// Puts an image into a unit (the layout of a floppy chosen from its name),
// after ejecting what was there. err receives a one-line reason on failure.
bool insert_unit(int unit, const char *path, bool read_only, std::string &err);

// Exchanges the images of the two floppy drives, with their layouts and
// dirty flags; the heads stay where they are.
void swap_floppies();

// Where a dropped file goes: hard disk unit 1 for an image larger than a
// 5.25" disk that is not a nibble image, else floppy drive 1 or, with
// shift held, drive 2.
int drop_target(const char *path, uint64_t size, bool shift);

}  // namespace a2e

// a2drivebay.h - a front end's drive bay over the core's drives (a2drives.h):
// an image is saved before it leaves its unit unless the run is read-only,
// an insert reports a line a person can read, and a dropped file finds its
// unit by size and name. No display: a2e uses it, and any front end may.
//
// Units as in a2drives.h: 0, 1 floppy drives, 2, 3 hard disk units.
#pragma once

#include <cstdint>
#include <string>

#include "a2drives.h"

// Saves the image when it is dirty. True when it was clean or is now saved;
// false when the save failed, and the image then stays dirty.
bool a2_bay_save(int unit);
// Why the file layer refused the file at path for unit, in one line:
// "hard disk image 'NAME' is over 2 GB: N bytes; ...", "floppy image 'NAME'
// is too large ...", a WOZ or 2MG file larger than the emulator reads. The
// name is shown as a2_file_shown gives it.
std::string a2_bay_refusal(int unit, const char *path, const A2FileStatus &f);

// Why an insert of path gave no image, never empty: the image's own fault
// (a damaged WOZ or 2MG header, a 2MG too large for a floppy) where it
// named one, else the file layer's, else the drive's.
std::string a2_bay_load_reason(const A2DriveResult &r);

// "could not save NAME: REASON" for the last save that failed.
std::string a2_bay_save_failure(int unit);

// The unit an insert of path into unit reaches: a 2MG larger than a floppy
// given to a floppy drive goes to the hard disk unit of the same number.
int a2_bay_target(int unit, const char *path);
// Why such a 2MG is refused when that hard disk unit holds an image: one
// line naming both files.
std::string a2_bay_conflict(int unit, int target, const char *path);

// Takes the image out, saving it first unless read_only. False, with the
// image left in place, when that save failed.
bool a2_bay_eject(int unit, bool read_only);

// Puts an image into a unit (a floppy's layout from its name) in place of
// what was there, which is saved first unless read_only. err receives a
// one-line reason on failure; the unit then keeps its old image where the
// new file was refused (a damaged image included) or the old one could not
// be saved, and is empty only where the new file was read and gave nothing.
bool a2_bay_insert(int unit, const char *path, bool read_only, std::string &err);

// Where a dropped file goes: hard disk unit 1 for an image larger than a
// 5.25" disk that is not a nibble image, else floppy drive 1 or, with
// shift held, drive 2.
int a2_bay_drop_target(const char *path, uint64_t size, bool shift);

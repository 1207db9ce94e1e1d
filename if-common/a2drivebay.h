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
// Why the file layer refused a file for unit, in one line: "hard disk image
// 'NAME' is over 2 GB: N bytes; ...", "floppy image 'NAME' is too large ...".
// shown is the name as a2_file_shown gives it.
std::string a2_bay_refusal(int unit, const std::string &shown, const A2FileStatus &f);

// "could not save NAME: REASON" for the last save that failed.
std::string a2_bay_save_failure(int unit);

// Takes the image out, saving it first unless read_only. False, with the
// image left in place, when that save failed.
bool a2_bay_eject(int unit, bool read_only);

// Puts an image into a unit (a floppy's layout from its name), after taking
// out what was there. err receives a one-line reason on failure.
bool a2_bay_insert(int unit, const char *path, bool read_only, std::string &err);

// Where a dropped file goes: hard disk unit 1 for an image larger than a
// 5.25" disk that is not a nibble image, else floppy drive 1 or, with
// shift held, drive 2.
int a2_bay_drop_target(const char *path, uint64_t size, bool shift);

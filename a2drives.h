// a2drives.h - the drives as a front end sees them: floppy drives 1 and 2 of
// the Disk II card and hard disk units 1 and 2 of slot 7, each a unit that
// takes an image in, gives it up, saves it and tells whether it changed.
//
// Every operation that can fail returns an A2DriveResult saying why, so a
// front end never reads or writes the cards' state to learn it. An insert
// or eject forgets the sector the controller holds for the old disk; a save
// and a swap first store that sector into its image.
//
// Units: 0 and 1 floppy drives 1 and 2, 2 and 3 hard disk units 1 and 2.
#pragma once

#include <cstdint>

#include "a2file.h"

constexpr int A2_UNIT_FLOPPY1 = 0;
constexpr int A2_UNIT_FLOPPY2 = 1;
constexpr int A2_UNIT_HARD1 = 2;
constexpr int A2_UNIT_HARD2 = 3;
constexpr int A2_UNITS = 4;

enum class A2DriveError {
    none,
    bad_unit,       // no such unit
    path_too_long,  // the unit's path field would cut it
    cannot_open,    // the file cannot be opened for reading (errno says why)
    not_a_file,     // a directory
    no_image,       // opened but no image came of it: empty, or no memory
    save_failed,    // the image stays dirty and in its unit
    refused,        // the file layer refused the file: file says why
};

struct A2DriveResult {
    A2DriveError error = A2DriveError::none;
    int sys_errno = 0;  // with cannot_open
    A2FileStatus file;  // the file layer's reason, for every failure it saw
    bool ok() const { return error == A2DriveError::none; }
};

// One line for a person: what went wrong with which file.
const char *a2_drive_error_text(A2DriveError e);

constexpr bool a2_unit_is_floppy(int unit) { return unit == A2_UNIT_FLOPPY1 || unit == A2_UNIT_FLOPPY2; }
constexpr bool a2_unit_is_hard(int unit) { return unit == A2_UNIT_HARD1 || unit == A2_UNIT_HARD2; }

// Puts the image at path into the unit, replacing (without saving) what was
// there. layout: an A2_DISK_LAYOUT_ value for a floppy, -1 from the name.
// On failure the unit keeps its old image where the file could not be
// opened or the image refused itself (a2_image_error() then says why), and
// is empty where the file opened but gave no image.
A2DriveResult a2_drive_insert(int unit, const char *path, int layout = -1);
// Whether path names a file an insert could read, without touching a unit;
// with a unit, also whether that unit takes it (its size, not in another).
A2DriveResult a2_drive_check(const char *path);
A2DriveResult a2_drive_check(int unit, const char *path);
// Takes the image out without saving it.
A2DriveResult a2_drive_eject(int unit);
// Writes a dirty image back (through a temporary file and a rename); a clean
// or empty unit needs nothing.
A2DriveResult a2_drive_save(int unit);
// Exchanges the images of the two floppy drives with their paths, layouts,
// write protection and dirty flags; the heads stay where they are.
void a2_drive_swap_floppies(void);
// Stores the sector still held in a floppy drive's nibble buffer into its
// image (a save does this itself).
void a2_drive_flush(int unit);

// The layout a floppy drive reads its image in (A2_DISK_LAYOUT_), and a
// change of it (an image in another order than its name says); the stream
// starts over in the new layout. Hard disk units have none: -1.
int a2_drive_layout(int unit);
A2DriveResult a2_drive_set_layout(int unit, int layout);

bool a2_drive_loaded(int unit);
bool a2_drive_dirty(int unit);
const char *a2_drive_path(int unit);  // "" when empty
// Counts the unit's register accesses: it changes whenever the machine works
// the drive, and stays put while the drive is idle.
uint32_t a2_drive_activity(int unit);

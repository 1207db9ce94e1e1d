// a2drives.cpp - insert, eject, save and swap over the Disk II drives and
// the hard disk units, with results a front end can show.
//
// The image routines of the two cards report nothing; this unit checks the
// file first (so a missing file leaves the unit as it was, as the cards do)
// and reads the cards' flags afterwards to tell what happened.
#include "a2drives.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "a2disk.h"
#include "a2file.h"
#include "a2hdisk.h"
#include "a2image.h"
#include "a2vars.h"

static_assert(A2_UNIT_FLOPPY1 == A2_FILE_FLOPPY1 && A2_UNIT_HARD1 == A2_FILE_HARD1 && A2_UNITS == A2_FILE_SLOTS,
              "a unit is its file slot");

namespace {

int hard_(int unit) { return unit - A2_UNIT_HARD1; }

A2DriveResult fail_(A2DriveError e, int err = 0) {
    A2DriveResult r;
    r.error = e;
    r.sys_errno = err;
    return r;
}

}  // namespace

// What the file layer said, as a result.
A2DriveResult from_file_(A2DriveError otherwise) {
    const A2FileStatus &f = a2_file_last();
    A2DriveResult r;
    switch (otherwise == A2DriveError::save_failed ? A2FileFault::none : f.fault) {
    case A2FileFault::path: r.error = A2DriveError::path_too_long; break;
    case A2FileFault::directory: r.error = A2DriveError::not_a_file; break;
    case A2FileFault::system: r.error = A2DriveError::cannot_open; break;
    case A2FileFault::empty:
    case A2FileFault::no_memory: r.error = A2DriveError::no_image; break;
    case A2FileFault::none: r.error = otherwise; break;
    default: r.error = A2DriveError::refused; break;
    }
    r.sys_errno = f.err;
    r.file = f;
    return r;
}

// A regular file, checked without opening it (a FIFO would block the open).
A2DriveResult a2_drive_check(const char *path) {
    if (path == nullptr || !a2_path_fits(path)) return fail_(A2DriveError::path_too_long);
    if (!a2_file_check_input(path, 0, UINT64_MAX)) return from_file_(A2DriveError::cannot_open);
    return {};
}

A2DriveResult a2_drive_check(int unit, const char *path) {
    if (!a2_unit_is_floppy(unit) && !a2_unit_is_hard(unit)) return fail_(A2DriveError::bad_unit);
    if (path == nullptr || !a2_path_fits(path)) return fail_(A2DriveError::path_too_long);
    // A WOZ or 2MG file is larger than the disk it holds.
    const int kind = a2_image_kind(path).kind;
    const uint64_t max = kind == A2_IMAGE_WOZ || kind == A2_IMAGE_2MG ? A2_IMAGE_MAX_FILE : 0;
    if (!a2_image_check(unit, path, max)) return from_file_(A2DriveError::cannot_open);
    return {};
}

const char *a2_drive_error_text(A2DriveError e) {
    switch (e) {
    case A2DriveError::none: return "no error";
    case A2DriveError::bad_unit: return "no such drive";
    case A2DriveError::path_too_long: return "path too long";
    case A2DriveError::cannot_open: return "cannot open";
    case A2DriveError::not_a_file: return "is a directory";
    case A2DriveError::no_image: return "empty or cannot be loaded";
    case A2DriveError::save_failed: return "cannot be saved";
    case A2DriveError::refused: return "refused";
    }
    return "unknown error";
}

bool a2_drive_loaded(int unit) {
    if (a2_unit_is_floppy(unit)) return A2_DISK[unit] != nullptr && A2_DISK_PATH[unit][0] != '\0';
    if (a2_unit_is_hard(unit)) return A2_HDISK[hard_(unit)] != nullptr && A2_HDISK_PATH[hard_(unit)][0] != '\0';
    return false;
}

bool a2_drive_dirty(int unit) {
    if (a2_unit_is_floppy(unit)) return A2_DISK_DIRTY[unit] != 0;
    if (a2_unit_is_hard(unit)) return A2_HDISK_DIRTY[hard_(unit)] != 0;
    return false;
}

const char *a2_drive_path(int unit) {
    if (a2_unit_is_floppy(unit)) return A2_DISK_PATH[unit];
    if (a2_unit_is_hard(unit)) return A2_HDISK_PATH[hard_(unit)];
    return "";
}

uint32_t a2_drive_activity(int unit) {
    if (a2_unit_is_floppy(unit)) return a2_disk_accesses[unit];
    if (a2_unit_is_hard(unit)) return a2_hdisk_accesses[hard_(unit)];
    return 0;
}

int a2_drive_layout(int unit) { return a2_unit_is_floppy(unit) ? A2_DISK_PRODOS_ORDER[unit] : -1; }

A2DriveResult a2_drive_set_layout(int unit, int layout) {
    if (!a2_unit_is_floppy(unit) || layout < A2_DISK_LAYOUT_DOS || layout > A2_DISK_LAYOUT_NIB)
        return fail_(A2DriveError::bad_unit);
    // A sector rewritten in the old layout goes back in that layout.
    a2_disk_flush(unit);
    A2_DISK_PRODOS_ORDER[unit] = layout;
    a2_disk_restart_stream(unit);
    return {};
}

void a2_drive_flush(int unit) {
    if (a2_unit_is_floppy(unit)) a2_disk_flush(unit);
}

A2DriveResult a2_drive_insert(int unit, const char *path, int layout) {
    if (!a2_unit_is_floppy(unit) && !a2_unit_is_hard(unit)) return fail_(A2DriveError::bad_unit);
    // A 2MG image larger than a floppy goes to the hard disk unit of the
    // same number.
    const A2ImageKind kind = a2_image_kind(path);
    if (a2_unit_is_floppy(unit) && kind.kind == A2_IMAGE_2MG && kind.hard) unit += A2_UNIT_HARD1;
    const A2DriveResult r = a2_drive_check(unit, path);
    if (!r.ok()) return r;
    if (a2_unit_is_floppy(unit)) {
        a2_load_disk(unit, layout, path);
    } else {
        a2_load_hdisk(hard_(unit), path);
    }
    if (!a2_drive_loaded(unit) || std::strcmp(a2_drive_path(unit), path) != 0) {
        const A2DriveResult why = from_file_(A2DriveError::no_image);
        // An image that refused itself (a damaged WOZ or 2MG, a 2MG too
        // large for the drive) was refused before the unit was touched:
        // the old image stays. Anything else leaves the unit empty, never
        // half holding the old one.
        if (!*a2_image_error()) a2_drive_eject(unit);
        return why;
    }
    return {};
}

A2DriveResult a2_drive_eject(int unit) {
    if (a2_unit_is_floppy(unit)) a2_eject_disk(unit);
    else if (a2_unit_is_hard(unit)) a2_eject_hdisk(hard_(unit));
    else return fail_(A2DriveError::bad_unit);
    return {};
}

A2DriveResult a2_drive_save(int unit) {
    if (!a2_unit_is_floppy(unit) && !a2_unit_is_hard(unit)) return fail_(A2DriveError::bad_unit);
    if (!a2_drive_dirty(unit) || !a2_drive_loaded(unit)) return {};
    if (a2_unit_is_floppy(unit)) a2_write_disk(unit);
    else a2_write_hdisk(hard_(unit));
    return a2_drive_dirty(unit) ? from_file_(A2DriveError::save_failed) : A2DriveResult{};
}

void a2_drive_swap_floppies(void) {
    // Each rewritten sector goes into the image it was written to before the
    // images change places.
    a2_disk_flush(0);
    a2_disk_flush(1);
    std::swap(A2_DISK[0], A2_DISK[1]);
    char tmp[A2_PATH_MAX];
    std::memcpy(tmp, A2_DISK_PATH[0], A2_PATH_MAX);
    std::memcpy(A2_DISK_PATH[0], A2_DISK_PATH[1], A2_PATH_MAX);
    std::memcpy(A2_DISK_PATH[1], tmp, A2_PATH_MAX);
    std::swap(A2_DISK_WRPROTECT[0], A2_DISK_WRPROTECT[1]);
    std::swap(A2_DISK_PRODOS_ORDER[0], A2_DISK_PRODOS_ORDER[1]);
    std::swap(A2_DISK_DIRTY[0], A2_DISK_DIRTY[1]);
    a2_disk_swap_images();
    // The files and their locks go with the images.
    a2_image_swap(A2_UNIT_FLOPPY1, A2_UNIT_FLOPPY2);
    a2_disk_restart_stream(0);
    a2_disk_restart_stream(1);
}

// a2drivebay.cpp - save-before-leaving and readable errors over a2drives.
#include "a2drivebay.h"

#include <sys/stat.h>

#include <cstring>

#include "a2disk.h"
#include "a2image.h"

namespace {

// Picks the line shown for a failed insert, in a fixed order: a path that is too long, then a
// fault of the file layer, then a failed open with its errno text, and last whatever
// a2_bay_load_reason finds. a2_bay_insert passes it results of the check as well as of the insert.
std::string why_(int unit, const A2DriveResult &r, const char *path) {
    const std::string shown = a2_file_shown(path);
    if (r.error == A2DriveError::path_too_long) return "path too long: " + shown;
    if (r.file.fault != A2FileFault::none) return a2_bay_refusal(unit, path, r.file);
    if (r.error == A2DriveError::cannot_open) return "cannot read " + shown + ": " + std::strerror(r.sys_errno);
    return "cannot load " + shown + ": " + a2_bay_load_reason(r);
}

// The reason of the last failed save, for the message.
A2FileStatus g_last_save;
// The image layer's own text from the same save, copied because the next a2_image_set_error
// replaces it. This and g_last_save are shared by all units, so a2_bay_save_failure must be asked
// before another save runs.
std::string g_last_save_image;

}  // namespace

// Reads the image layer's global error text as well as r, so it belongs straight after the failed
// insert: a2_bay_save empties that text.
std::string a2_bay_load_reason(const A2DriveResult &r) {
    if (*a2_image_error()) return a2_image_error();
    if (r.file.fault != A2FileFault::none) return a2_file_reason(r.file);
    if (r.error == A2DriveError::cannot_open && r.sys_errno != 0) return std::strerror(r.sys_errno);
    // With no error code in r there is still a reason to print.
    if (r.error == A2DriveError::none) return "no image came of it";
    return a2_drive_error_text(r.error);
}

std::string a2_bay_refusal(int unit, const char *path, const A2FileStatus &f) {
    const bool floppy = a2_unit_is_floppy(unit);
    const std::string shown = a2_file_shown(path);
    const std::string named = std::string(floppy ? "floppy image" : "hard disk image") + " '" + shown + "'";
    switch (f.fault) {
    case A2FileFault::system: return "cannot read " + named + ": " + a2_file_reason(f);
    case A2FileFault::empty: return named + " is empty";
    case A2FileFault::too_large: {
        // A WOZ or 2MG file is read whole, up to a 32 MB disk and its chunks.
        const int kind = a2_image_kind(path).kind;
        // The kind is tested before the drive, since these two have a limit of their own whether
        // they go to a floppy drive or a hard disk unit.
        if (kind == A2_IMAGE_WOZ || kind == A2_IMAGE_2MG)
            return std::string(kind == A2_IMAGE_WOZ ? "WOZ" : "2MG") + " image '" + shown + "' is too large: " +
                   std::to_string(f.size) + " bytes, more than the " + std::to_string(A2_IMAGE_MAX_FILE) +
                   " bytes the emulator reads of such a file (a 32 MB disk and its chunks)";
        if (floppy)
            return named + " is too large for a floppy drive: " + std::to_string(f.size) + " bytes, more than a " +
                   std::to_string(A2_FILE_FLOPPY_MAX) + "-byte nibble image (a hard disk image goes to -h1 or -h2)";
        // A size of 0 drops the byte count: 3000000000 gives "is over 2 GB: 3000000000 bytes;
        // ...", 0 gives "is over 2 GB; ...".
        return named + " is over 2 GB" + (f.size ? ": " + std::to_string(f.size) + " bytes" : std::string()) +
               "; a hard disk unit holds at most " + std::to_string(A2_FILE_HARD_MAX) + " bytes";
    }
    default: return "cannot use " + named + ": " + a2_file_reason(f);
    }
}

bool a2_bay_save(int unit) {
    // Emptied first, so that text found after the save is not left over from an earlier load.
    a2_image_set_error("");
    const A2DriveResult r = a2_drive_save(unit);
    g_last_save = r.file;
    g_last_save_image = a2_image_error();
    return r.ok();
}

// A fault in g_last_save wins; the image layer's text counts only when the file status is ok. The
// unit supplies just the file name.
std::string a2_bay_save_failure(int unit) {
    // A disk its file's kind cannot hold (a track not of 16 sectors in a
    // .dsk) says so itself.
    const std::string why = g_last_save.ok() && !g_last_save_image.empty() ? g_last_save_image
                                                                           : a2_file_reason(g_last_save);
    return "could not save " + a2_file_shown(a2_drive_path(unit)) + ": " + why;
}

int a2_bay_target(int unit, const char *path) {
    if (!a2_unit_is_floppy(unit)) return unit;
    const A2ImageKind k = a2_image_kind(path);
    // Adding A2_UNIT_HARD1 (2) keeps the drive number: floppy unit 0 becomes hard disk unit 2, and
    // 1 becomes 3.
    return k.kind == A2_IMAGE_2MG && k.hard ? unit + A2_UNIT_HARD1 : unit;
}

std::string a2_bay_conflict(int unit, int target, const char *path) {
    struct stat st {};
    // A failed stat only leaves the size out of the message.
    const std::string size = ::stat(path, &st) == 0 ? " (" + std::to_string(st.st_size) + " bytes)" : "";
    // Units count from 0 but the message from 1: unit 1 with target 3 reads "floppy drive 2" and
    // "hard disk 2".
    return "2MG image '" + a2_file_shown(path) + "'" + size + " holds a hard disk, too large for floppy drive " +
           std::to_string(unit - A2_UNIT_FLOPPY1 + 1) + "; it would take the place of hard disk " +
           std::to_string(target - A2_UNIT_HARD1 + 1) + " '" + a2_file_shown(a2_drive_path(target)) +
           "': not loaded (give it as a hard disk image to replace that one)";
}

bool a2_bay_eject(int unit, bool read_only) {
    // A failed save returns before the eject. In a read-only run nothing is written, so unsaved
    // changes go with the image.
    if (!read_only && a2_drive_loaded(unit) && !a2_bay_save(unit)) return false;
    return a2_drive_eject(unit).ok();
}

bool a2_bay_insert(int unit, const char *path, bool read_only, std::string &err) {
    if (!a2_unit_is_floppy(unit) && !a2_unit_is_hard(unit)) {
        err = "no such drive";
        return false;
    }
    const int target = a2_bay_target(unit, path);
    // Only a redirected file is refused here; one given to the hard disk unit itself replaces the
    // image there.
    if (target != unit && a2_drive_loaded(target)) {
        err = a2_bay_conflict(unit, target, path);
        return false;
    }
    // From here the check, the save, the insert and the messages all concern the unit the file
    // will land in.
    unit = target;
    // The new file is checked before the old image is given up, and the old
    // one saved; an insert that the image itself refuses leaves it in place.
    A2DriveResult r = a2_drive_check(unit, path);
    if (r.ok() && a2_drive_loaded(unit) && !read_only && !a2_bay_save(unit)) {
        err = a2_bay_save_failure(unit) + "; it stays in the drive";
        return false;
    }
    // Kept as a copy because the insert can change the unit's path. After a failure, the message
    // says the old image stays only if the unit is still loaded and its path still equals this
    // one.
    const std::string old = a2_drive_path(unit);
    // A failed check skips the insert and falls through with its own result in r.
    if (r.ok()) r = a2_drive_insert(unit, path);
    if (!r.ok()) {
        err = why_(unit, r, path);
        if (!old.empty() && a2_drive_loaded(unit) && old == a2_drive_path(unit))
            err += "; '" + a2_file_shown(old.c_str()) + "' stays in the drive";
        return false;
    }
    return true;
}

int a2_bay_drop_target(const char *path, uint64_t size, bool shift) {
    // By content when the file can be read, else by name and size.
    A2ImageKind kind = a2_image_kind(path);
    // With null data and length 0, only the size and the name are left to judge by.
    if (kind.kind == A2_IMAGE_NONE) kind = a2_image_kind_of(nullptr, 0, size, path);
    // Shift has no effect on a hard disk image.
    if (kind.hard) return A2_UNIT_HARD1;
    return shift ? A2_UNIT_FLOPPY2 : A2_UNIT_FLOPPY1;
}

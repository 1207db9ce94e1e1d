// a2drivebay.cpp - save-before-leaving and readable errors over a2drives.
#include "a2drivebay.h"

#include <cstring>

#include "a2disk.h"
#include "a2image.h"

namespace {

std::string __why(const A2DriveResult &r, const char *path) {
    const std::string shown = a2_file_shown(path);
    if (r.error == A2DriveError::path_too_long) return "path too long: " + shown;
    if (r.file.fault != A2FileFault::none) return "cannot use " + shown + ": " + a2_file_reason(r.file);
    if (r.error == A2DriveError::cannot_open) return "cannot read " + shown + ": " + std::strerror(r.sys_errno);
    // The image's own fault (a bad WOZ or 2MG header) says more.
    if (*a2_image_error()) return "cannot load " + shown + ": " + a2_image_error();
    return "cannot load " + shown + ": " + a2_drive_error_text(r.error);
}

// The reason of the last failed save, for the message.
A2FileStatus g_last_save;

}  // namespace

bool a2_bay_save(int unit) {
    const A2DriveResult r = a2_drive_save(unit);
    g_last_save = r.file;
    return r.ok();
}

std::string a2_bay_save_failure(int unit) {
    return "could not save " + a2_file_shown(a2_drive_path(unit)) + ": " + a2_file_reason(g_last_save);
}

bool a2_bay_eject(int unit, bool read_only) {
    if (!read_only && a2_drive_loaded(unit) && !a2_bay_save(unit)) return false;
    return a2_drive_eject(unit).ok();
}

bool a2_bay_insert(int unit, const char *path, bool read_only, std::string &err) {
    if (!a2_unit_is_floppy(unit) && !a2_unit_is_hard(unit)) {
        err = "no such drive";
        return false;
    }
    // The new file is checked before the old image is given up.
    A2DriveResult r = a2_drive_check(unit, path);
    if (r.ok() && a2_drive_loaded(unit) && !a2_bay_eject(unit, read_only)) {
        err = a2_bay_save_failure(unit) + "; it stays in the drive";
        return false;
    }
    if (r.ok()) r = a2_drive_insert(unit, path);
    if (!r.ok()) {
        err = __why(r, path);
        return false;
    }
    return true;
}

int a2_bay_drop_target(const char *path, uint64_t size, bool shift) {
    // By content when the file can be read, else by name and size.
    A2ImageKind kind = a2_image_kind(path);
    if (kind.kind == A2_IMAGE_NONE) kind = a2_image_kind_of(nullptr, 0, size, path);
    if (kind.hard) return A2_UNIT_HARD1;
    return shift ? A2_UNIT_FLOPPY2 : A2_UNIT_FLOPPY1;
}

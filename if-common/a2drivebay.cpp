// a2drivebay.cpp - save-before-leaving and readable errors over a2drives.
#include "a2drivebay.h"

#include <cstring>

#include "a2disk.h"
#include "a2image.h"

namespace {

std::string __why(int unit, const A2DriveResult &r, const char *path) {
    const std::string shown = a2_file_shown(path);
    if (r.error == A2DriveError::path_too_long) return "path too long: " + shown;
    if (r.file.fault != A2FileFault::none) return a2_bay_refusal(unit, shown, r.file);
    if (r.error == A2DriveError::cannot_open) return "cannot read " + shown + ": " + std::strerror(r.sys_errno);
    // The image's own fault (a bad WOZ or 2MG header) says more.
    if (*a2_image_error()) return "cannot load " + shown + ": " + a2_image_error();
    return "cannot load " + shown + ": " + a2_drive_error_text(r.error);
}

// The reason of the last failed save, for the message.
A2FileStatus g_last_save;
std::string g_last_save_image;

}  // namespace

std::string a2_bay_refusal(int unit, const std::string &shown, const A2FileStatus &f) {
    const bool floppy = a2_unit_is_floppy(unit);
    const std::string named = std::string(floppy ? "floppy image" : "hard disk image") + " '" + shown + "'";
    switch (f.fault) {
    case A2FileFault::system: return "cannot read " + named + ": " + a2_file_reason(f);
    case A2FileFault::empty: return named + " is empty";
    case A2FileFault::too_large:
        if (floppy)
            return named + " is too large for a floppy drive: " + std::to_string(f.size) + " bytes, more than a " +
                   std::to_string(A2_FILE_FLOPPY_MAX) + "-byte nibble image (a hard disk image goes to -h1 or -h2)";
        return named + " is over 2 GB" + (f.size ? ": " + std::to_string(f.size) + " bytes" : std::string()) +
               "; a hard disk unit holds at most " + std::to_string(A2_FILE_HARD_MAX) + " bytes";
    default: return "cannot use " + named + ": " + a2_file_reason(f);
    }
}

bool a2_bay_save(int unit) {
    a2_image_set_error("");
    const A2DriveResult r = a2_drive_save(unit);
    g_last_save = r.file;
    g_last_save_image = a2_image_error();
    return r.ok();
}

std::string a2_bay_save_failure(int unit) {
    // A disk its file's kind cannot hold (a track not of 16 sectors in a
    // .dsk) says so itself.
    const std::string why = g_last_save.ok() && !g_last_save_image.empty() ? g_last_save_image
                                                                           : a2_file_reason(g_last_save);
    return "could not save " + a2_file_shown(a2_drive_path(unit)) + ": " + why;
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
        err = __why(unit, r, path);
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

// a2media.cpp - the disk and serial options shared by a2run and a2e.
#include "a2media.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "a2disk.h"
#include "a2drivebay.h"
#include "a2drives.h"
#include "a2file.h"
#include "a2vars.h"

namespace {

// One command line flag and what it selects. The index counts from 0, so "-d2" has index 1; layout
// matters only for the order kind and is 0 as filler elsewhere.
struct Flag {
    const char *name;
    A2MediaOption::Kind kind;
    int index;
    int layout;
};

// Names are compared whole, so "-d1" does not catch "-d1po" and the order of the rows is free.
constexpr Flag MEDIA_FLAGS[] = {
    {"-d1po", A2MediaOption::order, 0, A2_DISK_LAYOUT_PRODOS},
    {"-d2po", A2MediaOption::order, 1, A2_DISK_LAYOUT_PRODOS},
    {"-d1do", A2MediaOption::order, 0, A2_DISK_LAYOUT_DOS},
    {"-d2do", A2MediaOption::order, 1, A2_DISK_LAYOUT_DOS},
    {"-d1n", A2MediaOption::order, 0, A2_DISK_LAYOUT_NIB},
    {"-d2n", A2MediaOption::order, 1, A2_DISK_LAYOUT_NIB},
    {"-d1", A2MediaOption::floppy, 0, 0},
    {"-d2", A2MediaOption::floppy, 1, 0},
    {"-h1", A2MediaOption::hard, 0, 0},
    {"-h2", A2MediaOption::hard, 1, 0},
    {"-s1", A2MediaOption::serial, 0, 0},
    {"-s2", A2MediaOption::serial, 1, 0},
};

// Opens a stream and reports failure through err alone: 0 means it is open. errno is zeroed first
// because the C standard does not oblige fopen to set it, and a stale value would then be taken
// for the cause.
FILE *open_stream(const char *path, const char *mode, int &err) {
    errno = 0;
    FILE *f = std::fopen(path, mode);
    err = f ? 0 : (errno ? errno : EIO);  // nonzero whenever the stream is missing
    return f;
}

}  // namespace

bool a2_media_option(const char *arg, A2MediaOption &m) {
    for (const Flag &f : MEDIA_FLAGS)
        if (std::strcmp(arg, f.name) == 0) {
            // The file name starts empty; for the kinds that need one, the caller fills it in
            // before a2_media_apply. When no flag matches, m is left untouched.
            m = A2MediaOption{f.kind, f.index, f.layout, {}};
            return true;
        }
    return false;
}

void a2_media_set_layout(const A2MediaOption &m) { a2_drive_set_layout(m.index, m.layout); }

namespace {

// Declared apart from its definition because GCC does not accept the attribute after the
// declarator of a definition. It makes the compiler check the arguments against the format.
std::string fmt_(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string fmt_(const char *fmt, ...) {
    // Room for two paths and some words, as in a message naming both the new and the old image;
    // vsnprintf cuts longer text and still ends it with a null.
    char buf[A2_PATH_MAX * 2 + 128];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}


}  // namespace

// Carries out one parsed option. On failure err gets a line that begins with the option as typed;
// on success err is not changed.
bool a2_media_apply(const A2MediaOption &m, bool read_only, std::string &err) {
    const char *f = m.file.c_str();
    const int n = m.index + 1;
    switch (m.kind) {
    case A2MediaOption::order:
        a2_media_set_layout(m);
        return true;
    case A2MediaOption::floppy:
    case A2MediaOption::hard: {
        const bool floppy = m.kind == A2MediaOption::floppy;
        const char opt = floppy ? 'd' : 'h';
        int unit = floppy ? A2_UNIT_FLOPPY1 + m.index : A2_UNIT_HARD1 + m.index;
        const std::string shown = a2_file_shown(f);
        // A 2MG too large for a floppy goes to the hard disk unit of the
        // same number, but never over a hard disk given there.
        const int target = a2_bay_target(unit, f);
        // For "-d2" with a hard disk 2MG, unit 1 has target 3, and an image already in unit 3
        // stops it. For "-h2" the target equals the unit, so this test never applies and the old
        // image is replaced.
        if (target != unit && a2_drive_loaded(target)) {
            err = fmt_("-%c%d: %s", opt, n, a2_bay_conflict(unit, target, f).c_str());
            return false;
        }
        unit = target;
        // Chosen after the redirection, so a message may begin with "-d1" and yet speak of a hard
        // disk image.
        const char *what = a2_unit_is_floppy(unit) ? "floppy image" : "hard disk image";
        // Refused before anything is opened or given up: not a regular file,
        // too large for the drive (never cut), already in another drive.
        A2DriveResult r = a2_drive_check(unit, f);
        // Handled apart from the other refusals to name the limit: A2_PATH_MAX - 1 characters,
        // which leaves one place for the ending null.
        if (r.error == A2DriveError::path_too_long) {
            err = fmt_("-%c%d: path too long (%d characters at most): '%s'", opt, n, A2_PATH_MAX - 1, shown.c_str());
            return false;
        }
        if (!r.ok()) {
            err = fmt_("-%c%d: %s", opt, n, a2_bay_refusal(unit, f, r.file).c_str());
            return false;
        }
        // What was there is saved first; a new image refused for its own
        // fault leaves it in the drive.
        const std::string old = a2_drive_path(unit);
        // A failed save stops here, before the insert could discard the changes. A read-only run
        // skips the save.
        if (a2_drive_loaded(unit) && !read_only && !a2_bay_save(unit)) {
            err = fmt_("-%c%d: %s; it stays in the drive", opt, n, a2_bay_save_failure(unit).c_str());
            return false;
        }
        r = a2_drive_insert(unit, f);
        if (!r.ok()) {
            std::string kept;
            // The old image is said to stay only if the unit still holds one under the same path;
            // otherwise kept is empty and adds nothing.
            if (!old.empty() && a2_drive_loaded(unit) && old == a2_drive_path(unit))
                kept = "; '" + a2_file_shown(old.c_str()) + "' stays in the drive";
            err = fmt_("-%c%d: cannot load %s '%s': %s%s", opt, n, what, shown.c_str(), a2_bay_load_reason(r).c_str(),
                        kept.c_str());
            return false;
        }
        return true;
    }
    case A2MediaOption::serial: {
        // A repeated option replaces the card's streams.
        const A2SerialOpen s = a2_media_open_serial(m.index, f);
        // When both opens fail, only the output error is reported.
        if (s.out_errno) err = fmt_("-s%d: cannot open '%s': %s", n, a2_file_shown(f).c_str(), std::strerror(s.out_errno));
        else if (s.in_errno)
            err = fmt_("-s%d: cannot read '%s': %s", n, a2_file_shown(f).c_str(), std::strerror(s.in_errno));
        return s.out_errno == 0 && s.in_errno == 0;
    }
    }
    return false;
}

// Closes the card's old streams first, since overwriting the pointers would leak them. Either open
// may fail on its own, and the card then keeps the stream that did open, so both error fields need
// a look.
A2SerialOpen a2_media_open_serial(int card, const char *path) {
    a2_media_close_serial(card);
    A2SerialOpen r{};
    // Append mode creates a missing file, so the read open on the next line finds one. The order
    // matters: the other way round, a new file would fail to open for reading.
    A2_SERIAL_OUT[card] = open_stream(path, "ab", r.out_errno);
    A2_SERIAL_IN[card] = open_stream(path, "rb", r.in_errno);
    return r;
}

// Works on a card with one stream, both or none: fclose must not be given null, and clearing the
// pointers makes a second call do nothing.
void a2_media_close_serial(int card) {
    if (A2_SERIAL_OUT[card]) std::fclose(A2_SERIAL_OUT[card]);
    if (A2_SERIAL_IN[card]) std::fclose(A2_SERIAL_IN[card]);
    A2_SERIAL_OUT[card] = A2_SERIAL_IN[card] = nullptr;
}

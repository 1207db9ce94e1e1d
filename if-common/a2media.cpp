// a2media.cpp - the disk and serial options shared by a2run and a2e.
#include "a2media.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "a2disk.h"
#include "a2drives.h"
#include "a2vars.h"

namespace {

struct Flag {
    const char *name;
    A2MediaOption::Kind kind;
    int index;
    int layout;
};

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
            m = A2MediaOption{f.kind, f.index, f.layout, {}};
            return true;
        }
    return false;
}

void a2_media_set_layout(const A2MediaOption &m) { a2_drive_set_layout(m.index, m.layout); }

A2SerialOpen a2_media_open_serial(int card, const char *path) {
    a2_media_close_serial(card);
    A2SerialOpen r{};
    A2_SERIAL_OUT[card] = open_stream(path, "ab", r.out_errno);
    A2_SERIAL_IN[card] = open_stream(path, "rb", r.in_errno);
    return r;
}

void a2_media_close_serial(int card) {
    if (A2_SERIAL_OUT[card]) std::fclose(A2_SERIAL_OUT[card]);
    if (A2_SERIAL_IN[card]) std::fclose(A2_SERIAL_IN[card]);
    A2_SERIAL_OUT[card] = A2_SERIAL_IN[card] = nullptr;
}

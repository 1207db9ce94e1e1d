// a2file.h - safe saving of disk images, path checks and the open-file
// holder, shared by the core units that read and write files.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>

// Holds an open file and closes it however the caller leaves.
struct a2_file_closer {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using a2_file_ptr = std::unique_ptr<std::FILE, a2_file_closer>;

// Writes len bytes to path through a temporary file in the same directory
// that is then renamed over path, so the old file stays whole when anything
// fails. Returns false on failure; path is then unchanged.
bool a2_file_save(const char *path, const unsigned char *data, size_t len);

// True when path fits a path field of A2_PATH_MAX bytes with its terminator.
bool a2_path_fits(const char *path);

// a2file.h - safe saving of disk images and path checks, shared by the
// floppy and hard disk units.
#pragma once

#include <cstddef>

// Writes len bytes to path through a temporary file in the same directory
// that is then renamed over path, so the old file stays whole when anything
// fails. Returns false on failure; path is then unchanged.
bool a2_file_save(const char *path, const unsigned char *data, size_t len);

// True when path fits a path field of A2_PATH_MAX bytes with its terminator.
bool a2_path_fits(const char *path);

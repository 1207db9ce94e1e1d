// a2fs_dos33.h - DOS 3.3 volumes: 35 tracks of 16 sectors, in DOS order
// (track t sector s at (16t + s) * 256), the VTOC at track 17 sector 0.
#pragma once

#include "a2fs.h"

constexpr int A2_DOS_TRACKS = 35;
constexpr int A2_DOS_SECTORS = 16;
constexpr size_t A2_DOS_SIZE = A2_DOS_TRACKS * A2_DOS_SECTORS * 256;
constexpr int A2_DOS_NAME_MAX = 30;

// DOS 3.3 type bits (the lock is bit 7).
constexpr int A2_DOS_T = 0x00, A2_DOS_I = 0x01, A2_DOS_A = 0x02, A2_DOS_B = 0x04, A2_DOS_S = 0x08,
              A2_DOS_R = 0x10;

// Whether the volume holds a DOS 3.3 VTOC.
bool a2_dos33_probe(const A2Bytes &dsk);
// The catalog; false with the damage in err.
bool a2_dos33_catalog(const A2Bytes &dsk, A2FsCatalog &cat, std::string &err);
// The file called name (case as DOS compares it: exactly, after upper case).
bool a2_dos33_get(const A2Bytes &dsk, const std::string &name, A2FsFile &file, std::string &err);
// Checks every chain and the bitmap against what the catalog uses.
bool a2_dos33_check(const A2Bytes &dsk, std::string &err);
// Changes; each first checks the volume and leaves it as it was on failure.
bool a2_dos33_put(A2Bytes &dsk, const std::string &name, const A2FsFile &file, std::string &err);
bool a2_dos33_remove(A2Bytes &dsk, const std::string &name, std::string &err);
bool a2_dos33_rename(A2Bytes &dsk, const std::string &from, const std::string &to, std::string &err);
bool a2_dos33_lock(A2Bytes &dsk, const std::string &name, bool lock, std::string &err);
// A freshly formatted volume: VTOC, an empty catalog on track 17 and, with
// dos, tracks 0-2 taken by the DOS copied into them.
A2Bytes a2_dos33_format(int volume, const A2Bytes *dos);
// Why name cannot be a DOS 3.3 file name, or "".
std::string a2_dos33_bad_name(const std::string &name);
const char *a2_dos33_type_name(int type);

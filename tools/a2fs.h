// a2fs.h - the file systems of the disk tool: DOS 3.3 (a2fs_dos33) and
// ProDOS (a2fs_prodos), over a volume held whole in memory.
//
// Every reader checks what it follows: a chain that loops, a track, sector
// or block outside the volume, a directory that says more than it holds.
// It stops with a sentence saying what is damaged, never reads outside the
// volume and never runs for ever. A change (a2_*_put, _remove, ...) first
// checks the whole volume (every chain, and the bitmap against what the
// files use); a refused change leaves the volume's bytes as they were.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using A2Bytes = std::vector<unsigned char>;

// One file or directory of a catalog.
struct A2FsEntry {
    std::string path;    // ProDOS: from the listed directory, with '/'; DOS 3.3: the name
    std::string name;    // as the catalog holds it, 7-bit
    int depth = 0;       // ProDOS: directories above it below the listed one
    bool dir = false;
    bool locked = false;
    int type = 0;           // DOS 3.3: the type byte without its lock bit; ProDOS: the file type
    std::string type_name;  // T I A B S R / TXT BIN BAS DIR ... or $XX
    unsigned aux = 0;       // ProDOS aux type; DOS 3.3 B: the load address
    int storage = 0;        // ProDOS storage type (1 seedling .. 0xD directory)
    unsigned blocks = 0;    // ProDOS blocks used; DOS 3.3 sectors (T/S lists included)
    uint32_t size = 0;      // ProDOS end of file; DOS 3.3 A, I, B: the length they start with
    std::string created, modified;  // ProDOS "YYYY-MM-DD HH:MM", "" for none
};

struct A2FsCatalog {
    bool prodos = false;
    std::string volume_name;  // ProDOS
    int volume_number = -1;   // DOS 3.3
    uint32_t total = 0;       // sectors or blocks of the volume
    uint32_t free = 0;        // free by the bitmap
    std::vector<A2FsEntry> entries;
};

// A file's bytes and what they are.
struct A2FsFile {
    A2Bytes data;       // DOS 3.3 A, I, B: without the length (and address) header
    int type = 0;       // as in A2FsEntry
    unsigned aux = 0;   // ProDOS aux type; DOS 3.3 B: the load address
    bool has_addr = false;  // DOS 3.3 B, ProDOS BIN/BAS/SYS...: aux is an address
};

// A name from the catalog as 7-bit text (high bits off).
std::string a2_fs_plain(const unsigned char *p, size_t n);
// ASCII uppercase.
std::string a2_fs_upper(const std::string &s);

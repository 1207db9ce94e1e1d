// a2fs_prodos.h - ProDOS volumes: 512-byte blocks in order, the volume
// directory at block 2, the bitmap where its header says.
#pragma once

#include <ctime>

#include "a2fs.h"

constexpr int A2_PRODOS_NAME_MAX = 15;
constexpr unsigned A2_PRODOS_MAX_BLOCKS = 65535;
constexpr int A2_PRODOS_TXT = 0x04, A2_PRODOS_BIN = 0x06, A2_PRODOS_DIR = 0x0F, A2_PRODOS_INT = 0xFA,
              A2_PRODOS_BAS = 0xFC, A2_PRODOS_SYS = 0xFF;

bool a2_prodos_probe(const A2Bytes &blocks);
// The tree below path ("" or "/" the volume directory; a file gives its own
// entry), depth first.
bool a2_prodos_catalog(const A2Bytes &blocks, const std::string &path, A2FsCatalog &cat, std::string &err);
// The data fork of the file at path (a forked file's data fork).
bool a2_prodos_get(const A2Bytes &blocks, const std::string &path, A2FsFile &file, std::string &err);
// Checks every directory and index block and the bitmap against them.
bool a2_prodos_check(const A2Bytes &blocks, std::string &err);
// Changes; each first checks the volume and leaves it as it was on failure.
// Dates are now's, or `when` where it is not 0.
bool a2_prodos_put(A2Bytes &blocks, const std::string &path, const A2FsFile &file, std::string &err,
                   std::time_t when = 0);
bool a2_prodos_mkdir(A2Bytes &blocks, const std::string &path, std::string &err, std::time_t when = 0);
bool a2_prodos_remove(A2Bytes &blocks, const std::string &path, std::string &err);
bool a2_prodos_rename(A2Bytes &blocks, const std::string &path, const std::string &to, std::string &err);
bool a2_prodos_lock(A2Bytes &blocks, const std::string &path, bool lock, std::string &err);
// A freshly formatted volume of total blocks (at most 65535) named name.
A2Bytes a2_prodos_format(const std::string &name, unsigned total, std::time_t when = 0);
// Why name cannot be a ProDOS file name, or "".
std::string a2_prodos_bad_name(const std::string &name);
// TXT, BIN, BAS ... or $XX; and back (a name or $XX / 0xXX), -1 for none.
std::string a2_prodos_type_name(int type);
int a2_prodos_type_of(const std::string &name);

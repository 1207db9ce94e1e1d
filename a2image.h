// a2image.h - what kind of disk image a file holds, and the 2MG container.
//
// One detection serves every front end: the content's magic decides first
// ("WOZ1"/"WOZ2" with its FF 0A 0D 0A tail, "2IMG"), then the name (.woz,
// .2mg, .2img, .nib, .po, .hdv, .dsk/.do), then the size. A floppy sector
// image loaded by its name is read in the order its content shows, where
// it shows one (a2_image_sector_order). A 2MG image of
// 140 KB in DOS or ProDOS order, or a nibble 2MG, belongs in a floppy drive;
// a larger one in a hard disk unit.
//
// A 2MG file is a 64-byte header (magic, creator, header size, version,
// format 0 DOS order / 1 ProDOS order / 2 nibbles, flags with the lock bit
// and the DOS volume number, ProDOS blocks, data offset and length, comment
// and creator chunks) around the disk's data. The drive or unit holds the
// data; the bytes before and after it are kept as they were and written
// back around it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Image kinds.
constexpr int A2_IMAGE_NONE = 0;  // no file, or nothing it could be
constexpr int A2_IMAGE_DSK = 1;   // DOS-order sectors
constexpr int A2_IMAGE_PO = 2;    // ProDOS-order sectors
constexpr int A2_IMAGE_NIB = 3;   // nibbles, 6656 a track
constexpr int A2_IMAGE_WOZ = 4;   // WOZ bit streams
constexpr int A2_IMAGE_2MG = 5;   // 2MG container
constexpr int A2_IMAGE_HDV = 6;   // a hard disk's blocks

struct A2ImageKind {
    int kind = A2_IMAGE_NONE;
    bool hard = false;  // belongs in a hard disk unit, not a floppy drive
};

// The kind of the file at path, by content, then name, then size. The
// file is opened and its first bytes read; a missing file is A2_IMAGE_NONE.
A2ImageKind a2_image_kind(const char *path);

// The same from a file's first bytes (at least 64 where there are), its
// total size and its name.
A2ImageKind a2_image_kind_of(const unsigned char *head, size_t n, uint64_t size, const char *name);

// The sector order a floppy sector image's content shows: A2_IMAGE_PO when
// only ProDOS order makes sense of it, A2_IMAGE_DSK when only DOS order
// does, A2_IMAGE_NONE when it says nothing or both (the name decides then).
// The marks: a ProDOS volume directory at block 2 whose blocks link up, or
// a DOS 3.3 VTOC at track 17 sector 0 whose catalog chain on track 17
// reads further in one order than in the other (the VTOC and the first
// catalog sector lie in the same place in both orders).
int a2_image_sector_order(const unsigned char *img, size_t n);

// Why the last image load refused its file, or "" when it did not. Each
// load of a floppy or hard disk image sets it.
const char *a2_image_error(void);
void a2_image_set_error(const char *msg);

// The largest image file read whole: a 32 MB hard disk and its chunks.
constexpr size_t A2_IMAGE_MAX_FILE = (32u << 20) + (1u << 20);

// 2MG header fields and the container's kept bytes.
constexpr size_t A2_2MG_HEADER_SIZE = 64;
constexpr int A2_2MG_FORMAT_DOS = 0;
constexpr int A2_2MG_FORMAT_PRODOS = 1;
constexpr int A2_2MG_FORMAT_NIB = 2;

struct A2TwoImg {
    int format = A2_2MG_FORMAT_PRODOS;
    bool locked = false;
    int volume = -1;             // DOS volume number, -1 when the flags give none
    uint32_t data_offset = 0;
    uint32_t data_length = 0;
    std::vector<unsigned char> head;  // the file up to the data
    std::vector<unsigned char> tail;  // the file after the data
};

// Parses a whole 2MG file. False, with a2_image_error set, when the header
// is not one or its data does not lie inside the file.
bool a2_2mg_parse(const unsigned char *file, size_t n, A2TwoImg &out);

// The file for data of data_len bytes in the container c: the kept head
// (its data length, block count and the chunk offsets behind the data
// moved to fit) and tail around the data.
std::vector<unsigned char> a2_2mg_build(const A2TwoImg &c, const unsigned char *data,
                                        size_t data_len);

// A fresh container for a floppy or hard disk image with no 2MG of its own.
A2TwoImg a2_2mg_new(int format, size_t data_len);

// The whole file at path, at most max bytes; false when it cannot be read.
bool a2_image_read_file(const char *path, size_t max, std::vector<unsigned char> &out);
// A container file read whole to be checked before a drive takes it: false,
// with "cannot be read" as the image error, when it cannot be.
bool a2_image_peek(const char *path, std::vector<unsigned char> &out);

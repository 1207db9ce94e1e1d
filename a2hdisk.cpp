// a2hdisk.cpp - block-device hard disk card in slot 7.
//
// Emulates a simple two-unit block card. Each unit is backed by an image
// file held wholly in memory: a plain run of 512-byte blocks, no header.
// Software selects a unit at $C0F3, sets the unit's 16-bit block number
// ($C0F6/$C0F7) and memory address ($C0F4/$C0F5), writes a command to $C0F2
// and reads $C0F0 to run it; the read answers a status code (0 done, 3 no
// image, 8 block outside the image or no memory to grow it) and $C0F1 then
// reads 1 if the command failed.
//
// A block read fills the unit's buffer only; software then fetches the 512
// bytes one at a time at $C0F8. A block write takes its 512 bytes straight
// from the guest's memory through the bus (a2_mmu_peek), so a block that
// covers $C000-$C0FF trips the soft switches there as processor reads would.
// Writing past the end grows the image, zero-filled.
//
// Images come as plain block files or in a 2MG container, whose header and
// chunks are kept and written back around the blocks; a 2MG's lock flag
// sets the unit's write protection, and a protected unit refuses block
// writes (status $2B).
//
// Left out: formatting (command 3 succeeds and does nothing) and any expansion ROM.
// The slot 7 driver comes from "HDDRVR.ROM".
//
// Driven by the I/O unit, which hands every access of $C0F0-$C0FF to
// a2_hdisk_peek / a2_hdisk_poke; the front end loads images, start-up resets
// the card and loads its firmware. Block writes change only the in-memory
// image; a2_write_hdisk saves it.
#include "a2hdisk.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "a2file.h"
#include "a2image.h"
#include "a2machine.h"
#include "a2main.h"
#include "a2mmu.h"
#include "a2vars.h"

int a2_hdisk_drive2;
int a2_hdisk_command;
int a2_hdisk_error;
int a2_hdisk_block[2];
int a2_hdisk_memloc[2];
unsigned char a2_hdisk_buffer[2][A2_HDISK_BUFFER_SIZE];
unsigned char *a2_hdisk_ptr[2];
uint32_t a2_hdisk_accesses[2];

namespace {

// A unit loaded from a 2MG file keeps its header and chunks for the save.
bool hdisk_is_2mg[2];
A2TwoImg hdisk_2mg[2];

// Register offsets within $C0F0-$C0FF.
constexpr unsigned REG_EXECUTE = 0x0;  // $C0F0 read: run the command
constexpr unsigned REG_ERROR = 0x1;    // $C0F1
constexpr unsigned REG_COMMAND = 0x2;  // $C0F2
constexpr unsigned REG_UNIT = 0x3;     // $C0F3
constexpr unsigned REG_MEMLO = 0x4;    // $C0F4
constexpr unsigned REG_MEMHI = 0x5;    // $C0F5
constexpr unsigned REG_BLOCKLO = 0x6;  // $C0F6
constexpr unsigned REG_BLOCKHI = 0x7;  // $C0F7
constexpr unsigned REG_DATA = 0x8;     // $C0F8 read: next buffer byte
constexpr unsigned REG_MASK = 0xF;

// $C0F3 bit 7 selects the unit; reads answer the ProDOS unit number for
// slot 7: drive bit, slot in bits 6-4.
constexpr unsigned UNIT_SELECT_BIT = 0x80;
constexpr unsigned char UNIT1_NUMBER = 0x70;
constexpr unsigned char UNIT2_NUMBER = 0xF0;

constexpr int WORD_MASK = 0xFFFF;
constexpr int HDISK_SLOT = A2_SLOT_HDISK;  // firmware at $C700

// The farthest block a write can reach ends at 65536 * 512 bytes.
static_assert((static_cast<long long>(WORD_MASK) + 1) * A2_HDISK_BLOCK_SIZE <= INT_MAX,
              "every block end fits an image length");
static_assert(A2_HDISK_BUFFER_SIZE > A2_HDISK_BLOCK_SIZE, "buffer ends in zeros");

// Set while a write command pulls its block off the bus. A block that covers
// $C0F0 would otherwise run the write again from inside itself, for ever.
bool hdisk_fetching;

// Command 1: the block into the unit's buffer, to be read out at $C0F8.
unsigned char hdisk_read_block(int u) {
    const int len = A2_HDISK_LEN[u];
    const long off = static_cast<long>(a2_hdisk_block[u] & WORD_MASK) * A2_HDISK_BLOCK_SIZE;
    if (off >= len) {
        a2_hdisk_error = 1;
        a2_hdisk_ptr[u] = nullptr;
        return A2_HDISK_BAD_BLOCK;
    }
    // The last block of an image that is not a whole number of blocks long
    // ends in zeros; nothing past the image is touched.
    const long avail = len - off;
    const size_t n = avail < A2_HDISK_BLOCK_SIZE ? static_cast<size_t>(avail)
                                                 : static_cast<size_t>(A2_HDISK_BLOCK_SIZE);
    std::memcpy(a2_hdisk_buffer[u], A2_HDISK[u] + off, n);
    std::memset(a2_hdisk_buffer[u] + n, 0, A2_HDISK_BLOCK_SIZE - n);
    a2_hdisk_error = 0;
    a2_hdisk_ptr[u] = a2_hdisk_buffer[u];
    return A2_HDISK_OK;
}

// Command 2: 512 bytes from guest memory into the block, growing the image
// when the block lies past its end.
unsigned char hdisk_write_block(int u) {
    // A locked image (a 2MG's lock flag) takes no writes.
    if (A2_HDISK_WRPROTECT[u]) {
        a2_hdisk_error = 1;
        return A2_HDISK_WRITE_PROTECTED;
    }
    A2_HDISK_DIRTY[u] = 1;
    const int block = a2_hdisk_block[u] & WORD_MASK;
    const int off = block * A2_HDISK_BLOCK_SIZE;
    const int end = off + A2_HDISK_BLOCK_SIZE;  // fits: see static_assert
    if (end > A2_HDISK_LEN[u]) {
        // realloc keeps the old image when it fails.
        void *grown = std::realloc(A2_HDISK[u], static_cast<size_t>(end));
        if (grown == nullptr) {
            a2_hdisk_error = 1;
            a2_hdisk_ptr[u] = nullptr;
            return A2_HDISK_BAD_BLOCK;
        }
        unsigned char *img = static_cast<unsigned char *>(grown);
        std::memset(img + A2_HDISK_LEN[u], 0, static_cast<size_t>(end - A2_HDISK_LEN[u]));
        A2_HDISK[u] = img;
        A2_HDISK_LEN[u] = end;
    }
    // Real bus reads in address order, wrapping at $FFFF: soft switches in
    // the way act as for the processor.
    const int base = a2_hdisk_memloc[u];
    hdisk_fetching = true;
    for (int i = 0; i < A2_HDISK_BLOCK_SIZE; i++) {
        a2_hdisk_buffer[u][i] =
            a2_mmu_peek(static_cast<unsigned short>((base + i) & WORD_MASK));
    }
    hdisk_fetching = false;
    std::memcpy(A2_HDISK[u] + off, a2_hdisk_buffer[u], A2_HDISK_BLOCK_SIZE);
    a2_hdisk_error = 0;
    return A2_HDISK_OK;
}

// Read of $C0F0.
unsigned char hdisk_execute(void) {
    if (hdisk_fetching) return A2_HDISK_OK;  // a block write is reading $C0F0
    const int u = a2_hdisk_drive2;
    if (A2_HDISK[u] == nullptr || A2_HDISK_PATH[u][0] == '\0') {
        a2_hdisk_error = 1;
        return A2_HDISK_NO_IMAGE;
    }
    switch (a2_hdisk_command) {
    case A2_HDISK_CMD_READ:
        return hdisk_read_block(u);
    case A2_HDISK_CMD_WRITE:
        return hdisk_write_block(u);
    case A2_HDISK_CMD_FORMAT:
        return A2_HDISK_OK;  // leaves the error as it was
    default:  // status: a loaded unit is always ready
        a2_hdisk_error = 0;
        return A2_HDISK_OK;
    }
}

// Read of $C0F8: the position stops on the buffer's last byte, a zero.
unsigned char hdisk_next_byte(int u) {
    unsigned char *&p = a2_hdisk_ptr[u];
    if (p == nullptr) return 0;
    const unsigned char ch = *p;
    if (p < &a2_hdisk_buffer[u][A2_HDISK_BUFFER_SIZE - 1]) ++p;
    return ch;
}

void set_low(int &word, unsigned char ch) { word = (word & 0xFF00) | ch; }
void set_high(int &word, unsigned char ch) { word = (word & 0x00FF) | (ch << 8); }

}  // namespace

unsigned char a2_hdisk_peek(unsigned short a) {
    const int u = a2_hdisk_drive2;
    ++a2_hdisk_accesses[u];
    switch (a & REG_MASK) {
    case REG_EXECUTE: return hdisk_execute();
    case REG_ERROR: return static_cast<unsigned char>(a2_hdisk_error);
    case REG_COMMAND: return static_cast<unsigned char>(a2_hdisk_command & 0xFF);
    case REG_UNIT: return u ? UNIT2_NUMBER : UNIT1_NUMBER;
    case REG_MEMLO: return static_cast<unsigned char>(a2_hdisk_memloc[u] & 0xFF);
    case REG_MEMHI: return static_cast<unsigned char>((a2_hdisk_memloc[u] >> 8) & 0xFF);
    case REG_BLOCKLO: return static_cast<unsigned char>(a2_hdisk_block[u] & 0xFF);
    case REG_BLOCKHI: return static_cast<unsigned char>((a2_hdisk_block[u] >> 8) & 0xFF);
    case REG_DATA: return hdisk_next_byte(u);
    default: return 0;
    }
}

void a2_hdisk_poke(unsigned short a, unsigned char ch) {
    const int u = a2_hdisk_drive2;
    ++a2_hdisk_accesses[u];
    switch (a & REG_MASK) {
    case REG_COMMAND: a2_hdisk_command = ch; break;
    case REG_UNIT: a2_hdisk_drive2 = (ch & UNIT_SELECT_BIT) ? 1 : 0; break;
    case REG_MEMLO: set_low(a2_hdisk_memloc[u], ch); break;
    case REG_MEMHI: set_high(a2_hdisk_memloc[u], ch); break;
    case REG_BLOCKLO: set_low(a2_hdisk_block[u], ch); break;
    case REG_BLOCKHI: set_high(a2_hdisk_block[u], ch); break;
    default: break;  // $C0F0, $C0F1, $C0F8-$C0FF ignore writes
    }
}

static_assert(A2_FILE_HARD_MAX <= static_cast<uint64_t>(INT_MAX), "a hard disk file fits A2_HDISK_LEN");
static unsigned char *hdisk_alloc_(size_t size) { return static_cast<unsigned char *>(std::calloc(size, 1)); }
static void hdisk_free_(unsigned char *img) { std::free(img); }

// An image must hold a byte and fit the unit's int length (2 GB); anything
// else, or a name that is not a regular file, is refused with the unit as
// it was and the reason in a2_file_last().
// A 2MG hard disk: the unit holds its data, the header and chunks are kept.
// The file is checked before the unit's file slot takes it.
static void hdisk_load_2mg(int drive2, const char *fn) {
    std::vector<unsigned char> peek;
    A2TwoImg c;
    if (!a2_image_peek(fn, peek)) return;
    if (!a2_2mg_parse(peek.data(), peek.size(), c)) return;
    if (c.format == A2_2MG_FORMAT_NIB) {
        a2_image_set_error("2MG image of nibbles: load it into a floppy drive");
        return;
    }
    unsigned char *file = nullptr;
    size_t len = 0;
    if (!a2_image_load(A2_FILE_HARD1 + drive2, fn, hdisk_alloc_, hdisk_free_, &file, &len,
                       A2_IMAGE_MAX_FILE))
        return;
    // The file may have changed between the two reads: parse what the slot read.
    if (!a2_2mg_parse(file, len, c)) {
        hdisk_free_(file);
        return;
    }
    auto *img = static_cast<unsigned char *>(std::malloc(c.data_length));
    if (img == nullptr) {
        hdisk_free_(file);
        return;
    }
    std::memcpy(img, file + c.data_offset, c.data_length);
    hdisk_free_(file);
    std::free(A2_HDISK[drive2]);
    A2_HDISK[drive2] = img;
    A2_HDISK_LEN[drive2] = static_cast<int>(c.data_length);
    std::memmove(A2_HDISK_PATH[drive2], fn, std::strlen(fn) + 1);
    A2_HDISK_DIRTY[drive2] = 0;
    A2_HDISK_WRPROTECT[drive2] = c.locked ? 1 : 0;
    hdisk_is_2mg[drive2] = true;
    hdisk_2mg[drive2] = std::move(c);
}

void a2_load_hdisk(int drive2, const char *fn) {
    if (drive2 < 0 || drive2 > 1) return;
    // The path field holds 255 characters; a longer name is refused whole.
    if (!a2_path_fits(fn)) return;
    a2_image_set_error("");
    if (a2_image_kind(fn).kind == A2_IMAGE_2MG) {
        hdisk_load_2mg(drive2, fn);
        return;
    }
    unsigned char *img = nullptr;
    size_t len = 0;
    if (!a2_image_load(A2_FILE_HARD1 + drive2, fn, hdisk_alloc_, hdisk_free_, &img, &len)) {
        // Empty or unallocatable: the unit has no image and every command
        // answers 3. Path and dirty flag stay as they were.
        const A2FileFault f = a2_file_last().fault;
        if (f == A2FileFault::empty || f == A2FileFault::no_memory) {
            std::free(A2_HDISK[drive2]);
            A2_HDISK[drive2] = nullptr;
            A2_HDISK_LEN[drive2] = 0;
            a2_image_release(A2_FILE_HARD1 + drive2);
        }
        return;
    }
    std::free(A2_HDISK[drive2]);
    A2_HDISK[drive2] = img;
    A2_HDISK_LEN[drive2] = static_cast<int>(len);
    std::memcpy(A2_HDISK_PATH[drive2], fn, std::strlen(fn) + 1);
    A2_HDISK_DIRTY[drive2] = 0;
    // The lock was the last image's: a plain one is writable.
    A2_HDISK_WRPROTECT[drive2] = 0;
    hdisk_is_2mg[drive2] = false;
    hdisk_2mg[drive2] = A2TwoImg();
}

void a2_write_hdisk(int drive2) {
    if (drive2 < 0 || drive2 > 1 || !A2_HDISK_DIRTY[drive2]) return;
    // A unit left without an image by a failed load still names the old
    // file; writing nothing over it would destroy it.
    if (A2_HDISK[drive2] == nullptr) return;
    // The old file stays whole if the save fails; the unit stays dirty.
    bool saved;
    if (hdisk_is_2mg[drive2]) {
        const std::vector<unsigned char> file = a2_2mg_build(
            hdisk_2mg[drive2], A2_HDISK[drive2], static_cast<size_t>(A2_HDISK_LEN[drive2]));
        saved = a2_image_save(A2_FILE_HARD1 + drive2, A2_HDISK_PATH[drive2], file.data(), file.size());
    } else {
        saved = a2_image_save(A2_FILE_HARD1 + drive2, A2_HDISK_PATH[drive2], A2_HDISK[drive2],
                              static_cast<size_t>(A2_HDISK_LEN[drive2]));
    }
    if (saved) A2_HDISK_DIRTY[drive2] = 0;
}

bool a2_hdisk_save_as(int drive2, const char *path) {
    a2_image_set_error("");
    if (drive2 < 0 || drive2 > 1 || A2_HDISK[drive2] == nullptr) {
        a2_image_set_error("no image in the unit");
        return false;
    }
    const size_t len = static_cast<size_t>(A2_HDISK_LEN[drive2]);
    bool saved;
    if (a2_image_kind_of(nullptr, 0, 0, path).kind == A2_IMAGE_2MG) {
        A2TwoImg c = hdisk_is_2mg[drive2] ? hdisk_2mg[drive2] : a2_2mg_new(A2_2MG_FORMAT_PRODOS, len);
        const std::vector<unsigned char> file = a2_2mg_build(c, A2_HDISK[drive2], len);
        saved = a2_file_save(path, file.data(), file.size());
    } else {
        saved = a2_file_save(path, A2_HDISK[drive2], len);
    }
    if (!saved) a2_image_set_error(("the file could not be written: " + a2_file_reason(a2_file_last())).c_str());
    return saved;
}

void a2_eject_hdisk(int drive2) {
    std::free(A2_HDISK[drive2]);
    A2_HDISK[drive2] = nullptr;
    a2_image_release(A2_FILE_HARD1 + drive2);
    A2_HDISK_LEN[drive2] = 0;
    A2_HDISK_PATH[drive2][0] = '\0';
    A2_HDISK_DIRTY[drive2] = 0;
    A2_HDISK_WRPROTECT[drive2] = 0;
    hdisk_is_2mg[drive2] = false;
    hdisk_2mg[drive2] = A2TwoImg();
}

void a2_hdisk_reset(void) {
    for (int u = 0; u < 2; u++) {
        // Emptying a unit releases its image (null at power-on).
        a2_eject_hdisk(u);
        A2_HDISK_WRPROTECT[u] = 0;
        a2_hdisk_block[u] = 0;
        a2_hdisk_memloc[u] = 0;
        a2_hdisk_ptr[u] = nullptr;
    }
    a2_hdisk_drive2 = 0;
    a2_hdisk_command = 0;
    a2_hdisk_error = 0;
}

void a2_read_hdisk_rom(const char *fn) {
    // A short file fills only the front of the slot 7 page; the rest keeps
    // what start-up put there.
    a2_read_periph_rom(fn, HDISK_SLOT);
}

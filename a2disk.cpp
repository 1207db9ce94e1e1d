// a2disk.cpp - the Disk II controller in slot 6 with its two drives: the
// registers, the heads and the nibble stream. The floppy images behind it
// (loading, saving, the sector slots built and stored back) are
// a2floppy.cpp's.
//
// Emulated: the register file at $C0E0-$C0EF (stepper phases, drive select,
// Q6/Q7 and the data latch), the head pulled by the phase magnets over
// quarter tracks 0-159 (a sector image streams the nearest whole track),
// and each track as an endless stream of sector slots 15, 14, ..., 0, 15,
// ... of 416 nibbles: 21 sync bytes, the address field, 17 sync bytes, the
// 6-and-2 data field and 15 sync bytes. Only the slot under the head exists
// as nibbles; a rewritten slot is decoded back into a DOS- or ProDOS-order
// image when the stream leaves it, while a nibble image takes every written
// nibble at once. Tracks 35-40, past the end of every image, stream as
// unformatted (sync bytes only) and drop writes.
//
// The data latch in read mode: a read that delivers a nibble is followed
// by one read of the same nibble with bit 7 clear (the latch still
// shifting, so "is it spinning" checks see it change), and the read after
// that delivers the next nibble. A LDA $C08C,X / BPL loop thus takes every
// nibble in order, within two reads.
//
// A whole track the machine writes in one pass (a formatter's), or a slot
// written without a data field where a sector's lies, turns the track of a
// DOS- or ProDOS-order image into 6656 nibbles held beside it; the stream
// and later writes use them. When the head leaves the track, and before a
// save, such a track that reads as 16 sectors of its track and volume is
// stored by the sector numbers of the address fields written; one that does
// not stays nibbles, and the disk then saves as .nib or .woz only.
//
// A WOZ disk (a2woz) streams its own bits in time: the data registers of a
// drive holding one are answered there, and the motor and drive switches
// always reach it.
//
// Left out, for sector and nibble images: timing (the stream advances by
// reads, not by cycles), the motor and its spin-down, the bit-level shift
// register, write protection (the sense reports the flag, writes go
// through). For every disk: the time the head takes to move (it is where
// the magnets hold it as soon as a phase changes), and the drive's enable
// (the phases move the selected drive's head with its motor off too).
//
// Driven by the I/O unit (through the slot table), which passes every
// access to the controller's registers to a2_disk_memacc.
#include "a2disk.h"

#include <cstring>

#include "a2floppy.h"
#include "a2vars.h"
#include "a2woz.h"

// Register offsets (address low four bits).
constexpr unsigned A2_DISK_REG_PHASE_LAST = 0x7;  // $C0E0-$C0E7: phase n off/on
constexpr unsigned A2_DISK_REG_MOTOR_OFF = 0x8;
constexpr unsigned A2_DISK_REG_MOTOR_ON = 0x9;
constexpr unsigned A2_DISK_REG_DRIVE1 = 0xA;
constexpr unsigned A2_DISK_REG_DRIVE2 = 0xB;
constexpr unsigned A2_DISK_REG_Q6L = 0xC;  // shift / read data latch
constexpr unsigned A2_DISK_REG_Q6H = 0xD;  // load data register
constexpr unsigned A2_DISK_REG_Q7L = 0xE;  // read mode, write-protect sense
constexpr unsigned A2_DISK_REG_Q7H = 0xF;  // write mode
constexpr unsigned short A2_DISK_IO_BASE = 0xC0E0;
constexpr unsigned short A2_DISK_IO_MASK = 0xFFF0;

constexpr unsigned char A2_DISK_NO_DISK = 0xFF;  // the latch with no disk
constexpr unsigned char A2_DISK_WRPROTECT_ON = 0xFF;

int a2_disk_drive2;
int a2_disk_track[2];
int a2_disk_sector[2];
int a2_disk_sector_dirty[2];
unsigned char *a2_disk_sptr;
unsigned char *a2_disk_spt[2];
unsigned char a2_disk_wr_reg;
int a2_disk_write;
unsigned char a2_disk_latch;
int a2_disk_latch_held;
unsigned char a2_disk_buffer[2][A2_DISK_BUFFER_SIZE];

int a2_disk_mag[2][4];
int a2_disk_qtrack[2];
int a2_disk_ptrack[2];
uint32_t a2_disk_accesses[2];

// advance. A write shifts the data register out and advances at once.
static unsigned char stream_step_(void) {
    const int d = a2_disk_drive2;
    if (A2_DISK_PATH[d][0] == '\0' || A2_DISK[d] == nullptr) return A2_DISK_NO_DISK;
    const bool writing = a2_disk_write && a2_disk_wr_reg != 0;
    if (a2_disk_sptr == nullptr || *a2_disk_sptr == 0) {
        a2_floppy_flush_sector(d);
        // The slots pass under the head in descending order.
        a2_disk_sector[d] = (a2_disk_sector[d] + A2_DISK_SECTORS - 1) % A2_DISK_SECTORS;
        a2_disk_setup_sector(a2_disk_track[d], a2_disk_sector[d]);
    }
    if (writing) {
        a2_disk_latch_held = 0;
        A2_DISK_DIRTY[d] = 1;
        const int pos = static_cast<int>(a2_disk_sptr - a2_disk_buffer[d]);
        *a2_disk_sptr++ = a2_disk_wr_reg;
        if (a2_floppy_nibble_track(d, a2_disk_track[d]) != nullptr) {
            // Nibble images and nibble tracks take the write at once; past
            // track 34 it is lost.
            unsigned char *slot = a2_floppy_image_slot(a2_disk_track[d], a2_disk_sector_map[a2_disk_sector[d]]);
            if (slot != nullptr) slot[pos] = a2_disk_wr_reg;
        } else {
            a2_disk_sector_dirty[d] = 1;
        }
        return a2_disk_wr_reg;
    }
    a2_disk_latch = *a2_disk_sptr++;
    a2_disk_latch_held = 1;
    return a2_disk_latch;
}

static void select_drive_(int drive2) {
    a2_disk_spt[a2_disk_drive2] = a2_disk_sptr;
    a2_disk_drive2 = drive2;
    a2_disk_sptr = a2_disk_spt[drive2];
}

// The stepper. The four magnets sit round the rotor a half track apart, so
// the head's place modulo 8 quarter tracks is an angle: magnet n pulls it
// towards 2n (0, 90, 180, 270 degrees). The energised magnets add up as
// unit vectors; the head settles where their sum points, on the side
// nearest to it: one magnet holds it on that magnet's own position, two
// neighbours half-way between theirs (a quarter track off), three on the
// middle one's. No pull (none on, two opposite, all four), or a pull from
// straight behind it, leaves the head where it is. The head goes there at
// the phase access itself: a real one takes a few milliseconds, which
// DOS 3.3 and ProDOS wait out before they switch the next phase, and a
// seek that switches faster lands as it would had the head kept up.

// The position 0-7 the magnets' sum points to, by [x + 1][y + 1] with
// x = magnet 0 - magnet 2 (towards 0) and y = magnet 1 - magnet 3 (towards
// 2); -1 for no pull.
static constexpr signed char pull_of[3][3] = {{5, 4, 3}, {6, -1, 2}, {7, 0, 1}};
static_assert(pull_of[2][1] == 0 && pull_of[1][2] == 2 && pull_of[0][1] == 4 && pull_of[1][0] == 6 &&
                  pull_of[2][2] == 1,
              "each magnet pulls to its own position, neighbours half-way");

// Where the magnets of drive d hold a head now at quarter track q.
static int head_settles_(int d, int q) {
    const int *mag = a2_disk_mag[d];
    const int at = pull_of[mag[0] - mag[2] + 1][mag[1] - mag[3] + 1];
    if (at < 0) return q;
    int step = (at - q) & 7;       // 0-7 quarter tracks outwards ...
    if (step > 4) step -= 8;       // ... or the shorter way inwards
    if (step == 4) return q;       // pulled from straight behind: no torque
    const int to = q + step;
    return to < 0 ? 0 : to > A2_DISK_MAX_QTRACK ? A2_DISK_MAX_QTRACK : to;
}

void a2_disk_motor(unsigned char a) {
    const int d = a2_disk_drive2;
    const int m = (a >> 1) & 3;
    a2_disk_mag[d][m] = a & 1;
    a2_disk_qtrack[d] = head_settles_(d, a2_disk_qtrack[d]);
    const int track = a2_disk_track_of(a2_disk_qtrack[d]);
    if (track != a2_disk_track[d]) {
        a2_floppy_flush_sector(d);
        if (A2_DISK[d] != nullptr) a2_floppy_settle_track(d, a2_disk_track[d]);
        a2_disk_track[d] = track;
    }
    if (a2_disk_track[d] != a2_disk_ptrack[d]) {
        // New track: the next latch access starts at slot 15.
        a2_disk_sptr = nullptr;
        a2_disk_sector[d] = 0;
        a2_disk_ptrack[d] = a2_disk_track[d];
    }
}

unsigned char a2_disk_memacc(unsigned short addr, unsigned char ch) {
    // The read after a delivering read: the held nibble, bit 7 clear, the
    // stream left where it is. Every other latch read is one of these, so it
    // is answered before anything else.
    if (addr == A2_DISK_IO_BASE + A2_DISK_REG_Q6L && a2_disk_latch_held &&
        !(a2_disk_write && a2_disk_wr_reg != 0) && A2_DISK[a2_disk_drive2] != nullptr) {
        a2_disk_latch_held = 0;
        return static_cast<unsigned char>(a2_disk_latch & 0x7F);
    }
    if ((addr & A2_DISK_IO_MASK) != A2_DISK_IO_BASE) return 0;
    ++a2_disk_accesses[a2_disk_drive2];
    const unsigned reg = addr & 0xF;
    // A WOZ disk streams its own timed bits; the motor and drive switches
    // go to its unit whatever the drive holds. The latch of a sector image
    // pays one compare.
    if (A2_DISK_PRODOS_ORDER[a2_disk_drive2] == A2_DISK_LAYOUT_WOZ ||
        reg - A2_DISK_REG_MOTOR_OFF <= A2_DISK_REG_DRIVE2 - A2_DISK_REG_MOTOR_OFF) {
        unsigned char woz_out;
        if (a2_woz_io(reg, ch, &woz_out)) return woz_out;
    }
    if (reg <= A2_DISK_REG_PHASE_LAST) {
        a2_disk_motor(static_cast<unsigned char>(reg));
        return 0;
    }
    switch (reg) {
        case A2_DISK_REG_MOTOR_OFF:
        case A2_DISK_REG_MOTOR_ON:
            return 0;
        case A2_DISK_REG_DRIVE1:
            select_drive_(0);
            return 0;
        case A2_DISK_REG_DRIVE2:
            select_drive_(1);
            return 0;
        case A2_DISK_REG_Q6L:
            return stream_step_();
        case A2_DISK_REG_Q6H:
            a2_disk_wr_reg = ch;
            return 0;
        case A2_DISK_REG_Q7L:
            a2_disk_write = 0;
            return A2_DISK_WRPROTECT[a2_disk_drive2] ? A2_DISK_WRPROTECT_ON : 0;
        case A2_DISK_REG_Q7H:
        default:
            a2_disk_write = 1;
            a2_disk_wr_reg = ch;
            return 0;
    }
}

unsigned char a2_disk_peek(unsigned short addr) { return a2_disk_memacc(addr, 0); }

void a2_disk_poke(unsigned short addr, unsigned char ch) { a2_disk_memacc(addr, ch); }

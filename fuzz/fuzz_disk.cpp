// fuzz_disk.cpp - floppy images and the Disk II controller under random use.
//
// The input names an image file (its bytes, its layout, one or both drives)
// and then a run of controller accesses: single register reads and writes,
// long runs of the data latch, stepper seeks, nibble writes as a formatter
// would make them, addresses outside the card, saves, reloads, ejects and
// resets. After every step the controller's state must stay in range and
// every stream position inside its drive's buffer; AddressSanitizer watches
// the image allocations themselves.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "a2disk.h"
#include "a2image.h"
#include "a2file.h"
#include "a2vars.h"
#include "fuzz_util.h"
#include "tests/disk_power_on.h"

namespace {

using a2fuzz::Input;

constexpr unsigned short IO_BASE = 0xC0E0;
constexpr unsigned REG_PHASE0_OFF = 0x0;
constexpr unsigned REG_Q6L = 0xC;
constexpr unsigned REG_Q6H = 0xD;
constexpr unsigned REG_Q7L = 0xE;
constexpr unsigned REG_Q7H = 0xF;
constexpr int MAX_TRACK = A2_DISK_MAX_TRACK;
constexpr size_t MAX_FILE = A2_DISK_IMAGE_SIZE + 4096;        // a long file is cut

// Drives that have held a nibble image in this run: their buffers may hold
// any bytes. A buffer built from a sector image holds disk bytes only, each
// with its top bit set.
bool ever_nib[2];

void note_layouts() {
    for (int d = 0; d < 2; d++)
        if (A2_DISK_PRODOS_ORDER[d] == A2_DISK_LAYOUT_NIB) ever_nib[d] = true;
}

unsigned char acc(unsigned reg, unsigned char ch = 0) {
    const int d = a2_disk_drive2;
    const bool writing = a2_disk_write && a2_disk_wr_reg != 0;
    // A track the machine wrote may stream what was written, any byte.
    if (writing) ever_nib[d] = true;
    const bool disk = A2_DISK_PATH[d][0] != '\0' && A2_DISK[d] != nullptr;
    // The read after a delivering read shows the latch again, bit 7 clear.
    const bool held = disk && !writing && a2_disk_latch_held;
    const unsigned char latch = a2_disk_latch;
    const unsigned char v = a2_disk_memacc(static_cast<unsigned short>(IO_BASE + (reg & 0xF)), ch);
    if ((reg & 0xF) == REG_Q6L && held) A2_FUZZ_CHECK(v == (latch & 0x7F) && !a2_disk_latch_held);
    else if ((reg & 0xF) == REG_Q6L && !writing && !ever_nib[d]) A2_FUZZ_CHECK(v & 0x80);
    return v;
}

bool in_buffer(const unsigned char *p, int d) {
    return p == nullptr ||
           (p >= a2_disk_buffer[d] && p <= a2_disk_buffer[d] + A2_DISK_SLOT_NIBBLES);
}

void check_state() {
    A2_FUZZ_CHECK(a2_disk_drive2 == 0 || a2_disk_drive2 == 1);
    A2_FUZZ_CHECK(a2_disk_write == 0 || a2_disk_write == 1);
    A2_FUZZ_CHECK(in_buffer(a2_disk_sptr, a2_disk_drive2));
    A2_FUZZ_CHECK(in_buffer(a2_disk_spt[1 - a2_disk_drive2], 1 - a2_disk_drive2));
    for (int d = 0; d < 2; d++) {
        A2_FUZZ_CHECK(a2_disk_qtrack[d] >= 0 && a2_disk_qtrack[d] <= A2_DISK_MAX_QTRACK);
        A2_FUZZ_CHECK(a2_disk_track[d] >= 0 && a2_disk_track[d] <= MAX_TRACK);
        A2_FUZZ_CHECK(a2_disk_sector[d] >= 0 && a2_disk_sector[d] < A2_DISK_SECTORS);
        // The end marker stays where the set-up put it.
        A2_FUZZ_CHECK(a2_disk_buffer[d][A2_DISK_SLOT_NIBBLES] == 0);
    }
}

// Power-on state: no images, the controller cleared and the head at rest.
void power_on() {
    a2_disk_power_on_state();
    ever_nib[0] = ever_nib[1] = false;
}

const char *const SUFFIXES[4] = {".dsk", ".po", ".NIB", ""};

// A file name for drive d with one of the suffixes the layout choice knows.
std::string image_name(int d, unsigned suffix) {
    std::string n = "drive" + std::to_string(d + 1) + SUFFIXES[suffix & 3];
    return a2fuzz::ScratchDir::get().path(n.c_str());
}

// Layout 0-2 as given, 3 chosen by the name.
void load(int d, unsigned layout, const std::string &path) {
    a2_load_disk(d, (layout & 3) == 3 ? -1 : static_cast<int>(layout & 3), path.c_str());
}

struct Run {
    // Saves write whole images: a few a run keep every input quick.
    int saves_left = 16;
    std::vector<uint8_t> file;
    unsigned phase[2] = {0, 0};  // last phase each drive's seeks left on

    // A seek of n steps: switch the next phase on, then the one before off.
    void seek(Input &in, unsigned op) {
        const int d = a2_disk_drive2;
        const unsigned dir = (op & 1) ? 1 : 3;
        const unsigned steps = in.u8() % 80;
        for (unsigned s = 0; s < steps; s++) {
            const unsigned next = (phase[d] + dir) & 3;
            acc(REG_PHASE0_OFF + next * 2 + 1);
            acc(REG_PHASE0_OFF + phase[d] * 2);
            phase[d] = next;
            check_state();
        }
        if (op & 2) acc(REG_PHASE0_OFF + phase[d] * 2);
    }

    // Addresses beyond the card answer 0 and change nothing.
    void stray(Input &in) {
        unsigned short a = static_cast<unsigned short>(in.u16());
        if ((a & 0xFFF0) == IO_BASE) a ^= 0x0100;
        const unsigned char *sptr = a2_disk_sptr;
        const int drive = a2_disk_drive2, write = a2_disk_write, t0 = a2_disk_track[0],
                  t1 = a2_disk_track[1], h0 = a2_disk_qtrack[0], h1 = a2_disk_qtrack[1];
        const unsigned char reg = a2_disk_wr_reg;
        A2_FUZZ_CHECK(a2_disk_memacc(a, in.u8()) == 0);
        A2_FUZZ_CHECK(sptr == a2_disk_sptr && drive == a2_disk_drive2 && write == a2_disk_write &&
                      reg == a2_disk_wr_reg && t0 == a2_disk_track[0] &&
                      t1 == a2_disk_track[1] && h0 == a2_disk_qtrack[0] &&
                      h1 == a2_disk_qtrack[1]);
    }

    // A save writes the whole image: the rewritten sector still in the
    // drive's buffer is part of it.
    void save(int d) {
        if (saves_left == 0) return;
        --saves_left;
        const bool due = A2_DISK[d] != nullptr && A2_DISK_DIRTY[d];
        // Never shorter than the file was: a longer file is written back whole.
        const long had = static_cast<long>(a2_image_size(A2_FILE_FLOPPY1 + d));
        a2_write_disk(d);
        if (!due) return;
        // A sector image with a track the machine wrote in a form of its
        // own is not saved as sectors, and says why.
        if (A2_DISK_DIRTY[d] && A2_DISK_PRODOS_ORDER[d] != A2_DISK_LAYOUT_NIB) {
            A2_FUZZ_CHECK(*a2_image_error() != '\0');
            return;
        }
        const long layout = A2_DISK_PRODOS_ORDER[d] == A2_DISK_LAYOUT_NIB ? A2_DISK_NIB_SIZE : A2_DISK_DSK_SIZE;
        const long want = had > layout ? had : layout;
        A2_FUZZ_CHECK(A2_DISK_DIRTY[d] == 0);
        A2_FUZZ_CHECK(a2fuzz::file_size(A2_DISK_PATH[d]) == want);
        if (A2_DISK_PRODOS_ORDER[d] != A2_DISK_LAYOUT_NIB) A2_FUZZ_CHECK(a2_disk_sector_dirty[d] == 0);
        std::vector<uint8_t> back(static_cast<size_t>(want));
        FILE *f = std::fopen(A2_DISK_PATH[d], "rb");
        A2_FUZZ_CHECK(f != nullptr);
        A2_FUZZ_CHECK(std::fread(back.data(), 1, back.size(), f) == back.size());
        std::fclose(f);
        A2_FUZZ_CHECK(std::memcmp(back.data(), A2_DISK[d], back.size()) == 0);
    }

    void image_op(Input &in, unsigned op) {
        const int d = op & 1;
        switch ((op >> 1) & 7) {
            case 0: save(d); break;
            case 1:
                if (A2_DISK_PATH[d][0] != '\0') {
                    // Straight from the drive's own path field, as a reload may be.
                    const unsigned layout = in.u8() & 3;
                    a2_load_disk(d, layout == 3 ? -1 : static_cast<int>(layout), A2_DISK_PATH[d]);
                }
                break;
            case 2: a2_eject_disk(d); break;
            case 3: A2_DISK_PRODOS_ORDER[d] = in.u8() % 3; break;
            case 4: {
                // A reset forgets the images without releasing them.
                unsigned char *img[2] = {A2_DISK[0], A2_DISK[1]};
                a2_disk_reset();
                delete[] img[0];
                delete[] img[1];
                break;
            }
            case 5: {
                // A fresh file into a drive; the old image goes unsaved.
                const unsigned sfx = in.u8();
                const std::string path = image_name(d, sfx);
                a2fuzz::write_file(path, file);
                load(d, sfx >> 2, path);
                break;
            }
            default: acc(op); break;
        }
    }

    // What a formatter does: write mode with a first nibble, then each
    // further nibble loaded into the data register and shifted out.
    void write_nibbles(Input &in) {
        acc(REG_Q7H, in.u8());
        const unsigned n = in.u8() + 1u;
        for (unsigned i = 0; i < n; i++) {
            acc(REG_Q6H, in.u8());
            acc(REG_Q6L);
        }
        acc(REG_Q7L);
    }

    void step(Input &in) {
        const unsigned op = in.u8();
        switch (op >> 5) {
            case 0:
            case 1: acc(op); break;
            case 2: acc(op, in.u8()); break;
            case 3: {
                const unsigned n = (in.u8() + 1u) * ((op & 0xF) + 1u);
                for (unsigned i = 0; i < n; i++) acc(REG_Q6L);
                break;
            }
            case 4: seek(in, op); break;
            case 5: stray(in); break;
            case 6: image_op(in, op); break;
            default: write_nibbles(in); break;
        }
        note_layouts();
        check_state();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    a2fuzz::ScratchDir &dir = a2fuzz::ScratchDir::get();
    if (!dir.ok()) return 0;
    power_on();
    Input in(data, size);
    Run run;
    // Header: layouts and suffixes for the drives, then the image file.
    const unsigned cfg = in.u8();
    const unsigned sfx = in.u8();
    const size_t len = in.u16();
    run.file = in.bytes(len);
    if (cfg & 0x80) {
        // Tiled past the image size: every track holds data, and the file
        // is longer than any layout.
        std::vector<uint8_t> tiled;
        if (!run.file.empty()) {
            tiled.reserve(MAX_FILE);
            while (tiled.size() < MAX_FILE) tiled.insert(tiled.end(), run.file.begin(), run.file.end());
            tiled.resize(MAX_FILE);
        }
        run.file.swap(tiled);
    }
    const std::string p1 = image_name(0, sfx);
    a2fuzz::write_file(p1, run.file);
    load(0, cfg, p1);
    if (cfg & 0x10) {
        const std::string p2 = image_name(1, sfx >> 2);
        a2fuzz::write_file(p2, run.file);
        load(1, cfg >> 2, p2);
    }
    note_layouts();
    check_state();
    while (!in.empty()) run.step(in);
    power_on();
    return 0;
}

// fuzz_hdisk.cpp - hard disk images and the slot 7 card under random use.
//
// The input gives an image file for each unit (either may be missing or
// empty) and guest memory to take block writes from, then a run of register
// reads and writes, read-outs at $C0F8, whole block commands (including
// writes far past the end, which grow the image), saves, reloads, ejects and
// resets. After every step the card's registers stay in range, the read
// positions stay inside their buffers and an image's length matches its
// allocation; AddressSanitizer watches the images themselves.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "a2file.h"
#include "a2hdisk.h"
#include "a2iou.h"
#include "a2mmu.h"
#include "a2vars.h"
#include "fuzz_util.h"

namespace {

using a2fuzz::Input;

constexpr unsigned short IO_BASE = 0xC0F0;
constexpr unsigned REG_EXECUTE = 0x0;
constexpr unsigned REG_COMMAND = 0x2;
constexpr unsigned REG_UNIT = 0x3;
constexpr unsigned REG_MEMLO = 0x4;
constexpr unsigned REG_MEMHI = 0x5;
constexpr unsigned REG_BLOCKLO = 0x6;
constexpr unsigned REG_BLOCKHI = 0x7;
constexpr unsigned REG_DATA = 0x8;
// Blocks a write may reach: growth is capped so that a run stays quick,
// while still crossing the end of every image by far.
constexpr unsigned MAX_GROW_BLOCK = 1023;

unsigned char peek(unsigned reg) { return a2_hdisk_peek(static_cast<unsigned short>(IO_BASE + (reg & 0xF))); }
void poke(unsigned reg, unsigned char ch) {
    a2_hdisk_poke(static_cast<unsigned short>(IO_BASE + (reg & 0xF)), ch);
}

void check_state() {
    A2_FUZZ_CHECK(a2_hdisk_drive2 == 0 || a2_hdisk_drive2 == 1);
    A2_FUZZ_CHECK(a2_hdisk_command >= 0 && a2_hdisk_command <= 255);
    A2_FUZZ_CHECK(a2_hdisk_error == 0 || a2_hdisk_error == 1);
    for (int u = 0; u < 2; u++) {
        A2_FUZZ_CHECK(a2_hdisk_block[u] >= 0 && a2_hdisk_block[u] <= 0xFFFF);
        A2_FUZZ_CHECK(a2_hdisk_memloc[u] >= 0 && a2_hdisk_memloc[u] <= 0xFFFF);
        const unsigned char *p = a2_hdisk_ptr[u];
        A2_FUZZ_CHECK(p == nullptr ||
                      (p >= a2_hdisk_buffer[u] && p < a2_hdisk_buffer[u] + A2_HDISK_BUFFER_SIZE));
        A2_FUZZ_CHECK(A2_HDISK_LEN[u] >= 0);
        A2_FUZZ_CHECK((A2_HDISK[u] == nullptr) == (A2_HDISK_LEN[u] == 0));
        A2_FUZZ_CHECK(a2_hdisk_buffer[u][A2_HDISK_BLOCK_SIZE] == 0 &&
                      a2_hdisk_buffer[u][A2_HDISK_BLOCK_SIZE + 1] == 0);
    }
}

void power_on() {
    a2_eject_hdisk(0);
    a2_eject_hdisk(1);
    a2_hdisk_reset();
    std::memset(a2_hdisk_buffer, 0, sizeof a2_hdisk_buffer);
    a2_clear_memory();
    a2_iou_reset();
    a2_mmu_reset();
}

std::string unit_path(int u, unsigned n) {
    std::string name = "unit" + std::to_string(u + 1) + "-" + std::to_string(n & 3) + ".hdv";
    return a2fuzz::ScratchDir::get().path(name.c_str());
}

struct Run {
    // Saves write whole images: a few a run keep every input quick.
    int saves_left = 16;
    int far_writes_left = 1;
    std::vector<uint8_t> file[2];

    // A block command as a driver gives it: unit, block, address, command.
    void command(Input &in, unsigned op) {
        poke(REG_UNIT, (op & 1) ? 0x80 : 0x00);
        const unsigned block = in.u16();
        const unsigned memloc = in.u16();
        const unsigned cmd = in.u8();
        const int u = a2_hdisk_drive2;
        // Writes far out are folded back under the cap, all but one a run,
        // which may reach block $FFFF (a 32 MB image); reads ask for any block.
        unsigned b = block;
        if (cmd == A2_HDISK_CMD_WRITE && b > MAX_GROW_BLOCK) {
            if (far_writes_left > 0) --far_writes_left;
            else b %= MAX_GROW_BLOCK + 1;
        }
        poke(REG_BLOCKLO, b & 0xFF);
        poke(REG_BLOCKHI, (b >> 8) & 0xFF);
        poke(REG_MEMLO, memloc & 0xFF);
        poke(REG_MEMHI, (memloc >> 8) & 0xFF);
        poke(REG_COMMAND, static_cast<unsigned char>(cmd));
        const bool loaded = A2_HDISK[u] != nullptr && A2_HDISK_PATH[u][0] != '\0';
        const int len = A2_HDISK_LEN[u];
        const unsigned char status = peek(REG_EXECUTE);
        if (!loaded) {
            A2_FUZZ_CHECK(status == A2_HDISK_NO_IMAGE && a2_hdisk_error == 1);
        } else if (cmd == A2_HDISK_CMD_READ) {
            const bool inside = static_cast<long>(b) * A2_HDISK_BLOCK_SIZE < len;
            A2_FUZZ_CHECK(status == (inside ? A2_HDISK_OK : A2_HDISK_BAD_BLOCK));
            if (inside) {
                // The block as the image holds it, zeros past a short end.
                const long off = static_cast<long>(b) * A2_HDISK_BLOCK_SIZE;
                for (int i = 0; i < A2_HDISK_BLOCK_SIZE; i++) {
                    const unsigned char want = off + i < len ? A2_HDISK[u][off + i] : 0;
                    A2_FUZZ_CHECK(a2_hdisk_buffer[u][i] == want);
                }
            }
        } else if (cmd == A2_HDISK_CMD_WRITE) {
            A2_FUZZ_CHECK(status == A2_HDISK_OK && A2_HDISK_DIRTY[u] == 1);
            const long end = (static_cast<long>(b) + 1) * A2_HDISK_BLOCK_SIZE;
            A2_FUZZ_CHECK(A2_HDISK_LEN[u] == (end > len ? end : len));
            A2_FUZZ_CHECK(std::memcmp(A2_HDISK[u] + end - A2_HDISK_BLOCK_SIZE, a2_hdisk_buffer[u],
                                      A2_HDISK_BLOCK_SIZE) == 0);
        } else {
            A2_FUZZ_CHECK(status == A2_HDISK_OK);
        }
    }

    void save(int u) {
        if (saves_left == 0) return;
        --saves_left;
        const bool due = A2_HDISK[u] != nullptr && A2_HDISK_DIRTY[u];
        a2_write_hdisk(u);
        if (!due) return;
        // A fresh file written over this unit's (to load it into the other)
        // changed it on disk: the save refuses to overwrite it.
        if (A2_HDISK_DIRTY[u]) {
            A2_FUZZ_CHECK(a2_file_last().fault == A2FileFault::changed);
            return;
        }
        A2_FUZZ_CHECK(a2fuzz::file_size(A2_HDISK_PATH[u]) == A2_HDISK_LEN[u]);
    }

    void image_op(Input &in, unsigned op) {
        const int u = op & 1;
        switch ((op >> 1) & 7) {
            case 0: save(u); break;
            case 1:
                if (A2_HDISK_PATH[u][0] != '\0') {
                    // Straight from the unit's own path field, as a reload may be.
                    a2_load_hdisk(u, A2_HDISK_PATH[u]);
                    A2_FUZZ_CHECK(A2_HDISK[u] == nullptr || A2_HDISK_DIRTY[u] == 0);
                }
                break;
            case 2: a2_eject_hdisk(u); break;
            case 3: a2_hdisk_reset(); break;
            case 4: {
                // A fresh file, possibly the other unit's, into this unit.
                const unsigned n = in.u8();
                const std::string p = unit_path(u, n);
                a2fuzz::write_file(p, file[(n >> 2) & 1]);
                a2_load_hdisk(u, p.c_str());
                break;
            }
            case 5: {
                // Guest memory that block writes take their bytes from.
                const unsigned at = in.u16() % A2_RAM_SIZE;
                const std::vector<uint8_t> b = in.bytes(in.u8());
                const size_t n = std::min(b.size(), static_cast<size_t>(A2_RAM_SIZE - at));
                if (n > 0) std::memcpy(A2_MAIN + at, b.data(), n);
                break;
            }
            default: {
                // A missing file changes nothing.
                const std::string p = a2fuzz::ScratchDir::get().path("missing.hdv");
                const unsigned char *img = A2_HDISK[u];
                const int len = A2_HDISK_LEN[u];
                a2_load_hdisk(u, p.c_str());
                A2_FUZZ_CHECK(img == A2_HDISK[u] && len == A2_HDISK_LEN[u]);
                break;
            }
        }
    }

    void step(Input &in) {
        const unsigned op = in.u8();
        switch (op >> 5) {
            case 0:
            case 1: peek(op); break;
            case 2: poke(op, in.u8()); break;
            case 3: {
                const unsigned n = in.u8() + 1u;
                for (unsigned i = 0; i < n; i++) peek(REG_DATA);
                break;
            }
            case 4:
            case 5: command(in, op); break;
            case 6: image_op(in, op); break;
            default: {
                // Stray addresses: the card decodes only the low four bits,
                // the I/O unit hands it $C0F0-$C0FF, so anything goes here.
                const unsigned short a = static_cast<unsigned short>(in.u16());
                if (op & 1) a2_hdisk_poke(a, in.u8());
                else a2_hdisk_peek(a);
                break;
            }
        }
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
    const unsigned cfg = in.u8();
    for (int u = 0; u < 2; u++) run.file[u] = in.bytes(in.u16());
    for (int u = 0; u < 2; u++) {
        if (!(cfg & (1u << u))) continue;
        const std::string p = unit_path(u, 0);
        a2fuzz::write_file(p, run.file[u]);
        a2_load_hdisk(u, p.c_str());
    }
    check_state();
    while (!in.empty()) run.step(in);
    power_on();
    return 0;
}

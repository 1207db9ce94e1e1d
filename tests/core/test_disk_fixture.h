// test_disk_fixture.h - shared set-up for the Disk II tests: a clean
// controller and head, a private temporary directory, image files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "a2disk.h"
#include "disk_power_on.h"
#include "a2test.h"
#include "a2vars.h"

namespace disktest {

using Bytes = std::vector<uint8_t>;

// Register addresses of the card in slot 6.
constexpr unsigned short PHASE0_OFF = 0xC0E0;
constexpr unsigned short MOTOR_OFF = 0xC0E8;
constexpr unsigned short MOTOR_ON = 0xC0E9;
constexpr unsigned short DRIVE1 = 0xC0EA;
constexpr unsigned short DRIVE2 = 0xC0EB;
constexpr unsigned short Q6L = 0xC0EC;
constexpr unsigned short Q6H = 0xC0ED;
constexpr unsigned short Q7L = 0xC0EE;
constexpr unsigned short Q7H = 0xC0EF;

inline void phase(int p, bool on) {
    a2_disk_peek(static_cast<unsigned short>(PHASE0_OFF + p * 2 + (on ? 1 : 0)));
}

// One nibble as firmware takes it (the data-latch rule): the read that
// delivers it, then, while the controller holds it, the read that shows it
// again with bit 7 clear and does not advance the stream. A write-mode
// access and a read with no disk are one access.
inline uint8_t latch() {
    const uint8_t v = a2_disk_peek(Q6L);
    if (a2_disk_latch_held) {
        EXPECT_EQ(a2_disk_peek(Q6L), v & 0x7F) << "the held read";
    }
    return v;
}

inline Bytes read_nibbles(int n) {
    Bytes out(static_cast<size_t>(n));
    for (auto &b : out) b = latch();
    return out;
}

// Writes one nibble the way DOS does: load the data register, then shift.
inline void write_nibble(uint8_t v) {
    a2_disk_poke(Q6H, v);
    a2_disk_peek(Q6L);
}

inline void write_nibbles(const Bytes &v) {
    a2_disk_poke(Q7H, v.empty() ? 0 : v[0]);
    for (uint8_t b : v) write_nibble(b);
    a2_disk_peek(Q7L);
}

using a2test::random_bytes;

// The 416 nibbles a DOS-order sector of the given contents streams as, with
// the address field of (tr, slot).
inline Bytes built_slot(const Bytes &data, int tr, int slot);

// Head seek by phases: from phase position `from` to `to`, each step
// switching the next phase on and then the previous one off, and the last
// phase off at the end.
inline void seek(int from, int to) {
    const int dir = to > from ? 1 : -1;
    for (int k = from; k != to; k += dir) {
        phase((k + dir) & 3, true);
        phase(k & 3, false);
    }
    phase(to & 3, false);
}

class DiskTest : public ::testing::Test {
   protected:
    // Both drives empty, the controller reset, the head at half track 0
    // with an empty phase history.
    static void clean_state() {
        a2_disk_power_on_state();
    }

    void SetUp() override {
        clean_state();
        ASSERT_TRUE(dir_.ok());
    }

    // The drives let go of their images before the directory goes.
    void TearDown() override { clean_state(); }

    std::string path(const std::string &name) const { return dir_.file(name); }

    std::string write_file(const std::string &name, const Bytes &data) const {
        const std::string p = path(name);
        EXPECT_TRUE(a2test::write_file(p, data));
        return p;
    }

    static Bytes read_file(const std::string &p) { return a2test::read_file(p); }

    // Temporary files a save left behind.
    int leftovers() const { return a2test::temp_leftovers(dir_.path()); }

    // Loads an image of the given contents into a drive.
    void mount(int drive2, const Bytes &data, const std::string &name, int layout) {
        const std::string p = write_file(name, data);
        a2_load_disk(drive2, layout, p.c_str());
        ASSERT_NE(A2_DISK[drive2], nullptr) << p;
    }

    static Bytes image(int drive2, size_t off, size_t len) {
        return Bytes(A2_DISK[drive2] + off, A2_DISK[drive2] + off + len);
    }

    static Bytes sector(int drive2, int tr, int sec) {
        return image(drive2, static_cast<size_t>((tr * 16 + sec) * 256), 256);
    }

    // The first n nibbles a DOS- or ProDOS-order drive streams from a track.
    static Bytes expected_stream(int drive2, int tr, size_t n) {
        Bytes out;
        for (int slot = 15; out.size() < n; slot = (slot + 15) % 16) {
            const int s = A2_DISK_PRODOS_ORDER[drive2] == A2_DISK_LAYOUT_PRODOS
                              ? a2_disk_sector_pmap[slot] : slot;
            const Bytes b = built_slot(sector(drive2, tr, s), tr, slot);
            out.insert(out.end(), b.begin(), b.end());
        }
        out.resize(n);
        return out;
    }

    a2test::TempDir dir_{"a2disk"};
};

// Builds the slot with a scratch image in drive 2 and gives drive 1 back.
inline Bytes built_slot(const Bytes &data, int tr, int slot) {
    unsigned char *saved_img = A2_DISK[1];
    const int saved_layout = A2_DISK_PRODOS_ORDER[1];
    const int saved_drive = a2_disk_drive2;
    unsigned char *saved_sptr = a2_disk_sptr;
    Bytes saved_buf(a2_disk_buffer[1], a2_disk_buffer[1] + A2_DISK_BUFFER_SIZE);
    std::vector<unsigned char> scratch(A2_DISK_IMAGE_SIZE, 0);
    std::memcpy(scratch.data() + (tr * 16 + slot) * 256, data.data(), 256);
    A2_DISK[1] = scratch.data();
    A2_DISK_PRODOS_ORDER[1] = A2_DISK_LAYOUT_DOS;
    a2_disk_drive2 = 1;
    a2_disk_setup_sector(tr, slot);
    Bytes out(a2_disk_buffer[1], a2_disk_buffer[1] + A2_DISK_SLOT_NIBBLES);
    std::memcpy(a2_disk_buffer[1], saved_buf.data(), saved_buf.size());
    A2_DISK[1] = saved_img;
    A2_DISK_PRODOS_ORDER[1] = saved_layout;
    a2_disk_drive2 = saved_drive;
    a2_disk_sptr = saved_sptr;
    return out;
}

}  // namespace disktest

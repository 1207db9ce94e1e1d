// fuzz_wozwrite.cpp - a write as a guest's RWTS makes it, through the Disk
// II's registers into a WOZ disk, read back and saved.
//
// A blank DOS-order disk becomes a WOZ (the converter's way), the motor
// turns for a time the input gives, and the write follows the guest's
// steps: Q6H, Q7L (the write-protect sense), Q7H with the first byte, then
// each byte loaded with Q6H and a Q6L after it. The input gives the sync
// bytes (40 cycles each, ten bits), the data bytes and, in half the runs,
// each byte's own cycle count (28-44: the loop's page-crossing cycle and
// worse). With the exact counts the track read round must hold the data
// bytes whole after a sync byte; in every run the saved WOZ, loaded again,
// must give the same file and the same track.
#include <cstdint>
#include <string>
#include <vector>

#include "a2disk.h"
#include "a2image.h"
#include "a2vars.h"
#include "a2woz.h"
#include "fuzz_util.h"
#include "tests/disk_power_on.h"

namespace {

using a2fuzz::Input;
using Bytes = std::vector<uint8_t>;

constexpr unsigned short MOTOR_ON = 0xC0E9, DRIVE1 = 0xC0EA, Q6L = 0xC0EC, Q6H = 0xC0ED, Q7L = 0xC0EE,
                         Q7H = 0xC0EF;
constexpr uint32_t BYTE_CYCLES = 32, SYNC_CYCLES = 40;

unsigned char at(unsigned short reg, unsigned char v = 0) { return a2_disk_memacc(reg, v); }

void pass(uint32_t cycles) { A2_CLOCK = static_cast<int32_t>(static_cast<uint32_t>(A2_CLOCK) + cycles); }

// Whether want follows a sync byte somewhere round the track.
bool on_track(const Bytes &track, const Bytes &want) {
    if (want.empty()) return true;
    const size_t n = track.size();
    if (n == 0 || want.size() >= n) return false;
    for (size_t s = 0; s < n; s++) {
        if (track[(s + n - 1) % n] != 0xFF) continue;
        size_t k = 0;
        while (k < want.size() && track[(s + k) % n] == want[k]) k++;
        if (k == want.size()) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    a2fuzz::ScratchDir &dir = a2fuzz::ScratchDir::get();
    if (!dir.ok()) return 0;
    a2_disk_power_on_state();
    const std::string blank = dir.path("blank.dsk"), woz = dir.path("w.woz"), back = dir.path("back.woz");
    static bool made = false;
    if (!made) {
        made = a2fuzz::write_file(blank, Bytes(A2_DISK_DSK_SIZE, 0));
        a2_load_disk(0, -1, blank.c_str());
        made = made && a2_disk_save_as(0, woz.c_str());
        a2_eject_disk(0);
        if (!made) return 0;
    }
    Input in(data, size);
    const unsigned cfg = in.u8();
    const bool exact = (cfg & 1) == 0;
    const unsigned syncs = 5 + (cfg >> 1) % 16;
    Bytes bytes = in.bytes(in.u8() + 1u);
    if (bytes.empty()) bytes.push_back(0xD5);
    for (uint8_t &b : bytes) b |= 0x80;  // a disk byte has its top bit set
    std::vector<uint32_t> cycles;
    for (size_t i = 0; i < bytes.size(); i++) cycles.push_back(exact ? BYTE_CYCLES : 28 + in.u8() % 17);

    const std::string disk = dir.path("d.woz");
    if (!a2fuzz::write_file(disk, [&] {
            std::vector<uint8_t> f;
            a2_image_read_file(woz.c_str(), A2_IMAGE_MAX_FILE, f);
            return f;
        }()))
        return 0;
    a2_load_disk(0, -1, disk.c_str());
    A2_FUZZ_CHECK(A2_DISK_PRODOS_ORDER[0] == A2_DISK_LAYOUT_WOZ);
    at(MOTOR_ON);
    at(DRIVE1);
    pass(1000 + in.u16() * 4u);  // the head lands at an angle of the input's
    at(Q6H);
    at(Q7L);
    // The write: syncs, then the data bytes.
    at(Q7H, 0xFF);
    for (unsigned i = 0; i < syncs; i++) {
        pass(4);
        at(Q6L);
        pass(SYNC_CYCLES - 4);
        at(Q6H, i + 1 < syncs ? 0xFF : bytes[0]);
    }
    for (size_t i = 0; i < bytes.size(); i++) {
        pass(4);
        at(Q6L);
        pass(cycles[i] - 4);
        at(Q6H, i + 1 < bytes.size() ? bytes[i + 1] : 0xFF);
    }
    at(Q7L);
    at(Q6L);
    const Bytes track = a2_woz_track_nibbles(0, 0);
    if (exact) A2_FUZZ_CHECK(on_track(track, bytes));

    // Saved, and loaded again: the same file and the same track.
    const Bytes file = a2_woz_file(0);
    A2_FUZZ_CHECK(a2_disk_save_as(0, back.c_str()));
    a2_load_disk(1, -1, back.c_str());
    A2_FUZZ_CHECK(A2_DISK_PRODOS_ORDER[1] == A2_DISK_LAYOUT_WOZ);
    A2_FUZZ_CHECK(a2_woz_file(1) == file);
    A2_FUZZ_CHECK(a2_woz_track_nibbles(1, 0) == track);
    a2_disk_power_on_state();
    return 0;
}

// test_soak.cpp - the whole machine run on random memory for a long time.
//
// Each run fills every memory array (RAM, language card, ROM, slot ROMs)
// with random bytes from a fixed seed, laced with accesses to the disk
// cards' registers; sets every soft switch at random; puts random images in
// both floppy drives and both hard disk units; and executes instructions
// until 10^8 cycles have passed, the counter starting just short of its
// signed wrap. Now and then the processor is sent to a random address or
// takes an NMI or IRQ, so that a run that has locked itself in a loop goes
// on exploring (a BRK whose vector leads back to a BRK spins without adding
// cycles, so the jolts count instructions). The sanitizer build turns any
// bad access or undefined operation into a failure; the test itself checks
// the machine state that must hold whatever the guest does.
//
// A2_SOAK_CYCLES in the environment sets another length for every seed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "65c02.h"
#include "a2clock.h"
#include "a2disk.h"
#include "a2hdisk.h"
#include "a2iou.h"
#include "a2main.h"
#include "a2mmu.h"
#include "a2test.h"
#include "a2vars.h"

namespace {

constexpr uint64_t DEFAULT_CYCLES = 100000000;  // 10^8 a seed
constexpr uint32_t SEEDS[] = {0x2E0001u, 0xC0FFEEu, 0x6502u, 0xA2E5EEDu};
constexpr int CHECK_EVERY = 4096;     // instructions between full checks
constexpr int JOLT_EVERY = 1 << 16;   // instructions between random jumps
constexpr uint32_t MAX_INSN_CYCLES = 8;  // the longest instruction ($5C); BRK adds none
constexpr int HDISK_BLOCKS = 64;
constexpr int MAX_TRACK = A2_DISK_MAX_TRACK;
// Close below the signed wrap, so every run crosses it.
constexpr uint32_t CLOCK_START = 0x7FFFFFFFu - 1000000u;

uint64_t soak_cycles() {
    const char *s = std::getenv("A2_SOAK_CYCLES");
    if (s != nullptr && *s != '\0') return std::strtoull(s, nullptr, 10);
    return DEFAULT_CYCLES;
}

// The clock commands at $C077 read this instead of the host's time.
bool fixed_time(struct tm *out) {
    *out = {};
    out->tm_year = 126;
    out->tm_mon = 11;
    out->tm_mday = 22;
    out->tm_hour = 14;
    out->tm_min = 30;
    return true;
}

int *const FLAGS[] = {
    &A2_CASSETTE_OUT, &A2_CASSETTE_IN, &A2_SPEAKER, &A2_STROBE, &A2_ANN0, &A2_ANN1, &A2_ANN2,
    &A2_ANN3, &A2_PB0, &A2_PB1, &A2_PB2, &A2_PDL0_TIMER, &A2_PDL1_TIMER, &A2_PDL2_TIMER,
    &A2_PDL3_TIMER, &A2_VBL, &A2_GRAPHICS, &A2_MIXED, &A2_PAGE2, &A2_HIRES, &A2_80VIDEO,
    &A2_ALTCHAR, &A2_80STORE, &A2_RDAUXRAM, &A2_WRAUXRAM, &A2_INTROM, &A2_AUXZP, &A2_SLOT3ROM,
    &A2_RDBSRAM, &A2_WRBSRAM, &A2_RWB2RAM, &A2_IOUDIS, &A2_DBLREAD, &A2_INTC8ROM, &A2_LCPREWRITE};
const char *const FLAG_NAMES[] = {
    "CASSETTE_OUT", "CASSETTE_IN", "SPEAKER", "STROBE", "ANN0", "ANN1", "ANN2", "ANN3", "PB0",
    "PB1", "PB2", "PDL0_TIMER", "PDL1_TIMER", "PDL2_TIMER", "PDL3_TIMER", "VBL", "GRAPHICS",
    "MIXED", "PAGE2", "HIRES", "80VIDEO", "ALTCHAR", "80STORE", "RDAUXRAM", "WRAUXRAM", "INTROM",
    "AUXZP", "SLOT3ROM", "RDBSRAM", "WRBSRAM", "RWB2RAM", "IOUDIS", "DBLREAD", "INTC8ROM", "LCPREWRITE"};
static_assert(sizeof FLAGS / sizeof FLAGS[0] == sizeof FLAG_NAMES / sizeof FLAG_NAMES[0],
              "one name a flag");

bool in_buffer(const unsigned char *p, const unsigned char *buf, size_t size) {
    return p == nullptr || (p >= buf && p < buf + size);
}

// Everything that must hold after any instruction; the first break is
// reported with the instruction count.
::testing::AssertionResult machine_sound() {
    for (size_t i = 0; i < sizeof FLAGS / sizeof FLAGS[0]; i++)
        if (*FLAGS[i] != 0 && *FLAGS[i] != 1)
            return ::testing::AssertionFailure() << "A2_" << FLAG_NAMES[i] << " = " << *FLAGS[i];
    if (A2_IOSELECT < 0 || A2_IOSELECT > 7)
        return ::testing::AssertionFailure() << "A2_IOSELECT = " << A2_IOSELECT;
    if (A2_C069CNT < 0 || A2_C069CNT > 3)
        return ::testing::AssertionFailure() << "A2_C069CNT = " << A2_C069CNT;
    if ((A2_LASTRW & ~0xFFFF) != 0)
        return ::testing::AssertionFailure() << "A2_LASTRW = " << A2_LASTRW;
    if (a2_disk_drive2 != 0 && a2_disk_drive2 != 1)
        return ::testing::AssertionFailure() << "disk drive " << a2_disk_drive2;
    if (a2_disk_latch_held != 0 && a2_disk_latch_held != 1)
        return ::testing::AssertionFailure() << "disk latch held " << a2_disk_latch_held;
    if (a2_disk_write != 0 && a2_disk_write != 1)
        return ::testing::AssertionFailure() << "disk write mode " << a2_disk_write;
    for (int d = 0; d < 2; d++) {
        if (a2_disk_qtrack[d] < 0 || a2_disk_qtrack[d] > A2_DISK_MAX_QTRACK)
            return ::testing::AssertionFailure() << "drive " << d << " quarter track " << a2_disk_qtrack[d];
        if (a2_disk_track[d] < 0 || a2_disk_track[d] > MAX_TRACK)
            return ::testing::AssertionFailure() << "drive " << d << " track " << a2_disk_track[d];
        if (a2_disk_sector[d] < 0 || a2_disk_sector[d] >= A2_DISK_SECTORS)
            return ::testing::AssertionFailure() << "drive " << d << " sector " << a2_disk_sector[d];
        // The selected drive's position lives in a2_disk_sptr, the other's
        // in its saved slot; both stay on the slot's nibbles or its marker.
        const unsigned char *p = d == a2_disk_drive2 ? a2_disk_sptr : a2_disk_spt[d];
        if (!in_buffer(p, a2_disk_buffer[d], A2_DISK_SLOT_NIBBLES + 1))
            return ::testing::AssertionFailure() << "drive " << d << " stream outside its buffer";
        if (a2_disk_buffer[d][A2_DISK_SLOT_NIBBLES] != 0)
            return ::testing::AssertionFailure() << "drive " << d << " lost its end marker";
    }
    if (a2_hdisk_drive2 != 0 && a2_hdisk_drive2 != 1)
        return ::testing::AssertionFailure() << "hard disk unit " << a2_hdisk_drive2;
    if (a2_hdisk_command < 0 || a2_hdisk_command > 255 || (a2_hdisk_error & ~1) != 0)
        return ::testing::AssertionFailure() << "hard disk command/error " << a2_hdisk_command
                                             << "/" << a2_hdisk_error;
    for (int u = 0; u < 2; u++) {
        if ((a2_hdisk_block[u] & ~0xFFFF) != 0 || (a2_hdisk_memloc[u] & ~0xFFFF) != 0)
            return ::testing::AssertionFailure() << "unit " << u << " block/address out of 16 bits";
        if (!in_buffer(a2_hdisk_ptr[u], a2_hdisk_buffer[u], A2_HDISK_BUFFER_SIZE))
            return ::testing::AssertionFailure() << "unit " << u << " read position outside its buffer";
        if (A2_HDISK[u] == nullptr || A2_HDISK_LEN[u] <= 0 ||
            A2_HDISK_LEN[u] > 65536 * A2_HDISK_BLOCK_SIZE)
            return ::testing::AssertionFailure() << "unit " << u << " length " << A2_HDISK_LEN[u];
    }
    return ::testing::AssertionSuccess();
}

class Soak : public ::testing::TestWithParam<uint32_t> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        a2_clock_now = fixed_time;
    }
    void TearDown() override {
        for (int d = 0; d < 2; d++) {
            a2_eject_disk(d);
            a2_eject_hdisk(d);
        }
        a2_clock_now = a2_clock_host_now;
    }

    std::string image(const char *name, size_t size) {
        a2test::Bytes bytes(size);
        for (auto &b : bytes) b = static_cast<unsigned char>(rng_());
        const std::string path = dir_.file(name);
        EXPECT_TRUE(a2test::write_file(path, bytes));
        return path;
    }

    void fill(unsigned char *p, size_t n) {
        for (size_t i = 0; i < n; i++) p[i] = static_cast<unsigned char>(rng_());
        // Pure noise reaches the cards' registers only now and then: seed it
        // with absolute reads and writes of $C0E0-$C0FF (LDA, STA, BIT,
        // LDA abs,X, STA abs,Y), one in every 64 bytes on average.
        static constexpr unsigned char OPS[] = {0xAD, 0x8D, 0x2C, 0xBD, 0x99};
        for (size_t k = 0; k < n / 64; k++) {
            const size_t at = rng_() % (n - 2);
            p[at] = OPS[rng_() % sizeof OPS];
            p[at + 1] = static_cast<unsigned char>(0xE0 + rng_() % 32);
            p[at + 2] = 0xC0;
        }
    }

    // Power-on with nothing read from files, then everything randomised.
    void random_machine() {
        a2_disk_reset();
        a2_hdisk_reset();
        a2_iou_reset();
        a2_mmu_reset();
        fill(A2_MAIN, sizeof A2_MAIN);
        fill(A2_AUX, sizeof A2_AUX);
        fill(A2_ROM, sizeof A2_ROM);
        fill(A2_BS_RAM, sizeof A2_BS_RAM);
        fill(A2_ABS_RAM, sizeof A2_ABS_RAM);
        fill(A2_PERIPH_ROM, sizeof A2_PERIPH_ROM);
        fill(A2_PERIPH_XROM, sizeof A2_PERIPH_XROM);
        // The paddle timers stay as reset left them: a running timer is one
        // a trigger has started, with its start time.
        for (int *f : FLAGS)
            if (f != &A2_PDL0_TIMER && f != &A2_PDL1_TIMER && f != &A2_PDL2_TIMER &&
                f != &A2_PDL3_TIMER)
                *f = static_cast<int>(rng_() & 1);
        A2_IOSELECT = static_cast<int>(rng_() % 8);
        A2_C069CNT = static_cast<int>(rng_() % 4);
        A2_LASTRW = static_cast<int>(rng_() & 0xFFFF);
        A2_KEYBOARD = static_cast<unsigned char>(rng_());
        for (int i = 0; i < 4; i++) a2_set_paddle(i, static_cast<int>(rng_() % 256));
        // Any layout in either drive; a nibble image of noise has 0 bytes
        // that end its slots early.
        for (int d = 0; d < 2; d++) {
            const int layout = static_cast<int>(rng_() % 3);
            const size_t size = layout == A2_DISK_LAYOUT_NIB ? A2_DISK_NIB_SIZE : A2_DISK_DSK_SIZE;
            a2_load_disk(d, layout, image(d ? "d2" : "d1", size).c_str());
        }
        a2_load_hdisk(0, image("h1.hdv", HDISK_BLOCKS * A2_HDISK_BLOCK_SIZE).c_str());
        a2_load_hdisk(1, image("h2.hdv", HDISK_BLOCKS * A2_HDISK_BLOCK_SIZE + 100).c_str());
        c02_init(a2_mmu_peek, a2_mmu_poke);
        A2_CLOCK = static_cast<int32_t>(CLOCK_START);
        A2_PDL_CLOCKSTART = A2_CLOCK;
    }

    std::mt19937 rng_;
    a2test::TempDir dir_{"a2soak"};
};

TEST_P(Soak, RandomMachineStaysSound) {
    rng_.seed(GetParam());
    random_machine();
    ASSERT_TRUE(machine_sound());
    const uint64_t cycles = soak_cycles();
    uint64_t done = 0, insns = 0;
    while (done < cycles) {
        const uint32_t before = static_cast<uint32_t>(A2_CLOCK);
        a2_cycle();
        const uint32_t spent = static_cast<uint32_t>(A2_CLOCK) - before;
        if (spent > MAX_INSN_CYCLES) {
            ADD_FAILURE() << spent << " cycles for one instruction, at instruction " << insns;
            return;
        }
        done += spent;
        ++insns;
        if (insns % CHECK_EVERY == 0) {
            ASSERT_TRUE(machine_sound()) << "after " << insns << " instructions";
            if (insns % JOLT_EVERY == 0) {
                const uint32_t r = rng_();
                switch (r & 3) {
                    case 0: c02_nmi(a2_mmu_peek, a2_mmu_poke); break;
                    case 1: c02_irq(a2_mmu_peek, a2_mmu_poke); break;
                    default: C02_PC = static_cast<uint16_t>(r >> 16); break;
                }
            }
        }
    }
    EXPECT_TRUE(machine_sound()) << "at the end, after " << insns << " instructions";
    std::printf("seed %08X: %llu cycles, %llu instructions; heads at quarter tracks %d and %d, "
                "hard disks of %d and %d bytes\n",
                GetParam(), static_cast<unsigned long long>(done),
                static_cast<unsigned long long>(insns), a2_disk_qtrack[0], a2_disk_qtrack[1],
                A2_HDISK_LEN[0], A2_HDISK_LEN[1]);
}

INSTANTIATE_TEST_SUITE_P(Seeds, Soak, ::testing::ValuesIn(SEEDS));

}  // namespace

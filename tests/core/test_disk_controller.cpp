// test_disk_controller.cpp - the Disk II register file: the stepper and its
// magnets, the nibble stream and its slots, drive selection, write
// mode and write-back, and the tracks past the end of the image.
#include "test_disk_fixture.h"

#include "65c02.h"
#include "a2image.h"
#include "a2iou.h"
#include "a2mmu.h"

using namespace disktest;

namespace {

class DiskController : public DiskTest {
   protected:
    void mount_dos(const Bytes &img) { mount(0, img, "d.dsk", A2_DISK_LAYOUT_DOS); }
};

// Physical sector number in the address field that starts at b[at].
int address_sector(const Bytes &b, size_t at) {
    return ((b[at + 7] << 1) | 1) & b[at + 8];
}
int address_track(const Bytes &b, size_t at) {
    return ((b[at + 5] << 1) | 1) & b[at + 6];
}

std::vector<size_t> find_all(const Bytes &b, const Bytes &pat) {
    std::vector<size_t> out;
    for (size_t i = 0; i + pat.size() <= b.size(); i++)
        if (std::equal(pat.begin(), pat.end(), b.begin() + static_cast<long>(i))) out.push_back(i);
    return out;
}

const Bytes kAddrPrologue{0xD5, 0xAA, 0x96};

TEST_F(DiskController, FirstNibblesAfterReset) {
    mount_dos(Bytes(A2_DISK_DSK_SIZE, 0));
    const Bytes b = read_nibbles(35);
    EXPECT_EQ(b[0], 0xFF);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 21), Bytes(21, 0xFF));
    EXPECT_EQ(Bytes(b.begin() + 21, b.end()),
              (Bytes{0xD5, 0xAA, 0x96, 0xFF, 0xFE, 0xAA, 0xAA, 0xAF, 0xAF, 0xFA, 0xFB, 0xDE, 0xAA, 0xEB}));
}

// One revolution is 16 slots of 416 nibbles, in descending slot order, and
// the stream then starts over.
TEST_F(DiskController, RevolutionAndWrap) {
    mount_dos(random_bytes(A2_DISK_DSK_SIZE, 11));
    const Bytes first = read_nibbles(416);
    EXPECT_EQ(first, built_slot(sector(0, 0, 15), 0, 15));
    EXPECT_EQ(latch(), 0xFF);  // first sync byte of slot 14
    const Bytes rest = read_nibbles(6656 - 417);
    Bytes rev = first;
    rev.push_back(0xFF);
    rev.insert(rev.end(), rest.begin(), rest.end());
    ASSERT_EQ(rev.size(), 6656u);
    const std::vector<size_t> at = find_all(rev, kAddrPrologue);
    ASSERT_EQ(at.size(), 16u);
    const int want[16] = {15, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 0};
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(at[i], static_cast<size_t>(i * 416 + 21)) << i;
        EXPECT_EQ(address_sector(rev, at[i]), want[i]) << i;
        EXPECT_EQ(address_track(rev, at[i]), 0) << i;
    }
    EXPECT_EQ(read_nibbles(6656), rev);
}

TEST_F(DiskController, EmptyDriveAndSwitchingResumes) {
    mount_dos(random_bytes(A2_DISK_DSK_SIZE, 12));
    const Bytes want = expected_stream(0, 0, 1000);
    EXPECT_EQ(read_nibbles(500), Bytes(want.begin(), want.begin() + 500));
    a2_disk_peek(DRIVE2);
    for (int i = 0; i < 3; i++) EXPECT_EQ(latch(), 0xFF);
    EXPECT_EQ(a2_disk_sptr, nullptr);
    a2_disk_peek(DRIVE1);
    EXPECT_EQ(read_nibbles(500), Bytes(want.begin() + 500, want.end()));
}

TEST_F(DiskController, TwoDrivesKeepTheirOwnStreams) {
    mount_dos(random_bytes(A2_DISK_DSK_SIZE, 21));
    mount(1, random_bytes(A2_DISK_DSK_SIZE, 22), "e.po", A2_DISK_LAYOUT_PRODOS);
    Bytes got1, got2;
    for (int round = 0; round < 6; round++) {
        a2_disk_peek(DRIVE1);
        Bytes a = read_nibbles(100);
        got1.insert(got1.end(), a.begin(), a.end());
        a2_disk_peek(DRIVE2);
        Bytes b = read_nibbles(150);
        got2.insert(got2.end(), b.begin(), b.end());
    }
    EXPECT_EQ(got1, expected_stream(0, 0, 600));
    EXPECT_EQ(got2, expected_stream(1, 0, 900));
}

struct StepCase {
    const char *name;
    int start;                             // quarter track, every magnet off
    std::vector<std::pair<int, bool>> ops; // phase, on
    int quarter, track;
};

using Ops = std::vector<std::pair<int, bool>>;

// DOS 3.3's seek (RWTS SEEKABS) from half track `from` to `to`: each step
// switches the phase of the next half track on, waits for the head, then
// switches the previous phase off and waits again; the last phase goes
// off once the head has settled.
Ops dos_seek(int from, int to) {
    Ops ops;
    const int dir = to > from ? 1 : -1;
    for (int k = from; k != to; k += dir) {
        ops.push_back({(k + dir) & 3, true});
        ops.push_back({k & 3, false});
    }
    ops.push_back({to & 3, false});
    return ops;
}

// ProDOS's seek overlaps the phases: the phase it stands on stays on while
// the next one comes on, and goes off after it; the last one stays on
// until the settling time is over.
Ops prodos_seek(int from, int to) {
    Ops ops = {{from & 3, true}};
    const int dir = to > from ? 1 : -1;
    for (int k = from; k != to; k += dir) {
        ops.push_back({(k + dir) & 3, true});
        ops.push_back({k & 3, false});
    }
    ops.push_back({to & 3, false});
    return ops;
}

Ops concat(Ops a, const Ops &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Each phase of 3, 2, 1, 0, 3, ... switched on and then off, n phases.
Ops pulse_inwards(int n) {
    Ops ops;
    for (int i = 0; i < n; i++) {
        const int p = (3 - i) & 3;
        ops.push_back({p, true});
        ops.push_back({p, false});
    }
    return ops;
}

// Where the head lands. The oracle is the drive's geometry: magnet n holds
// the head at half tracks n, n + 4, ... (quarter tracks 2n modulo 8), two
// neighbouring magnets half-way between, and a sector image streams the
// nearest track (a head half-way between two reads the outer one).
TEST_F(DiskController, StepperSequences) {
    const StepCase cases[] = {
        // ProDOS from track 0: $C0E3, $C0E0, $C0E5, $C0E2 reach track 1, the
        // magnet of track 0 on before or not.
        {"ProDOS's step from track 0, phase 0 on", 0, {{0, true}, {1, true}, {0, false}, {2, true}, {1, false}}, 4, 1},
        {"ProDOS's step from track 0, all off", 0, {{1, true}, {0, false}, {2, true}, {1, false}}, 4, 1},
        {"ProDOS seek to track 17", 0, prodos_seek(0, 34), 68, 17},
        {"ProDOS seek 17 back to 3", 68, prodos_seek(34, 6), 12, 3},
        {"ProDOS seek to track 34", 0, prodos_seek(0, 68), 136, 34},
        {"DOS seek to track 4", 0, dos_seek(0, 8), 16, 4},
        {"DOS seek to 4 and back to 2", 0, concat(dos_seek(0, 8), dos_seek(8, 4)), 8, 2},
        {"DOS seek to track 34", 0, dos_seek(0, 68), 136, 34},
        {"DOS seek to track 35", 0, dos_seek(0, 70), 140, 35},
        {"DOS seek 34 to 0", 136, dos_seek(68, 0), 0, 0},
        // Copy protection: one phase on steps a half track, to a track of
        // its own on a WOZ; a sector image streams the outer whole track.
        {"half-track step out of track 2", 8, {{0, true}, {1, true}, {0, false}}, 10, 3},
        {"half-track step and back", 8, {{0, true}, {1, true}, {0, false}, {0, true}, {1, false}}, 8, 2},
        {"half-track step in from track 2", 8, {{0, true}, {3, true}, {0, false}}, 6, 2},
        // Two neighbours on hold the head between them: a quarter track.
        {"two phases left on", 0, {{0, true}, {1, true}}, 1, 0},
        {"two phases at track 2", 8, {{0, true}, {1, true}}, 9, 2},
        {"the neighbour left on keeps the head", 8, {{0, true}, {1, true}, {0, false}}, 10, 3},
        {"the first left on keeps the head", 8, {{0, true}, {1, true}, {1, false}}, 8, 2},
        {"three on: the middle one holds it", 8, {{0, true}, {1, true}, {2, true}}, 10, 3},
        {"two opposite: no pull", 8, {{0, true}, {2, true}, {0, false}, {2, false}}, 8, 2},
        {"straight behind: no pull", 8, {{2, true}}, 8, 2},
        {"off only", 20, {{0, false}, {1, false}, {2, false}}, 20, 5},
        {"pulses from half track 20, 20 phases", 40, pulse_inwards(20), 0, 0},
        // At the stop a pulse of phase 1 pulls the head a half track out
        // again and the next pulse of phase 0 takes it back.
        {"pulses at the stop, phase 1", 40, pulse_inwards(23), 2, 1},
        {"pulses at the stop, 30 phases", 40, pulse_inwards(30), 0, 0},
        {"seek below 0", 0, dos_seek(0, -6), 0, 0},
        {"seek to the stop", 0, dos_seek(0, 80), 159, 40},
        {"seek past the stop", 0, dos_seek(0, 84), 159, 40},
    };
    for (const auto &c : cases) {
        clean_state();
        a2_disk_qtrack[0] = c.start;
        for (auto op : c.ops) phase(op.first, op.second);
        EXPECT_EQ(a2_disk_qtrack[0], c.quarter) << c.name;
        EXPECT_EQ(a2_disk_track[0], c.track) << c.name;
    }
}

// One phase at a time, each on and then off, walks the head a half track
// per phase from the first.
TEST_F(DiskController, PulsesMoveOneHalfTrackEach) {
    a2_disk_qtrack[0] = 40;
    for (int i = 0; i < 20; i++) {
        const int p = (3 - i) & 3;
        phase(p, true);
        phase(p, false);
        EXPECT_EQ(a2_disk_qtrack[0], 38 - 2 * i) << i;
    }
}

// The head and its magnets belong to each drive.
TEST_F(DiskController, StepperActsOnSelectedDrive) {
    a2_disk_peek(DRIVE2);
    seek(0, 8);
    EXPECT_EQ(a2_disk_qtrack[1], 16);
    EXPECT_EQ(a2_disk_qtrack[0], 0);
    a2_disk_peek(DRIVE1);
    seek(0, 4);
    EXPECT_EQ(a2_disk_qtrack[0], 8);
    EXPECT_EQ(a2_disk_qtrack[1], 16);
    EXPECT_EQ(a2_disk_track[1], 4);
}

TEST_F(DiskController, TrackChangeRestartsAtSlot15) {
    mount_dos(random_bytes(A2_DISK_DSK_SIZE, 13));
    read_nibbles(1234);
    seek(0, 34);  // half track 34, track 17
    ASSERT_EQ(a2_disk_track[0], 17);
    const Bytes b = read_nibbles(416);
    EXPECT_EQ(b, built_slot(sector(0, 17, 15), 17, 15));
    EXPECT_EQ(address_track(b, 21), 17);
}

TEST_F(DiskController, ResetKeepsTheHead) {
    seek(0, 20);
    a2_disk_reset();
    EXPECT_EQ(a2_disk_track[0], 0);
    EXPECT_EQ(a2_disk_qtrack[0], 40);
    phase(2, false);
    EXPECT_EQ(a2_disk_track[0], 10);
}

TEST_F(DiskController, WriteModeAndDataRegister) {
    mount_dos(Bytes(A2_DISK_DSK_SIZE, 0));
    read_nibbles(30);
    EXPECT_EQ(A2_DISK_DIRTY[0], 0);
    a2_disk_poke(Q7H, 0xFF);
    EXPECT_EQ(a2_disk_write, 1);
    EXPECT_EQ(a2_disk_memacc(Q6L, 0), 0xFF);
    EXPECT_EQ(a2_disk_buffer[0][30], 0xFF);
    EXPECT_EQ(A2_DISK_DIRTY[0], 1);
    EXPECT_EQ(a2_disk_sector_dirty[0], 1);
    a2_disk_poke(Q6H, 0xD5);
    EXPECT_EQ(a2_disk_memacc(Q6L, 0), 0xD5);
    EXPECT_EQ(a2_disk_buffer[0][31], 0xD5);
    // The register is not cleared by writing: the next access writes again.
    EXPECT_EQ(latch(), 0xD5);
    EXPECT_EQ(a2_disk_buffer[0][32], 0xD5);
    // A read of $C0ED passes 0: the latch reads even in write mode.
    const uint8_t next = a2_disk_buffer[0][33];
    EXPECT_EQ(a2_disk_peek(Q6H), 0);
    EXPECT_EQ(latch(), next);
    EXPECT_EQ(a2_disk_write, 1);
    // So does a read of $C0EF.
    a2_disk_poke(Q6H, 0x99);
    EXPECT_EQ(a2_disk_peek(Q7H), 0);
    EXPECT_EQ(a2_disk_wr_reg, 0);
    // Reading $C0EE ends write mode and senses write protection.
    a2_disk_poke(Q6H, 0xAA);
    EXPECT_EQ(a2_disk_peek(Q7L), 0);
    EXPECT_EQ(a2_disk_write, 0);
    const uint8_t after = a2_disk_buffer[0][35];
    read_nibbles(1);
    EXPECT_EQ(latch(), after);
    A2_DISK_WRPROTECT[0] = 1;
    EXPECT_EQ(a2_disk_peek(Q7L), 0xFF);
    a2_disk_peek(DRIVE2);
    EXPECT_EQ(a2_disk_peek(Q7L), 0);
}

TEST_F(DiskController, RegistersThatChangeNothing) {
    mount_dos(random_bytes(A2_DISK_DSK_SIZE, 14));
    read_nibbles(77);
    a2_disk_poke(Q6H, 0x42);
    const unsigned char *sptr = a2_disk_sptr;
    const int track = a2_disk_track[0], sec = a2_disk_sector[0];
    const unsigned short addrs[] = {MOTOR_OFF, MOTOR_ON, 0xC0D0, 0xC0F0, 0xC0FC, 0x00EC, 0xD0EC};
    for (unsigned short a : addrs) {
        EXPECT_EQ(a2_disk_memacc(a, 0x55), 0) << std::hex << a;
        EXPECT_EQ(a2_disk_peek(a), 0) << std::hex << a;
    }
    EXPECT_EQ(a2_disk_sptr, sptr);
    EXPECT_EQ(a2_disk_track[0], track);
    EXPECT_EQ(a2_disk_sector[0], sec);
    EXPECT_EQ(a2_disk_wr_reg, 0x42);
    EXPECT_EQ(a2_disk_write, 0);
    EXPECT_EQ(a2_disk_drive2, 0);
}

// Writes the 343 nibbles of a data field the way DOS does, from the current
// stream position.
void write_field(const Bytes &slot) {
    write_nibbles(Bytes(slot.begin() + 55, slot.begin() + 55 + 343));
}

TEST_F(DiskController, TrackChangeStoresRewrittenSector) {
    mount_dos(random_bytes(A2_DISK_DSK_SIZE, 15));
    const Bytes fresh = random_bytes(256, 16);
    Bytes want = image(0, 0, A2_DISK_IMAGE_SIZE);
    std::copy(fresh.begin(), fresh.end(), want.begin() + 15 * 256);
    read_nibbles(55);  // up to the data field of slot 15
    write_field(built_slot(fresh, 0, 15));
    EXPECT_NE(sector(0, 0, 15), fresh);  // still only in the buffer
    seek(0, 2);  // half track 1: track 1
    ASSERT_EQ(a2_disk_track[0], 1);
    EXPECT_EQ(a2_disk_sector_dirty[0], 0);
    EXPECT_EQ(image(0, 0, A2_DISK_IMAGE_SIZE), want);
    const Bytes b = read_nibbles(35);
    EXPECT_EQ(address_track(b, 21), 1);
    EXPECT_EQ(address_sector(b, 21), 15);
}

// A whole track written in one pass (a formatter's) is a track of the
// machine's own: its sectors are stored by the sector numbers in the address
// fields it wrote, once it reads as 16 sectors of the head's track; a pass
// that does not (address fields of another track, a data field too late)
// stays nibbles in memory, reads back as written and cannot be saved as
// sectors. (This rule replaced storing each slot by the slot it stood for.)
TEST_F(DiskController, FormattingPassStoredByItsAddressFields) {
    mount_dos(Bytes(A2_DISK_DSK_SIZE, 0));
    seek(0, 6);  // track 3
    ASSERT_EQ(a2_disk_track[0], 3);
    std::vector<Bytes> data(16);
    Bytes track;
    for (int slot = 15; slot >= 0; slot--) {
        data[slot] = random_bytes(256, 100 + static_cast<uint32_t>(slot));
        // Address fields claim track 9, slot 0; slot 6's data field comes too late.
        Bytes s = built_slot(data[slot], 9, 0);
        if (slot == 6) {
            s.erase(s.begin() + 399, s.begin() + 416);
            s.insert(s.begin(), 17, 0xFF);
        }
        track.insert(track.end(), s.begin(), s.end());
    }
    ASSERT_EQ(track.size(), 6656u);
    write_nibbles(track);
    read_nibbles(1);  // leaves slot 15
    for (int slot = 0; slot < 16; slot++) EXPECT_EQ(sector(0, 3, slot), Bytes(256, 0)) << "slot " << slot;
    EXPECT_EQ(sector(0, 9, 0), Bytes(256, 0));
    // The track as the drive holds it: the k-th slot written at the physical
    // place of slot 15 - k.
    Bytes held(6656);
    ASSERT_TRUE(a2_disk_track_nibbles(0, 3, held.data()));
    for (int k = 0; k < 16; k++)
        EXPECT_EQ(Bytes(held.begin() + a2_disk_sector_map[15 - k] * 416,
                        held.begin() + a2_disk_sector_map[15 - k] * 416 + 416),
                  Bytes(track.begin() + k * 416, track.begin() + k * 416 + 416))
            << "slot " << 15 - k;
    seek(6, 8);  // away and back: still nibbles
    seek(8, 6);
    ASSERT_TRUE(a2_disk_track_nibbles(0, 3, held.data()));
    EXPECT_EQ(Bytes(held.begin() + 15 * 416, held.begin() + 16 * 416), Bytes(track.begin(), track.begin() + 416));
    a2_write_disk(0);
    EXPECT_EQ(A2_DISK_DIRTY[0], 1) << "not saved as sectors";
    EXPECT_NE(std::string(a2_image_error()).find(".nib"), std::string::npos) << a2_image_error();

    // The same pass with address fields of track 3, their sector numbers in
    // an order of the formatter's own: stored by those numbers once the head
    // leaves the track.
    mount_dos(Bytes(A2_DISK_DSK_SIZE, 0));
    ASSERT_EQ(a2_disk_track[0], 3);
    int slot_of[16];
    for (int s2 = 0; s2 < 16; s2++) slot_of[a2_disk_sector_map[s2]] = s2;
    Bytes pass;
    std::vector<Bytes> by_phys(16);
    for (int k = 0; k < 16; k++) {
        const int p = (k * 5 + 3) % 16;
        by_phys[p] = random_bytes(256, 300 + static_cast<uint32_t>(k));
        const Bytes s2 = built_slot(by_phys[p], 3, slot_of[p]);
        pass.insert(pass.end(), s2.begin(), s2.end());
    }
    write_nibbles(pass);
    read_nibbles(1);
    seek(6, 8);
    for (int p = 0; p < 16; p++) EXPECT_EQ(sector(0, 3, slot_of[p]), by_phys[p]) << "physical " << p;
    a2_write_disk(0);
    EXPECT_EQ(A2_DISK_DIRTY[0], 0);
}

TEST_F(DiskController, NibbleImageWriteThroughAndShortSlot) {
    Bytes img = random_bytes(A2_DISK_NIB_SIZE, 17);
    for (auto &b : img) b |= 0x80;
    const size_t slot15 = 15 * 416, slot14 = 2 * 416;  // physical slots of track 0
    img[slot15 + 100] = 0;                             // ends slot 15 early
    mount(0, img, "g.nib", A2_DISK_LAYOUT_NIB);
    EXPECT_EQ(read_nibbles(100), Bytes(img.begin() + slot15, img.begin() + slot15 + 100));
    EXPECT_EQ(latch(), img[slot14]);  // the next access starts slot 14
    a2_disk_poke(Q7H, 0xD5);
    latch();
    a2_disk_poke(Q6H, 0xAA);
    latch();
    a2_disk_peek(Q7L);
    EXPECT_EQ(A2_DISK[0][slot14 + 1], 0xD5);
    EXPECT_EQ(A2_DISK[0][slot14 + 2], 0xAA);
    EXPECT_EQ(A2_DISK_DIRTY[0], 1);
    EXPECT_EQ(a2_disk_sector_dirty[0], 0);
    img[slot14 + 1] = 0xD5;
    img[slot14 + 2] = 0xAA;
    EXPECT_EQ(image(0, 0, A2_DISK_NIB_SIZE), img);
    // Track 1 writes land in track 1.
    seek(0, 2);
    const size_t t1s15 = 6656 + 15 * 416;
    read_nibbles(10);
    a2_disk_poke(Q7H, 0x96);
    latch();
    a2_disk_peek(Q7L);
    EXPECT_EQ(A2_DISK[0][t1s15 + 10], 0x96);
}

// Tracks 35-70 stream as unformatted, and what is written there is lost,
// for every layout and without touching the image.
TEST_F(DiskController, TracksPastTheImageAreUnformatted) {
    struct Case { int layout; const char *name; int size; int to_phase; } cases[] = {
        {A2_DISK_LAYOUT_DOS, "d.dsk", A2_DISK_DSK_SIZE, 70},
        {A2_DISK_LAYOUT_PRODOS, "d.po", A2_DISK_DSK_SIZE, 100},
        {A2_DISK_LAYOUT_NIB, "d.nib", A2_DISK_NIB_SIZE, 141},
    };
    for (const auto &c : cases) {
        clean_state();
        SCOPED_TRACE(c.name);
        Bytes img = random_bytes(static_cast<size_t>(c.size), 18);
        for (auto &b : img) b |= 0x80;
        mount(0, img, c.name, c.layout);
        const Bytes before = image(0, 0, A2_DISK_IMAGE_SIZE);
        seek(0, c.to_phase);
        ASSERT_GE(a2_disk_track[0], 35);
        EXPECT_EQ(read_nibbles(6656 + 10), Bytes(6656 + 10, 0xFF));
        Bytes field(6656, 0xD5);
        write_nibbles(field);
        seek(c.to_phase, 0);  // leaves the track with a rewritten buffer
        EXPECT_EQ(image(0, 0, A2_DISK_IMAGE_SIZE), before);
    }
}


// ---- The data latch between nibbles ------------------------------------------
//
// A read that delivers a nibble is followed by one read of the same nibble
// with bit 7 clear, which does not advance the stream; the read after it
// delivers the next nibble.

TEST_F(DiskController, ConsecutiveReadsDiffer) {
    mount_dos(random_bytes(A2_DISK_DSK_SIZE, 21));
    const Bytes want = expected_stream(0, 0, 600);
    uint8_t last = 0;
    for (size_t i = 0; i < want.size(); i++) {
        const uint8_t v = a2_disk_peek(Q6L);
        EXPECT_EQ(v, want[i]) << "delivered " << i;
        const uint8_t held = a2_disk_peek(Q6L);
        EXPECT_EQ(held, want[i] & 0x7F) << "held " << i;
        EXPECT_NE(v, held);
        if (i > 0) {
            EXPECT_NE(v, last);
        }
        last = held;
    }
    // In a sync gap too: $FF, $7F, $FF, $7F ...
    clean_state();
    mount_dos(Bytes(A2_DISK_DSK_SIZE, 0));
    const uint8_t gap[6] = {0xFF, 0x7F, 0xFF, 0x7F, 0xFF, 0x7F};
    for (uint8_t g : gap) EXPECT_EQ(a2_disk_peek(Q6L), g);
}

// With no disk the latch reads $FF for ever and nothing moves.
TEST_F(DiskController, NoDiskReadsFFForEver) {
    for (int i = 0; i < 10; i++) EXPECT_EQ(a2_disk_peek(Q6L), 0xFF);
    EXPECT_EQ(a2_disk_latch_held, 0);
    EXPECT_EQ(a2_disk_sptr, nullptr);
}

// A write shifts the data register out and advances at once; the read after
// it delivers the next nibble, not a held one.
TEST_F(DiskController, WriteThenReadDeliversTheNextNibble) {
    mount_dos(Bytes(A2_DISK_DSK_SIZE, 0));
    EXPECT_EQ(a2_disk_peek(Q6L), 0xFF);
    a2_disk_poke(Q7H, 0x96);
    EXPECT_EQ(a2_disk_memacc(Q6L, 0), 0x96);  // written at position 1
    EXPECT_EQ(a2_disk_buffer[0][1], 0x96);
    a2_disk_peek(Q7L);
    EXPECT_EQ(a2_disk_peek(Q6L), a2_disk_buffer[0][2]);
    EXPECT_EQ(a2_disk_peek(Q6L), a2_disk_buffer[0][2] & 0x7F);
}

// The firmware's loop, LDA $C08C,X / BPL, run by the processor: every nibble
// in order, each within the 32 cycles the drive takes for one.
TEST_F(DiskController, ProcessorLoopTakesEveryNibbleInTime) {
    mount_dos(random_bytes(A2_DISK_DSK_SIZE, 22));
    const Bytes want = expected_stream(0, 0, 2 * 416);
    static const uint8_t prog[] = {
        0xA2, 0x60,        // $0800 LDX #$60
        0xA0, 0x00,        // $0802 LDY #0
        0xBD, 0x8C, 0xC0,  // $0804 LDA $C08C,X
        0x10, 0xFB,        // $0807 BPL $0804
        0x91, 0x10,        // $0809 STA ($10),Y
        0xC8,              // $080B INY
        0xD0, 0xF6,        // $080C BNE $0804
        0xE6, 0x11,        // $080E INC $11
        0x80, 0xF2,        // $0810 BRA $0804
    };
    a2_iou_reset();
    a2_mmu_reset();
    std::memcpy(A2_MAIN + 0x0800, prog, sizeof prog);
    A2_MAIN[0x10] = 0x00;
    A2_MAIN[0x11] = 0x20;
    C02_PC = 0x0800;
    int32_t clock = 0, last = 0;
    size_t got = 0;
    while (got < want.size()) {
        if (C02_PC == 0x0809) {
            if (got > 0) {
                EXPECT_LE(clock - last, 32) << "nibble " << got;
            }
            last = clock;
            got++;
        }
        c02_exec(a2_mmu_peek, a2_mmu_poke, &clock);
        ASSERT_LT(clock, 100000);
    }
    c02_exec(a2_mmu_peek, a2_mmu_poke, &clock);  // the last store
    EXPECT_EQ(Bytes(A2_MAIN + 0x2000, A2_MAIN + 0x2000 + want.size()), want);
}

// DOS's "is the drive spinning" test: read the latch, read it again,
// compare, up to eight times. With a disk in the drive it sees the latch
// change at once, wherever the head is, in a sync gap too.
TEST_F(DiskController, SpinningCheckSeesTheLatchChange) {
    mount_dos(random_bytes(A2_DISK_DSK_SIZE, 23));
    for (int pos = 0; pos < A2_DISK_TRACK_NIBBLES; pos++) {
        bool changed = false;
        for (int k = 0; k < 8 && !changed; k++) changed = a2_disk_peek(Q6L) != a2_disk_peek(Q6L);
        ASSERT_TRUE(changed) << "position " << pos;
        if (pos % 3 == 0) a2_disk_peek(Q6L);  // every phase of the latch
    }
}

}  // namespace

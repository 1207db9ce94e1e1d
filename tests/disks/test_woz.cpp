// test_woz.cpp - WOZ images: the container read and checked (header, CRC32,
// chunks, track table), the timed bit stream with its motor and shift
// logic, writes at the machine's timing read back, version 2 saves, and a
// boot of the demo disk from a WOZ image through the project's PROM.
#include <algorithm>
#include <cstring>
#include <set>

#include "a2file.h"
#include "a2disk.h"
#include "a2nibble.h"
#include "a2woz.h"
#include "disk_fixture.h"

using namespace disks;
using a2test::read_file;
using a2test::write_file;

namespace {

constexpr unsigned short MOTOR_OFF = 0xC0E8, MOTOR_ON = 0xC0E9, Q6L = 0xC0EC, Q6H = 0xC0ED,
                         Q7L = 0xC0EE, Q7H = 0xC0EF;
constexpr size_t TRKS_TABLE = 88 + 160 + 8;  // offset of the v2 track table

unsigned char acc(unsigned short a, unsigned char v = 0) { return a2_disk_memacc(a, v); }

// Reads the latch as a read loop does (LDA $C0EC / BPL, 7 cycles a turn) and
// returns the next complete byte.
unsigned char next_byte() {
    for (int i = 0; i < 100000; i++) {
        A2_CLOCK += 7;
        const unsigned char v = acc(Q6L);
        if (v & 0x80) {
            A2_CLOCK += 20;  // the reader's work before it polls again
            return v;
        }
    }
    return 0;
}

// Waits for the address field of physical sector s on track t, leaving the
// stream just after its epilogue's DE AA.
bool find_address(int t, int s) {
    for (int tries = 0; tries < 20000; tries++) {
        if (next_byte() != 0xD5) continue;
        if (next_byte() != 0xAA) continue;
        if (next_byte() != 0x96) continue;
        unsigned char f[8];
        for (auto &b : f) b = next_byte();
        const int trk = ((f[2] << 1) | 1) & f[3], sec = ((f[4] << 1) | 1) & f[5];
        if (trk == t && sec == s) {
            next_byte();
            next_byte();
            return true;
        }
    }
    return false;
}

// Writes bytes as DOS's write routine does: write mode with the first byte,
// then each byte loaded into the data register `cycles` after the one before.
void write_bytes(const std::vector<std::pair<unsigned char, int>> &bytes) {
    bool first = true;
    for (const auto &b : bytes) {
        if (first) {
            acc(Q6H);
            acc(Q7L);
            acc(Q7H, b.first);
            first = false;
        } else {
            acc(Q6H, b.first);
        }
        A2_CLOCK += b.second;
    }
    acc(Q7L);
    acc(Q6L);
}

// A sector as RWTS writes it after its address field: five ten-bit syncs
// (40 cycles each), then the data field's bytes 32 cycles apart.
std::vector<std::pair<unsigned char, int>> data_field_bytes(const unsigned char nib[343]) {
    std::vector<std::pair<unsigned char, int>> out;
    for (int i = 0; i < 5; i++) out.push_back({0xFF, 40});
    for (unsigned char b : {0xD5, 0xAA, 0xAD}) out.push_back({b, 32});
    for (int i = 0; i < 343; i++) out.push_back({nib[i], 32});
    for (unsigned char b : {0xDE, 0xAA, 0xEB}) out.push_back({b, 32});
    return out;
}

// A whole sector as a formatter lays it down: syncs, the address field of
// volume 254, track t and sector s in 4-and-4 code, syncs, the data field.
std::vector<std::pair<unsigned char, int>> sector_bytes(int t, int s, const unsigned char nib[343]) {
    std::vector<std::pair<unsigned char, int>> out;
    for (int i = 0; i < 16; i++) out.push_back({0xFF, 40});
    for (unsigned char b : {0xD5, 0xAA, 0x96}) out.push_back({b, 32});
    for (int v : {254, t, s, 254 ^ t ^ s}) {
        out.push_back({static_cast<unsigned char>((v >> 1) | 0xAA), 32});
        out.push_back({static_cast<unsigned char>(v | 0xAA), 32});
    }
    for (unsigned char b : {0xDE, 0xAA, 0xEB}) out.push_back({b, 32});
    const auto data = data_field_bytes(nib);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Reads the data field after the address field find_address left behind.
Bytes read_data_field() {
    int tries = 0;
    while (next_byte() != 0xD5)
        if (++tries > 100) return {};
    if (next_byte() != 0xAA || next_byte() != 0xAD) return {};
    Bytes back(343);
    for (auto &b : back) b = next_byte();
    return back;
}

class Woz : public ImageMachine {
  protected:
    Bytes fixture(const char *src, const char *name) {
        const std::string out = file(name);
        EXPECT_TRUE(convert(src, out)) << src;
        return read_file(out);
    }
    void fix_crc(Bytes &f) {
        const uint32_t c = a2_woz_crc32(f.data() + 12, f.size() - 12);
        put_le32(f, 8, c);
    }
};

TEST_F(Woz, Crc32IsTheStandardOne) {
    const char *s = "123456789";
    EXPECT_EQ(a2_woz_crc32(reinterpret_cast<const unsigned char *>(s), 9), 0xCBF43926u);
}

// The converter's WOZ of the demo disks: version 2, its CRC, and the same
// sectors and nibbles back.
TEST_F(Woz, ConverterRoundTrips) {
    const Bytes w = fixture(built("demo.dsk").c_str(), "demo.woz");
    ASSERT_GT(w.size(), 1536u);
    EXPECT_EQ(std::string(w.begin(), w.begin() + 4), "WOZ2");
    EXPECT_EQ(le32(w, 8), a2_woz_crc32(w.data() + 12, w.size() - 12));
    EXPECT_EQ(std::string(w.begin() + 12, w.begin() + 16), "INFO");
    EXPECT_EQ(w[20 + 0], 2);  // INFO version
    EXPECT_EQ(w[20 + 1], 1);  // 5.25"
    EXPECT_EQ(w[20 + 39], 32);  // 4 us a bit
    EXPECT_EQ(le32(w, TRKS_TABLE) & 0xFFFF, 3u);  // track 0 from block 3
    ASSERT_TRUE(convert(file("demo.woz"), file("back.dsk")));
    EXPECT_EQ(read_file(file("back.dsk")), read_file(built("demo.dsk")));
    // Random sectors through ProDOS order.
    const Bytes rnd = a2test::random_bytes(A2_DISK_DSK_SIZE, 1234);
    ASSERT_TRUE(write_file(file("r.po"), rnd));
    ASSERT_TRUE(convert(file("r.po"), file("r.woz")));
    ASSERT_TRUE(convert(file("r.woz"), file("r2.po")));
    EXPECT_EQ(read_file(file("r2.po")), rnd);
    // Nibbles stay the same nibbles.
    ASSERT_TRUE(convert(built("demo.nib"), file("n.woz")));
    ASSERT_TRUE(convert(file("n.woz"), file("n.nib")));
    EXPECT_EQ(read_file(file("n.nib")), read_file(built("demo.nib")));
    // And the nibble image's WOZ decodes to the demo's sectors too.
    ASSERT_TRUE(convert(file("n.woz"), file("n.dsk")));
    EXPECT_EQ(read_file(file("n.dsk")), read_file(built("demo.dsk")));
}

// The demo disk boots from its WOZ image through the project's PROM, the
// bits timed: the PROM turns the motor on itself, as a boot PROM must (the
// stream stands still until it does).
TEST_F(Woz, DemoBootsThroughThePromFromWoz) {
    fixture(built("demo.dsk").c_str(), "demo.woz");
    a2_load_disk(0, -1, file("demo.woz").c_str());
    ASSERT_EQ(A2_DISK_PRODOS_ORDER[0], A2_DISK_LAYOUT_WOZ) << a2_image_error();
    ASSERT_TRUE(boots_to_title());
    EXPECT_EQ(a2test::text_row(3).substr(0, 18), "BOOTED FROM SLOT 6");
}

// The stream: no motor, no bits; with it each byte lasts 32 cycles and a
// reader falls into step by the ten-bit syncs; the motor stops about a
// second after $C0E8.
TEST_F(Woz, StreamTurnsWithTheMotor) {
    fixture(built("demo.dsk").c_str(), "demo.woz");
    a2_load_disk(0, -1, file("demo.woz").c_str());
    A2_CLOCK += 1000;
    const unsigned char still = acc(Q6L);
    for (int i = 0; i < 50; i++) {
        A2_CLOCK += 13;
        EXPECT_EQ(acc(Q6L), still) << "no motor, no bits";
    }
    acc(MOTOR_ON);
    ASSERT_TRUE(find_address(0, 5));
    // Bytes follow each other every 32 cycles in a data stretch, each held
    // for two bit times: a reader polling every 4 cycles over 40 bytes sees
    // a complete byte about twice a byte (less over the longer syncs).
    int complete = 0;
    for (int i = 0; i < 320; i++) {
        A2_CLOCK += 4;
        if (acc(Q6L) & 0x80) complete++;
    }
    EXPECT_GE(complete, 60);
    EXPECT_LE(complete, 84);
    acc(MOTOR_OFF);
    A2_CLOCK += A2_WOZ_SPINDOWN_CYCLES / 2;
    EXPECT_TRUE(find_address(0, 9)) << "still turning half a second on";
    A2_CLOCK += A2_WOZ_SPINDOWN_CYCLES;
    const unsigned char stopped = acc(Q6L);
    for (int i = 0; i < 50; i++) {
        A2_CLOCK += 11;
        EXPECT_EQ(acc(Q6L), stopped);
    }
}

// A quarter track with no data reads random bits: the latch keeps changing
// and no address field turns up in step.
TEST_F(Woz, EmptyQuarterTrackReadsNoise) {
    fixture(built("demo.dsk").c_str(), "demo.woz");
    a2_load_disk(0, -1, file("demo.woz").c_str());
    acc(MOTOR_ON);
    // The head one half track in: quarter track 2, which the map leaves
    // empty between tracks 0 and 1.
    a2_disk_qtrack[0] = 2;
    std::set<int> seen;
    for (int i = 0; i < 2000; i++) seen.insert(next_byte());
    EXPECT_GT(seen.size(), 30u);
}

// The head reads the quarter track the map names for where the stepper
// left it: ProDOS's step from track 0 ($C0E3, $C0E0, $C0E5, $C0E2) reaches
// track 1, a DOS seek its track, a half-track step (a copy protection's
// track between two others) the track the map gives that half track, and
// two magnets left on the quarter track between them.
TEST_F(Woz, HeadReadsTheQuarterTrackTheMapGives) {
    Bytes w = fixture(built("demo.dsk").c_str(), "h.woz");
    constexpr size_t TMAP = 88;
    ASSERT_EQ(std::string(w.begin() + TMAP - 8, w.begin() + TMAP - 4), "TMAP");
    w[TMAP + 10] = w[TMAP + 4 * 7];  // half track 5 holds track 7's bits
    w[TMAP + 9] = w[TMAP + 4 * 9];   // quarter track 9 those of track 9
    fix_crc(w);
    ASSERT_TRUE(write_file(file("h.woz"), w));
    a2_load_disk(0, -1, file("h.woz").c_str());
    ASSERT_EQ(A2_DISK_PRODOS_ORDER[0], A2_DISK_LAYOUT_WOZ) << a2_image_error();
    acc(MOTOR_ON);
    auto ph = [](int p, bool on) { acc(static_cast<unsigned short>(0xC0E0 + p * 2 + (on ? 1 : 0))); };
    ph(0, true);
    ph(0, false);
    ASSERT_TRUE(find_address(0, 4));
    for (auto [p, on] : std::vector<std::pair<int, bool>>{{1, true}, {0, false}, {2, true}, {1, false}})
        ph(p, on);
    EXPECT_TRUE(find_address(1, 4)) << "ProDOS's step lands on track 1";
    // DOS's seek from track 1 to track 2: next phase on, previous off.
    ph(3, true);
    ph(2, false);
    ph(0, true);
    ph(3, false);
    ph(0, false);
    EXPECT_TRUE(find_address(2, 11));
    // Half a track out: phase 1 on, phase 0 off.
    ph(0, true);
    ph(1, true);
    ph(0, false);
    EXPECT_EQ(a2_disk_qtrack[0], 10);
    EXPECT_TRUE(find_address(7, 2)) << "the half track's own bits";
    // Back a quarter: phases 0 and 1 both on.
    ph(0, true);
    EXPECT_EQ(a2_disk_qtrack[0], 9);
    EXPECT_TRUE(find_address(9, 6));
    ph(1, false);
    EXPECT_TRUE(find_address(2, 6));
}

// A sector rewritten at the machine's write timing (ten-bit syncs of 40
// cycles, bytes of 32) reads back, is saved as version 2 and converts to
// the sector image with only that sector changed.
TEST_F(Woz, WrittenSectorReadsBackAndSaves) {
    fixture(built("demo.dsk").c_str(), "demo.woz");
    a2_load_disk(0, -1, file("demo.woz").c_str());
    acc(MOTOR_ON);
    const Bytes data = a2test::random_bytes(256, 77);
    unsigned char nib[343];
    a2_nib_encode_data(data.data(), nib);
    ASSERT_TRUE(find_address(0, 3));
    write_bytes(data_field_bytes(nib));
    EXPECT_EQ(A2_DISK_DIRTY[0], 1);
    // Read back through the stream.
    ASSERT_TRUE(find_address(0, 3));
    EXPECT_EQ(read_data_field(), Bytes(nib, nib + 343));
    a2_write_disk(0);
    EXPECT_EQ(A2_DISK_DIRTY[0], 0);
    a2_eject_disk(0);  // the file goes to the converter
    const Bytes saved = read_file(file("demo.woz"));
    EXPECT_EQ(le32(saved, 8), a2_woz_crc32(saved.data() + 12, saved.size() - 12));
    ASSERT_TRUE(convert(file("demo.woz"), file("after.dsk")));
    Bytes want = read_file(built("demo.dsk"));
    // Physical sector 3 is DOS sector 6 of track 0.
    std::copy(data.begin(), data.end(), want.begin() + 6 * 256);
    EXPECT_EQ(read_file(file("after.dsk")), want);
}

// The data register shifts a bit out every 4 cycles: a byte loaded 32
// cycles after the one before follows it directly; one loaded later leaves
// zero bits between them, which a reader's shift logic skips; one loaded
// early replaces the byte before it ahead of its last bit, which is lost.
TEST_F(Woz, WriteSpacingAsTheShiftRegisterHasIt) {
    struct Case {
        const char *name;
        int spacing[4];  // cycles after each byte, in turn
        bool reads_back;
    } cases[] = {
        {"32 cycles", {32, 32, 32, 32}, true},
        {"33 cycles", {33, 33, 33, 33}, true},
        {"32 to 40 cycles", {32, 33, 36, 40}, true},
        {"31 cycles", {31, 31, 31, 31}, false},
        {"one in four at 31", {32, 32, 32, 31}, false},
    };
    const Bytes data = a2test::random_bytes(256, 79);
    unsigned char nib[343];
    a2_nib_encode_data(data.data(), nib);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        a2_disk_power_on_state();
        fixture(built("demo.dsk").c_str(), "t.woz");
        a2_load_disk(0, -1, file("t.woz").c_str());
        acc(MOTOR_ON);
        ASSERT_TRUE(find_address(0, 8));
        auto out = data_field_bytes(nib);
        for (size_t i = 5; i < out.size(); i++) out[i].second = c.spacing[i % 4];
        write_bytes(out);
        ASSERT_TRUE(find_address(0, 8));
        EXPECT_EQ(read_data_field() == Bytes(nib, nib + 343), c.reads_back);
    }
}

// A track written where the image had none (a formatter on an empty WOZ)
// is saved and reads back; the file grows by its blocks.
TEST_F(Woz, TrackWrittenWhereThereWasNoneIsSaved) {
    // The converter's WOZ with every track taken out: INFO, a map of no
    // tracks and an empty track table, 1536 bytes.
    Bytes w = fixture(built("demo.dsk").c_str(), "e.woz");
    w.resize(TRKS_TABLE + 160 * 8);
    std::fill(w.begin() + 88, w.begin() + 88 + 160, 0xFF);
    std::fill(w.begin() + TRKS_TABLE, w.end(), 0);
    put_le32(w, TRKS_TABLE - 4, 160 * 8);
    fix_crc(w);
    ASSERT_EQ(w.size(), 1536u);
    ASSERT_TRUE(write_file(file("e.woz"), w));
    a2_load_disk(0, -1, file("e.woz").c_str());
    ASSERT_EQ(A2_DISK_PRODOS_ORDER[0], A2_DISK_LAYOUT_WOZ) << a2_image_error();
    acc(MOTOR_ON);
    unsigned char nib0[343], nib1[343];
    a2_nib_encode_data(a2test::random_bytes(256, 5).data(), nib0);
    a2_nib_encode_data(a2test::random_bytes(256, 6).data(), nib1);
    A2_CLOCK += 1000;
    write_bytes(sector_bytes(0, 7, nib0));
    // To track 1 as DOS seeks, and a sector there too.
    for (int a : {0xC0E3, 0xC0E0, 0xC0E5, 0xC0E2, 0xC0E4}) acc(static_cast<unsigned short>(a));
    A2_CLOCK += 1000;
    write_bytes(sector_bytes(1, 12, nib1));
    a2_write_disk(0);
    ASSERT_EQ(A2_DISK_DIRTY[0], 0) << "saved";
    a2_eject_disk(0);
    EXPECT_GT(read_file(file("e.woz")).size(), 1536u);
    a2_disk_power_on_state();
    a2_load_disk(0, -1, file("e.woz").c_str());
    ASSERT_EQ(A2_DISK_PRODOS_ORDER[0], A2_DISK_LAYOUT_WOZ) << a2_image_error();
    acc(MOTOR_ON);
    ASSERT_TRUE(find_address(0, 7));
    EXPECT_EQ(read_data_field(), Bytes(nib0, nib0 + 343));
    for (int a : {0xC0E3, 0xC0E0, 0xC0E5, 0xC0E2, 0xC0E4}) acc(static_cast<unsigned short>(a));
    ASSERT_TRUE(find_address(1, 12));
    EXPECT_EQ(read_data_field(), Bytes(nib1, nib1 + 343));
}

// A file whose tracks take more blocks than their bits need (room to
// spare, as some tools lay them out) is saved after a write: the save is
// not shorter than the file, and converts to the sectors written.
TEST_F(Woz, ImageWithSpareBlocksSavesAfterAWrite) {
    const Bytes tight = fixture(built("demo.dsk").c_str(), "s.woz");
    // Each track three blocks longer, moved up to make room.
    Bytes roomy(tight.begin(), tight.begin() + TRKS_TABLE + 160 * 8);
    size_t block = 3;
    for (int t = 0; t < 160; t++) {
        const size_t e = TRKS_TABLE + t * 8;
        const unsigned start = tight[e] | (tight[e + 1] << 8), blocks = tight[e + 2] | (tight[e + 3] << 8);
        if (start == 0) continue;
        roomy[e] = static_cast<uint8_t>(block);
        roomy[e + 1] = static_cast<uint8_t>(block >> 8);
        roomy[e + 2] = static_cast<uint8_t>(blocks + 3);
        roomy.insert(roomy.end(), tight.begin() + start * 512, tight.begin() + (start + blocks) * 512);
        roomy.resize(roomy.size() + 3 * 512, 0);
        block += blocks + 3;
    }
    put_le32(roomy, TRKS_TABLE - 4, static_cast<uint32_t>(roomy.size() - TRKS_TABLE));
    fix_crc(roomy);
    ASSERT_TRUE(write_file(file("s.woz"), roomy));
    a2_load_disk(0, -1, file("s.woz").c_str());
    ASSERT_EQ(A2_DISK_PRODOS_ORDER[0], A2_DISK_LAYOUT_WOZ) << a2_image_error();
    acc(MOTOR_ON);
    const Bytes data = a2test::random_bytes(256, 78);
    unsigned char nib[343];
    a2_nib_encode_data(data.data(), nib);
    ASSERT_TRUE(find_address(0, 3));
    write_bytes(data_field_bytes(nib));
    a2_write_disk(0);
    EXPECT_EQ(A2_DISK_DIRTY[0], 0) << a2_file_reason(a2_file_last());
    a2_eject_disk(0);
    const Bytes saved = read_file(file("s.woz"));
    EXPECT_GE(saved.size(), roomy.size());
    ASSERT_TRUE(convert(file("s.woz"), file("s.dsk")));
    Bytes want = read_file(built("demo.dsk"));
    std::copy(data.begin(), data.end(), want.begin() + 6 * 256);  // physical 3 is DOS sector 6
    EXPECT_EQ(read_file(file("s.dsk")), want);
}

// A write-protected image takes no writes and stays clean.
TEST_F(Woz, WriteProtectedImageTakesNoWrites) {
    Bytes w = fixture(built("demo.dsk").c_str(), "p.woz");
    w[20 + 2] = 1;
    fix_crc(w);
    ASSERT_TRUE(write_file(file("p.woz"), w));
    a2_load_disk(0, -1, file("p.woz").c_str());
    ASSERT_EQ(A2_DISK_WRPROTECT[0], 1);
    acc(MOTOR_ON);
    EXPECT_EQ(acc(Q7L), 0xFF);
    ASSERT_TRUE(find_address(0, 3));
    std::vector<std::pair<unsigned char, int>> out(400, {0x96, 32});
    write_bytes(out);
    EXPECT_EQ(A2_DISK_DIRTY[0], 0);
    ASSERT_TRUE(a2_disk_save_as(0, file("q.dsk").c_str()));
    EXPECT_EQ(read_file(file("q.dsk")), read_file(built("demo.dsk")));
}

// META gives the title; chunks the emulator does not know come back
// unchanged in a save, after the tracks.
TEST_F(Woz, MetaAndUnknownChunksKept) {
    Bytes w = fixture(built("demo.dsk").c_str(), "m.woz");
    const std::string meta = "title\tDemo Disk\npublisher\tnobody\n";
    const Bytes xtra = {1, 2, 3, 4, 5};
    auto chunk = [&w](const char *id, const Bytes &body) {
        w.insert(w.end(), id, id + 4);
        for (int i = 0; i < 4; i++) w.push_back(static_cast<uint8_t>(body.size() >> (8 * i)));
        w.insert(w.end(), body.begin(), body.end());
    };
    chunk("META", Bytes(meta.begin(), meta.end()));
    chunk("XTRA", xtra);
    fix_crc(w);
    ASSERT_TRUE(write_file(file("m.woz"), w));
    a2_load_disk(0, -1, file("m.woz").c_str());
    ASSERT_EQ(A2_DISK_PRODOS_ORDER[0], A2_DISK_LAYOUT_WOZ) << a2_image_error();
    EXPECT_STREQ(a2_woz_title(0), "Demo Disk");
    A2_DISK_DIRTY[0] = 1;
    a2_write_disk(0);
    const Bytes saved = read_file(file("m.woz"));
    EXPECT_EQ(saved, w) << "nothing changed, so the file is the same";
}

// Version 1: fixed 6656-byte track records with their bit counts, here
// the demo's nibble tracks as eight-bit bytes, cut to the 6646 bytes a
// record holds (the last slot's trailing sync bytes).
TEST_F(Woz, Version1Reads) {
    const Bytes v2 = fixture(built("demo.dsk").c_str(), "v2.woz");
    const Bytes nib = read_file(built("demo.nib"));
    ASSERT_EQ(nib.size(), static_cast<size_t>(A2_DISK_NIB_SIZE));
    Bytes v1 = {'W', 'O', 'Z', '1', 0xFF, 0x0A, 0x0D, 0x0A, 0, 0, 0, 0};
    v1.insert(v1.end(), v2.begin() + 12, v2.begin() + 88 + 160);  // INFO, TMAP
    v1[20] = 1;
    Bytes trks;
    for (int t = 0; t < 35; t++) {
        Bytes rec(6656, 0);
        std::copy(nib.begin() + t * 6656, nib.begin() + t * 6656 + 6646, rec.begin());
        const unsigned bits = 6646 * 8;
        rec[6646] = static_cast<uint8_t>(6646 & 0xFF);
        rec[6647] = static_cast<uint8_t>(6646 >> 8);
        rec[6648] = static_cast<uint8_t>(bits);
        rec[6649] = static_cast<uint8_t>(bits >> 8);
        trks.insert(trks.end(), rec.begin(), rec.end());
    }
    v1.insert(v1.end(), {'T', 'R', 'K', 'S'});
    for (int i = 0; i < 4; i++) v1.push_back(static_cast<uint8_t>(trks.size() >> (8 * i)));
    v1.insert(v1.end(), trks.begin(), trks.end());
    fix_crc(v1);
    ASSERT_TRUE(write_file(file("v1.woz"), v1));
    ASSERT_TRUE(convert(file("v1.woz"), file("v1.dsk")));
    EXPECT_EQ(read_file(file("v1.dsk")), read_file(built("demo.dsk")));
    // Saved as version 2.
    ASSERT_TRUE(convert(file("v1.woz"), file("v1to2.woz")));
    EXPECT_EQ(read_file(file("v1to2.woz"))[3], '2');
}

// Damaged files: a message, no load, the drive as it was; no read outside
// the file (the sanitizers watch).
TEST_F(Woz, DamagedImagesRefused) {
    const Bytes good = fixture(built("demo.dsk").c_str(), "g.woz");
    struct Case {
        const char *what;
        Bytes file;
        bool crc;  // recompute the CRC, so that the fault itself is seen
    };
    std::vector<Case> cases;
    Bytes b = good;
    b[2000] ^= 1;
    cases.push_back({"crc mismatch", b, false});
    b = good;
    b[5] = 0;
    cases.push_back({"header", b, true});
    cases.push_back({"cut in a chunk", Bytes(good.begin(), good.begin() + 3000), true});
    cases.push_back({"cut in a chunk header", Bytes(good.begin(), good.begin() + 90), true});
    b = good;
    b[TRKS_TABLE] = 0xFF;
    b[TRKS_TABLE + 1] = 0x7F;  // track 0 far past the end
    cases.push_back({"track outside", b, true});
    b = good;
    b[TRKS_TABLE + 2] = 0xFF;  // block count beyond the file
    b[TRKS_TABLE + 3] = 0xFF;
    cases.push_back({"blocks outside", b, true});
    b = good;
    put_le32(b, TRKS_TABLE + 4, 0xFFFFFFF0u);  // more bits than blocks
    cases.push_back({"bit count", b, true});
    b = good;
    put_le32(b, 248 + 4, 0xFFFFFFF0u);  // TRKS chunk size
    cases.push_back({"chunk size", b, true});
    b = good;
    b[20 + 1] = 2;  // 3.5"
    cases.push_back({"3.5 inch", b, true});
    b = good;
    b[12] = 'X';  // no INFO
    cases.push_back({"no INFO", b, true});
    ASSERT_TRUE(write_file(file("keep.dsk"), Bytes(A2_DISK_DSK_SIZE, 0x42)));
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.crc) fix_crc(c.file);
        a2_load_disk(0, -1, file("keep.dsk").c_str());
        unsigned char *img = A2_DISK[0];
        ASSERT_TRUE(write_file(file("bad.woz"), c.file));
        a2_load_disk(0, -1, file("bad.woz").c_str());
        EXPECT_STRNE(a2_image_error(), "");
        EXPECT_EQ(A2_DISK[0], img);
        EXPECT_EQ(A2_DISK_PRODOS_ORDER[0], A2_DISK_LAYOUT_DOS);
        EXPECT_FALSE(a2_woz_loaded(0));
    }
    // A CRC of 0 means none was computed: the image loads.
    b = good;
    put_le32(b, 8, 0);
    ASSERT_TRUE(write_file(file("nocrc.woz"), b));
    a2_load_disk(0, -1, file("nocrc.woz").c_str());
    EXPECT_EQ(A2_DISK_PRODOS_ORDER[0], A2_DISK_LAYOUT_WOZ) << a2_image_error();
}

}  // namespace

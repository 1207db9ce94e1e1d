// test_format.cpp - formatting and sector writes by the machine's own code:
// a 6502 formatter that does what DOS 3.3's and ProDOS's do (sync bytes,
// 16 address fields, zeroed data fields, a verify pass) and a sector writer
// and reader with their own 6-and-2 code and the machine's write timing,
// run on DOS-order, ProDOS-order and WOZ disks; and a format of its own,
// which a sector image keeps as nibbles.
#include <cstring>

#include "65c02.h"
#include "a2disk.h"
#include "a2main.h"
#include "a2woz.h"
#include "disk_fixture.h"

using namespace disks;
using a2test::read_file;
using a2test::write_file;

namespace {

constexpr uint16_t TRAP = 0x5FF0;  // JSR entry / JMP * : the routine's return
constexpr uint16_t WSECT = 0x6000, FORMAT = 0x6003, RSECT = 0x6006, WCROSS = 0x6009, PSEEK = 0x600C;
constexpr uint16_t CURHT = 0xFC, GAP3 = 0xFE;
constexpr uint16_t TRK = 0xF0, SECNO = 0xF1, VOL = 0xF6, RESULT = 0xF7, MARK = 0xFA;
constexpr uint16_t DEST = 0x6900, DATA = 0x6A00;

class Format : public ImageMachine {
  protected:
    void SetUp() override {
        ImageMachine::SetUp();
        const Bytes code = read_file(A2_FMT_BIN);
        ASSERT_FALSE(code.empty()) << A2_FMT_BIN;
        std::memcpy(A2_MAIN + 0x6000, code.data(), code.size());
        A2_MAIN[GAP3] = 0;  // the format's own gaps
    }
    // Runs the routine at entry with the given track, sector and mark; the
    // routine's RESULT.
    int call(uint16_t entry, int trk, int sec, unsigned char mark = 0xD5, unsigned char vol = 254) {
        A2_MAIN[TRK] = static_cast<unsigned char>(trk);
        A2_MAIN[SECNO] = static_cast<unsigned char>(sec);
        A2_MAIN[VOL] = vol;
        A2_MAIN[MARK] = mark;
        const unsigned char trap[] = {0x20, static_cast<unsigned char>(entry),
                                      static_cast<unsigned char>(entry >> 8), 0x4C, 0xF3, 0x5F};
        std::memcpy(A2_MAIN + TRAP, trap, sizeof trap);
        C02_PC = TRAP;
        const bool back = a2test::run_until([] { return C02_PC == TRAP + 3; }, 40000000);
        EXPECT_TRUE(back) << "routine $" << std::hex << entry << " did not return, PC $" << C02_PC;
        return A2_MAIN[RESULT];
    }
};

// Format track 0, write physical sector 5, read it and another back, then
// the disk as a DOS-order image: track 0 zeroed but for sector 5, the other
// tracks as they were.
TEST_F(Format, FormatWriteReadOnEveryKind) {
    const Bytes rnd = a2test::random_bytes(A2_DISK_DSK_SIZE, 2024);
    ASSERT_TRUE(write_file(file("r.dsk"), rnd));
    const Bytes pattern = a2test::random_bytes(256, 5);
    int slot_of[16];
    for (int s = 0; s < 16; s++) slot_of[a2_disk_sector_map[s]] = s;
    Bytes want = rnd;
    std::fill(want.begin(), want.begin() + 16 * 256, 0);
    std::copy(pattern.begin(), pattern.end(), want.begin() + slot_of[5] * 256);
    for (const char *kind : {"dsk", "po", "woz"}) {
        SCOPED_TRACE(kind);
        a2_disk_power_on_state();
        ASSERT_TRUE(a2test::power_up(dir));
        SetUp();
        const std::string img = file(std::string("f.") + kind);
        if (std::string(kind) == "dsk") ASSERT_TRUE(write_file(img, rnd));
        else ASSERT_TRUE(convert(file("r.dsk"), img));
        a2_load_disk(0, -1, img.c_str());
        ASSERT_NE(A2_DISK[0], nullptr) << a2_image_error();
        EXPECT_EQ(call(FORMAT, 0, 0), 16) << "the verify pass finds every address field";
        std::memcpy(A2_MAIN + DATA, pattern.data(), 256);
        EXPECT_EQ(call(WSECT, 0, 5), 0);
        std::memset(A2_MAIN + DEST, 0xEE, 256);
        EXPECT_EQ(call(RSECT, 0, 5), 0);
        EXPECT_EQ(Bytes(A2_MAIN + DEST, A2_MAIN + DEST + 256), pattern);
        EXPECT_EQ(call(RSECT, 0, 9), 0);
        EXPECT_EQ(Bytes(A2_MAIN + DEST, A2_MAIN + DEST + 256), Bytes(256, 0));
        a2_write_disk(0);
        EXPECT_EQ(A2_DISK_DIRTY[0], 0) << a2_image_error();
        a2_eject_disk(0);  // the file goes to the converter
        ASSERT_TRUE(convert(img, file("back.dsk")));
        EXPECT_EQ(read_file(file("back.dsk")), want);
    }
}

// Whether the processor charges the cycle of an index crossing a page:
// LDA $6FFF,Y with Y = 1 takes 5 cycles on the 65C02, 4 within a page.
bool charges_page_crossing() {
    const unsigned char lda[] = {0xB9, 0xFF, 0x6F};
    std::memcpy(A2_MAIN + 0x5F00, lda, sizeof lda);
    C02_PC = 0x5F00;
    C02_Y = 1;
    const int32_t before = A2_CLOCK;
    a2_cycle();
    return A2_CLOCK - before == 5;
}

// DOS 3.3's write loop is 32 cycles a byte only with the cycle the 65C02
// adds for an index crossing a page; without it every byte comes a cycle
// early and a WOZ disk, which takes the bits in time, loses one in four
// of their last bits. The same write on a sector image and on a WOZ image
// reads back and gives the same sectors.
TEST_F(Format, DosWriteLoopAcrossPagesOnWoz) {
    ASSERT_TRUE(charges_page_crossing()) << "the processor does not charge the cycle of an index crossing a "
                                            "page: the loop would run 31 cycles a byte";
    const Bytes rnd = a2test::random_bytes(A2_DISK_DSK_SIZE, 2027);
    ASSERT_TRUE(write_file(file("x.dsk"), rnd));
    ASSERT_TRUE(convert(file("x.dsk"), file("x.woz")));
    const Bytes pattern = a2test::random_bytes(256, 9);
    Bytes backs[2];
    int k = 0;
    for (const char *kind : {"dsk", "woz"}) {
        SCOPED_TRACE(kind);
        const std::string img = file(std::string("x.") + kind);
        a2_load_disk(0, -1, img.c_str());
        ASSERT_NE(A2_DISK[0], nullptr) << a2_image_error();
        std::memcpy(A2_MAIN + DATA, pattern.data(), 256);
        EXPECT_EQ(call(WCROSS, 0, 11), 0);
        std::memset(A2_MAIN + DEST, 0xEE, 256);
        EXPECT_EQ(call(RSECT, 0, 11), 0) << "the data field's checksum holds";
        EXPECT_EQ(Bytes(A2_MAIN + DEST, A2_MAIN + DEST + 256), pattern);
        a2_write_disk(0);
        EXPECT_EQ(A2_DISK_DIRTY[0], 0) << a2_image_error();
        a2_eject_disk(0);
        ASSERT_TRUE(convert(img, file("back.dsk")));
        backs[k++] = read_file(file("back.dsk"));
    }
    Bytes want = rnd;
    int slot_of[16];
    for (int s = 0; s < 16; s++) slot_of[a2_disk_sector_map[s]] = s;
    std::copy(pattern.begin(), pattern.end(), want.begin() + slot_of[11] * 256);
    EXPECT_EQ(backs[0], want);
    EXPECT_EQ(backs[1], want) << "the WOZ converts to the sectors the sector image took";
}

// A real WOZ volume (a ProDOS disk a disk-image tool made) read whole
// through the controller as ProDOS reads it: the head stepped with ProDOS's
// overlapping phases (from track 0: $C0E3, $C0E0, $C0E5, $C0E2 reach track
// 1), every sector of every track read by the RWTS-like reader. Each gives
// the bytes of the same volume's sector image, but for the dates in the
// volume directory: the two were written at different times.
TEST_F(Format, RealWozVolumeReadsEverySectorAfterProdosSeeks) {
    const std::string dir = std::string(A2_TESTDATA_DIR) + "/disks/";
    const Bytes dsk = read_file(dir + "prodos-bigfiles.dsk");
    if (dsk.size() != static_cast<size_t>(A2_DISK_DSK_SIZE) || read_file(dir + "prodos-bigfiles.woz").empty())
        GTEST_SKIP() << "no prodos-bigfiles.woz and .dsk in " << dir
                     << ": the real WOZ volume is NOT read. Put the shared test data there or configure "
                        "with -DA2_TESTDATA_DIR=DIR";
    a2_load_disk(0, -1, (dir + "prodos-bigfiles.woz").c_str());
    ASSERT_EQ(A2_DISK_PRODOS_ORDER[0], A2_DISK_LAYOUT_WOZ) << a2_image_error();
    int slot_of[16];
    for (int s = 0; s < 16; s++) slot_of[a2_disk_sector_map[s]] = s;
    // Where byte j of ProDOS block b lies in the DOS-order image.
    auto dsk_offset = [](int b, int j) {
        int dos = 0;
        while (a2_disk_sector_pmap[dos] != (b % 8) * 2 + j / 256) dos++;
        return ((b / 8) * 16 + dos) * 256 + j % 256;
    };
    // The volume directory's blocks, from 2 by their links; in each entry
    // the creation date and time (+$18) and the modification's (+$21).
    std::vector<bool> date(dsk.size(), false);
    for (int b = 2, n = 0; b != 0 && n < 8; n++) {
        for (int e = 0; e < 13; e++)
            for (int f : {0x18, 0x21})
                for (int k = 0; k < 4; k++) date[dsk_offset(b, 4 + 39 * e + f + k)] = true;
        b = dsk[dsk_offset(b, 2)] | (dsk[dsk_offset(b, 3)] << 8);
    }
    A2_MAIN[CURHT] = 0;
    int wrong = 0;
    // Every track once, in an order that seeks both ways over short and
    // long distances; then back to track 0.
    for (int i = 0; i <= 35; i++) {
        const int t = i == 35 ? 0 : (i * 13) % 35;
        call(PSEEK, t, 0);
        ASSERT_EQ(A2_MAIN[CURHT], 2 * t);
        ASSERT_EQ(a2_disk_qtrack[0], 4 * t) << "track " << t;
        // Physical sectors two apart, as the reader keeps up with.
        for (int k = 0; k < 16; k++) {
            const int p = (2 * k) % 16 + (k >= 8 ? 1 : 0);
            std::memset(A2_MAIN + DEST, 0xEE, 256);
            const int result = call(RSECT, t, p);
            const int at = (t * 16 + slot_of[p]) * 256;
            bool same = true;
            for (int j = 0; j < 256; j++) same = same && (date[at + j] || A2_MAIN[DEST + j] == dsk[at + j]);
            if (result != 0 || !same) {
                ADD_FAILURE() << "track " << t << ", physical sector " << p << ": result $" << std::hex
                              << result;
                if (++wrong > 8) return;
            }
        }
    }
    EXPECT_EQ(A2_DISK_DIRTY[0], 0) << "reading writes nothing";
}

// A formatter on a WOZ disk with no tracks at all (INIT of a blank disk):
// the tracks it writes are saved, and read back after a reload. A track
// made where there was none is 51200 bits, a turn of a real drive's, too
// short for 16 sectors with gaps of 16 sync bytes; DOS's INIT shortens its
// gaps until they fit, the formatter here is given 8.
TEST_F(Format, FormatOnAnEmptyWozIsSaved) {
    ASSERT_TRUE(convert(built("demo.dsk"), file("blank.woz")));
    Bytes w = read_file(file("blank.woz"));
    constexpr size_t TMAP = 88, TRKS_TABLE = 256;
    w.resize(TRKS_TABLE + 160 * 8);
    std::fill(w.begin() + TMAP, w.begin() + TMAP + 160, 0xFF);
    std::fill(w.begin() + TRKS_TABLE, w.end(), 0);
    put_le32(w, TRKS_TABLE - 4, 160 * 8);
    put_le32(w, 8, a2_woz_crc32(w.data() + 12, w.size() - 12));
    ASSERT_TRUE(write_file(file("blank.woz"), w));
    a2_load_disk(0, -1, file("blank.woz").c_str());
    ASSERT_EQ(A2_DISK_PRODOS_ORDER[0], A2_DISK_LAYOUT_WOZ) << a2_image_error();
    A2_MAIN[GAP3] = 8;
    EXPECT_EQ(call(FORMAT, 0, 0), 16);
    const Bytes pattern = a2test::random_bytes(256, 8);
    std::memcpy(A2_MAIN + DATA, pattern.data(), 256);
    EXPECT_EQ(call(WSECT, 0, 5), 0);
    a2_write_disk(0);
    ASSERT_EQ(A2_DISK_DIRTY[0], 0) << a2_image_error();
    a2_eject_disk(0);
    EXPECT_GT(read_file(file("blank.woz")).size(), w.size());
    a2_load_disk(0, -1, file("blank.woz").c_str());
    std::memset(A2_MAIN + DEST, 0xEE, 256);
    EXPECT_EQ(call(RSECT, 0, 5), 0);
    EXPECT_EQ(Bytes(A2_MAIN + DEST, A2_MAIN + DEST + 256), pattern);
    EXPECT_EQ(call(RSECT, 0, 9), 0);
    EXPECT_EQ(Bytes(A2_MAIN + DEST, A2_MAIN + DEST + 256), Bytes(256, 0));
}

// A format of its own (address fields that start $D4): the machine reads
// and writes it, the sector image holds it as nibbles and will not save it
// as sectors, and it goes into a nibble image whole.
TEST_F(Format, OwnFormatStaysNibbles) {
    ASSERT_TRUE(write_file(file("o.dsk"), Bytes(A2_DISK_DSK_SIZE, 0x11)));
    a2_load_disk(0, -1, file("o.dsk").c_str());
    EXPECT_EQ(call(FORMAT, 0, 0, 0xD4), 16);
    const Bytes pattern = a2test::random_bytes(256, 6);
    std::memcpy(A2_MAIN + DATA, pattern.data(), 256);
    EXPECT_EQ(call(WSECT, 0, 12, 0xD4), 0);
    EXPECT_EQ(call(RSECT, 0, 12, 0xD4), 0);
    EXPECT_EQ(Bytes(A2_MAIN + DEST, A2_MAIN + DEST + 256), pattern);
    EXPECT_NE(call(RSECT, 0, 12, 0xD5), 0) << "no standard address field";
    a2_write_disk(0);
    EXPECT_EQ(A2_DISK_DIRTY[0], 1);
    EXPECT_NE(std::string(a2_image_error()).find(".nib"), std::string::npos) << a2_image_error();
    EXPECT_EQ(read_file(file("o.dsk")), Bytes(A2_DISK_DSK_SIZE, 0x11)) << "the file untouched";
    EXPECT_FALSE(a2_disk_save_as(0, file("o2.dsk").c_str()));
    ASSERT_TRUE(a2_disk_save_as(0, file("o.nib").c_str())) << a2_image_error();
    // The nibble image reads back through the machine.
    a2_load_disk(0, -1, file("o.nib").c_str());
    std::memset(A2_MAIN + DEST, 0, 256);
    EXPECT_EQ(call(RSECT, 0, 12, 0xD4), 0);
    EXPECT_EQ(Bytes(A2_MAIN + DEST, A2_MAIN + DEST + 256), pattern);
}

}  // namespace

namespace {

// A track formatted with another volume (DOS 3.3's INIT ... V17) reads as
// 16 sectors, but a sector image streams volume 254: its save is refused
// with that reason, the disk stays dirty, and a nibble image takes it.
TEST_F(Format, AnotherVolumeIsNamedWhenTheImageCannotHoldIt) {
    ASSERT_TRUE(write_file(file("v.dsk"), Bytes(A2_DISK_DSK_SIZE, 0)));
    a2_load_disk(0, -1, file("v.dsk").c_str());
    ASSERT_NE(A2_DISK[0], nullptr);
    EXPECT_EQ(call(FORMAT, 0, 0, 0xD5, 17), 16);
    A2_DISK_DIRTY[0] = 1;
    a2_write_disk(0);
    EXPECT_EQ(A2_DISK_DIRTY[0], 1);
    EXPECT_NE(std::string(a2_image_error()).find("formatted with volume 17, which this image cannot hold"),
              std::string::npos)
        << a2_image_error();
    EXPECT_EQ(read_file(file("v.dsk")), Bytes(A2_DISK_DSK_SIZE, 0));
    EXPECT_TRUE(a2_disk_save_as(0, file("v.nib").c_str())) << a2_image_error();
}

}  // namespace

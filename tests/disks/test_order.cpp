// The sector order of a floppy sector image from its content: a ProDOS
// volume or a DOS 3.3 disk read in the order that makes sense of it,
// whatever the name says; the name where the content says nothing or both;
// an order asked for still wins. The same through the drives, the
// converter and the real disks beside the project.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "a2disk.h"
#include "a2drives.h"
#include "disk_fixture.h"

namespace disks {
namespace {

constexpr int SECTOR = 256, BLOCK = 512, SECTORS = 16, TRACKS = 35;
constexpr int DSK = TRACKS * SECTORS * SECTOR;
// The place in a ProDOS-order image of each DOS 3.3 sector of a track.
constexpr int PRODOS_OF_DOS[SECTORS] = {0, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 15};

// The same disk in the other order: DOS sector s of each track moves to
// its ProDOS place, or back.
Bytes to_prodos_order(const Bytes &dos) {
    Bytes po(dos.size());
    for (int t = 0; t < TRACKS; ++t)
        for (int s = 0; s < SECTORS; ++s)
            std::copy_n(dos.begin() + (t * SECTORS + s) * SECTOR, SECTOR,
                        po.begin() + (t * SECTORS + PRODOS_OF_DOS[s]) * SECTOR);
    return po;
}
Bytes to_dos_order(const Bytes &po) {
    Bytes dos(po.size());
    for (int t = 0; t < TRACKS; ++t)
        for (int s = 0; s < SECTORS; ++s)
            std::copy_n(po.begin() + (t * SECTORS + PRODOS_OF_DOS[s]) * SECTOR, SECTOR,
                        dos.begin() + (t * SECTORS + s) * SECTOR);
    return dos;
}

void put16(Bytes &b, size_t at, unsigned v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// A ProDOS volume as its blocks lie in a ProDOS-order file: a boot block,
// and the volume directory in blocks 2-5, each linked to its neighbours,
// the key block naming the volume; random bytes elsewhere.
Bytes prodos_volume() {
    Bytes po = a2test::random_bytes(DSK, 280);
    po[0] = 0x01;
    for (int b = 2; b <= 5; ++b) {
        const size_t at = static_cast<size_t>(b) * BLOCK;
        put16(po, at, b == 2 ? 0 : b - 1);
        put16(po, at + 2, b == 5 ? 0 : b + 1);
    }
    const size_t key = 2 * BLOCK;
    po[key + 4] = 0xF0 | 5;
    std::memcpy(&po[key + 5], "GAMES", 5);
    po[key + 0x23] = 0x27;  // entry length
    po[key + 0x24] = 0x0D;  // entries a block
    put16(po, key + 0x27, 6);    // bitmap
    put16(po, key + 0x29, 280);  // blocks
    return po;
}

// A DOS 3.3 disk in DOS order: the VTOC at track 17 sector 0 and a catalog
// of `catalog` sectors down from sector 15, each linked to the one below;
// random bytes elsewhere.
Bytes dos33_disk(int catalog = 15) {
    Bytes dsk = a2test::random_bytes(DSK, 33);
    auto sector = [&dsk](int t, int s) { return static_cast<size_t>(t * SECTORS + s) * SECTOR; };
    const size_t vtoc = sector(17, 0);
    dsk[vtoc + 1] = 17;  // the catalog's first sector
    dsk[vtoc + 2] = 15;
    dsk[vtoc + 3] = 3;     // DOS release
    dsk[vtoc + 6] = 254;   // volume
    dsk[vtoc + 0x27] = 122;
    dsk[vtoc + 0x34] = TRACKS;
    dsk[vtoc + 0x35] = SECTORS;
    put16(dsk, vtoc + 0x36, SECTOR);
    for (int k = 0; k < catalog; ++k) {
        const int s = 15 - k;
        const bool last = k == catalog - 1;
        dsk[sector(17, s) + 1] = last ? 0 : 17;
        dsk[sector(17, s) + 2] = static_cast<uint8_t>(last ? 0 : s - 1);
    }
    return dsk;
}

// Both at once: a DOS 3.3 catalog that reads in DOS order and a ProDOS
// directory that reads in ProDOS order.
Bytes both_orders() {
    Bytes img = dos33_disk();
    const Bytes po = prodos_volume();
    std::copy_n(po.begin() + 2 * BLOCK, 4 * BLOCK, img.begin() + 2 * BLOCK);
    return img;
}

class SectorOrder : public ImageMachine {
  protected:
    // The layout drive 1 reads the file in, loaded by its name.
    int layout_of(const std::string &name, const Bytes &content, int pdorder = -1) {
        const std::string path = file(name);
        EXPECT_TRUE(a2test::write_file(path, content));
        a2_load_disk(0, pdorder, path.c_str());
        EXPECT_NE(A2_DISK[0], nullptr) << name;
        return A2_DISK_PRODOS_ORDER[0];
    }
};

constexpr int DOS = A2_DISK_LAYOUT_DOS, PRODOS = A2_DISK_LAYOUT_PRODOS, NIB = A2_DISK_LAYOUT_NIB;

TEST_F(SectorOrder, TheContentDecidesWhereItShowsOneOrder) {
    const Bytes volume = prodos_volume(), dos33 = dos33_disk();
    struct Case {
        const char *name;
        Bytes content;
        int layout;
    } cases[] = {
        {"game.dsk", volume, PRODOS},
        {"game.DO", volume, PRODOS},
        {"game.po", volume, PRODOS},
        {"game", volume, PRODOS},
        {"volume.dsk", to_dos_order(volume), DOS},
        {"volume.po", to_dos_order(volume), DOS},
        {"dos.po", dos33, DOS},
        {"dos.dsk", dos33, DOS},
        {"converted.po", to_prodos_order(dos33), PRODOS},
        {"converted.dsk", to_prodos_order(dos33), PRODOS},
        // A catalog of one sector reads the same in both orders; blank
        // and random disks say nothing; two file systems that disagree
        // leave it to the name.
        {"one.po", dos33_disk(1), PRODOS},
        {"one.dsk", dos33_disk(1), DOS},
        {"blank.po", Bytes(DSK, 0), PRODOS},
        {"blank.dsk", Bytes(DSK, 0), DOS},
        {"random.po", a2test::random_bytes(DSK, 5), PRODOS},
        {"random.dsk", a2test::random_bytes(DSK, 5), DOS},
        {"both.po", both_orders(), PRODOS},
        {"both.dsk", both_orders(), DOS},
        // A nibble image's name is never overruled.
        {"volume.nib", volume, NIB},
        // Cut short: the directory's four blocks are enough; less is not.
        {"short.dsk", Bytes(volume.begin(), volume.begin() + 6 * BLOCK), PRODOS},
        {"shorter.dsk", Bytes(volume.begin(), volume.begin() + 5 * BLOCK), DOS},
        {"vtoc-only.po", Bytes(dos33.begin(), dos33.begin() + (17 * SECTORS + 1) * SECTOR), PRODOS},
        {"empty.po", Bytes(), PRODOS},
    };
    for (const Case &c : cases) EXPECT_EQ(layout_of(c.name, c.content), c.layout) << c.name;
}

TEST_F(SectorOrder, AnOrderAskedForStillWins) {
    const Bytes volume = prodos_volume();
    EXPECT_EQ(layout_of("game.dsk", volume, DOS), DOS);
    EXPECT_EQ(layout_of("dos.po", dos33_disk(), PRODOS), PRODOS);
    // As -d1do after -d1 does it: the drive's layout set after the load.
    EXPECT_EQ(layout_of("game.dsk", volume), PRODOS);
    ASSERT_TRUE(a2_drive_set_layout(A2_UNIT_FLOPPY1, DOS).ok());
    EXPECT_EQ(a2_drive_layout(A2_UNIT_FLOPPY1), DOS);
}

TEST_F(SectorOrder, ThroughTheDrives) {
    const std::string path = file("game.dsk");
    ASSERT_TRUE(a2test::write_file(path, prodos_volume()));
    ASSERT_TRUE(a2_drive_insert(A2_UNIT_FLOPPY2, path.c_str()).ok());
    EXPECT_EQ(a2_drive_layout(A2_UNIT_FLOPPY2), PRODOS);
}

TEST_F(SectorOrder, TheConverterReadsTheContentsOrder) {
    // A ProDOS-order file named .dsk becomes the same bytes as .po, and
    // the DOS-order file of the same disk as .dsk.
    const Bytes volume = prodos_volume();
    const std::string in = file("game.dsk");
    ASSERT_TRUE(a2test::write_file(in, volume));
    ASSERT_TRUE(convert(in, file("game.po")));
    EXPECT_TRUE(a2test::read_file(file("game.po")) == volume);
    ASSERT_TRUE(convert(in, file("dos-order.dsk")));
    EXPECT_TRUE(a2test::read_file(file("dos-order.dsk")) == to_dos_order(volume));
}

TEST_F(SectorOrder, RealDisks) {
    const std::string dir = std::string(A2_TESTDATA_DIR) + "/disks/";
    const Bytes system = a2test::read_file(dir + "ProDOS_2_4_2.po");
    const Bytes data = a2test::read_file(dir + "prodos-bigfiles.dsk");
    if (system.size() != static_cast<size_t>(DSK) || data.size() != static_cast<size_t>(DSK))
        GTEST_SKIP() << "the real disks are not in " << dir << " (a lone clone)";
    EXPECT_EQ(layout_of("ProDOS_2_4_2.po", system), PRODOS);
    EXPECT_EQ(layout_of("ProDOS_2_4_2.dsk", system), PRODOS);
    EXPECT_EQ(layout_of("ProDOS_2_4_2-dos.po", to_dos_order(system)), DOS);
    EXPECT_EQ(layout_of("prodos-bigfiles.dsk", data), DOS);
    EXPECT_EQ(layout_of("prodos-bigfiles.po", data), DOS);
    EXPECT_EQ(layout_of("prodos-bigfiles-po.dsk", to_prodos_order(data)), PRODOS);
}

}  // namespace
}  // namespace disks

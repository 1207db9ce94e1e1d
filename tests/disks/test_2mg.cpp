// test_2mg.cpp - 2MG images: the header read and written back with its
// chunks, the data in the order the header names, write protection and the
// volume number, floppies and hard disks told apart by size, and boots of
// the demo disks from 2MG files in both kinds of drive.
#include <algorithm>
#include <cstring>

#include "a2disk.h"
#include "a2hdisk.h"
#include "a2woz.h"
#include "disk_fixture.h"

using namespace disks;
using a2test::read_file;
using a2test::write_file;

namespace {

constexpr size_t HEADER = 64;
constexpr size_t FORMAT = 12, FLAGS = 16, BLOCKS = 20, OFFSET = 24, LENGTH = 28;
constexpr size_t COMMENT_OFFSET = 32, COMMENT_LENGTH = 36;

// A 2MG file by hand: the header as the format's description gives it,
// then the data, then a comment chunk.
Bytes make_2mg(uint32_t format, const Bytes &data, uint32_t flags, const std::string &comment) {
    Bytes f(HEADER + data.size() + comment.size(), 0);
    std::memcpy(&f[0], "2IMG", 4);
    std::memcpy(&f[4], "TEST", 4);
    f[8] = HEADER;
    f[10] = 1;
    put_le32(f, FORMAT, format);
    put_le32(f, FLAGS, flags);
    put_le32(f, BLOCKS, format == 1 ? static_cast<uint32_t>(data.size() / 512) : 0);
    put_le32(f, OFFSET, HEADER);
    put_le32(f, LENGTH, static_cast<uint32_t>(data.size()));
    if (!comment.empty()) {
        put_le32(f, COMMENT_OFFSET, static_cast<uint32_t>(HEADER + data.size()));
        put_le32(f, COMMENT_LENGTH, static_cast<uint32_t>(comment.size()));
    }
    std::copy(data.begin(), data.end(), f.begin() + HEADER);
    std::copy(comment.begin(), comment.end(), f.begin() + static_cast<long>(HEADER + data.size()));
    return f;
}

class TwoImg : public ImageMachine {};

TEST_F(TwoImg, KindByMagicNameAndSize) {
    const Bytes dos = make_2mg(0, Bytes(143360, 1), 0, "");
    const Bytes big = make_2mg(1, Bytes(819200, 2), 0, "");
    Bytes woz = {'W', 'O', 'Z', '2', 0xFF, 0x0A, 0x0D, 0x0A};
    woz.resize(64);
    struct Case {
        const char *name;
        Bytes head;
        uint64_t size;
        int kind;
        bool hard;
    } cases[] = {
        {"a.dsk", Bytes(64, 0), 143360, A2_IMAGE_DSK, false},
        {"a.do", Bytes(64, 0), 143360, A2_IMAGE_DSK, false},
        {"a.po", Bytes(64, 0), 143360, A2_IMAGE_PO, false},
        {"a.po", Bytes(64, 0), 819200, A2_IMAGE_PO, true},
        {"a.hdv", Bytes(64, 0), 143360, A2_IMAGE_HDV, true},
        {"a.NIB", Bytes(64, 0), 232960, A2_IMAGE_NIB, false},
        {"a.woz", Bytes(64, 0), 1000, A2_IMAGE_WOZ, false},
        {"a.2mg", Bytes(64, 0), 1000, A2_IMAGE_2MG, false},
        {"a.2IMG", Bytes(64, 0), 1000, A2_IMAGE_2MG, false},
        // The content wins over the name.
        {"disk", dos, dos.size(), A2_IMAGE_2MG, false},
        {"disk.dsk", big, big.size(), A2_IMAGE_2MG, true},
        {"game.dsk", woz, 1000, A2_IMAGE_WOZ, false},
        {"noname", Bytes(64, 0), 143360, A2_IMAGE_DSK, false},
        {"noname", Bytes(64, 0), 33553920, A2_IMAGE_DSK, true},
    };
    for (const Case &c : cases) {
        const A2ImageKind k = a2_image_kind_of(c.head.data(), c.head.size(), c.size, c.name);
        EXPECT_EQ(k.kind, c.kind) << c.name;
        EXPECT_EQ(k.hard, c.hard) << c.name;
    }
    // From a file, by its content.
    ASSERT_TRUE(write_file(file("x.bin"), big));
    EXPECT_EQ(a2_image_kind(file("x.bin").c_str()).kind, A2_IMAGE_2MG);
    EXPECT_TRUE(a2_image_kind(file("x.bin").c_str()).hard);
    EXPECT_EQ(a2_image_kind(file("missing").c_str()).kind, A2_IMAGE_NONE);
}

// The floppy takes the data in the header's order; lock flag and volume
// number reach the drive.
TEST_F(TwoImg, FloppyInTheHeadersOrder) {
    struct Case {
        uint32_t format;
        size_t size;
        int layout;
    } cases[] = {{0, A2_DISK_DSK_SIZE, A2_DISK_LAYOUT_DOS},
                 {1, A2_DISK_DSK_SIZE, A2_DISK_LAYOUT_PRODOS},
                 {2, A2_DISK_NIB_SIZE, A2_DISK_LAYOUT_NIB}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        a2_disk_power_on_state();
        const Bytes data = a2test::random_bytes(c.size, 7 + c.format);
        const uint32_t flags = c.format == 0 ? 0x80000000u | 0x100u | 33u : 0;
        ASSERT_TRUE(write_file(file("f.2mg"), make_2mg(c.format, data, flags, "hello")));
        a2_load_disk(0, -1, file("f.2mg").c_str());
        ASSERT_NE(A2_DISK[0], nullptr) << a2_image_error();
        EXPECT_STREQ(a2_image_error(), "");
        EXPECT_EQ(A2_DISK_PRODOS_ORDER[0], c.layout);
        EXPECT_EQ(Bytes(A2_DISK[0], A2_DISK[0] + c.size), data);
        EXPECT_EQ(A2_DISK_WRPROTECT[0], c.format == 0 ? 1 : 0);
        EXPECT_EQ(a2_disk_volume[0], c.format == 0 ? 33 : 254);
    }
    // Volume 33 in the address fields of the DOS-order disk: odd bits then
    // even bits, padded with ones.
    a2_disk_power_on_state();
    ASSERT_TRUE(write_file(file("v.2mg"), make_2mg(0, Bytes(A2_DISK_DSK_SIZE, 0), 0x121, "")));
    a2_load_disk(0, -1, file("v.2mg").c_str());
    a2_disk_setup_sector(0, 0);
    EXPECT_EQ(a2_disk_buffer[0][24], (33 >> 1) | 0xAA);
    EXPECT_EQ(a2_disk_buffer[0][25], 33 | 0xAA);
}

// A save writes the header and the comment back as they were around the
// rewritten data.
TEST_F(TwoImg, FloppySavedWithItsHeaderAndChunks) {
    const Bytes data = a2test::random_bytes(A2_DISK_DSK_SIZE, 3);
    const Bytes orig = make_2mg(1, data, 0, "a comment chunk");
    ASSERT_TRUE(write_file(file("s.2mg"), orig));
    a2_load_disk(0, -1, file("s.2mg").c_str());
    ASSERT_NE(A2_DISK[0], nullptr);
    A2_DISK[0][5000] ^= 0xFF;
    A2_DISK_DIRTY[0] = 1;
    a2_write_disk(0);
    EXPECT_EQ(A2_DISK_DIRTY[0], 0);
    Bytes want = orig;
    want[HEADER + 5000] ^= 0xFF;
    EXPECT_EQ(read_file(file("s.2mg")), want);
}

// A hard disk unit holds the blocks without the header; a block written
// past the end grows the data, and the header's length, block count and
// comment offset follow on the save.
TEST_F(TwoImg, HardDiskGrowsAndKeepsItsChunks) {
    const Bytes data = a2test::random_bytes(280 * 512, 4);
    ASSERT_TRUE(write_file(file("h.2mg"), make_2mg(1, data, 0, "note")));
    a2_load_hdisk(0, file("h.2mg").c_str());
    ASSERT_NE(A2_HDISK[0], nullptr) << a2_image_error();
    ASSERT_EQ(A2_HDISK_LEN[0], 280 * 512);
    EXPECT_EQ(Bytes(A2_HDISK[0], A2_HDISK[0] + 512), Bytes(data.begin(), data.begin() + 512));
    // Block 280 from guest memory at $2000.
    for (int i = 0; i < 512; i++) A2_MAIN[0x2000 + i] = static_cast<unsigned char>(i * 7);
    a2_hdisk_poke(0xC0F3, 0x00);
    a2_hdisk_poke(0xC0F6, 280 & 0xFF);
    a2_hdisk_poke(0xC0F7, 280 >> 8);
    a2_hdisk_poke(0xC0F4, 0x00);
    a2_hdisk_poke(0xC0F5, 0x20);
    a2_hdisk_poke(0xC0F2, A2_HDISK_CMD_WRITE);
    ASSERT_EQ(a2_hdisk_peek(0xC0F0), A2_HDISK_OK);
    a2_write_hdisk(0);
    const Bytes back = read_file(file("h.2mg"));
    ASSERT_EQ(back.size(), HEADER + 281 * 512 + 4);
    EXPECT_EQ(le32(back, LENGTH), 281u * 512);
    EXPECT_EQ(le32(back, BLOCKS), 281u);
    EXPECT_EQ(le32(back, COMMENT_OFFSET), HEADER + 281 * 512);
    EXPECT_EQ(std::string(back.end() - 4, back.end()), "note");
    EXPECT_EQ(back[HEADER + 280 * 512 + 1], 7);
    EXPECT_EQ(std::memcmp(back.data() + HEADER, data.data(), data.size()), 0);
}

// A locked hard disk refuses block writes and stays clean.
TEST_F(TwoImg, LockedHardDiskRefusesWrites) {
    ASSERT_TRUE(write_file(file("l.2mg"), make_2mg(1, Bytes(280 * 512, 0), 0x80000000u, "")));
    a2_load_hdisk(0, file("l.2mg").c_str());
    ASSERT_EQ(A2_HDISK_WRPROTECT[0], 1);
    a2_hdisk_poke(0xC0F3, 0x00);
    a2_hdisk_poke(0xC0F2, A2_HDISK_CMD_WRITE);
    EXPECT_EQ(a2_hdisk_peek(0xC0F0), A2_HDISK_WRITE_PROTECTED);
    EXPECT_EQ(a2_hdisk_peek(0xC0F1), 1);
    EXPECT_EQ(A2_HDISK_DIRTY[0], 0);
}

// Write protection is the disk's, not the drive's: after a locked 2MG or a
// write-protected WOZ the next plain image in that drive senses writable
// ($C0EE reads 0), and a hard disk unit takes block writes again. A load
// that fails leaves the protected disk, and its protection, in the drive.
TEST_F(TwoImg, ProtectionBelongsToTheImage) {
    ASSERT_TRUE(write_file(file("plain.dsk"), Bytes(A2_DISK_DSK_SIZE, 0)));
    ASSERT_TRUE(write_file(file("plain.po"), Bytes(A2_DISK_DSK_SIZE, 0)));
    ASSERT_TRUE(write_file(file("open.2mg"), make_2mg(0, Bytes(A2_DISK_DSK_SIZE, 0), 0, "")));
    ASSERT_TRUE(write_file(file("locked.2mg"), make_2mg(0, Bytes(A2_DISK_DSK_SIZE, 0), 0x80000000u, "")));
    ASSERT_TRUE(convert(built("demo.dsk"), file("p.woz")));
    Bytes woz = read_file(file("p.woz"));
    woz[20 + 2] = 1;  // INFO: write protected
    put_le32(woz, 8, a2_woz_crc32(woz.data() + 12, woz.size() - 12));
    ASSERT_TRUE(write_file(file("p.woz"), woz));
    struct Case {
        const char *first, *then;
        int sense;  // $C0EE after the second load
    } cases[] = {
        {"locked.2mg", "plain.dsk", 0x00}, {"locked.2mg", "plain.po", 0x00},
        {"locked.2mg", "open.2mg", 0x00},  {"p.woz", "plain.dsk", 0x00},
        {"p.woz", "open.2mg", 0x00},       {"locked.2mg", "missing.dsk", 0xFF},
        {"p.woz", "missing.dsk", 0xFF},    {"plain.dsk", "locked.2mg", 0xFF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.first) + " then " + c.then);
        a2_load_disk(0, -1, file(c.first).c_str());
        ASSERT_NE(A2_DISK[0], nullptr) << a2_image_error();
        a2_load_disk(0, -1, file(c.then).c_str());
        EXPECT_EQ(a2_disk_memacc(0xC0EE, 0), c.sense);
    }
    // A hard disk unit: a locked 2MG refuses block 0, the plain image after
    // it takes it.
    ASSERT_TRUE(write_file(file("l.2mg"), make_2mg(1, Bytes(280 * 512, 0), 0x80000000u, "")));
    ASSERT_TRUE(write_file(file("plain.hdv"), Bytes(280 * 512, 0)));
    for (const char *name : {"l.2mg", "plain.hdv"}) {
        SCOPED_TRACE(name);
        a2_load_hdisk(0, file(name).c_str());
        ASSERT_NE(A2_HDISK[0], nullptr) << a2_image_error();
        a2_hdisk_poke(0xC0F3, 0x00);
        a2_hdisk_poke(0xC0F2, A2_HDISK_CMD_WRITE);
        const bool locked = name[0] == 'l';
        EXPECT_EQ(a2_hdisk_peek(0xC0F0), locked ? A2_HDISK_WRITE_PROTECTED : A2_HDISK_OK);
    }
}

// Broken headers: a message, and the drive keeps what it had.
TEST_F(TwoImg, BrokenHeadersRefused) {
    const Bytes good = make_2mg(0, Bytes(A2_DISK_DSK_SIZE, 9), 0, "");
    Bytes truncated(good.begin(), good.end() - 1000);
    Bytes version = good;
    version[10] = 7;
    Bytes format = good;
    format[FORMAT] = 5;
    Bytes offset = good;
    put_le32(offset, OFFSET, 0xFFFFFF00u);
    Bytes toobig = make_2mg(1, Bytes(819200, 0), 0, "");
    Bytes tiny(good.begin(), good.begin() + 40);
    struct Case {
        const char *what;
        Bytes file;
    } cases[] = {{"truncated", truncated}, {"version", version},   {"format", format},
                 {"offset", offset},       {"hard disk", toobig}, {"short header", tiny}};
    ASSERT_TRUE(write_file(file("keep.dsk"), Bytes(A2_DISK_DSK_SIZE, 0x42)));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        a2_load_disk(0, -1, file("keep.dsk").c_str());
        unsigned char *img = A2_DISK[0];
        ASSERT_TRUE(write_file(file("bad.2mg"), c.file));
        a2_load_disk(0, -1, file("bad.2mg").c_str());
        EXPECT_STRNE(a2_image_error(), "");
        EXPECT_EQ(A2_DISK[0], img);
        EXPECT_EQ(std::string(A2_DISK_PATH[0]), file("keep.dsk"));
    }
}

// The converter makes 2MG files of the demo disks that hold the same
// sectors, and back.
TEST_F(TwoImg, ConverterRoundTrips) {
    const Bytes dsk = read_file(built("demo.dsk"));
    ASSERT_EQ(dsk.size(), static_cast<size_t>(A2_DISK_DSK_SIZE));
    ASSERT_TRUE(convert(built("demo.dsk"), file("d.2mg")));
    const Bytes f = read_file(file("d.2mg"));
    ASSERT_EQ(f.size(), HEADER + dsk.size());
    EXPECT_EQ(std::memcmp(f.data(), "2IMG", 4), 0);
    EXPECT_EQ(le32(f, FORMAT), 0u);
    EXPECT_EQ(le32(f, OFFSET), HEADER);
    EXPECT_EQ(le32(f, LENGTH), dsk.size());
    EXPECT_EQ(le32(f, FLAGS), 0x100u | 254u);
    EXPECT_EQ(Bytes(f.begin() + HEADER, f.end()), dsk);
    ASSERT_TRUE(convert(file("d.2mg"), file("back.dsk")));
    EXPECT_EQ(read_file(file("back.dsk")), dsk);
    ASSERT_TRUE(convert(file("d.2mg"), file("back.po")));
    EXPECT_EQ(read_file(file("back.po")), read_file(built("demo.po")));
    // Random sectors through ProDOS order.
    const Bytes rnd = a2test::random_bytes(A2_DISK_DSK_SIZE, 99);
    ASSERT_TRUE(write_file(file("r.po"), rnd));
    ASSERT_TRUE(convert(file("r.po"), file("r.2mg")));
    EXPECT_EQ(le32(read_file(file("r.2mg")), FORMAT), 1u);
    ASSERT_TRUE(convert(file("r.2mg"), file("r2.po")));
    EXPECT_EQ(read_file(file("r2.po")), rnd);
    // A hard disk image.
    ASSERT_TRUE(convert(built("demo.hdv"), file("h.2mg")));
    ASSERT_TRUE(convert(file("h.2mg"), file("h.hdv")));
    EXPECT_EQ(read_file(file("h.hdv")), read_file(built("demo.hdv")));
}

// The demo disk boots from a 2MG floppy through slot 6 and from a 2MG hard
// disk through slot 7.
TEST_F(TwoImg, BootsInBothKindsOfDrive) {
    ASSERT_TRUE(convert(built("demo.po"), file("f.2mg")));
    a2_load_disk(0, -1, file("f.2mg").c_str());
    ASSERT_EQ(A2_DISK_PRODOS_ORDER[0], A2_DISK_LAYOUT_PRODOS);
    ASSERT_TRUE(boots_to_title());
    EXPECT_EQ(a2test::text_row(3).substr(0, 18), "BOOTED FROM SLOT 6");

    a2_eject_disk(0);
    ASSERT_TRUE(a2test::power_up(dir));
    // The hard disk demo padded past a floppy's size, so that it is one.
    Bytes hdv = read_file(built("demo.hdv"));
    hdv.resize(800 * 512, 0);
    ASSERT_TRUE(write_file(file("big.hdv"), hdv));
    ASSERT_TRUE(convert(file("big.hdv"), file("h.2mg")));
    ASSERT_TRUE(a2_image_kind(file("h.2mg").c_str()).hard);
    a2_load_hdisk(0, file("h.2mg").c_str());
    ASSERT_EQ(A2_HDISK_LEN[0], 800 * 512);
    ASSERT_TRUE(boots_to_title());
    EXPECT_EQ(a2test::text_row(3).substr(0, 18), "BOOTED FROM SLOT 7");
}

// A DOS-order 2MG streams the volume its disk was formatted with: a DOS
// 3.3 VTOC's (track $11, sector 0, byte 6) over the header's, since the
// DOS on the disk reads itself expecting that one; without a VTOC the
// header's, and its 0 (no volume) as 254, as INIT V0 gives.
TEST_F(TwoImg, DosOrderVolumeIsTheOneTheDiskWasFormattedWith) {
    struct Case {
        int vtoc;        // the VTOC's volume, or 0 for no VTOC
        uint32_t flags;  // the header's volume flag and number
        int streams;
    } cases[] = {
        {0, 0x100 | 17, 17}, {0, 0x100 | 0, 254}, {0, 0, 254},      {254, 0x100 | 17, 254},
        {254, 0x100 | 0, 254}, {17, 0x100 | 17, 17}, {17, 0, 17}, {0, 0x100 | 255, 254},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("VTOC " + std::to_string(c.vtoc) + ", flags " + std::to_string(c.flags));
        a2_disk_power_on_state();
        Bytes data(A2_DISK_DSK_SIZE, 0);
        if (c.vtoc) {
            unsigned char *v = &data[17 * 16 * 256];
            v[1] = 17;  // the catalog's track and sector, DOS 3.3, the volume
            v[2] = 15;
            v[3] = 3;
            v[6] = static_cast<unsigned char>(c.vtoc);
            v[0x27] = 122;  // track/sector pairs a list holds
            v[0x34] = 35;
            v[0x35] = 16;
            v[0x36] = 0;  // 256 bytes a sector
            v[0x37] = 1;
        }
        ASSERT_TRUE(write_file(file("v.2mg"), make_2mg(0, data, c.flags, "")));
        a2_load_disk(0, -1, file("v.2mg").c_str());
        ASSERT_NE(A2_DISK[0], nullptr) << a2_image_error();
        EXPECT_EQ(a2_disk_volume[0], c.streams);
        // And the address fields say so: odd bits then even bits of it.
        a2_disk_setup_sector(0, 0);
        EXPECT_EQ(a2_disk_buffer[0][24], (c.streams >> 1) | 0xAA);
        EXPECT_EQ(a2_disk_buffer[0][25], c.streams | 0xAA);
    }
}

}  // namespace

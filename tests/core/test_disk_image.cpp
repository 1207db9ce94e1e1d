// test_disk_image.cpp - loading, saving and ejecting floppy images, the
// layout chosen by file name, and the slot 6 firmware loader.
#include "test_disk_fixture.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "a2file.h"

using namespace disktest;

namespace {

using DiskImage = DiskTest;

TEST_F(DiskImage, LayoutByFileName) {
    struct Case { const char *name; int pdorder; int layout; } cases[] = {
        {"GAME.NIB", -1, 2}, {"game.nib", -1, 2}, {"Game.NiB", -1, 2}, {"disk.PO", -1, 1},
        {"disk.po", -1, 1},  {"disk.dsk", -1, 0}, {"disk.do", -1, 0},  {"disk", -1, 0},
        {"x.nibble", -1, 0}, {"x.pod", -1, 0},    {"nib", -1, 0},      {"po", -1, 0},
        {"o", -1, 0},        {".po", -1, 1},      {"xnib", -1, 0},     {"a.nib", 0, 0},
        {"a.dsk", 2, 2},     {"a.po", 0, 0},      {"a.dsk", 1, 1},
    };
    for (const auto &c : cases) {
        const std::string p = write_file(c.name, Bytes(16, 0xAB));
        A2_DISK_PRODOS_ORDER[0] = 7;
        a2_load_disk(0, c.pdorder, p.c_str());
        EXPECT_EQ(A2_DISK_PRODOS_ORDER[0], c.layout) << c.name << " " << c.pdorder;
    }
}

// Any file up to the size of a nibble image loads whole; a longer one is no
// floppy image and is refused, never cut (a save would drop its tail), with
// the drive left as it was.
TEST_F(DiskImage, LoadsOfAnySizeUpToANibbleImage) {
    struct Case { const char *what; size_t size; bool loads; } cases[] = {
        {"empty", 0, true}, {"short", 1000, true}, {"dos", A2_DISK_DSK_SIZE, true},
        {"nibble", A2_DISK_NIB_SIZE, true}, {"long", 300000, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Fill the drive first, so leftovers of the old image would show.
        mount(0, Bytes(A2_DISK_NIB_SIZE, 0xEE), "old.dsk", 0);
        const Bytes data = random_bytes(c.size, 31);
        const std::string p = write_file("new.dsk", data);
        A2_DISK_DIRTY[0] = 1;
        a2_load_disk(0, 0, p.c_str());
        ASSERT_NE(A2_DISK[0], nullptr);
        Bytes want(A2_DISK_IMAGE_SIZE, c.loads ? 0 : 0xEE);
        if (c.loads) std::copy(data.begin(), data.end(), want.begin());
        EXPECT_EQ(image(0, 0, A2_DISK_IMAGE_SIZE), want);
        EXPECT_EQ(std::string(A2_DISK_PATH[0]), c.loads ? p : path("old.dsk"));
        EXPECT_EQ(A2_DISK_DIRTY[0], c.loads ? 0 : 1);
        if (!c.loads) {
            EXPECT_EQ(a2_file_last().fault, A2FileFault::too_large);
            EXPECT_EQ(a2_file_last().size, c.size);
        }
        a2_eject_disk(0);
    }
}

TEST_F(DiskImage, MissingFileLeavesDriveAlone) {
    mount(0, Bytes(A2_DISK_DSK_SIZE, 0x11), "a.po", -1);
    unsigned char *img = A2_DISK[0];
    A2_DISK_DIRTY[0] = 1;
    a2_load_disk(0, 2, path("missing.nib").c_str());
    a2_load_disk(0, -1, "");
    EXPECT_EQ(A2_DISK[0], img);
    EXPECT_EQ(std::string(A2_DISK_PATH[0]), path("a.po"));
    EXPECT_EQ(A2_DISK_PRODOS_ORDER[0], 1);
    EXPECT_EQ(A2_DISK_DIRTY[0], 1);
}

// Loading leaves the write-protect flag and the head alone, and restarts the
// stream (the rule that a load forgets the old disk's buffer).
TEST_F(DiskImage, LoadKeepsControllerState) {
    mount(0, random_bytes(A2_DISK_DSK_SIZE, 1), "a.dsk", 0);
    read_nibbles(300);
    const unsigned char *sptr = a2_disk_sptr;
    A2_DISK_WRPROTECT[0] = 1;
    mount(0, random_bytes(A2_DISK_DSK_SIZE, 2), "b.dsk", 0);
    // Changed on purpose: the stream no longer points into the old disk's
    // nibbles, so the next latch read builds a sector of the new disk. The
    // track and the sector slot stay; write protection was the old disk's.
    EXPECT_NE(sptr, nullptr);
    EXPECT_EQ(a2_disk_sptr, nullptr);
    EXPECT_EQ(a2_disk_sector[0], 15);
    EXPECT_EQ(A2_DISK_WRPROTECT[0], 0);
}

// A path that does not fit the 255-character path field is refused, since a
// cut path would later save over a different file.
TEST_F(DiskImage, OverlongPathRefused) {
    mount(0, Bytes(A2_DISK_DSK_SIZE, 0x22), "keep.dsk", 0);
    unsigned char *img = A2_DISK[0];
    const size_t room = 255 - dir_.path().size() - 1;  // name length filling 255 characters
    struct Case { size_t len; bool loads; } cases[] = {{room, true}, {room + 1, false}};
    for (auto c : cases) {
        const std::string name = std::string(c.len - 4, 'n') + ".dsk";
        const std::string p = write_file(name, Bytes(10, 0x33));
        ASSERT_EQ(p.size(), 255 + (c.loads ? 0u : 1u));
        a2_load_disk(c.loads ? 1 : 0, -1, p.c_str());
        if (c.loads) {
            ASSERT_NE(A2_DISK[1], nullptr);
            EXPECT_EQ(std::string(A2_DISK_PATH[1]), p);
        } else {
            EXPECT_EQ(A2_DISK[0], img);
            EXPECT_EQ(std::string(A2_DISK_PATH[0]), path("keep.dsk"));
        }
    }
}

// A save writes the layout's size, or the file's own length when that is
// longer: bytes past the layout come back as they were loaded.
TEST_F(DiskImage, SaveWritesTheLayoutSizeAndNeverLess) {
    struct Case { const char *name; size_t file; size_t saved; } cases[] = {
        {"s.dsk", A2_DISK_DSK_SIZE, A2_DISK_DSK_SIZE}, {"s.po", A2_DISK_DSK_SIZE, A2_DISK_DSK_SIZE},
        {"s.nib", A2_DISK_NIB_SIZE, A2_DISK_NIB_SIZE}, {"short.dsk", 1000, A2_DISK_DSK_SIZE},
        {"nibsize.dsk", A2_DISK_NIB_SIZE, A2_DISK_NIB_SIZE}, {"odd.po", A2_DISK_DSK_SIZE + 77, A2_DISK_DSK_SIZE + 77},
    };
    for (const auto &c : cases) {
        const Bytes data = random_bytes(c.file, 41);
        mount(0, data, c.name, -1);
        const std::string p = path(c.name);
        a2_write_disk(0);  // clean: nothing written
        EXPECT_EQ(read_file(p), data) << c.name;
        A2_DISK[0][5] ^= 0xFF;
        A2_DISK_DIRTY[0] = 1;
        a2_write_disk(0);
        EXPECT_EQ(A2_DISK_DIRTY[0], 0) << c.name;
        const Bytes file = read_file(p);
        EXPECT_EQ(file, image(0, 0, c.saved)) << c.name;
        if (c.file > A2_DISK_DSK_SIZE) {
            EXPECT_TRUE(std::equal(data.begin() + A2_DISK_DSK_SIZE, data.end(), file.begin() + A2_DISK_DSK_SIZE))
                << c.name << ": the tail is kept";
        }
        EXPECT_EQ(leftovers(), 0) << c.name;
        a2_eject_disk(0);
    }
}

// What the controller writes reaches the file on save.
TEST_F(DiskImage, ControllerWritesSaved) {
    mount(0, Bytes(A2_DISK_DSK_SIZE, 0), "w.dsk", 0);
    const Bytes fresh = random_bytes(256, 43);
    const Bytes slot = built_slot(fresh, 0, 15);
    read_nibbles(55);
    write_nibbles(Bytes(slot.begin() + 55, slot.begin() + 398));
    read_nibbles(416);  // leaves slot 15: stored back
    EXPECT_EQ(A2_DISK_DIRTY[0], 1);
    a2_write_disk(0);
    const Bytes file = read_file(path("w.dsk"));
    ASSERT_EQ(file.size(), static_cast<size_t>(A2_DISK_DSK_SIZE));
    EXPECT_EQ(Bytes(file.begin() + 15 * 256, file.begin() + 16 * 256), fresh);
}

// A sector still in the nibble buffer reaches the file too, for either
// drive, whichever drive is selected.
TEST_F(DiskImage, SaveStoresTheSectorStillInTheBuffer) {
    for (int d = 0; d < 2; d++) {
        clean_state();
        SCOPED_TRACE(d);
        const std::string name = d ? "b.dsk" : "a.dsk";
        mount(d, Bytes(A2_DISK_DSK_SIZE, 0), name, 0);
        a2_disk_peek(d ? DRIVE2 : DRIVE1);
        const Bytes fresh = random_bytes(256, 44 + d);
        const Bytes slot = built_slot(fresh, 0, 15);
        read_nibbles(55);
        write_nibbles(Bytes(slot.begin() + 55, slot.begin() + 398));
        a2_disk_peek(d ? DRIVE1 : DRIVE2);  // the other drive is selected now
        a2_write_disk(d);
        EXPECT_EQ(A2_DISK_DIRTY[d], 0);
        EXPECT_EQ(a2_disk_drive2, 1 - d);
        const Bytes file = read_file(path(name));
        ASSERT_EQ(file.size(), static_cast<size_t>(A2_DISK_DSK_SIZE));
        EXPECT_EQ(Bytes(file.begin() + 15 * 256, file.begin() + 16 * 256), fresh);
    }
}

// A save that cannot complete keeps the image dirty and the old file whole.
TEST_F(DiskImage, FailedSaveKeepsDirtyAndOldFile) {
    const Bytes old = random_bytes(A2_DISK_DSK_SIZE, 51);
    mount(0, old, "f.dsk", 0);
    A2_DISK[0][0] ^= 1;
    A2_DISK_DIRTY[0] = 1;
    // The disk fills up half way through the write.
    a2_file_set_write(a2test::write_half_then_enospc);
    a2_write_disk(0);
    a2_file_set_write(nullptr);
    EXPECT_EQ(A2_DISK_DIRTY[0], 1);
    EXPECT_EQ(read_file(path("f.dsk")), old);
    EXPECT_EQ(a2_file_last().err, ENOSPC);
    EXPECT_EQ(leftovers(), 0) << "the temporary file is gone";
    // Once there is room, the next save succeeds.
    a2_write_disk(0);
    EXPECT_EQ(A2_DISK_DIRTY[0], 0);
    EXPECT_EQ(read_file(path("f.dsk")), image(0, 0, A2_DISK_DSK_SIZE));
}

TEST_F(DiskImage, SaveIntoVanishedDirectoryKeepsDirty) {
    ASSERT_TRUE(std::filesystem::create_directory(path("sub")));
    mount(0, Bytes(100, 1), "sub/v.nib", -1);
    A2_DISK_DIRTY[0] = 1;
    std::filesystem::remove_all(path("sub"));
    a2_write_disk(0);
    EXPECT_EQ(A2_DISK_DIRTY[0], 1);
    EXPECT_FALSE(std::filesystem::exists(path("sub")));
}

TEST_F(DiskImage, EjectEmptiesTheDrive) {
    mount(1, Bytes(A2_DISK_DSK_SIZE, 0x77), "e.po", -1);
    A2_DISK_DIRTY[1] = 1;
    a2_eject_disk(1);
    EXPECT_EQ(A2_DISK[1], nullptr);
    EXPECT_STREQ(A2_DISK_PATH[1], "");
    EXPECT_EQ(A2_DISK_PRODOS_ORDER[1], 0);
    EXPECT_EQ(A2_DISK_DIRTY[1], 0);
    a2_disk_peek(DRIVE2);
    EXPECT_EQ(latch(), 0xFF);
    a2_write_disk(1);  // nothing to save
    EXPECT_EQ(read_file(path("e.po")), Bytes(A2_DISK_DSK_SIZE, 0x77));
}

TEST_F(DiskImage, ResetClearsDrivesAndController) {
    mount(0, Bytes(A2_DISK_DSK_SIZE, 0), "r.po", -1);
    unsigned char *img = A2_DISK[0];
    read_nibbles(20);
    a2_disk_poke(Q7H, 0x99);
    a2_disk_peek(DRIVE2);
    A2_DISK_WRPROTECT[0] = 1;
    A2_DISK_DIRTY[0] = 1;
    a2_disk_reset();
    delete[] img;  // the reset drops the reference without releasing it
    EXPECT_EQ(A2_DISK[0], nullptr);
    EXPECT_STREQ(A2_DISK_PATH[0], "");
    EXPECT_EQ(A2_DISK_WRPROTECT[0], 0);
    EXPECT_EQ(A2_DISK_PRODOS_ORDER[0], 0);
    EXPECT_EQ(A2_DISK_DIRTY[0], 0);
    EXPECT_EQ(a2_disk_drive2, 0);
    EXPECT_EQ(a2_disk_sptr, nullptr);
    EXPECT_EQ(a2_disk_spt[0], nullptr);
    EXPECT_EQ(a2_disk_spt[1], nullptr);
    EXPECT_EQ(a2_disk_sector[0], 0);
    EXPECT_EQ(a2_disk_wr_reg, 0);
    EXPECT_EQ(a2_disk_write, 0);
}

TEST_F(DiskImage, FirmwareLoader) {
    std::memset(A2_PERIPH_ROM, 0, sizeof A2_PERIPH_ROM);
    a2_read_disk_rom(path("nothing.rom").c_str());
    EXPECT_EQ(Bytes(A2_PERIPH_ROM, A2_PERIPH_ROM + A2_PERIPH_ROM_SIZE), Bytes(A2_PERIPH_ROM_SIZE, 0));
    const Bytes rom = random_bytes(300, 61);
    a2_read_disk_rom(write_file("DISK2.ROM", rom).c_str());
    Bytes want(A2_PERIPH_ROM_SIZE, 0);
    std::copy(rom.begin(), rom.begin() + 256, want.begin() + 0x600);
    EXPECT_EQ(Bytes(A2_PERIPH_ROM, A2_PERIPH_ROM + A2_PERIPH_ROM_SIZE), want);
    // A short file fills the front only.
    a2_read_disk_rom(write_file("SHORT.ROM", Bytes(10, 0xEA)).c_str());
    std::fill(want.begin() + 0x600, want.begin() + 0x60A, 0xEA);
    EXPECT_EQ(Bytes(A2_PERIPH_ROM, A2_PERIPH_ROM + A2_PERIPH_ROM_SIZE), want);
    std::memset(A2_PERIPH_ROM, 0, sizeof A2_PERIPH_ROM);
}

}  // namespace

namespace {

// A sector rewritten on one disk is never stored into the disk loaded after
// it, whether the drive was ejected, reset or simply loaded over.
TEST_F(DiskImage, RewrittenSectorStaysWithItsDisk) {
    enum How { kLoadOver, kEject, kReset };
    for (How how : {kLoadOver, kEject, kReset}) {
        clean_state();
        SCOPED_TRACE(how);
        mount(0, Bytes(A2_DISK_DSK_SIZE, 0), "old.dsk", 0);
        const Bytes slot = built_slot(random_bytes(256, 71), 0, 15);
        read_nibbles(55);
        write_nibbles(Bytes(slot.begin() + 55, slot.begin() + 398));
        ASSERT_EQ(a2_disk_sector_dirty[0], 1);
        if (how == kEject) a2_eject_disk(0);
        if (how == kReset) {
            unsigned char *img = A2_DISK[0];
            a2_disk_reset();
            delete[] img;
        }
        const Bytes fresh = random_bytes(A2_DISK_DSK_SIZE, 72);
        mount(0, fresh, "new.dsk", 0);
        read_nibbles(6656);
        seek(0, 4);
        EXPECT_EQ(image(0, 0, A2_DISK_DSK_SIZE), fresh);
    }
}

}  // namespace

// Hard disk card: registers, commands, images and their files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "a2file.h"
#include "a2hdisk.h"
#include "a2test.h"
#include "a2vars.h"
#include "test_hdisk_regs.h"

namespace {

using namespace hdisktest;

// 280 blocks of 512 bytes make 143360, so the last valid block is 279.
constexpr int BLOCKS_140K = 280;  // a 143360-byte image

using Bytes = std::vector<unsigned char>;

// Every byte tells its block and position apart from its neighbours'.
Bytes pattern(size_t len, unsigned seed = 0) {
    Bytes b(len);
    // The i / BLOCK term is what separates blocks: 512 * 7 is a multiple of 256, so without it all
    // blocks would be alike. With seed 0, block 0 starts with 1 and block 1 with 2. The seed keeps
    // the images of two units apart.
    for (size_t i = 0; i < len; i++) b[i] = static_cast<unsigned char>(i * 7 + i / BLOCK + seed + 1);
    return b;
}

void write_file(const std::string &path, const Bytes &b) { EXPECT_TRUE(a2test::write_file(path, b)); }

using a2test::read_file;

// Each peek of the data port moves the selected unit's read position on by one, so this consumes n
// bytes and a later call continues where it stopped.
Bytes read_out(int n) {
    Bytes b(static_cast<size_t>(n));
    for (auto &c : b) c = a2_hdisk_peek(DATA);
    return b;
}

// The card's registers and units are globals, so the fixture resets them before and after each
// test and keeps the image files in a temporary directory.
class HdiskTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        a2_hdisk_reset();
    }
    void TearDown() override {
        a2_eject_hdisk(0);
        a2_eject_hdisk(1);
        a2_hdisk_reset();
        // Removing the directory by hand, and not leaving it to the destructor, lets a failure be
        // reported with its message.
        const std::error_code ec = dir_.remove();
        EXPECT_FALSE(ec) << ec.message();
    }
    std::string path(const std::string &name) const { return dir_.file(name); }
    // Writes an image file and loads it into a unit; returns its path.
    std::string mount(int drive2, const Bytes &b, const std::string &name = "hd.img") {
        const std::string p = path(name);
        write_file(p, b);
        // Loading leaves the unit select register alone, so a test that mounts unit 1 must still
        // select it before running commands. Mounting again under the same name overwrites the
        // earlier file.
        a2_load_hdisk(drive2, p.c_str());
        return p;
    }
    // Leaves drive2 as the selected unit when it returns.
    void expect_no_image(int drive2) {
        EXPECT_EQ(A2_HDISK[drive2], nullptr);
        EXPECT_EQ(A2_HDISK_LEN[drive2], 0);
        select_unit(drive2);
        for (int cmd : {0, 1, 2, 3, 4, 255}) {
            // Cleared before each command, so that the 1 read back was set by this command and not
            // by the one before.
            a2_hdisk_error = 0;
            EXPECT_EQ(run(cmd), A2_HDISK_NO_IMAGE) << "command " << cmd;
            EXPECT_EQ(a2_hdisk_peek(ERROR), 1) << "command " << cmd;
        }
    }
    a2test::TempDir dir_{"a2hdisk"};
};

TEST_F(HdiskTest, NoImageAnswers3ForEveryCommand) {
    expect_no_image(0);
    expect_no_image(1);
}

TEST_F(HdiskTest, ReadBlockInsideAndOutsideImage) {
    const Bytes img = pattern(BLOCKS_140K * BLOCK);
    mount(0, img);
    ASSERT_EQ(A2_HDISK_LEN[0], 143360);
    struct Case { int block; unsigned char status; };
    // Block 280 would begin at byte 143360, exactly the image length, so it is the first one
    // refused. 0xFFFF is the highest number the two byte registers can hold.
    constexpr Case cases[] = {{0, 0}, {1, 0}, {279, 0}, {280, 8}, {281, 8}, {0xFFFF, 8}};
    for (const Case &c : cases) {
        SCOPED_TRACE("block " + std::to_string(c.block));
        // The flag is preset to the opposite of the expected answer, so a command that leaves it
        // untouched fails the test.
        a2_hdisk_error = c.status ? 0 : 1;  // must be overwritten either way
        set_block(c.block);
        EXPECT_EQ(run(A2_HDISK_CMD_READ), c.status);
        if (c.status == A2_HDISK_OK) {
            EXPECT_EQ(a2_hdisk_peek(ERROR), 0);
            const Bytes want(img.begin() + c.block * BLOCK, img.begin() + (c.block + 1) * BLOCK);
            EXPECT_EQ(read_out(BLOCK), want);
        } else {
            EXPECT_EQ(a2_hdisk_peek(ERROR), 1);
            // A refused read drops the position, so the data port gives 0 and not bytes left from
            // the block read before.
            EXPECT_EQ(a2_hdisk_ptr[0], nullptr);
            EXPECT_EQ(a2_hdisk_peek(DATA), 0);
        }
    }
}

TEST_F(HdiskTest, DataPortEndsInZerosAndStaysInBuffer) {
    mount(0, pattern(4 * BLOCK, 0x55));
    set_block(2);
    ASSERT_EQ(run(A2_HDISK_CMD_READ), 0);
    // Uses up the 512 bytes of the block, so the peeks that follow are past its end.
    read_out(BLOCK);
    EXPECT_EQ(a2_hdisk_peek(DATA), 0);  // 513th
    EXPECT_EQ(a2_hdisk_peek(DATA), 0);  // 514th
    for (int i = 0; i < 5000; i++) {
        ASSERT_EQ(a2_hdisk_peek(DATA), 0) << "read " << 515 + i;
        // Reading on for ever must not carry the position out of the unit's buffer, as the guest
        // program decides how often it reads the port.
        ASSERT_GE(a2_hdisk_ptr[0], a2_hdisk_buffer[0]);
        ASSERT_LT(a2_hdisk_ptr[0], a2_hdisk_buffer[0] + A2_HDISK_BUFFER_SIZE);
    }
    // A new read starts the block over.
    ASSERT_EQ(run(A2_HDISK_CMD_READ), 0);
    // The block register still holds 2, so running the command again is enough. The byte expected
    // is 2 + 0x55 + 1 = 0x58, which can't be mistaken for the zeros at the end.
    EXPECT_EQ(a2_hdisk_peek(DATA), pattern(4 * BLOCK, 0x55)[2 * BLOCK]);
}

TEST_F(HdiskTest, ShortImageReadsZerosPastItsEnd) {
    struct Case { int len; int block; unsigned char status; };
    // A block can be read if its first byte lies inside the image. With 700 bytes, block 1 starts
    // at 512 and gives 188 image bytes and 324 zeros, while block 2 starts at 1024 and is refused.
    // With 1025 bytes, block 2 has a single image byte.
    constexpr Case cases[] = {
        {100, 0, 0}, {100, 1, 8}, {700, 0, 0}, {700, 1, 0}, {700, 2, 8}, {1023, 1, 0}, {1025, 2, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("len " + std::to_string(c.len) + " block " + std::to_string(c.block));
        const Bytes img = pattern(static_cast<size_t>(c.len), 3);
        mount(0, img);  // exact-size heap block: ASan catches any read past it
        ASSERT_EQ(A2_HDISK_LEN[0], c.len);
        set_block(c.block);
        ASSERT_EQ(run(A2_HDISK_CMD_READ), c.status);
        // A refused read has no data to compare.
        if (c.status != A2_HDISK_OK) continue;
        Bytes want(BLOCK, 0);
        // Copies only the part of the block that the image covers; the rest of want keeps its
        // zeros.
        for (int i = 0; i < BLOCK && c.block * BLOCK + i < c.len; i++) want[i] = img[c.block * BLOCK + i];
        EXPECT_EQ(read_out(BLOCK), want);
    }
}

TEST_F(HdiskTest, WritePastEndGrowsZeroFilled) {
    const Bytes img = pattern(BLOCKS_140K * BLOCK);
    mount(0, img);
    set_block(300);
    EXPECT_EQ(run(A2_HDISK_CMD_WRITE), 0);
    EXPECT_EQ(a2_hdisk_peek(ERROR), 0);
    EXPECT_EQ(A2_HDISK_DIRTY[0], 1);
    // Block 300 is the 301st, and 301 * 512 = 154112.
    ASSERT_EQ(A2_HDISK_LEN[0], 154112);
    EXPECT_TRUE(std::equal(img.begin(), img.end(), A2_HDISK[0]));
    // Only the gap, blocks 280 to 299, has to be zero. The loop stops before block 300 because
    // that one holds what the command wrote.
    for (int i = 143360; i < 300 * BLOCK; i++) ASSERT_EQ(A2_HDISK[0][i], 0) << "byte " << i;
    // The new blocks read back.
    for (int b : {280, 299, 300}) {
        // Block 280 was refused at the old length; growing the image makes the gap readable as
        // well as the block written.
        set_block(b);
        EXPECT_EQ(run(A2_HDISK_CMD_READ), 0) << "block " << b;
    }
    set_block(301);
    EXPECT_EQ(run(A2_HDISK_CMD_READ), 8);
}

TEST_F(HdiskTest, WriteGrowsShortImageToWholeBlock) {
    const Bytes img = pattern(700);
    mount(0, img);
    set_block(1);
    EXPECT_EQ(run(A2_HDISK_CMD_WRITE), 0);
    // Writing block 1 needs bytes up to 1024, so the length goes from 700 to a whole number of
    // blocks.
    EXPECT_EQ(A2_HDISK_LEN[0], 2 * BLOCK);
    // Bytes 512 to 699 are left out, since the write replaced them along with the rest of block 1.
    EXPECT_TRUE(std::equal(img.begin(), img.begin() + BLOCK, A2_HDISK[0]));
}

TEST_F(HdiskTest, WriteInsideKeepsLengthAndReadPosition) {
    mount(0, pattern(8 * BLOCK));
    set_block(3);
    ASSERT_EQ(run(A2_HDISK_CMD_READ), 0);
    read_out(10);
    // Ten bytes into block 3. A write between two data reads must leave the position here, so that
    // the guest can go on reading.
    unsigned char *const pos = a2_hdisk_ptr[0];
    set_block(5);
    EXPECT_EQ(run(A2_HDISK_CMD_WRITE), 0);
    EXPECT_EQ(A2_HDISK_LEN[0], 8 * BLOCK);
    EXPECT_EQ(A2_HDISK_DIRTY[0], 1);
    EXPECT_EQ(a2_hdisk_ptr[0], pos);
}

TEST_F(HdiskTest, StatusCommandsSucceedAndClearError) {
    mount(0, pattern(2 * BLOCK));
    // Values with no meaning of their own, such as 0x80, are answered like a status request and
    // are not refused.
    for (int cmd : {0, 4, 5, 0x80, 255}) {
        a2_hdisk_error = 1;
        EXPECT_EQ(run(cmd), 0) << "command " << cmd;
        EXPECT_EQ(a2_hdisk_peek(ERROR), 0) << "command " << cmd;
        EXPECT_EQ(a2_hdisk_peek(COMMAND), cmd);
    }
}

TEST_F(HdiskTest, FormatKeepsEarlierError) {
    const Bytes img = pattern(2 * BLOCK);
    mount(0, img);
    // Block 9 is outside a two-block image, which raises the error flag for the format that
    // follows.
    set_block(9);
    ASSERT_EQ(run(A2_HDISK_CMD_READ), 8);
    // Format answers 0 but leaves the error register as the last command set it: 1 after the
    // refused read here, and 0 after the good read below. The register alone therefore doesn't
    // tell how a format went.
    EXPECT_EQ(run(A2_HDISK_CMD_FORMAT), 0);
    EXPECT_EQ(a2_hdisk_peek(ERROR), 1);
    set_block(0);
    ASSERT_EQ(run(A2_HDISK_CMD_READ), 0);
    EXPECT_EQ(run(A2_HDISK_CMD_FORMAT), 0);
    EXPECT_EQ(a2_hdisk_peek(ERROR), 0);
    EXPECT_TRUE(std::equal(img.begin(), img.end(), A2_HDISK[0]));
    // Format changes no byte of the image, so there is nothing to save.
    EXPECT_EQ(A2_HDISK_DIRTY[0], 0);
}

TEST_F(HdiskTest, UnitSelectAndAnswer) {
    struct Case { unsigned char value; int drive2; unsigned char answer; };
    // Bit 7 alone picks the unit: 0x7F selects the first and 0x80 the second. The low bits are not
    // kept, so 0x81 reads back as 0xF0, the same as 0x80.
    constexpr Case cases[] = {{0x80, 1, 0xF0}, {0x7F, 0, 0x70}, {0xFF, 1, 0xF0}, {0x00, 0, 0x70}, {0x81, 1, 0xF0}};
    for (const Case &c : cases) {
        a2_hdisk_poke(UNIT, c.value);
        EXPECT_EQ(a2_hdisk_drive2, c.drive2) << "wrote " << int(c.value);
        EXPECT_EQ(a2_hdisk_peek(UNIT), c.answer) << "wrote " << int(c.value);
    }
}

TEST_F(HdiskTest, BlockAndAddressArePerUnit) {
    select_unit(0);
    set_block(0x0102);
    set_memloc(0x0304);
    select_unit(1);
    set_block(0xABCD);
    set_memloc(0xEF12);
    EXPECT_EQ(a2_hdisk_block[0], 0x0102);
    EXPECT_EQ(a2_hdisk_memloc[0], 0x0304);
    EXPECT_EQ(a2_hdisk_block[1], 0xABCD);
    EXPECT_EQ(a2_hdisk_memloc[1], 0xEF12);
    // Each byte register answers for the selected unit; a byte write keeps
    // the other half.
    struct Case { int drive2; unsigned short reg; unsigned char want; };
    // Each 16-bit value is split into its two halves: 0xABCD answers 0xCD at BLOCKLO and 0xAB at
    // BLOCKHI.
    constexpr Case cases[] = {
        {0, BLOCKLO, 0x02}, {0, BLOCKHI, 0x01}, {0, MEMLO, 0x04}, {0, MEMHI, 0x03},
        {1, BLOCKLO, 0xCD}, {1, BLOCKHI, 0xAB}, {1, MEMLO, 0x12}, {1, MEMHI, 0xEF},
    };
    for (const Case &c : cases) {
        select_unit(c.drive2);
        EXPECT_EQ(a2_hdisk_peek(c.reg), c.want) << "unit " << c.drive2 + 1 << " reg " << std::hex << c.reg;
    }
    select_unit(1);
    // Clearing the high half of 0xABCD leaves 0x00CD, and the block of the unit not selected stays
    // as it was.
    a2_hdisk_poke(BLOCKHI, 0x00);
    EXPECT_EQ(a2_hdisk_block[1], 0x00CD);
    EXPECT_EQ(a2_hdisk_block[0], 0x0102);
}

TEST_F(HdiskTest, UnitsReadTheirOwnImagesAndBuffers) {
    const Bytes img1 = pattern(4 * BLOCK, 10), img2 = pattern(4 * BLOCK, 90);
    mount(0, img1, "one.img");
    mount(1, img2, "two.img");
    select_unit(0);
    set_block(1);
    ASSERT_EQ(run(A2_HDISK_CMD_READ), 0);
    // The second unit reads its block before any byte of the first one has been fetched, so a
    // shared buffer or position would spoil the last comparison.
    select_unit(1);
    set_block(3);
    ASSERT_EQ(run(A2_HDISK_CMD_READ), 0);
    EXPECT_EQ(read_out(BLOCK), Bytes(img2.begin() + 3 * BLOCK, img2.end()));
    select_unit(0);
    // The first unit's block is still waiting in its own buffer, at its start, though the other
    // unit was read in between.
    EXPECT_EQ(read_out(BLOCK), Bytes(img1.begin() + BLOCK, img1.begin() + 2 * BLOCK));
}

TEST_F(HdiskTest, RegisterOddments) {
    mount(0, pattern(BLOCK));
    a2_hdisk_poke(COMMAND, 0xA5);
    EXPECT_EQ(a2_hdisk_peek(COMMAND), 0xA5);
    // An unsigned short is wide enough for this loop to end: after 0xC0FF comes 0xC100, with no
    // wrap to 0.
    for (unsigned short a = 0xC0F9; a <= 0xC0FF; a++) EXPECT_EQ(a2_hdisk_peek(a), 0) << std::hex << a;
    // Writes to the execute, error and data registers do nothing.
    a2_hdisk_error = 1;
    // A write command is left pending, so if a poke to EXECUTE started it, the dirty flag would
    // show it.
    a2_hdisk_poke(COMMAND, A2_HDISK_CMD_WRITE);
    for (unsigned short a : {EXECUTE, ERROR, DATA, static_cast<unsigned short>(0xC0FF)}) a2_hdisk_poke(a, 0xFF);
    EXPECT_EQ(a2_hdisk_error, 1);
    EXPECT_EQ(A2_HDISK_DIRTY[0], 0);
    // Nothing has been read since the reset in SetUp, so there is no position, and a poke to the
    // data port must not create one.
    EXPECT_EQ(a2_hdisk_ptr[0], nullptr);
    EXPECT_EQ(a2_hdisk_peek(DATA), 0);  // no position yet
}

TEST_F(HdiskTest, LoadSetsPathClearsDirtyAndKeepsRegisters) {
    // The registers are set on the second unit while the image goes into the first, which shows
    // that a load neither switches units nor clears the card.
    select_unit(1);
    set_block(7);
    set_memloc(0x2000);
    a2_hdisk_poke(COMMAND, 9);
    a2_hdisk_error = 1;
    // Raised by hand, as the unit has no image yet that a command could change.
    A2_HDISK_DIRTY[0] = 1;
    const std::string p = mount(0, pattern(3 * BLOCK));
    EXPECT_STREQ(A2_HDISK_PATH[0], p.c_str());
    EXPECT_EQ(A2_HDISK_LEN[0], 3 * BLOCK);
    EXPECT_EQ(A2_HDISK_DIRTY[0], 0);
    EXPECT_EQ(a2_hdisk_drive2, 1);
    EXPECT_EQ(a2_hdisk_block[1], 7);
    EXPECT_EQ(a2_hdisk_memloc[1], 0x2000);
    EXPECT_EQ(a2_hdisk_command, 9);
    EXPECT_EQ(a2_hdisk_error, 1);
}

TEST_F(HdiskTest, MissingFileLeavesUnitAlone) {
    const std::string p = mount(0, pattern(2 * BLOCK));
    // The address is compared as well as the length, so dropping the image and loading an equal
    // one would not pass.
    unsigned char *const img = A2_HDISK[0];
    a2_load_hdisk(0, path("absent.img").c_str());
    EXPECT_EQ(A2_HDISK[0], img);
    EXPECT_EQ(A2_HDISK_LEN[0], 2 * BLOCK);
    EXPECT_STREQ(A2_HDISK_PATH[0], p.c_str());
}

TEST_F(HdiskTest, EmptyFileLoadsAsNoImage) {
    write_file(path("empty.img"), {});
    a2_load_hdisk(0, path("empty.img").c_str());
    // The unit had no path before, and a load that yields no image doesn't record one.
    // FailedLoadOfDirtyUnitNeverEmptiesOldFile covers a unit that already had a path.
    EXPECT_EQ(A2_HDISK_PATH[0][0], '\0');
    expect_no_image(0);
}

// A directory or a FIFO is refused before anything is opened (a FIFO with
// no writer would block the open for ever) and the unit keeps its image.
TEST_F(HdiskTest, DirectoriesAndPipesAreRefusedBeforeOpen) {
    const std::string sub = path("subdir");
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    const std::string fifo = path("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case { const std::string &p; A2FileFault fault; } cases[] = {
        {sub, A2FileFault::directory}, {fifo, A2FileFault::not_regular}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.p);
        // Each round mounts afresh, so the second case doesn't depend on what the first one left
        // in the unit.
        const std::string kept = mount(0, pattern(2 * BLOCK));
        unsigned char *const img = A2_HDISK[0];
        a2_load_hdisk(0, c.p.c_str());
        // The fault tells the two refusals apart; an unchanged image alone would not show why the
        // load stopped.
        EXPECT_EQ(a2_file_last().fault, c.fault);
        EXPECT_EQ(A2_HDISK[0], img);
        EXPECT_EQ(A2_HDISK_LEN[0], 2 * BLOCK);
        EXPECT_STREQ(A2_HDISK_PATH[0], kept.c_str());
    }
}

TEST_F(HdiskTest, OverlongPathRefused) {
    const std::string p = mount(0, pattern(2 * BLOCK));
    unsigned char *const img = A2_HDISK[0];
    // Longest name that fits: 255 characters.
    const std::string fits = path(std::string(255 - dir_.path().size() - 1, 'f'));
    // The directory, one slash and the filler add up to the limit: a directory of 20 characters
    // takes 234 letters.
    ASSERT_EQ(fits.size(), 255u);
    write_file(fits, pattern(BLOCK));
    // Goes into the second unit, because the first must keep its own image for the refusals below.
    a2_load_hdisk(1, fits.c_str());
    EXPECT_STREQ(A2_HDISK_PATH[1], fits.c_str());
    EXPECT_EQ(A2_HDISK_LEN[1], BLOCK);
    // One more character (the file exists) and a far longer one: refused
    // before anything is opened, so the unit keeps its image.
    write_file(fits + "g", pattern(BLOCK));
    // The first name is one character over the limit and its file exists, so the length is the
    // only reason to refuse it. The second is over 400 characters, well past the room kept for a
    // path.
    for (const std::string &name : {fits + "g", path(std::string(200, 'x') + "/" + std::string(200, 'y'))}) {
        ASSERT_GT(name.size(), 255u);
        a2_load_hdisk(0, name.c_str());
        EXPECT_EQ(A2_HDISK[0], img);
        EXPECT_EQ(A2_HDISK_LEN[0], 2 * BLOCK);
        EXPECT_STREQ(A2_HDISK_PATH[0], p.c_str());
    }
}

TEST_F(HdiskTest, SaveWritesImageAndClearsDirty) {
    const Bytes img = pattern(BLOCKS_140K * BLOCK);
    const std::string p = mount(0, img);
    // Not dirty: the file is left alone (its inode stays: nothing replaced it).
    struct stat before {}, after {};
    ASSERT_EQ(stat(p.c_str(), &before), 0);
    a2_write_hdisk(0);
    ASSERT_EQ(stat(p.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    // Block 300 lies past the end, so this save must also store the new length.
    set_block(300);
    ASSERT_EQ(run(A2_HDISK_CMD_WRITE), 0);
    a2_write_hdisk(0);
    EXPECT_EQ(A2_HDISK_DIRTY[0], 0);
    const Bytes saved = read_file(p);
    ASSERT_EQ(saved.size(), 154112u);
    EXPECT_TRUE(std::equal(saved.begin(), saved.end(), A2_HDISK[0]));
    // Saving must not leave a temporary file beside the image.
    EXPECT_EQ(a2test::temp_leftovers(dir_.path()), 0);
}

TEST_F(HdiskTest, FailedSaveKeepsDirtyAndOldFile) {
    const Bytes img = pattern(4 * BLOCK);
    const std::string p = mount(0, img);
    set_block(1);
    ASSERT_EQ(run(A2_HDISK_CMD_WRITE), 0);
    // The disk fills up during the write.
    a2_file_set_write(a2test::write_half_then_enospc);
    a2_write_hdisk(0);
    // Passing null puts the normal write back; without it the second save below would fail as
    // well.
    a2_file_set_write(nullptr);
    // The flag has to survive a failed save, or the next one would skip the unit and the change
    // would be lost.
    EXPECT_EQ(A2_HDISK_DIRTY[0], 1);
    // The old file is compared whole, since half of the new data had been written when the error
    // came.
    EXPECT_EQ(read_file(p), img);
    EXPECT_EQ(a2test::temp_leftovers(dir_.path()), 0);
    // Once there is room, the next save goes through.
    a2_write_hdisk(0);
    EXPECT_EQ(A2_HDISK_DIRTY[0], 0);
    // Block 0 was not written to, so the saved file must still begin with the bytes first mounted.
    EXPECT_TRUE(std::equal(img.begin(), img.begin() + BLOCK, read_file(p).begin()));
    EXPECT_EQ(read_file(p)[BLOCK], A2_HDISK[0][BLOCK]);
}

TEST_F(HdiskTest, FailedLoadOfDirtyUnitNeverEmptiesOldFile) {
    const Bytes img = pattern(4 * BLOCK);
    const std::string p = mount(0, img);
    set_block(0);
    // Makes the unit dirty, so that the save at the end has a reason to go ahead.
    ASSERT_EQ(run(A2_HDISK_CMD_WRITE), 0);
    write_file(path("empty.img"), {});
    a2_load_hdisk(0, path("empty.img").c_str());
    // The unit keeps its old path and dirty flag but has no image to save.
    ASSERT_EQ(A2_HDISK[0], nullptr);
    EXPECT_STREQ(A2_HDISK_PATH[0], p.c_str());
    // The unit is dirty and has a path, but its image is null. A save that trusted the flag alone
    // would replace the good file with an empty one.
    a2_write_hdisk(0);
    EXPECT_EQ(read_file(p), img);
}

TEST_F(HdiskTest, EjectAndResetEmptyTheUnits) {
    mount(0, pattern(2 * BLOCK), "one.img");
    mount(1, pattern(2 * BLOCK), "two.img");
    set_block(0);
    ASSERT_EQ(run(A2_HDISK_CMD_WRITE), 0);
    ASSERT_EQ(A2_HDISK_DIRTY[0], 1);
    a2_eject_hdisk(0);
    EXPECT_EQ(A2_HDISK_DIRTY[0], 0);
    EXPECT_EQ(A2_HDISK_PATH[0][0], '\0');
    expect_no_image(0);
    // Ejecting one unit must not touch the other.
    EXPECT_NE(A2_HDISK[1], nullptr);

    // Reset empties the other unit too (its image is released: the leak
    // checker would tell) and clears the card.
    select_unit(1);
    // Each register gets a value other than its reset one, so the zeros checked after the reset
    // can't be leftovers.
    set_block(1);
    set_memloc(0x1234);
    ASSERT_EQ(run(A2_HDISK_CMD_READ), 0);
    A2_HDISK_WRPROTECT[1] = 1;
    a2_hdisk_reset();
    EXPECT_EQ(A2_HDISK[1], nullptr);
    EXPECT_EQ(A2_HDISK_LEN[1], 0);
    EXPECT_EQ(A2_HDISK_PATH[1][0], '\0');
    EXPECT_EQ(A2_HDISK_WRPROTECT[1], 0);
    EXPECT_EQ(a2_hdisk_block[1], 0);
    EXPECT_EQ(a2_hdisk_memloc[1], 0);
    EXPECT_EQ(a2_hdisk_ptr[1], nullptr);
    EXPECT_EQ(a2_hdisk_drive2, 0);
    EXPECT_EQ(a2_hdisk_command, 0);
    EXPECT_EQ(a2_hdisk_error, 0);
}

TEST_F(HdiskTest, FirmwareFillsSlot7Page) {
    // 0xEE marks bytes that no load has touched. The slot 7 page starts at 7 * 0x100 = 0x700.
    std::memset(A2_PERIPH_ROM, 0xEE, sizeof A2_PERIPH_ROM);
    a2_read_hdisk_rom(path("absent.rom").c_str());
    // A missing file must leave the page as it was, not clear it.
    EXPECT_EQ(A2_PERIPH_ROM[0x700], 0xEE);

    const Bytes rom = pattern(300);  // longer than the page: only 256 bytes go in
    write_file(path("full.rom"), rom);
    a2_read_hdisk_rom(path("full.rom").c_str());
    EXPECT_TRUE(std::equal(rom.begin(), rom.begin() + 256, A2_PERIPH_ROM + 0x700));
    // The byte just below the page shows that the load doesn't start too early.
    EXPECT_EQ(A2_PERIPH_ROM[0x6FF], 0xEE);

    // Filled again, or bytes from the full ROM would hide where the short one ends.
    std::memset(A2_PERIPH_ROM, 0xEE, sizeof A2_PERIPH_ROM);
    write_file(path("short.rom"), Bytes(16, 0x42));
    a2_read_hdisk_rom(path("short.rom").c_str());
    // 16 bytes cover 0x700 to 0x70F, so 0x70F is the last one replaced and 0x710 keeps its mark. A
    // short file is not padded to the end of the page.
    EXPECT_EQ(A2_PERIPH_ROM[0x70F], 0x42);
    EXPECT_EQ(A2_PERIPH_ROM[0x710], 0xEE);
}

}  // namespace

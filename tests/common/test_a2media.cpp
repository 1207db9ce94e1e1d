// The shared disk and serial options: every name of the table, what is not
// one of them, the order option on its drive (over the order an image's
// content shows), and the serial card's two streams over one file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include "a2disk.h"
#include "a2hdisk.h"
#include "a2media.h"
#include "a2test.h"
#include "a2vars.h"

namespace {

// Each row gives an option's text and the fields it must decode to. Drives and ports count from 0
// in the result, so -d2 gives index 1, and the letters after the digit pick the layout.
TEST(A2Media, EveryOptionNamesItsKindDriveAndLayout) {
    struct Case {
        const char *arg;
        A2MediaOption::Kind kind;
        int index, layout;
    } cases[] = {
        {"-d1", A2MediaOption::floppy, 0, 0},
        {"-d2", A2MediaOption::floppy, 1, 0},
        {"-h1", A2MediaOption::hard, 0, 0},
        {"-h2", A2MediaOption::hard, 1, 0},
        {"-s1", A2MediaOption::serial, 0, 0},
        {"-s2", A2MediaOption::serial, 1, 0},
        {"-d1po", A2MediaOption::order, 0, A2_DISK_LAYOUT_PRODOS},
        {"-d2po", A2MediaOption::order, 1, A2_DISK_LAYOUT_PRODOS},
        {"-d1do", A2MediaOption::order, 0, A2_DISK_LAYOUT_DOS},
        {"-d2do", A2MediaOption::order, 1, A2_DISK_LAYOUT_DOS},
        {"-d1n", A2MediaOption::order, 0, A2_DISK_LAYOUT_NIB},
        {"-d2n", A2MediaOption::order, 1, A2_DISK_LAYOUT_NIB},
    };
    for (const Case &c : cases) {
        // Starts out with an index, a layout and a file name that no row expects, so a field the
        // parser leaves unwritten shows up as a mismatch instead of passing by luck.
        A2MediaOption m{A2MediaOption::serial, 9, 9, "left over"};
        ASSERT_TRUE(a2_media_option(c.arg, m)) << c.arg;
        EXPECT_EQ(m.kind, c.kind) << c.arg;
        EXPECT_EQ(m.index, c.index) << c.arg;
        // Only an order option carries a layout; the 0 in the other rows is a filler and is not
        // compared.
        if (c.kind == A2MediaOption::order) {
            EXPECT_EQ(m.layout, c.layout) << c.arg;
        }
        EXPECT_EQ(m.file, "") << c.arg;
    }
    // Near misses must be refused: a match takes the whole text and minds case, so -d1x, -h12 and
    // -D1 are no options, and neither is a plain file name.
    for (const char *other : {"-d3", "-d", "-d1x", "-D1", "--d1", "-s", "-h12", "", "disk.dsk"}) {
        A2MediaOption m;
        EXPECT_FALSE(a2_media_option(other, m)) << other;
    }
}

TEST(A2Media, OrderOptionSetsItsDrivesLayout) {
    // Both drives start in DOS order so that a change to the wrong one would be seen: -d2n has
    // index 1, so entry 1 turns to NIB and entry 0 must stay.
    A2_DISK_PRODOS_ORDER[0] = A2_DISK_PRODOS_ORDER[1] = A2_DISK_LAYOUT_DOS;
    A2MediaOption m;
    ASSERT_TRUE(a2_media_option("-d2n", m));
    a2_media_set_layout(m);
    EXPECT_EQ(A2_DISK_PRODOS_ORDER[1], A2_DISK_LAYOUT_NIB);
    EXPECT_EQ(A2_DISK_PRODOS_ORDER[0], A2_DISK_LAYOUT_DOS);
}

TEST(A2Media, AnOrderOptionWinsOverTheContentsOrder) {
    // A ProDOS-order volume named .dsk: its directory blocks 2-5, linked,
    // at their ProDOS-order places. Read in ProDOS order, unless -d1do.
    a2test::TempDir tmp("a2media_order");
    ASSERT_TRUE(tmp.ok());
    a2test::Bytes po(A2_DISK_DSK_SIZE, 0);
    // A directory block opens with the numbers of the blocks before and after it, low byte first,
    // and 0 ends the chain. Block 2 gets 0 and 3, block 3 gets 2 and 4, block 5 gets 4 and 0; the
    // high bytes stay zero from the fill.
    for (int b = 2; b <= 5; ++b) {
        po[b * 512] = static_cast<uint8_t>(b == 2 ? 0 : b - 1);
        po[b * 512 + 2] = static_cast<uint8_t>(b == 5 ? 0 : b + 1);
    }
    // The first byte holds the volume header's type F in its high half and the name length 4 in
    // its low half. The copy takes 5 bytes, that byte and VOL1, and leaves out the string's
    // closing zero.
    const char name[] = "\xF4VOL1";
    std::copy(name, name + 5, po.begin() + 2 * 512 + 4);
    // The header also gives the size of a directory entry, 0x27 or 39 bytes, and the entries in a
    // block, 0x0D or 13.
    po[2 * 512 + 0x23] = 0x27;
    po[2 * 512 + 0x24] = 0x0D;
    const std::string game = tmp.file("game.dsk");
    ASSERT_TRUE(a2test::write_file(game, po));
    a2_disk_reset();
    std::string err;
    ASSERT_TRUE(a2_media_apply({A2MediaOption::floppy, 0, 0, game}, true, err)) << err;
    EXPECT_EQ(A2_DISK_PRODOS_ORDER[0], A2_DISK_LAYOUT_PRODOS);
    A2MediaOption m;
    ASSERT_TRUE(a2_media_option("-d1do", m));
    // The image is already in the drive here, and the option alone must switch its order from the
    // ProDOS one found above to DOS.
    ASSERT_TRUE(a2_media_apply(m, true, err)) << err;
    EXPECT_EQ(A2_DISK_PRODOS_ORDER[0], A2_DISK_LAYOUT_DOS);
    a2_eject_disk(0);
}

// The card writes at the end of the file and reads it from the start; a
// second option replaces the first file's streams.
TEST(A2Media, SerialCardAppendsToAndReadsOneFile) {
    a2test::TempDir tmp("a2media_test");
    ASSERT_TRUE(tmp.ok());
    {
        // The file holds text before the card opens it, so the test can tell appending from
        // starting over: an output stream that emptied the file would lose IN.
        FILE *f = std::fopen(tmp.file("a").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("IN", f);
        std::fclose(f);
    }
    A2SerialOpen r = a2_media_open_serial(1, tmp.file("a").c_str());
    EXPECT_EQ(r.out_errno, 0);
    EXPECT_EQ(r.in_errno, 0);
    ASSERT_NE(A2_SERIAL_OUT[1], nullptr);
    ASSERT_NE(A2_SERIAL_IN[1], nullptr);
    std::fputs("OUT", A2_SERIAL_OUT[1]);
    // The two streams buffer apart from each other, so the output must be flushed before the input
    // stream can count on finding OUT in the file.
    std::fflush(A2_SERIAL_OUT[1]);
    // Zero-filled and longer than the 5 bytes read, so the text is terminated for the string
    // comparison.
    char buf[8] = {};
    EXPECT_EQ(std::fread(buf, 1, 5, A2_SERIAL_IN[1]), 5u);
    EXPECT_STREQ(buf, "INOUT");

    r = a2_media_open_serial(1, tmp.file("b").c_str());
    EXPECT_EQ(r.out_errno, 0);
    EXPECT_EQ(r.in_errno, 0);
    std::fputs("B", A2_SERIAL_OUT[1]);
    // B has not been flushed, so it is the close that must bring it into the file, where the
    // separate stream below looks for it. Both pointers must also be null afterwards, leaving no
    // closed stream to be used.
    a2_media_close_serial(1);
    EXPECT_EQ(A2_SERIAL_OUT[1], nullptr);
    EXPECT_EQ(A2_SERIAL_IN[1], nullptr);
    FILE *b = std::fopen(tmp.file("b").c_str(), "rb");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(std::fgetc(b), 'B');
    std::fclose(b);
}

TEST(A2Media, SerialFileThatCannotOpenGivesBothReasons) {
    a2test::TempDir tmp("a2media_test");
    ASSERT_TRUE(tmp.ok());
    // The directories in the path do not exist, so even a mode that creates the file fails. Each
    // stream reports its own errno, and both pointers must be null.
    const A2SerialOpen r = a2_media_open_serial(0, tmp.file("no/such/file").c_str());
    EXPECT_EQ(r.out_errno, ENOENT);
    EXPECT_EQ(r.in_errno, ENOENT);
    EXPECT_EQ(A2_SERIAL_OUT[0], nullptr);
    EXPECT_EQ(A2_SERIAL_IN[0], nullptr);
}

// The one media-apply step: each failure names the option and the file, a
// replaced image is saved first unless the run is read-only.
TEST(A2Media, ApplyNamesTheOptionAndFileOfEachFailure) {
    a2test::TempDir tmp("a2media_apply");
    ASSERT_TRUE(tmp.ok());
    a2_disk_reset();
    a2_hdisk_reset();
    // A file that exists but holds nothing, for the hard disk row: it can be opened and still is
    // no usable image.
    ASSERT_TRUE(a2test::write_file(tmp.file("empty.hdv"), a2test::Bytes{}));
    struct Case {
        A2MediaOption m;
        const char *message;
    } cases[] = {
        {{A2MediaOption::floppy, 0, 0, tmp.file("none.dsk")}, "-d1: cannot read floppy image"},
        {{A2MediaOption::floppy, 1, 0, tmp.path()}, "is a directory"},
        {{A2MediaOption::floppy, 0, 0, std::string(300, 'x')}, "-d1: path too long"},
        {{A2MediaOption::hard, 1, 0, tmp.file("empty.hdv")}, "-h2: hard disk image"},
        {{A2MediaOption::serial, 0, 0, tmp.file("no/dir/s.txt")}, "-s1: cannot open"},
    };
    for (const Case &c : cases) {
        std::string err;
        EXPECT_FALSE(a2_media_apply(c.m, false, err)) << c.message;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        // Looks for the first 20 characters of the name only, so the 300-character path still
        // matches if the message cuts it short.
        EXPECT_NE(err.find(c.m.file.substr(0, 20)), std::string::npos) << err;
    }
    a2_media_close_serial(0);
}

TEST(A2Media, ApplyReplacingAnImageSavesItUnlessReadOnly) {
    a2test::TempDir tmp("a2media_apply");
    ASSERT_TRUE(tmp.ok());
    a2_disk_reset();
    const std::string a = tmp.file("a.dsk"), b = tmp.file("b.dsk");
    a2test::write_file(a, a2test::Bytes(A2_DISK_DSK_SIZE, 0x11));
    a2test::write_file(b, a2test::Bytes(A2_DISK_DSK_SIZE, 0x22));
    // The read-only pass must come first: it expects a.dsk still to begin with 0x11, and the
    // second pass then saves 0x44 there. The other way round, the read-only check would find 0x44.
    for (bool read_only : {true, false}) {
        std::string err;
        ASSERT_TRUE(a2_media_apply({A2MediaOption::floppy, 0, 0, a}, read_only, err)) << err;
        // Changes the image in memory and marks it dirty by hand, so memory and file differ: 0x33
        // or 0x44 against 0x11.
        A2_DISK[0][0] = read_only ? 0x33 : 0x44;
        A2_DISK_DIRTY[0] = 1;
        // Putting b in pushes the dirty a out, which is when the save happens or is held back; the
        // check below therefore reads the file of a, not of b.
        ASSERT_TRUE(a2_media_apply({A2MediaOption::floppy, 0, 0, b}, read_only, err)) << err;
        EXPECT_STREQ(A2_DISK_PATH[0], b.c_str());
        EXPECT_EQ(a2test::read_file(a)[0], read_only ? 0x11 : 0x44) << "read only " << read_only;
    }
    a2_eject_disk(0);
}

}  // namespace

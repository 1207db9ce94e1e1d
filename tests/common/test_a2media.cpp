// The shared disk and serial options: every name of the table, what is not
// one of them, the order option on its drive, and the serial card's two
// streams over one file.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "a2disk.h"
#include "a2media.h"
#include "a2test.h"
#include "a2vars.h"

namespace {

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
        A2MediaOption m{A2MediaOption::serial, 9, 9, "left over"};
        ASSERT_TRUE(a2_media_option(c.arg, m)) << c.arg;
        EXPECT_EQ(m.kind, c.kind) << c.arg;
        EXPECT_EQ(m.index, c.index) << c.arg;
        if (c.kind == A2MediaOption::order) {
            EXPECT_EQ(m.layout, c.layout) << c.arg;
        }
        EXPECT_EQ(m.file, "") << c.arg;
    }
    for (const char *other : {"-d3", "-d", "-d1x", "-D1", "--d1", "-s", "-h12", "", "disk.dsk"}) {
        A2MediaOption m;
        EXPECT_FALSE(a2_media_option(other, m)) << other;
    }
}

TEST(A2Media, OrderOptionSetsItsDrivesLayout) {
    A2_DISK_PRODOS_ORDER[0] = A2_DISK_PRODOS_ORDER[1] = A2_DISK_LAYOUT_DOS;
    A2MediaOption m;
    ASSERT_TRUE(a2_media_option("-d2n", m));
    a2_media_set_layout(m);
    EXPECT_EQ(A2_DISK_PRODOS_ORDER[1], A2_DISK_LAYOUT_NIB);
    EXPECT_EQ(A2_DISK_PRODOS_ORDER[0], A2_DISK_LAYOUT_DOS);
}

// The card writes at the end of the file and reads it from the start; a
// second option replaces the first file's streams.
TEST(A2Media, SerialCardAppendsToAndReadsOneFile) {
    a2test::TempDir tmp("a2media_test");
    ASSERT_TRUE(tmp.ok());
    {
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
    std::fflush(A2_SERIAL_OUT[1]);
    char buf[8] = {};
    EXPECT_EQ(std::fread(buf, 1, 5, A2_SERIAL_IN[1]), 5u);
    EXPECT_STREQ(buf, "INOUT");

    r = a2_media_open_serial(1, tmp.file("b").c_str());
    EXPECT_EQ(r.out_errno, 0);
    EXPECT_EQ(r.in_errno, 0);
    std::fputs("B", A2_SERIAL_OUT[1]);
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
    const A2SerialOpen r = a2_media_open_serial(0, tmp.file("no/such/file").c_str());
    EXPECT_EQ(r.out_errno, ENOENT);
    EXPECT_EQ(r.in_errno, ENOENT);
    EXPECT_EQ(A2_SERIAL_OUT[0], nullptr);
    EXPECT_EQ(A2_SERIAL_IN[0], nullptr);
}

}  // namespace

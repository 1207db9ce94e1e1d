// test_demo.cpp - the demo disks boot through the project's own firmware
// into the menu program, from every floppy layout and from the hard disk,
// and each key shows the next display mode.
//
// Each test powers up a whole machine with a2_init(1) in a private directory
// holding copies of the built ROM files, mounts the built images and runs
// instructions until the program idles in its key wait.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "65c02.h"
#include "a2clock.h"
#include "a2disk.h"
#include "a2hdisk.h"
#include "a2iou.h"
#include "a2machine.h"
#include "a2main.h"
#include "a2test.h"
#include "a2vars.h"
#include "a2video.h"

namespace fs = std::filesystem;

namespace {

// The program waits for a key at $0804 (LDA $C000 / BPL): it idles there,
// with the latch clear, once a screen is complete.
constexpr uint16_t KEY_WAIT = 0x0804;
constexpr uint16_t KEY_WAIT_BRANCH = 0x0807;

// Bounds, far above what a boot or a screen takes.
constexpr uint32_t BOOT_BUDGET = 40000000;
constexpr uint32_t SCREEN_BUDGET = 4000000;

constexpr int TEXT_COLS = a2test::TEXT_COLS;
constexpr int TEXT_ROWS = a2test::TEXT_ROWS;
constexpr int TEXT40_SIZE = TEXT_COLS * TEXT_ROWS;
constexpr int TEXT80_SIZE = 2 * TEXT40_SIZE;
constexpr int HIRES40_SIZE = 7680;
constexpr int HIRES80_SIZE = 15360;
constexpr int FRAME_SIZE = 13440;
constexpr int FRAME_ROW = 70;    // bytes of a decoded line: 140 colour pixels
constexpr int PAGE_MAIN1 = 0;
constexpr int PAGE_INTERLEAVED = 2;

std::string built(const char *name) { return std::string(A2_BIN_DIR) + "/" + name; }

// Monday 21 December 2026, 10:49.
bool pinned_time(struct tm *out) {
    *out = {};
    out->tm_year = 126;
    out->tm_mon = 11;
    out->tm_mday = 21;
    out->tm_wday = 1;
    out->tm_hour = 10;
    out->tm_min = 49;
    return true;
}

// Saturday 1 January 2000, 00:00.
bool pinned_saturday(struct tm *out) {
    *out = {};
    out->tm_year = 100;
    out->tm_mon = 0;
    out->tm_mday = 1;
    out->tm_wday = 6;
    return true;
}

bool no_time(struct tm *) { return false; }

bool idle() {
    return (C02_PC == KEY_WAIT || C02_PC == KEY_WAIT_BRANCH) && (A2_KEYBOARD & A2_KEY_STROBE) == 0;
}

using a2test::text_row;

std::vector<unsigned char> text_page(bool wide = false) {
    std::vector<unsigned char> buf(TEXT80_SIZE);
    a2_memcpy_text_buffer(buf.data(), wide ? PAGE_INTERLEAVED : PAGE_MAIN1);
    buf.resize(wide ? TEXT80_SIZE : TEXT40_SIZE);
    return buf;
}

// Colour index of pixel x (0-139) of line y of a decoded frame.
int pixel(const std::vector<unsigned char> &frame, int y, int x) {
    const unsigned char b = frame[static_cast<size_t>(y * FRAME_ROW + x / 2)];
    return (x % 2 == 0) ? b >> 4 : b & 0x0F;
}

std::vector<unsigned char> hires_frame() {
    std::vector<unsigned char> src(HIRES40_SIZE), frame(FRAME_SIZE);
    a2_memcpy_hires_buffer(src.data(), PAGE_MAIN1);
    a2_decode_hgr_buffer(frame.data(), src.data());
    return frame;
}

std::vector<unsigned char> dhires_frame() {
    std::vector<unsigned char> buf(HIRES80_SIZE);
    a2_memcpy_hires_buffer(buf.data(), PAGE_INTERLEAVED);
    a2_decode_dhr_buffer(buf.data(), buf.data());
    buf.resize(FRAME_SIZE);
    return buf;
}

// Low resolution: 16 bars two columns wide from column 4, in both blocks
// of every cell of rows 0 to rows - 1.
void expect_lores_bars(int rows) {
    const auto page = text_page();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 16; ++c)
            for (int k = 0; k < 2; ++k)
                ASSERT_EQ(page[static_cast<size_t>(r * TEXT_COLS + 4 + 2 * c + k)], c * 0x11)
                    << "row " << r << " colour " << c;
}

// High resolution: bars of 28 colour pixels in purple, green, blue,
// orange and white on every line of the graphics area.
void expect_hires_bars(int lines) {
    constexpr int colours[] = {3, 12, 6, 9, 15};
    const auto frame = hires_frame();
    for (int y = 0; y < lines; ++y)
        for (int b = 0; b < 5; ++b)
            for (int x = b * 28; x < b * 28 + 28; ++x)
                ASSERT_EQ(pixel(frame, y, x), colours[b]) << "line " << y << " x " << x;
}

// Double low resolution: 16 bars five half-columns wide.
void expect_dlores_bars(int rows) {
    auto page = text_page(true);
    a2_decode_dlr_buffer(page.data());
    for (int r = 0; r < rows; ++r)
        for (int k = 0; k < 2 * TEXT_COLS; ++k)
            ASSERT_EQ(page[static_cast<size_t>(r * 2 * TEXT_COLS + k)], (k / 5) * 0x11)
                << "row " << r << " half-column " << k;
}

// Double high resolution: 20 bars of 7 colour pixels, black, black, the 16
// colours, black, black.
void expect_dhires_bars(int lines) {
    const auto frame = dhires_frame();
    for (int y = 0; y < lines; ++y)
        for (int x = 0; x < 140; ++x) {
            const int bar = x / 7;
            const int want = (bar >= 2 && bar < 18) ? bar - 2 : 0;
            ASSERT_EQ(pixel(frame, y, x), want) << "line " << y << " x " << x;
        }
}

class Demo : public a2test::RomMachine {
   protected:
    Demo() : RomMachine("a2demo", a2test::ALL_ROMS) {}

    void SetUp() override {
        a2_clock_now = pinned_time;
        RomMachine::SetUp();
    }

    void TearDown() override {
        RomMachine::TearDown();
        a2_clock_now = a2_clock_host_now;
    }

    // Runs instructions until pred holds; false once the budget is spent.
    // The cycles taken are left in cycles_.
    bool run_until(const std::function<bool()> &pred, uint32_t budget) {
        return a2test::run_until(pred, budget, &cycles_);
    }

    // Runs from power-on to the title screen waiting for its first key.
    ::testing::AssertionResult boot(const char *what) {
        if (!run_until([] { return idle() && text_row(0).find("DEMO") != std::string::npos; },
                       BOOT_BUDGET))
            return ::testing::AssertionFailure()
                   << what << ": no title after " << cycles_ << " cycles, PC $" << std::hex
                   << C02_PC << ", first line \"" << text_row(0) << "\"";
        std::printf("[ cycles   ] %s boots to its title in %u cycles\n", what, cycles_);
        RecordProperty(std::string("boot_cycles_") + what, std::to_string(cycles_));
        return ::testing::AssertionSuccess();
    }

    uint32_t cycles_ = 0;
};

// The floppy in each layout the drives take, through slot 6 once the empty
// hard disk unit has passed the boot on.
class DemoFloppy : public Demo, public ::testing::WithParamInterface<const char *> {};

TEST_P(DemoFloppy, BootsToTitle) {
    a2_load_disk(0, -1, built(GetParam()).c_str());
    ASSERT_NE(A2_DISK[0], nullptr) << GetParam();
    ASSERT_TRUE(boot(GetParam()));
    EXPECT_EQ(text_row(3).substr(0, 18), "BOOTED FROM SLOT 6");
    EXPECT_EQ(a2_video_big_mode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, DemoFloppy, ::testing::Values("demo.dsk", "demo.po", "demo.nib"),
                         [](const ::testing::TestParamInfo<const char *> &p) {
                             std::string n = p.param;
                             return n.substr(n.find('.') + 1);
                         });

TEST_F(Demo, HardDiskBootsFromSlot7) {
    a2_load_hdisk(0, built("demo.hdv").c_str());
    ASSERT_NE(A2_HDISK[0], nullptr);
    ASSERT_TRUE(boot("demo.hdv"));
    EXPECT_EQ(text_row(3).substr(0, 18), "BOOTED FROM SLOT 7");
}

// Slot 7 comes first in the boot scan: with both disks in, the hard disk wins.
TEST_F(Demo, HardDiskBeforeFloppy) {
    a2_load_hdisk(0, built("demo.hdv").c_str());
    a2_load_disk(0, -1, built("demo.dsk").c_str());
    ASSERT_TRUE(boot("demo.hdv and demo.dsk"));
    EXPECT_EQ(text_row(3).substr(0, 18), "BOOTED FROM SLOT 7");
}

TEST_F(Demo, TitleShowsTheClock) {
    struct Case {
        a2_clock_source source;
        const char *line;
    } cases[] = {
        {pinned_time, "DATE: MON 12/21   TIME: 10:49"},
        {pinned_saturday, "DATE: SAT 01/01   TIME: 00:00"},
        {no_time, "DATE: NO CLOCK"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        for (int d = 0; d < 2; ++d) a2_eject_hdisk(d);
        ASSERT_TRUE(a2test::power_up(dir));
        a2_clock_now = c.source;
        a2_load_hdisk(0, built("demo.hdv").c_str());
        ASSERT_TRUE(boot("demo.hdv"));
        const std::string row = text_row(2);
        EXPECT_EQ(row.substr(0, std::string(c.line).size()), c.line);
        EXPECT_EQ(row.find_first_not_of(' ', std::string(c.line).size()), std::string::npos) << row;
    }
}

// A key at a time, from the title through every screen and back.
TEST_F(Demo, KeysStepThroughTheModes) {
    struct Screen {
        const char *name;
        int big_mode;
        std::function<void()> check;
    };
    const Screen screens[] = {
        {"40-column text", 0,
         [] {
             EXPECT_EQ(A2_ALTCHAR, 1);
             EXPECT_NE(text_row(0).find("40-COLUMN TEXT"), std::string::npos);
             const auto page = text_page();
             EXPECT_EQ(page[2 * TEXT_COLS + 9], 0x09) << "inverse I";
             EXPECT_EQ(page[2 * TEXT_COLS + 1], 'N' | 0x80) << "normal N";
             for (int i = 0; i < 32; ++i)
                 EXPECT_EQ(page[static_cast<size_t>(7 * TEXT_COLS + 4 + i)], 0x40 + i) << "MouseText";
             for (int n = 0; n < 256; ++n)
                 EXPECT_EQ(page[static_cast<size_t>((12 + n / 32) * TEXT_COLS + 4 + n % 32)], n);
         }},
        {"80-column text", 2,
         [] {
             EXPECT_EQ(text_row(0, true).find("80-COLUMN TEXT"), 33u);
             std::string ruler;
             for (int i = 0; i < 8; ++i) ruler += "1234567890";
             EXPECT_EQ(text_row(2, true), ruler);
             EXPECT_EQ(text_row(4, true).substr(0, 12), "EVEN COLUMNS");
         }},
        {"low resolution", 6, [] { expect_lores_bars(TEXT_ROWS); }},
        {"high resolution", 17, [] { expect_hires_bars(192); }},
        {"double low resolution", 13, [] { expect_dlores_bars(TEXT_ROWS); }},
        {"double high resolution", 20, [] { expect_dhires_bars(192); }},
        {"mixed low resolution", 3,
         [] {
             expect_lores_bars(20);
             EXPECT_EQ(text_row(20).substr(0, 33), "LOW RESOLUTION WITH A TEXT WINDOW");
         }},
        {"mixed high resolution", 14,
         [] {
             expect_hires_bars(160);
             EXPECT_EQ(text_row(20).substr(0, 34), "HIGH RESOLUTION WITH A TEXT WINDOW");
         }},
        {"mixed double low resolution", 12,
         [] {
             expect_dlores_bars(20);
             EXPECT_EQ(text_row(20, true).substr(0, 51),
                       "DOUBLE LOW RESOLUTION WITH AN 80-COLUMN TEXT WINDOW");
         }},
        {"mixed double high resolution", 19,
         [] {
             expect_dhires_bars(160);
             EXPECT_EQ(text_row(20, true).substr(0, 52),
                       "DOUBLE HIGH RESOLUTION WITH AN 80-COLUMN TEXT WINDOW");
         }},
        {"title again", 0,
         [] {
             EXPECT_NE(text_row(0).find("DEMO"), std::string::npos);
             EXPECT_EQ(A2_ALTCHAR, 0);
         }},
    };

    // Each key once the program idles with the latch clear.
    const auto idles = [this]() -> ::testing::AssertionResult {
        if (run_until(idle, SCREEN_BUDGET)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no key wait, PC $" << std::hex << C02_PC;
    };
    a2_load_disk(0, -1, built("demo.dsk").c_str());
    ASSERT_TRUE(boot("demo.dsk"));
    for (const Screen &s : screens) {
        SCOPED_TRACE(s.name);
        ASSERT_TRUE(a2test::type(" ", idles));
        EXPECT_EQ(a2_video_big_mode(), s.big_mode);
        EXPECT_EQ(A2_PAGE2, 0);
        EXPECT_EQ(A2_WRAUXRAM, 0);
        s.check();
    }
}

// mkdisk refuses what it cannot lay out or convert and then writes nothing.
TEST_F(Demo, MkdiskRefusesBadInput) {
    const auto make = [&](const std::string &name, size_t size) {
        const std::string p = dir.file(name);
        EXPECT_TRUE(a2test::write_file(p, a2test::Bytes(size, 0xEA)));
        return p;
    };
    const std::string big = make("big.bin", 16 * 256 + 1);
    const std::string empty = make("empty.bin", 0);
    const std::string short_dsk = make("short.dsk", 1000);
    struct Case {
        const char *what;
        std::string args;
    } cases[] = {
        {"program past track 0", "dsk " + big},
        {"program past track 0, hard disk", "hdv " + big},
        {"empty program", "dsk " + empty},
        {"short floppy to ProDOS order", "po " + short_dsk},
        {"short floppy to nibbles", "nib " + short_dsk},
        {"missing file", "nib " + dir.file("missing.dsk")},
        {"unknown layout", "woz " + short_dsk},
    };
    const std::string out = dir.file("out.img");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string cmd =
            "'" + built("mkdisk") + "' " + c.args + " '" + out + "' 2>/dev/null";
        const int rc = std::system(cmd.c_str());
        EXPECT_NE(rc, 0);
        EXPECT_FALSE(fs::exists(out));
    }
}

}  // namespace

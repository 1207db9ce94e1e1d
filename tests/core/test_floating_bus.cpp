// The floating bus: the scanner's address in each cycle of a frame against
// a table worked out here, the undriven addresses reading the scanner's
// byte at the exact cycle of their read (in a batch as in a step), the
// driven ones keeping their own, and a program that finds the beam by
// reading the bus ("vapor lock").
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "65c02.h"
#include "a2iou.h"
#include "a2machine.h"
#include "a2main.h"
#include "a2mmu.h"
#include "a2vars.h"
#include "a2video.h"

namespace {

constexpr uint32_t kLine = 65, kLines = 262, kFrame = kLine * kLines;
constexpr uint32_t kFirstShown = 25;  // the line's first fetched column, after the blank

// ---- The scanner's address, worked out another way -------------------------

// During the display (lines 0-191, cycles 25-64 of a line): the screen
// byte's address as the row tables give it.
uint16_t shown_address(uint32_t line, uint32_t p, bool hires, bool mixed, bool page2) {
    const uint32_t col = p - kFirstShown;
    if (hires && !(mixed && line >= 160))
        return static_cast<uint16_t>(0x2000 + (line % 8) * 0x400 + (line / 8 % 8) * 0x80 + line / 64 * 40 + col +
                                     (page2 ? 0x2000 : 0));
    const uint32_t row = line / 8;
    return static_cast<uint16_t>(0x400 + row % 8 * 128 + row / 8 * 40 + col + (page2 ? 0x400 : 0));
}

struct BlankRow {
    const char *what;
    uint32_t line, p;
    bool hires, mixed, page2;
    uint16_t address;
};

// The blanks, by hand from the counters: H = $00, $40-$7F; V = $100-$1FF,
// then $0FA-$0FF; A0-A2 H0-H2, A3-A6 %1101 + H5H4H3 + V4V3V4V3, A7-A9 V0-V2,
// then the page (text) or VA-VC and the page (hires).
const BlankRow kBlanks[] = {
    // H $00: H5H4H3 = 0, V $100: 13 + 0 + 0 = %1101 -> $68.
    {"line 0, first cycle", 0, 0, false, false, false, 0x0468},
    {"line 0, H $40 fetches what H $00 did", 0, 1, false, false, false, 0x0468},
    {"line 0, H $41", 0, 2, false, false, false, 0x0469},
    // H $57: H2-H0 = 7, H5H4H3 = 2: 13 + 2 = 15 -> $78 + 7.
    {"line 0, last blank cycle", 0, 24, false, false, false, 0x047F},
    // V $108: V0 -> A7.
    {"line 8, first cycle", 8, 0, false, false, false, 0x04E8},
    // V $140: V3 set, + %0101: 13 + 0 + 5 = 18 -> 2 -> $10.
    {"line 64, first cycle", 64, 0, false, false, false, 0x0410},
    {"line 64, last blank cycle, hires", 64, 24, true, false, false, 0x2027},
    // V $1C0: V4 V3 set, + %1111: 13 + 3 + 15 = 31 -> 15 -> $78.
    {"line 192, first shown column, text", 192, 25, false, false, false, 0x0478},
    {"line 192, hires", 192, 25, true, false, false, 0x2078},
    {"line 192, mixed hires: V2 clear, still hires", 192, 25, true, true, false, 0x2078},
    // V $1E0: V4 and V2 set (A9), the text window's addressing in mixed modes.
    {"line 224, mixed hires reads text", 224, 25, true, true, false, 0x0678},
    // V $0FF: VA-VC 7 -> $1C00, V0-V2 7 -> $380; H $7F: 13 + 7 + 15 = 35 -> 3 -> $18 + 7.
    {"line 261, last cycle, hires", 261, 64, true, false, false, 0x3F9F},
    {"line 261, last cycle, mixed hires", 261, 64, true, true, false, 0x079F},
    {"line 261, last cycle, hires page 2", 261, 64, true, false, true, 0x5F9F},
    // V $0FA: V0-V2 7, VA-VC 2; H $00: 13 + 0 + 15 = 28 -> 12 -> $60.
    {"line 256, first cycle, text page 2", 256, 0, false, false, true, 0x0BE0},
    {"line 256, first cycle, hires", 256, 0, true, false, false, 0x2BE0},
};

// Every cycle, address line by address line from the two counters, with a
// four-bit adder for A3-A6. Checked against the row tables and the blank
// rows below, then used as the machine tests' oracle.
uint16_t counter_address(uint32_t c, bool hires, bool mixed, bool page2) {
    c %= kFrame;
    const uint32_t line = c / kLine, p = c % kLine;
    const uint32_t h = p == 0 ? 0x00 : 0x40 + (p - 1);
    const uint32_t v = line < 256 ? 0x100 + line : 0x0FA + (line - 256);
    auto bit = [](uint32_t x, int n) { return (x >> n) & 1u; };
    const uint32_t va = bit(v, 0), vb = bit(v, 1), vc = bit(v, 2), v0 = bit(v, 3), v1 = bit(v, 4), v2 = bit(v, 5),
                   v3 = bit(v, 6), v4 = bit(v, 7);
    // %1101 + 0 H5 H4 H3 + V4 V3 V4 V3, bit by bit, the carry out dropped.
    const uint32_t x[4] = {1, 0, 1, 1}, y[4] = {bit(h, 3), bit(h, 4), bit(h, 5), 0}, z[4] = {v3, v4, v3, v4};
    uint32_t s[4], carry = 0;
    for (int i = 0; i < 4; i++) {
        const uint32_t t = x[i] + y[i] + z[i] + carry;
        s[i] = t & 1;
        carry = t >> 1;
    }
    uint32_t a = bit(h, 0) | bit(h, 1) << 1 | bit(h, 2) << 2 | s[0] << 3 | s[1] << 4 | s[2] << 5 | s[3] << 6 | v0 << 7 |
                 v1 << 8 | v2 << 9;
    const bool text_window = mixed && v4 && v2;
    if (hires && !text_window) a |= va << 10 | vb << 11 | vc << 12 | (page2 ? 1u << 14 : 1u << 13);
    else a |= page2 ? 1u << 11 : 1u << 10;
    return static_cast<uint16_t>(a);
}

TEST(ScanAddress, TheCountersModelAgreesWithTheTablesAndTheHandRows) {
    for (int mode = 0; mode < 8; mode++) {
        const bool hires = mode & 1, mixed = mode & 2, page2 = mode & 4;
        for (uint32_t line = 0; line < 192; line++)
            for (uint32_t p = kFirstShown; p < kLine; p++)
                ASSERT_EQ(counter_address(line * kLine + p, hires, mixed, page2),
                          shown_address(line, p, hires, mixed, page2))
                    << "line " << line << " cycle " << p << " mode " << mode;
    }
    for (const BlankRow &r : kBlanks)
        EXPECT_EQ(counter_address(r.line * kLine + r.p, r.hires, r.mixed, r.page2), r.address) << r.what;
}

TEST(ScanAddress, TheDisplayAsTheRowTablesLayItOut) {
    int failures = 0;
    for (int mode = 0; mode < 8 && failures < 5; mode++) {
        const bool hires = mode & 1, mixed = mode & 2, page2 = mode & 4;
        for (uint32_t line = 0; line < 192; line++)
            for (uint32_t p = kFirstShown; p < kLine; p++) {
                const uint16_t want = shown_address(line, p, hires, mixed, page2);
                const uint16_t got = a2_video_scan_address(line * kLine + p, hires, mixed, page2);
                if (got != want && failures++ < 5)
                    ADD_FAILURE() << "line " << line << " cycle " << p << " mode " << mode << ": got $" << std::hex
                                  << got << " want $" << want;
            }
    }
}

TEST(ScanAddress, TheBlanksAsTheCountersGiveThem) {
    for (const BlankRow &r : kBlanks) {
        EXPECT_EQ(a2_video_scan_address(r.line * kLine + r.p, r.hires, r.mixed, r.page2), r.address) << r.what;
        EXPECT_EQ(a2_video_scan_address(r.line * kLine + r.p + 5 * kFrame, r.hires, r.mixed, r.page2), r.address)
            << r.what << ", five frames on";
    }
}

// Every cycle of a frame in every mode, the blanks included.
TEST(ScanAddress, EveryCycleOfAFrame) {
    int failures = 0;
    for (int mode = 0; mode < 8 && failures < 5; mode++) {
        const bool hires = mode & 1, mixed = mode & 2, page2 = mode & 4;
        for (uint32_t c = 0; c < kFrame; c++) {
            const uint16_t want = counter_address(c, hires, mixed, page2);
            const uint16_t got = a2_video_scan_address(c, hires, mixed, page2);
            if (got != want && failures++ < 5)
                ADD_FAILURE() << "cycle " << c << " mode " << mode << ": got $" << std::hex << got << " want $" << want;
        }
    }
}

// Each address stays within its page's memory, and a frame fetches every
// byte of the page (hires: 8192, text: 1024).
TEST(ScanAddress, AFrameCoversThePageAndStaysInIt) {
    for (int mode = 0; mode < 4; mode++) {
        const bool hires = mode & 1, page2 = mode & 2;
        const uint32_t base = hires ? (page2 ? 0x4000 : 0x2000) : (page2 ? 0x800 : 0x400);
        const uint32_t size = hires ? 0x2000 : 0x400;
        std::vector<bool> seen(size);
        for (uint32_t c = 0; c < kFrame; c++) {
            const uint32_t a = a2_video_scan_address(c, hires, false, page2);
            ASSERT_TRUE(a >= base && a < base + size) << "mode " << mode << " cycle " << c << " $" << std::hex << a;
            seen[a - base] = true;
        }
        for (uint32_t i = 0; i < size; i++) EXPECT_TRUE(seen[i]) << "mode " << mode << " offset " << i;
    }
}

// ---- The machine ---------------------------------------------------------

// Memory whose every byte tells its address apart from its neighbours'.
unsigned char pattern(uint32_t a) { return static_cast<unsigned char>(a * 7 + (a >> 8) * 3 + 1); }

void start() {
    const char *none[A2_ROM_COUNT] = {};
    a2_power_on(none, 1);
    for (uint32_t a = 0x400; a < 0x6000; a++) A2_MAIN[a] = pattern(a);
    for (uint32_t a = 0x400; a < 0x6000; a++) A2_AUX[a] = static_cast<unsigned char>(~pattern(a));
}

// The scanner's byte when a read is made in absolute cycle t (frames from
// counter 0, as the vertical blank counts them).
unsigned char scanned(uint32_t t, bool hires, bool mixed, bool page2) {
    return A2_MAIN[counter_address(t, hires, mixed, page2)];
}

// LDA abs, STA abs each 4 cycles, the load's read in its fourth.
struct Read {
    const char *what;
    uint16_t addr;
    bool floats;  // nothing drives it
};
const Read kReads[] = {
    {"slot 5's registers", 0xC0D0, true},   {"slot 3's registers", 0xC0BF, true},
    {"slot 5's firmware", 0xC500, true},    {"slot 5's firmware, inside", 0xC5A7, true},
    {"the expansion space, slot 5 chosen", 0xC800, true},
    {"an unused switch", 0xC041, true},     {"an unused switch", 0xC07B, true},
    {"the keyboard", 0xC000, false},         {"the vertical blank", 0xC019, false},
    {"an annunciator switch", 0xC058, false}, {"the Disk II's firmware", 0xC65C, false},
    {"the clock's register", 0xC077, false},
};

struct Mode {
    const char *what;
    bool graphics, hires, mixed, page2, store80;
};
const Mode kModes[] = {
    {"text page 1", false, false, false, false, false},
    {"full hires page 2", true, true, false, true, false},
    {"mixed hires", true, true, true, false, false},
    {"text, PAGE2 under 80STORE shows page 1", false, false, false, true, true},
    {"lores page 2", true, false, false, true, false},
};

void set_mode(const Mode &m) {
    A2_GRAPHICS = m.graphics;
    A2_HIRES = m.hires;
    A2_MIXED = m.mixed;
    A2_PAGE2 = m.page2;
    A2_80STORE = m.store80;
    a2_mmu_switches_moved();
}

// A program that reads each address of kReads in turn, storing each byte
// at $1000 + i, from a counter value that puts the reads all over a frame.
void load_program(uint16_t at) {
    std::vector<unsigned char> code;
    for (size_t i = 0; i < sizeof kReads / sizeof kReads[0]; i++) {
        const uint16_t a = kReads[i].addr;
        code.insert(code.end(), {0xAD, static_cast<unsigned char>(a), static_cast<unsigned char>(a >> 8)});
        code.insert(code.end(), {0x8D, static_cast<unsigned char>(i), 0x10});
    }
    code.insert(code.end(), {0x4C, static_cast<unsigned char>(at), static_cast<unsigned char>(at >> 8)});
    std::memcpy(A2_MAIN + at, code.data(), code.size());
}

TEST(FloatingBus, UndrivenReadsFindTheScannersByteAtTheirCycle) {
    constexpr uint16_t at = 0x0300;
    constexpr size_t n = sizeof kReads / sizeof kReads[0];
    for (const Mode &m : kModes) {
        for (uint32_t from : {0u, 100u, 12470u, 17000u, 170301u}) {
            for (bool stepped : {false, true}) {
                start();
                load_program(at);
                set_mode(m);
                a2_mmu_peek(0xC500);  // slot 5 chosen: an empty slot's expansion space
                A2_CLOCK = static_cast<int32_t>(from);
                C02_PC = at;
                A2RunHooks h;
                if (stepped) h.step = [](void *) { return false; };
                const A2RunResult r = a2_run(8 * n, 2 * n, h);
                ASSERT_EQ(r.cycles, 8 * n);
                const bool hires = m.graphics && m.hires, page2 = m.page2 && !m.store80;
                for (size_t i = 0; i < n; i++) {
                    const Read &rd = kReads[i];
                    const uint32_t t = from + 8 * static_cast<uint32_t>(i) + 3;
                    const std::string what = std::string(rd.what) + ", " + m.what + ", from " +
                                             std::to_string(from) + (stepped ? ", stepped" : ", batch");
                    if (rd.floats)
                        EXPECT_EQ(A2_MAIN[0x1000 + i], scanned(t, hires, m.mixed, page2)) << what;
                    else if (rd.addr == 0xC65C)
                        EXPECT_EQ(A2_MAIN[0x1000 + i], A2_PERIPH_ROM[0x65C]) << what;
                    else if (rd.addr != 0xC019) {
                        EXPECT_EQ(A2_MAIN[0x1000 + i], 0x00) << what;
                    }
                }
            }
        }
    }
}

// The frame follows the vertical blank's phase when a program moves it.
TEST(FloatingBus, FollowsTheVerticalBlanksFrame) {
    start();
    A2_CLOCK = 5000;
    a2_set_vbl(1);  // a display period starts now: frame cycle 0
    A2_CLOCK = 5000 + 1 + 100 * kLine + 30;  // a read in the cycle before the counter
    EXPECT_EQ(a2_iou_read_frame_cycle(), 100 * kLine + 30);
    EXPECT_EQ(a2_mmu_peek(0xC0D0), A2_MAIN[shown_address(100, 30, false, false, false)]);
}

// ---- Vapor lock ------------------------------------------------------------

// The program waits for one byte of the hires screen to come past:
//   $0300 LDA $C0D0 / CMP #$A5 / BNE $0300    (9 cycles a turn)
//   $0307 STA $C030 / JMP $030A
// and toggles the speaker once it has seen it. The byte is fetched once a
// frame; a turn of 9 cycles meets every cycle of a 17030-cycle frame within
// 9 frames, so the program leaves its loop with the beam where the byte is.
struct VaporLock {
    std::vector<int32_t> toggles;
};

TEST(FloatingBus, AVaporLockFindsTheBeam) {
    constexpr uint16_t marker_at = 0x3228;  // hires line 100, column 0
    constexpr uint32_t marker_cycle = 100 * kLine + kFirstShown;
    const unsigned char program[] = {0xAD, 0xD0, 0xC0, 0xC9, 0xA5, 0xD0, 0xF9, 0x8D, 0x30, 0xC0, 0x4C, 0x0A, 0x03};
    // The marker's address is fetched once a frame, blanks included.
    int fetched = 0;
    for (uint32_t c = 0; c < kFrame; c++) fetched += counter_address(c, true, false, false) == marker_at;
    ASSERT_EQ(fetched, 1);
    for (uint32_t from : {0u, 1234u, 16999u}) {
        for (bool stepped : {false, true}) {
            start();
            std::memset(A2_MAIN + 0x2000, 0, 0x2000);
            A2_MAIN[marker_at] = 0xA5;
            std::memcpy(A2_MAIN + 0x300, program, sizeof program);
            set_mode({"full hires", true, true, false, false, false});
            A2_CLOCK = static_cast<int32_t>(from);
            C02_PC = 0x300;
            VaporLock v;
            A2RunHooks h;
            h.ctx = &v;
            h.speaker = [](void *x) { static_cast<VaporLock *>(x)->toggles.push_back(A2_CLOCK); };
            if (stepped) h.step = [](void *) { return false; };
            a2_run(10 * kFrame, 0, h);
            ASSERT_EQ(v.toggles.size(), 1u) << from;
            // The first turn whose read meets the marker, by the table.
            uint32_t k = 0;
            while ((from + 9 * k + 3) % kFrame != marker_cycle) k++;
            const uint32_t want = from + 9 * k + 8 + 4;  // out of the loop, then STA's 4
            EXPECT_EQ(static_cast<uint32_t>(v.toggles[0]), want) << from << (stepped ? " stepped" : " batch");
            EXPECT_EQ((static_cast<uint32_t>(v.toggles[0]) - 9) % kFrame, marker_cycle)
                << "the program knows where the beam is";
        }
    }
}

}  // namespace

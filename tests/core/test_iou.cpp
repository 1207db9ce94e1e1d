// The I/O page as the processor sees it through the bus: display switches,
// outputs, game port, keyboard latch, and the addresses that do nothing.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include <cstring>

#include "65c02.h"
#include "a2disk.h"
#include "a2hdisk.h"
#include "a2iou.h"
#include "a2main.h"
#include "a2mmu.h"
#include "a2vars.h"

namespace {

class Iou : public ::testing::Test {
protected:
    void SetUp() override {
        A2_CLOCK = 0;
        a2_iou_reset();
        a2_mmu_reset();
    }
};

// Everything the I/O unit owns, for "nothing changed" checks.
std::vector<int> iou_state() {
    return {A2_KEYBOARD,    A2_CASSETTE_OUT, A2_CASSETTE_IN, A2_SPEAKER,    A2_STROBE,
            A2_ANN0,        A2_ANN1,         A2_ANN2,        A2_ANN3,       A2_PB0,
            A2_PB1,         A2_PB2,          A2_PDL0_VALUE,  A2_PDL1_VALUE, A2_PDL2_VALUE,
            A2_PDL3_VALUE,  A2_PDL0_TIMER,   A2_PDL1_TIMER,  A2_PDL2_TIMER, A2_PDL3_TIMER,
            A2_PDL_CLOCKSTART, A2_VBL,       A2_GRAPHICS,    A2_MIXED,      A2_PAGE2,
            A2_HIRES,       A2_80VIDEO,      A2_ALTCHAR};
}

TEST_F(Iou, ResetValues) {
    for (int *f : {&A2_CASSETTE_OUT, &A2_CASSETTE_IN, &A2_SPEAKER, &A2_STROBE, &A2_ANN0, &A2_ANN1,
                   &A2_PB0, &A2_PB1, &A2_PB2, &A2_VBL, &A2_GRAPHICS, &A2_MIXED, &A2_PAGE2,
                   &A2_HIRES, &A2_80VIDEO, &A2_ALTCHAR})
        *f = 1;
    for (int *f : {&A2_ANN2, &A2_ANN3, &A2_PDL0_TIMER, &A2_PDL1_TIMER, &A2_PDL2_TIMER, &A2_PDL3_TIMER})
        *f = 0;
    for (int *f : {&A2_PDL0_VALUE, &A2_PDL1_VALUE, &A2_PDL2_VALUE, &A2_PDL3_VALUE}) *f = 200;
    A2_KEYBOARD = 0xC1;
    A2_CLOCK = 12345;
    a2_iou_reset();
    // A2_VBL follows the frame (the vertical-blank rule): 12345 cycles from
    // counter 0 lie in the display part, bit 7 = 1.
    const std::vector<int> want = {0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0,
                                   0, 0, 1, 1, 1, 1, 12345, 1, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(iou_state(), want);
    EXPECT_EQ(a2_mmu_peek(0xC01A), 0x80);  // text shown
    EXPECT_EQ(a2_mmu_peek(0xC07F), 0x00);  // AN3 on: no double resolution
}

struct StatusCase {
    unsigned short addr;
    int *flag;
    bool inverted;  // $80 when the flag is 0
};

const StatusCase STATUS[] = {
    {0xC01A, &A2_GRAPHICS, true},    {0xC01B, &A2_MIXED, false},
    {0xC01C, &A2_PAGE2, false},      {0xC01D, &A2_HIRES, false},      {0xC01E, &A2_ALTCHAR, false},
    {0xC01F, &A2_80VIDEO, false},    {0xC060, &A2_CASSETTE_IN, false}, {0xC061, &A2_PB0, false},
    {0xC062, &A2_PB1, false},        {0xC063, &A2_PB2, false},        {0xC064, &A2_PDL0_TIMER, false},
    {0xC065, &A2_PDL1_TIMER, false}, {0xC066, &A2_PDL2_TIMER, false}, {0xC067, &A2_PDL3_TIMER, false},
    {0xC07F, &A2_ANN3, true},
};

TEST_F(Iou, StatusReads) {
    for (const StatusCase &c : STATUS) {
        SCOPED_TRACE(c.addr);
        for (int v : {0, 1}) {
            *c.flag = v;
            const std::vector<int> before = iou_state();
            EXPECT_EQ(a2_mmu_peek(c.addr), (v != c.inverted) ? 0x80 : 0x00);
            EXPECT_EQ(iou_state(), before);
            a2_mmu_poke(c.addr, 0xFF);  // status addresses take no writes
            EXPECT_EQ(iou_state(), before);
        }
    }
}

struct SwitchCase {
    unsigned short addr;
    int *flag;
    int value;
};

// Read or written, these set a flag; a read returns $00.
const SwitchCase SWITCHES[] = {
    {0xC040, &A2_STROBE, 1},   {0xC050, &A2_GRAPHICS, 1}, {0xC051, &A2_GRAPHICS, 0},
    {0xC052, &A2_MIXED, 0},    {0xC053, &A2_MIXED, 1},    {0xC054, &A2_PAGE2, 0},
    {0xC055, &A2_PAGE2, 1},    {0xC056, &A2_HIRES, 0},    {0xC057, &A2_HIRES, 1},
    {0xC058, &A2_ANN0, 0},     {0xC059, &A2_ANN0, 1},     {0xC05A, &A2_ANN1, 0},
    {0xC05B, &A2_ANN1, 1},     {0xC05C, &A2_ANN2, 0},     {0xC05D, &A2_ANN2, 1},
    {0xC05E, &A2_ANN3, 0},     {0xC05F, &A2_ANN3, 1},
};

TEST_F(Iou, SwitchesByReadAndWrite) {
    for (const SwitchCase &c : SWITCHES) {
        SCOPED_TRACE(c.addr);
        *c.flag = !c.value;
        EXPECT_EQ(a2_mmu_peek(c.addr), 0x00);
        EXPECT_EQ(*c.flag, c.value);
        *c.flag = !c.value;
        a2_mmu_poke(c.addr, 0x00);
        EXPECT_EQ(*c.flag, c.value);
    }
}

// Written only: a read leaves them alone.
const SwitchCase WRITE_SWITCHES[] = {
    {0xC00C, &A2_80VIDEO, 0}, {0xC00D, &A2_80VIDEO, 1},
    {0xC00E, &A2_ALTCHAR, 0}, {0xC00F, &A2_ALTCHAR, 1},
};

TEST_F(Iou, WriteOnlySwitches) {
    for (const SwitchCase &c : WRITE_SWITCHES) {
        SCOPED_TRACE(c.addr);
        *c.flag = !c.value;
        EXPECT_EQ(a2_mmu_peek(c.addr), 0x00);
        EXPECT_EQ(*c.flag, !c.value);
        a2_mmu_poke(c.addr, 0x00);
        EXPECT_EQ(*c.flag, c.value);
    }
}

TEST_F(Iou, TogglesOnEveryAccess) {
    for (unsigned short addr : {0xC020, 0xC030}) {
        SCOPED_TRACE(addr);
        int *flag = addr == 0xC020 ? &A2_CASSETTE_OUT : &A2_SPEAKER;
        EXPECT_EQ(a2_mmu_peek(addr), 0x00);
        EXPECT_EQ(*flag, 1);
        a2_mmu_poke(addr, 0x00);
        EXPECT_EQ(*flag, 0);
        a2_mmu_peek(addr);
        EXPECT_EQ(*flag, 1);
    }
    // The neighbours of the toggles are silent.
    a2_mmu_peek(0xC021);
    a2_mmu_peek(0xC03F);
    EXPECT_EQ(A2_CASSETTE_OUT, 1);
    EXPECT_EQ(A2_SPEAKER, 1);
}

TEST_F(Iou, TextStatusFollowsGraphics) {
    EXPECT_EQ(a2_mmu_peek(0xC01A), 0x80);
    a2_mmu_peek(0xC050);
    EXPECT_EQ(a2_mmu_peek(0xC01A), 0x00);
}

// Addresses whose reads return $00 and whose writes are dropped, whatever
// the state. The serial slots belong here too: their registers are inert.
std::vector<unsigned short> quiet_addresses() {
    std::vector<unsigned short> out;
    auto range = [&](unsigned lo, unsigned hi) {
        for (unsigned a = lo; a <= hi; a++) out.push_back(static_cast<unsigned short>(a));
    };
    range(0xC021, 0xC02F);
    range(0xC031, 0xC03F);
    range(0xC041, 0xC04E);
    out.push_back(0xC068);
    range(0xC06A, 0xC06F);
    range(0xC071, 0xC076);
    range(0xC078, 0xC07D);
    // Slots 1 and 2 hold serial cards, whose ACIA answers at $C088-$C08B
    // + 16n; slot 4 the clock card, whose register is $C0C0; 3 and 5 are
    // empty.
    range(0xC090, 0xC097);
    range(0xC09C, 0xC0A7);
    range(0xC0AC, 0xC0BF);
    range(0xC0C1, 0xC0DF);
    return out;
}

TEST_F(Iou, QuietAddresses) {
    A2_KEYBOARD = 0xC1;
    A2_PB0 = 1;
    A2_GRAPHICS = 1;
    A2_VBL = 1;
    for (unsigned short a : quiet_addresses()) {
        SCOPED_TRACE(a);
        const std::vector<int> before = iou_state();
        EXPECT_EQ(a2_mmu_peek(a), 0x00);
        a2_mmu_poke(a, 0xFF);
        EXPECT_EQ(iou_state(), before);
    }
    // The clock's address reads $00 and a non-command write is ignored.
    const std::vector<int> before = iou_state();
    EXPECT_EQ(a2_mmu_peek(0xC077), 0x00);
    a2_mmu_poke(0xC077, 0x00);
    EXPECT_EQ(iou_state(), before);
}

TEST_F(Iou, KeyboardLatch) {
    a2_key_down('A');
    EXPECT_EQ(a2_mmu_peek(0xC000), 0xC1);
    EXPECT_EQ(a2_mmu_peek(0xC000), 0xC1);  // reading does not clear it
    for (unsigned short a = 0xC001; a <= 0xC00F; a++) EXPECT_EQ(a2_mmu_peek(a), 0x00) << a;
    EXPECT_EQ(a2_mmu_peek(0xC010), 0x00);
    EXPECT_EQ(a2_mmu_peek(0xC000), 0x41);

    a2_key_down('B');
    a2_key_down('C');  // one latch, no queue
    EXPECT_EQ(a2_mmu_peek(0xC000), 0xC3);
    a2_mmu_poke(0xC010, 0x00);  // a write clears the strobe too
    EXPECT_EQ(a2_mmu_peek(0xC000), 0x43);
}

TEST_F(Iou, KeyDownSetsBit7WhateverCharSignedness) {
    struct {
        char ch;
        unsigned char latch;
    } const cases[] = {
        {static_cast<char>(0xC1), 0xC1},  // negative where char is signed
        {static_cast<char>(0x80), 0x80},
        {static_cast<char>(0xFF), 0xFF},
        {'\x7F', 0xFF},
        {'\r', 0x8D},
        {'\0', 0x80},
    };
    for (const auto &c : cases) {
        a2_key_down(c.ch);
        EXPECT_EQ(A2_KEYBOARD, c.latch) << static_cast<int>(c.ch);
    }
}

// Trigger at a given counter reading, then poll at the end of the timing
// window and just past it.
TEST_F(Iou, PaddleTimerBoundary) {
    const int32_t starts[] = {1000, INT32_MAX - 500, -1};  // the latter two wrap past the window
    for (int32_t start : starts) {
        SCOPED_TRACE(start);
        a2_iou_reset();
        A2_PDL1_VALUE = 100;
        A2_PDL3_VALUE = 255;
        A2_CLOCK = start;
        EXPECT_EQ(a2_mmu_peek(0xC070), 0x00);
        EXPECT_EQ(A2_PDL_CLOCKSTART, start);
        auto at = [&](uint32_t elapsed) {
            A2_CLOCK = static_cast<int32_t>(static_cast<uint32_t>(start) + elapsed);
            a2_iou_poll();
        };
        at(0);
        EXPECT_EQ(A2_PDL0_TIMER, 1);  // value 0 still runs at the trigger's own count
        at(1);
        EXPECT_EQ(A2_PDL0_TIMER, 0);
        EXPECT_EQ(A2_PDL2_TIMER, 0);
        at(1100);
        EXPECT_EQ(a2_mmu_peek(0xC065), 0x80);
        at(1101);
        EXPECT_EQ(a2_mmu_peek(0xC065), 0x00);
        at(2805);
        EXPECT_EQ(a2_mmu_peek(0xC067), 0x80);
        at(2806);
        EXPECT_EQ(a2_mmu_peek(0xC067), 0x00);
        // The poll only ends timers: going back does not restart one.
        at(0);
        EXPECT_EQ(A2_PDL1_TIMER, 0);
    }
}

TEST_F(Iou, PaddleTriggerByWrite) {
    A2_PDL0_VALUE = 10;
    A2_CLOCK = 500;
    a2_iou_poll();
    EXPECT_EQ(A2_PDL0_TIMER, 0);
    A2_CLOCK = 777;
    a2_mmu_poke(0xC070, 0x00);
    EXPECT_EQ(A2_PDL0_TIMER, 1);
    EXPECT_EQ(A2_PDL1_TIMER, 1);
    EXPECT_EQ(A2_PDL_CLOCKSTART, 777);
}

TEST_F(Iou, UnlimitedPaddleValues) {
    a2_set_paddle(0, INT_MAX);  // far beyond 255: still no overflow
    a2_set_paddle(1, -5);
    A2_CLOCK = 100000;
    a2_iou_poll();
    EXPECT_EQ(A2_PDL0_TIMER, 1);
    EXPECT_EQ(A2_PDL1_TIMER, 0);
}

TEST_F(Iou, FrontEndEntryPoints) {
    a2_pb_down(0);
    a2_pb_down(2);
    a2_pb_down(3);
    a2_pb_down(-1);
    EXPECT_EQ(a2_mmu_peek(0xC061), 0x80);
    EXPECT_EQ(a2_mmu_peek(0xC062), 0x00);
    EXPECT_EQ(a2_mmu_peek(0xC063), 0x80);
    a2_pb_up(2);
    a2_pb_up(7);
    EXPECT_EQ(A2_PB2, 0);
    EXPECT_EQ(A2_PB0, 1);

    a2_set_paddle(3, 77);
    a2_set_paddle(4, 99);
    EXPECT_EQ(A2_PDL3_VALUE, 77);
    EXPECT_EQ(A2_PDL0_VALUE + A2_PDL1_VALUE + A2_PDL2_VALUE, 0);

    a2_cassette_input();
    EXPECT_EQ(a2_mmu_peek(0xC060), 0x80);

    a2_mmu_peek(0xC040);
    EXPECT_EQ(a2_strobe_output(), 1);
    a2_reset_strobe();
    EXPECT_EQ(a2_strobe_output(), 0);
    a2_mmu_peek(0xC030);
    EXPECT_EQ(a2_speaker_output(), 1);
    a2_mmu_poke(0xC020, 0);
    EXPECT_EQ(a2_cassette_output(), 1);

    a2_mmu_peek(0xC059);
    a2_mmu_peek(0xC05C);
    EXPECT_EQ(a2_annunciator(0), 1);
    EXPECT_EQ(a2_annunciator(1), 0);
    EXPECT_EQ(a2_annunciator(2), 0);
    EXPECT_EQ(a2_annunciator(3), 1);
    EXPECT_EQ(a2_annunciator(4), 0);

    // $C019 follows the frame (the vertical-blank rule); a2_set_vbl forces it.
    a2_set_vbl(1);
    EXPECT_EQ(a2_mmu_peek(0xC019), 0x80);
    a2_set_vbl(0);
    EXPECT_EQ(a2_mmu_peek(0xC019), 0x00);
}

// Slot 6 reaches the Disk II controller with the full address; a read
// passes the value 0.
TEST_F(Iou, DiskControllerDispatch) {
    a2_mmu_peek(0xC0EB);
    EXPECT_EQ(a2_disk_drive2, 1);
    a2_mmu_poke(0xC0EA, 0x00);
    EXPECT_EQ(a2_disk_drive2, 0);
    a2_mmu_poke(0xC0ED, 0x5A);
    EXPECT_EQ(a2_disk_wr_reg, 0x5A);
    a2_mmu_peek(0xC0ED);
    EXPECT_EQ(a2_disk_wr_reg, 0x00);
    a2_mmu_peek(0xC0EC);  // back to reading
    a2_mmu_peek(0xC0EE);
}

// Slot 7 reaches the hard disk card, reads and writes alike.
TEST_F(Iou, HardDiskCardDispatch) {
    a2_mmu_poke(0xC0F2, 0x5A);
    EXPECT_EQ(a2_hdisk_command, 0x5A);
    EXPECT_EQ(a2_mmu_peek(0xC0F2), 0x5A);
    a2_mmu_poke(0xC0F4, 0x34);
    a2_mmu_poke(0xC0F5, 0x12);
    EXPECT_EQ(a2_mmu_peek(0xC0F4), 0x34);
    EXPECT_EQ(a2_mmu_peek(0xC0F5), 0x12);
}

// ---- Vertical blank ----------------------------------------------------------
//
// A frame is 17030 cycles (262 lines of 65) counted from counter 0: the
// first 12480 (192 lines) are the display, with $C019 bit 7 = 1, the last
// 4550 the blank, bit 7 = 0.

TEST_F(Iou, VerticalBlankFollowsTheCounter) {
    const struct {
        uint32_t clock;
        unsigned char want;
    } rows[] = {
        {0, 0x80},         {12479, 0x80},        {12480, 0x00},        {17029, 0x00},
        {17030, 0x80},     {17030 + 12479, 0x80}, {17030 + 12480, 0x00}, {5 * 17030 + 100, 0x80},
        {60 * 17030 - 1, 0x00}, {1000 * 17030 + 13000, 0x00},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.clock);
        A2_CLOCK = static_cast<int32_t>(r.clock);
        EXPECT_EQ(a2_mmu_peek(0xC019), r.want);
        EXPECT_EQ(A2_VBL, r.want ? 1 : 0);
        a2_mmu_poke(0xC019, 0xFF);  // a write changes nothing
        EXPECT_EQ(a2_mmu_peek(0xC019), r.want);
    }
}

// The counter wraps modulo 2^32, which is no whole number of frames: the
// frames go on at 17030 cycles across the wrap all the same.
TEST_F(Iou, VerticalBlankAcrossTheCounterWrap) {
    // Look at the blank often enough to keep the frame (once in 2^32 cycles).
    uint32_t clock = 0;
    for (; clock < 0xFFF00000u; clock += 1000000u) {
        A2_CLOCK = static_cast<int32_t>(clock);
        a2_iou_vbl();
    }
    clock = 0xFFFF8000u;
    std::vector<uint32_t> starts;  // counter at each start of the blank
    int last = -1;
    for (int n = 0; n < 40 * 17030; n++, clock++) {
        A2_CLOCK = static_cast<int32_t>(clock);
        const int v = a2_mmu_peek(0xC019) >> 7;
        if (last == 1 && v == 0) starts.push_back(clock);
        last = v;
    }
    ASSERT_GE(starts.size(), 30u);
    bool wrapped = false;
    for (size_t i = 1; i < starts.size(); i++) {
        EXPECT_EQ(starts[i] - starts[i - 1], 17030u) << i;
        wrapped = wrapped || starts[i] < starts[i - 1];
    }
    EXPECT_TRUE(wrapped) << "the run did not cross the wrap";
}

// a2_set_vbl moves the frame: the forced value holds for the rest of its
// period, and the counter drives the flag from there.
TEST_F(Iou, SetVblForcesByMovingTheFrame) {
    A2_CLOCK = 1000;  // display
    a2_set_vbl(0);
    EXPECT_EQ(A2_VBL, 0);
    EXPECT_EQ(a2_mmu_peek(0xC019), 0x00);
    A2_CLOCK = 1000 + 4549;
    EXPECT_EQ(a2_mmu_peek(0xC019), 0x00);
    A2_CLOCK = 1000 + 4550;
    EXPECT_EQ(a2_mmu_peek(0xC019), 0x80);  // the display starts after a whole blank
    A2_CLOCK = 1000 + 17030;
    EXPECT_EQ(a2_mmu_peek(0xC019), 0x00);
    a2_set_vbl(1);
    EXPECT_EQ(a2_mmu_peek(0xC019), 0x80);
    A2_CLOCK = 1000 + 17030 + 12479;
    EXPECT_EQ(a2_mmu_peek(0xC019), 0x80);
    A2_CLOCK = 1000 + 17030 + 12480;
    EXPECT_EQ(a2_mmu_peek(0xC019), 0x00);
    // A store into A2_VBL lasts only until the next look at the counter.
    A2_VBL = 1;
    EXPECT_EQ(a2_mmu_peek(0xC019), 0x00);
}

// A program in RAM that times the blank the way IIe software does: wait
// for the display (LDA $C019 / BPL), then for the blank (BMI), count the
// turns of a loop until the display comes back, then wait for the next
// blank. The counter is read where the program passes each point.
TEST_F(Iou, ProgramTimesTheBlank) {
    static const unsigned char program[] = {
        0xAD, 0x19, 0xC0,  // $0800 LDA $C019
        0x10, 0xFB,        // $0803 BPL $0800     wait for the display
        0xAD, 0x19, 0xC0,  // $0805 LDA $C019
        0x30, 0xFB,        // $0808 BMI $0805     wait for the blank
        0xA2, 0x00,        // $080A LDX #0        blank started
        0xA0, 0x00,        // $080C LDY #0
        0xE8,              // $080E INX           count the blank's loops
        0xD0, 0x01,        // $080F BNE $0812
        0xC8,              // $0811 INY
        0xAD, 0x19, 0xC0,  // $0812 LDA $C019
        0x10, 0xF7,        // $0815 BPL $080E
        0x86, 0x10,        // $0817 STX $10       display back
        0x84, 0x11,        // $0819 STY $11
        0xAD, 0x19, 0xC0,  // $081B LDA $C019
        0x30, 0xFB,        // $081E BMI $081B     wait for the next blank
        0x4C, 0x0A, 0x08,  // $0820 JMP $080A     and time it again
    };
    for (const uint32_t origin : {0u, 0xFFFFFFFFu - 30u * 17030u}) {
        SCOPED_TRACE(origin);
        A2_CLOCK = static_cast<int32_t>(origin);
        a2_iou_reset();
        a2_mmu_reset();
        std::memcpy(A2_MAIN + 0x0800, program, sizeof program);
        C02_PC = 0x0800;
        std::vector<uint32_t> blank_start, blank_end;
        std::vector<int> loops;
        while (blank_start.size() < 61) {
            if (C02_PC == 0x080A) blank_start.push_back(static_cast<uint32_t>(A2_CLOCK));
            if (C02_PC == 0x0817) blank_end.push_back(static_cast<uint32_t>(A2_CLOCK));
            if (C02_PC == 0x081B) loops.push_back(A2_MAIN[0x10] + 256 * A2_MAIN[0x11]);
            a2_cycle();
            ASSERT_LT(static_cast<uint32_t>(A2_CLOCK) - origin, 70u * 17030u) << "the program never saw the blank";
        }
        // A blank is seen within one turn of a 7-cycle wait loop, and the
        // end within one turn of the 12-cycle counting loop (13 when Y
        // counts): 60 frames add up to 60 x 17030 to within those.
        const uint32_t sixty = blank_start[60] - blank_start[0];
        EXPECT_NEAR(static_cast<double>(sixty), 60.0 * 17030, 7) << "60 frames";
        for (size_t i = 1; i < blank_start.size(); i++)
            EXPECT_NEAR(static_cast<double>(blank_start[i] - blank_start[i - 1]), 17030, 7) << i;
        for (size_t i = 0; i < blank_end.size(); i++) {
            EXPECT_NEAR(static_cast<double>(blank_end[i] - blank_start[i]), 4550, 7 + 13) << i;
            EXPECT_NEAR(loops[i] * 12.0 + loops[i] / 256, 4550, 13) << "loops " << loops[i];
        }
    }
}

// Frames counted in an emulated second: 1020500 cycles hold 59.9 of them.
TEST_F(Iou, SixtyBlanksAnEmulatedSecond) {
    int starts = 0, last = 1;
    for (uint32_t c = 0; c < 1020500; c += 13) {
        A2_CLOCK = static_cast<int32_t>(c);
        const int v = a2_mmu_peek(0xC019) >> 7;
        if (last == 1 && v == 0) starts++;
        last = v;
    }
    EXPECT_GE(starts, 59);
    EXPECT_LE(starts, 60);
}

} // namespace

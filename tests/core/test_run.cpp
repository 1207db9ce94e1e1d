// The run loop: batches with the bus compiled in give the same machine as
// stepping a2_cycle, its budgets hold, and each hook fires when it should.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "65c02.h"
#include "a2clock.h"
#include "a2iou.h"
#include "a2machine.h"
#include "a2main.h"
#include "a2vars.h"
#include "core/c02_datasheet_timing.h"

namespace {

// At $0000: toggle the speaker, read the keyboard, count, again. 16 cycles.
const unsigned char LOOP[] = {
    0xAD, 0x30, 0xC0,  // LDA $C030
    0xAD, 0x00, 0xC0,  // LDA $C000
    0xE6, 0x80,        // INC $80
    0x4C, 0x00, 0x00,  // JMP $0000
};
constexpr uint32_t LOOP_CYCLES = 16;
constexpr uint32_t LOOP_INSNS = 4;

void start() {
    const char *none[A2_ROM_COUNT] = {};
    a2_power_on(none, 1);
    std::memcpy(A2_MAIN, LOOP, sizeof LOOP);
    C02_PC = 0;
}

struct State {
    int32_t clock;
    uint16_t pc;
    uint8_t a, x, y, s, p;
    int speaker;
    std::vector<unsigned char> zp;
    bool operator==(const State &o) const {
        return clock == o.clock && pc == o.pc && a == o.a && x == o.x && y == o.y && s == o.s && p == o.p &&
               speaker == o.speaker && zp == o.zp;
    }
};
State state() {
    return {A2_CLOCK, C02_PC, C02_A, C02_X, C02_Y, C02_S, C02_P, A2_SPEAKER,
            std::vector<unsigned char>(A2_MAIN, A2_MAIN + 256)};
}

struct Counts {
    int key = 0, speaker = 0, frame = 0, stop = 0, step = 0;
    int stop_after = -1;
    std::vector<int32_t> speaker_at;
};

A2RunHooks hooks_for(Counts &c) {
    A2RunHooks h;
    h.ctx = &c;
    h.key_read = [](void *x) { static_cast<Counts *>(x)->key++; };
    h.speaker = [](void *x) {
        static_cast<Counts *>(x)->speaker++;
        static_cast<Counts *>(x)->speaker_at.push_back(A2_CLOCK);
    };
    h.frame = [](void *x) { static_cast<Counts *>(x)->frame++; };
    h.stop = [](void *x) {
        Counts &k = *static_cast<Counts *>(x);
        return ++k.stop == k.stop_after;
    };
    return h;
}

TEST(RunLoop, BatchesMatchSteppingInstructionByInstruction) {
    start();
    uint32_t insns = 0;
    while (static_cast<uint32_t>(A2_CLOCK) < 100000) {
        a2_cycle();
        insns++;
    }
    const State stepped = state();
    start();
    const A2RunResult r = a2_run(100000, 0, A2RunHooks{});
    EXPECT_TRUE(state() == stepped);
    EXPECT_EQ(r.instructions, insns);
    EXPECT_EQ(r.cycles, static_cast<uint32_t>(stepped.clock));
    EXPECT_FALSE(r.stopped);
}

TEST(RunLoop, BudgetsOfCyclesAndInstructions) {
    struct Case {
        uint32_t cycles, instructions, want_cycles, want_insns;
    } cases[] = {
        {160, 0, 160, 40},
        {161, 0, 164, 41},  // the last instruction is finished, never cut
        {1000000, 10, 10 * LOOP_CYCLES / LOOP_INSNS, 10},
        {0, 5, 0, 0},
    };
    for (const Case &c : cases) {
        start();
        const A2RunResult r = a2_run(c.cycles, c.instructions, A2RunHooks{});
        EXPECT_EQ(r.cycles, c.want_cycles) << c.cycles << " " << c.instructions;
        EXPECT_EQ(r.instructions, c.want_insns) << c.cycles << " " << c.instructions;
    }
}

// An instruction budget holds exactly when the program runs BRKs (7 cycles
// each, through the vector), alone or between other instructions, and the
// batch leaves the machine as stepping does.
TEST(RunLoop, InstructionBudgetsHoldThroughBrk) {
    struct Program {
        const char *name;
        std::vector<unsigned char> code;
    } programs[] = {
        {"BRK alone", {0x00, 0x00}},
        {"INX, BRK", {0xE8, 0x00}},
        {"INX, INX, BRK", {0xE8, 0xE8, 0x00}},
    };
    for (const Program &prog : programs) {
        for (uint32_t budget : {1u, 2u, 3u, 4u, 5u, 7u, 10u, 33u}) {
            auto run = [&](bool stepped) {
                start();
                std::memcpy(A2_MAIN, prog.code.data(), prog.code.size());
                A2_ROM[0xFFFE - 0xC000] = 0x00;  // BRK goes back to $0000
                A2_ROM[0xFFFF - 0xC000] = 0x00;
                A2RunHooks h;
                if (stepped) h.step = [](void *) { return false; };
                const A2RunResult r = a2_run(1000, budget, h);
                return std::make_pair(r.instructions, state());
            };
            const auto stepped = run(true);
            const auto batched = run(false);
            EXPECT_EQ(batched.first, budget) << prog.name << ", budget " << budget;
            EXPECT_EQ(stepped.first, budget) << prog.name << ", budget " << budget;
            EXPECT_TRUE(batched.second == stepped.second) << prog.name << ", budget " << budget;
        }
    }
}

// Words whose two bytes lie in different pages: a zero-page pointer at $FF
// (high byte from $0100) and a pointer at $BFFF whose high byte is the
// keyboard latch at $C000. The batch reads them as stepping does.
TEST(RunLoop, WordsAcrossPagesReadAsSteppingDoes) {
    static const unsigned char PROGRAM[] = {
        0xB2, 0xFF,        // LDA ($FF)
        0x8D, 0x00, 0x03,  // STA $0300
        0xEE, 0x34, 0x12,  // INC $1234
        0x6C, 0xFF, 0xBF,  // JMP ($BFFF): $00 from $BFFF, the latch from $C000
    };
    auto run = [](bool stepped) {
        start();
        std::memcpy(A2_MAIN, PROGRAM, sizeof PROGRAM);
        A2_MAIN[0x00FF] = 0x34;
        A2_MAIN[0x0100] = 0x12;
        A2_MAIN[0xBFFF] = 0x00;
        A2_KEYBOARD = 0x00;  // no key: JMP ($BFFF) goes to $0000
        A2RunHooks h;
        if (stepped) h.step = [](void *) { return false; };
        const A2RunResult r = a2_run(3000, 0, h);
        return std::make_tuple(r.instructions, state(), A2_MAIN[0x0300], A2_MAIN[0x1234], A2_LASTRW);
    };
    const auto stepped = run(true);
    const auto batched = run(false);
    EXPECT_EQ(std::get<0>(batched), std::get<0>(stepped));
    EXPECT_TRUE(std::get<1>(batched) == std::get<1>(stepped));
    EXPECT_EQ(std::get<2>(batched), std::get<2>(stepped));
    EXPECT_EQ(std::get<3>(batched), std::get<3>(stepped));
    EXPECT_EQ(std::get<4>(batched), 0xC000) << "the latch read is recorded";
    EXPECT_EQ(std::get<4>(stepped), 0xC000);
    EXPECT_EQ(std::get<1>(stepped).pc, 0x0000);
}

// The zero page and the stack move with ALTZP within a batch: writes,
// reads, pushes, pulls and zero-page pointers reach the side the switch
// selects from the next access on, as in stepping.
TEST(RunLoop, ZeroPageAndStackFollowAltzpAsSteppingDoes) {
    static const unsigned char PROGRAM[] = {
        0x8D, 0x09, 0xC0,  // $0200 STA $C009: ALTZP on
        0xE6, 0x10,        // INC $10
        0xA5, 0x10,        // LDA $10
        0x48,              // PHA
        0x92, 0x20,        // STA ($20)
        0x8D, 0x08, 0xC0,  // STA $C008: ALTZP off
        0xE6, 0x10,        // INC $10
        0x68,              // PLA
        0xB2, 0x20,        // LDA ($20)
        0x4C, 0x00, 0x02,  // JMP $0200
    };
    auto run = [](bool stepped) {
        start();
        std::memcpy(A2_MAIN + 0x200, PROGRAM, sizeof PROGRAM);
        C02_PC = 0x0200;
        A2_MAIN[0x20] = 0x00;  // main's pointer: $0300
        A2_MAIN[0x21] = 0x03;
        A2_AUX[0x20] = 0x80;   // aux's pointer: $0380
        A2_AUX[0x21] = 0x03;
        A2RunHooks h;
        if (stepped) h.step = [](void *) { return false; };
        a2_run(3000, 0, h);
        State st = state();
        std::vector<unsigned char> mem(A2_AUX, A2_AUX + 0x400);
        mem.insert(mem.end(), A2_MAIN + 0x100, A2_MAIN + 0x400);
        return std::make_pair(st, mem);
    };
    const auto stepped = run(true);
    const auto batched = run(false);
    EXPECT_TRUE(batched.first == stepped.first);
    EXPECT_TRUE(batched.second == stepped.second);
    EXPECT_NE(A2_AUX[0x10], 0) << "the program reached the auxiliary zero page";
    EXPECT_NE(A2_MAIN[0x10], 0) << "and the main one";
}

TEST(RunLoop, SpeakerAndKeyboardHooksFireOnTheirAccesses) {
    start();
    Counts c;
    a2_run(LOOP_CYCLES * 100, 0, hooks_for(c));
    EXPECT_EQ(c.speaker, 100);
    ASSERT_EQ(c.speaker_at.size(), 100u);
    EXPECT_EQ(c.speaker_at[0], 4) << "the clock counts the toggling instruction";
    EXPECT_EQ(c.speaker_at[1], 4 + static_cast<int32_t>(LOOP_CYCLES));
    EXPECT_EQ(c.key, 0) << "no key waits";
    a2_key_down('A');  // the loop never clears the latch
    a2_run(LOOP_CYCLES * 10, 0, hooks_for(c));
    EXPECT_EQ(c.key, 10);
    EXPECT_EQ(a2_iou_speaker_hook, nullptr) << "the hooks go with the run";
    EXPECT_EQ(a2_iou_key_read_hook, nullptr);
}

// The hooks run in the middle of an instruction: the registers and the
// counter they see are those of stepping, though a batch keeps them to
// itself between accesses. Covers the keyboard read with a key waiting, a
// speaker read and a speaker write, with registers moving between them.
TEST(RunLoop, HooksSeeTheRegistersAndCounterAsSteppingDoes) {
    static const unsigned char PROGRAM[] = {
        0xE8,              // INX
        0xAD, 0x30, 0xC0,  // LDA $C030
        0xC8,              // INY
        0x98,              // TYA
        0xAD, 0x00, 0xC0,  // LDA $C000
        0x48,              // PHA
        0x38,              // SEC
        0x8D, 0x30, 0xC0,  // STA $C030
        0x18,              // CLC
        0x4C, 0x00, 0x00,  // JMP $0000
    };
    struct Seen {
        std::vector<State> at;
    };
    auto run = [](bool stepped) {
        start();
        std::memcpy(A2_MAIN, PROGRAM, sizeof PROGRAM);
        a2_key_down('A');  // the program never clears the latch
        Seen seen;
        A2RunHooks h;
        h.ctx = &seen;
        h.key_read = [](void *x) { static_cast<Seen *>(x)->at.push_back(state()); };
        h.speaker = [](void *x) { static_cast<Seen *>(x)->at.push_back(state()); };
        if (stepped) h.step = [](void *) { return false; };  // one a2_cycle at a time
        a2_run(5000, 0, h);
        seen.at.push_back(state());
        return seen.at;
    };
    const std::vector<State> stepped = run(true);
    const std::vector<State> batched = run(false);
    ASSERT_GT(stepped.size(), 300u);
    ASSERT_EQ(batched.size(), stepped.size());
    for (size_t i = 0; i < stepped.size(); i++) {
        EXPECT_TRUE(batched[i] == stepped[i]) << "hook call " << i << ": PC " << batched[i].pc << " against "
                                              << stepped[i].pc << ", clock " << batched[i].clock << " against "
                                              << stepped[i].clock;
    }
}

TEST(RunLoop, FramesAtEachFrameBoundaryAndStopBetweenBatches) {
    start();
    Counts c;
    a2_run(3 * A2_VIDEO_FRAME_CYCLES, 0, hooks_for(c));
    EXPECT_EQ(c.frame, 3);
    EXPECT_EQ(c.stop, 3) << "asked at each frame boundary";
    start();
    Counts s;
    s.stop_after = 2;
    A2RunHooks h = hooks_for(s);
    h.check_cycles = 1000;
    const A2RunResult r = a2_run(A2_VIDEO_FRAME_CYCLES, 0, h);
    EXPECT_TRUE(r.stopped);
    EXPECT_GE(r.cycles, 2000u);
    EXPECT_LT(r.cycles, 2000u + LOOP_CYCLES);
}

TEST(RunLoop, StepHookBeforeEveryInstructionKeepsTheSameMachine) {
    start();
    a2_run(5000, 0, A2RunHooks{});
    const State plain = state();
    start();
    Counts c;
    A2RunHooks h;
    h.ctx = &c;
    h.step = [](void *x) {
        static_cast<Counts *>(x)->step++;
        return false;
    };
    const A2RunResult r = a2_run(5000, 0, h);
    EXPECT_TRUE(state() == plain);
    EXPECT_EQ(static_cast<uint32_t>(c.step), r.instructions);
}

// A step hook that says stop ends the run before the instruction: a test
// waits for an address this way.
TEST(RunLoop, StepHookStopsBeforeTheInstruction) {
    start();
    A2RunHooks h;
    h.step = [](void *) { return C02_PC == 0x0006; };  // INC $80
    const A2RunResult r = a2_run(1000000, 0, h);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(C02_PC, 0x0006);
    EXPECT_EQ(r.instructions, 2u);
    EXPECT_EQ(r.cycles, 8u);
    EXPECT_EQ(A2_MAIN[0x80], 0) << "not yet executed";
}

// A program that moves every memory switch and writes through each: the
// batch's page tables must follow the switches as the flag-tested bus does.
// It runs at $F000 from ROM and from both sides' language-card RAM alike,
// so every read source fetches the same code.
const unsigned char SWITCHER[] = {
    0xAD, 0x81, 0xC0, 0xAD, 0x81, 0xC0,  // LDA $C081 twice: ROM read, bank 2 writes
    0xA9, 0x11, 0x8D, 0x00, 0xD0,        // LDA #$11 / STA $D000
    0xAD, 0x8B, 0xC0, 0xAD, 0x8B, 0xC0,  // LDA $C08B twice: bank 1 RAM
    0xA9, 0x22, 0x8D, 0x00, 0xD0,        // LDA #$22 / STA $D000
    0xAD, 0x00, 0xD0, 0x85, 0x10,        // LDA $D000 / STA $10
    0x8D, 0x09, 0xC0,                    // STA $C009: ALTZP
    0xA9, 0x33, 0x85, 0x10, 0x8D, 0x01, 0xD0,  // LDA #$33 / STA $10 / STA $D001
    0x8D, 0x08, 0xC0,                    // STA $C008
    0x8D, 0x05, 0xC0, 0xA9, 0x44, 0x8D, 0x00, 0x20, 0x8D, 0x04, 0xC0,  // RAMWRT: STA $2000
    0x8D, 0x03, 0xC0, 0xAD, 0x00, 0x20, 0x8D, 0x02, 0xC0, 0x85, 0x11,  // RAMRD: LDA $2000
    0x8D, 0x01, 0xC0, 0x8D, 0x55, 0xC0,  // 80STORE, PAGE2
    0xA9, 0x55, 0x8D, 0x00, 0x04,        // STA $0400 (auxiliary)
    0x8D, 0x57, 0xC0, 0x8D, 0x01, 0x20,  // HIRES: STA $2001 (auxiliary)
    0x8D, 0x54, 0xC0, 0x8D, 0x02, 0x20,  // PAGE1: STA $2002 (main)
    0x8D, 0x56, 0xC0, 0x8D, 0x00, 0xC0,  // LORES, 80STORE off
    0xAD, 0x82, 0xC0, 0xA9, 0x66, 0x8D, 0x02, 0xD0,  // ROM read, no writes: STA $D002
    0xEE, 0x83, 0xC0, 0x8D, 0x03, 0xD0,  // INC $C083 reads twice: writes on
    0xE6, 0x12, 0x4C, 0x00, 0xF0,        // INC $12 / JMP $F000
};
constexpr unsigned SWITCHER_AT = 0xF000;

void start_switcher() {
    const char *none[A2_ROM_COUNT] = {};
    a2_power_on(none, 1);
    for (unsigned char *m : {A2_ROM, A2_BS_RAM, A2_ABS_RAM})
        std::memcpy(m + (SWITCHER_AT - 0xC000), SWITCHER, sizeof SWITCHER);
    C02_PC = SWITCHER_AT;
}

std::vector<unsigned char> memory_and_switches() {
    std::vector<unsigned char> m;
    for (const unsigned char *a : {A2_MAIN, A2_AUX}) m.insert(m.end(), a, a + A2_RAM_SIZE);
    for (const unsigned char *a : {A2_BS_RAM, A2_ABS_RAM}) m.insert(m.end(), a, a + A2_BSRAM_SIZE);
    for (int f : {A2_80STORE, A2_RDAUXRAM, A2_WRAUXRAM, A2_AUXZP, A2_PAGE2, A2_HIRES, A2_RDBSRAM, A2_WRBSRAM,
                  A2_RWB2RAM, A2_LCPREWRITE})
        m.push_back(static_cast<unsigned char>(f));
    return m;
}

TEST(RunLoop, BatchesFollowEveryMemorySwitch) {
    start_switcher();
    while (static_cast<uint32_t>(A2_CLOCK) < 20000) a2_cycle();
    const State stepped = state();
    const std::vector<unsigned char> mem = memory_and_switches();
    ASSERT_GT(A2_MAIN[0x12], 2) << "the program went round";
    EXPECT_EQ(A2_AUX[0x0400], 0x55);
    EXPECT_EQ(A2_AUX[0x2001], 0x55);
    EXPECT_EQ(A2_MAIN[0x2002], 0x55);
    start_switcher();
    // Batches of every length, so the tables are also rebuilt at their starts.
    for (uint32_t n = 1; static_cast<uint32_t>(A2_CLOCK) < 20000; n = n % 37 + 1)
        a2_run(std::min<uint32_t>(n, 20000 - static_cast<uint32_t>(A2_CLOCK)), 0, A2RunHooks{});
    EXPECT_TRUE(state() == stepped);
    EXPECT_TRUE(memory_and_switches() == mem);
}

// The switches may be set between runs, by a front end or a test: the next
// batch reads through them.
TEST(RunLoop, SwitchesSetBetweenRunsTakeEffect) {
    const char *none[A2_ROM_COUNT] = {};
    a2_power_on(none, 1);
    const unsigned char prog[] = {0xAD, 0x00, 0x20, 0x85, 0x12, 0x4C, 0x00, 0xF0};  // LDA $2000 / STA $12
    std::memcpy(A2_ROM + (SWITCHER_AT - 0xC000), prog, sizeof prog);
    C02_PC = SWITCHER_AT;
    A2_MAIN[0x2000] = 0x01;
    A2_AUX[0x2000] = 0x02;
    a2_run(100, 0, A2RunHooks{});
    EXPECT_EQ(A2_MAIN[0x12], 0x01);
    A2_RDAUXRAM = 1;
    a2_run(100, 0, A2RunHooks{});
    EXPECT_EQ(A2_MAIN[0x12], 0x02);
    A2_RDAUXRAM = 0;
    A2_AUXZP = 1;
    a2_run(100, 0, A2RunHooks{});
    EXPECT_EQ(A2_AUX[0x12], 0x01);
}

// The slot space: code in a slot ROM reads its own expansion ROM, the
// internal slot-3 ROM sets the internal-$C8 flag, $CFFF releases, INTCXROM
// shows the internal ROM. The batch's tables for $C100-$CEFF follow the
// selected slot and the flags as the flag-tested bus does.
TEST(RunLoop, BatchesFollowTheSlotSpace) {
    const unsigned char main_prog[] = {
        0x20, 0x00, 0xC1,        // JSR $C100: slot 1's code
        0xAD, 0x00, 0xC2,        // LDA $C200: select slot 2
        0xAD, 0x10, 0xC8, 0x85, 0x21,  // LDA $C810 / STA $21
        0xAD, 0x00, 0xC3,        // LDA $C300: internal slot-3 ROM, internal $C8
        0xAD, 0x10, 0xC8, 0x85, 0x22,  // LDA $C810 / STA $22
        0xAD, 0xFF, 0xCF,        // LDA $CFFF: release
        0xAD, 0x10, 0xC8, 0x85, 0x23,  // LDA $C810 / STA $23: the floating bus
        0x8D, 0x07, 0xC0,        // STA $C007: INTCXROM
        0xAD, 0x10, 0xC1, 0x85, 0x24,  // LDA $C110 / STA $24
        0x8D, 0x06, 0xC0,        // STA $C006
        0xE6, 0x25, 0x4C, 0x00, 0xF0,  // INC $25 / JMP $F000
    };
    const unsigned char slot1_prog[] = {0xAD, 0x10, 0xC8, 0x85, 0x20, 0x60};  // LDA $C810 / STA $20 / RTS
    auto setup = [&] {
        const char *none[A2_ROM_COUNT] = {};
        a2_power_on(none, 1);
        std::memcpy(A2_ROM + (SWITCHER_AT - 0xC000), main_prog, sizeof main_prog);
        for (unsigned i = 0x100; i < 0x1000; i++) A2_ROM[i] = static_cast<unsigned char>(i ^ 0xA5);
        for (unsigned i = 0; i < A2_PERIPH_ROM_SIZE; i++) A2_PERIPH_ROM[i] = static_cast<unsigned char>(i * 7);
        for (unsigned i = 0; i < A2_PERIPH_XROM_SIZE; i++) A2_PERIPH_XROM[i] = static_cast<unsigned char>(i / A2_SLOT_XROM_SIZE * 0x35 + i + 1);
        std::memcpy(A2_PERIPH_ROM + 0x100, slot1_prog, sizeof slot1_prog);
        C02_PC = SWITCHER_AT;
    };
    setup();
    while (static_cast<uint32_t>(A2_CLOCK) < 5000) a2_cycle();
    const State stepped = state();
    ASSERT_GT(A2_MAIN[0x25], 2) << "the program went round";
    ASSERT_NE(A2_MAIN[0x20], A2_MAIN[0x21]) << "the slots' expansion ROMs differ";
    EXPECT_EQ(A2_MAIN[0x20], A2_PERIPH_XROM[1 * A2_SLOT_XROM_SIZE + 0x10]);
    EXPECT_EQ(A2_MAIN[0x21], A2_PERIPH_XROM[2 * A2_SLOT_XROM_SIZE + 0x10]);
    EXPECT_EQ(A2_MAIN[0x22], A2_ROM[0x810]);
    EXPECT_EQ(A2_MAIN[0x23], 0x00) << "nothing selected: the text page's zeros";
    EXPECT_EQ(A2_MAIN[0x24], A2_ROM[0x110]);
    setup();
    a2_run(5000, 0, A2RunHooks{});
    EXPECT_TRUE(state() == stepped) << "one long batch";
    setup();
    for (uint32_t n = 1; static_cast<uint32_t>(A2_CLOCK) < 5000; n = n % 23 + 1)
        a2_run(std::min<uint32_t>(n, 5000 - static_cast<uint32_t>(A2_CLOCK)), 0, A2RunHooks{});
    EXPECT_TRUE(state() == stepped) << "short batches";
    EXPECT_EQ(A2_IOSELECT, 0);
}

// Instructions whose bytes run into the next page, where the next page is
// other memory or the I/O page: each operand byte is read where the map
// sends its own address, in batches as in stepping.
TEST(RunLoop, InstructionsAcrossPageEndsReadEachByteWhereTheMapSendsIt) {
    struct Case {
        const char *name;
        uint16_t at;
        void (*setup)();
        uint8_t want_a;  // after two instructions
    } cases[] = {
        {"LDA abs at $1FFE, high byte from auxiliary $2000 (80STORE, HIRES, PAGE2)", 0x1FFE,
         [] {
             A2_MAIN[0x1FFE] = 0xAD;  // LDA $xx40
             A2_MAIN[0x1FFF] = 0x40;
             A2_MAIN[0x2000] = 0x10;
             A2_AUX[0x2000] = 0x11;
             A2_MAIN[0x1040] = 0x01;
             A2_MAIN[0x1140] = 0x02;
             A2_80STORE = A2_HIRES = A2_PAGE2 = 1;
         },
         0x02},
        {"LDA # at $03FF, operand from auxiliary $0400 (80STORE, PAGE2)", 0x03FF,
         [] {
             A2_MAIN[0x03FF] = 0xA9;
             A2_MAIN[0x0400] = 0x21;
             A2_AUX[0x0400] = 0x22;
             A2_80STORE = A2_PAGE2 = 1;
         },
         0x22},
        {"LDA # at $01FF under ALTZP, operand from main $0200", 0x01FF,
         [] {
             A2_AUX[0x01FF] = 0xA9;
             A2_MAIN[0x01FF] = 0xEA;
             A2_MAIN[0x0200] = 0x33;
             A2_AUX[0x0200] = 0x34;
             A2_AUXZP = 1;
         },
         0x33},
        {"LDA abs at $BFFE, high byte from the keyboard latch", 0xBFFE,
         [] {
             A2_MAIN[0xBFFE] = 0xAD;
             A2_MAIN[0xBFFF] = 0x50;
             A2_KEYBOARD = 0x12;
             A2_MAIN[0x1250] = 0x44;
         },
         0x44},
        {"LDA abs at $BFFD, whole in its page", 0xBFFD,
         [] {
             A2_MAIN[0xBFFD] = 0xAD;
             A2_MAIN[0xBFFE] = 0x50;
             A2_MAIN[0xBFFF] = 0x12;
             A2_MAIN[0x1250] = 0x45;
         },
         0x45},
        {"LDA # at $FFFF, operand from $0000", 0xFFFF,
         [] {
             A2_ROM[0xFFFF - 0xC000] = 0xA9;
             A2_MAIN[0x0000] = 0x55;
         },
         0x55},
        {"BBS0 at $0FFD, whole in its page, taken", 0x0FFD,
         [] {
             A2_MAIN[0x0FFD] = 0x8F;  // BBS0 $10,+2
             A2_MAIN[0x0FFE] = 0x10;
             A2_MAIN[0x0FFF] = 0x02;
             A2_MAIN[0x0010] = 0x01;
             A2_MAIN[0x1002] = 0xA9;  // LDA #$66
             A2_MAIN[0x1003] = 0x66;
         },
         0x66},
        {"BBS0 at $0FFE, offset from $1000, taken", 0x0FFE,
         [] {
             A2_MAIN[0x0FFE] = 0x8F;  // BBS0 $10,+2
             A2_MAIN[0x0FFF] = 0x10;
             A2_MAIN[0x1000] = 0x02;
             A2_MAIN[0x0010] = 0x01;
             A2_MAIN[0x1003] = 0xA9;  // LDA #$67
             A2_MAIN[0x1004] = 0x67;
         },
         0x67},
    };
    for (const Case &c : cases) {
        auto run = [&](bool stepped) {
            const char *none[A2_ROM_COUNT] = {};
            a2_power_on(none, 1);
            c.setup();
            C02_PC = c.at;
            C02_A = 0;
            A2RunHooks h;
            if (stepped) h.step = [](void *) { return false; };
            a2_run(100, 2, h);
            return std::make_pair(state(), memory_and_switches());
        };
        const auto stepped = run(true);
        const auto batched = run(false);
        EXPECT_EQ(stepped.first.a, c.want_a) << c.name;
        EXPECT_TRUE(batched.first == stepped.first) << c.name;
        EXPECT_TRUE(batched.second == stepped.second) << c.name;
    }
}

// Random bytes everywhere, run as code: every opcode, instructions across
// page ends and into the I/O page, code in the slot space and both sides of
// memory, soft switches flipped by whatever the code writes. Batches of
// every length leave the machine exactly as stepping instruction by
// instruction does.
bool fixed_clock(struct tm *out) {
    *out = tm{};
    out->tm_year = 126;
    out->tm_mday = 1;
    return true;
}

void start_random(unsigned seed) {
    const char *none[A2_ROM_COUNT] = {};
    a2_power_on(none, 1);
    std::minstd_rand gen(seed);
    for (unsigned char *m : {A2_MAIN, A2_AUX})
        for (int i = 0; i < A2_RAM_SIZE; i++) m[i] = static_cast<unsigned char>(gen());
    for (unsigned char *m : {A2_BS_RAM, A2_ABS_RAM, A2_ROM})
        for (int i = 0; i < A2_BSRAM_SIZE; i++) m[i] = static_cast<unsigned char>(gen());
    for (unsigned char &b : A2_PERIPH_ROM) b = static_cast<unsigned char>(gen());
    for (unsigned char &b : A2_PERIPH_XROM) b = static_cast<unsigned char>(gen());
    for (int *sw : {&A2_80STORE, &A2_RDAUXRAM, &A2_WRAUXRAM, &A2_AUXZP, &A2_PAGE2, &A2_HIRES, &A2_INTROM,
                    &A2_SLOT3ROM, &A2_RDBSRAM, &A2_WRBSRAM, &A2_RWB2RAM})
        *sw = static_cast<int>(gen() & 1);
    C02_PC = static_cast<uint16_t>(gen());
    C02_A = static_cast<uint8_t>(gen());
    C02_X = static_cast<uint8_t>(gen());
    C02_Y = static_cast<uint8_t>(gen());
    C02_S = static_cast<uint8_t>(gen());
    C02_P = static_cast<uint8_t>(gen() & ~C02_FLAG_D);
}

std::vector<int> slot_space() {
    return {A2_INTROM, A2_SLOT3ROM, A2_INTC8ROM, A2_IOSELECT, A2_LASTRW, A2_DBLREAD, A2_KEYBOARD};
}

// The data sheet's counts through the machine: each row as one instruction
// of a batch (fetched in place, the page tables' bus) and as one step.
TEST(RunLoop, BatchesTakeTheDataSheetsCycles) {
    using namespace c02_datasheet;
    for (const Timing &t : kTimings) {
        for (bool stepped : {false, true}) {
            start();
            set_up(t, [](uint16_t a, uint8_t v) { A2_MAIN[a] = v; });
            C02_PC = kCodeAt;
            C02_X = C02_Y = kIndex;
            C02_P = static_cast<uint8_t>(0x24 | (t.decimal ? C02_FLAG_D : 0));
            A2RunHooks h;
            if (stepped) h.step = [](void *) { return false; };
            const A2RunResult r = a2_run(1, 1, h);
            EXPECT_EQ(r.cycles, t.cycles) << t.name << (t.page ? ", across a page" : "")
                                          << (t.decimal ? ", D set" : "") << (stepped ? " (stepped)" : "");
        }
    }
}

// LDA $C0F0,X with X = $20 reads $C010 before $C110, as the processor's
// extra cycle does: the keyboard strobe is cleared, in a batch as in a step.
TEST(RunLoop, APageCrossingOutOfTheIoPageReadsTheUncarriedSwitch) {
    for (bool stepped : {false, true}) {
        start();
        const unsigned char code[] = {0xBD, 0xF0, 0xC0};  // LDA $C0F0,X
        std::memcpy(A2_MAIN + 0x0800, code, sizeof code);
        C02_PC = 0x0800;
        C02_X = 0x20;
        a2_key_down('A');
        A2RunHooks h;
        if (stepped) h.step = [](void *) { return false; };
        const A2RunResult r = a2_run(1, 1, h);
        EXPECT_EQ(r.cycles, 5u);
        EXPECT_EQ(A2_KEYBOARD & A2_KEY_STROBE, 0) << (stepped ? "stepped" : "batch");
    }
}

TEST(RunLoop, RandomCodeRunsInBatchesAsStepping) {
    const a2_clock_source clock = a2_clock_now;
    a2_clock_now = fixed_clock;
    // Random code soon falls into a loop of its own, or stops at WAI or
    // STP: many short runs, bounded in instructions too.
    constexpr uint32_t RUN = 4000, INSNS = 2000;
    uint32_t total = 0;
    for (unsigned seed = 1; seed <= 300; seed++) {
        start_random(seed);
        A2RunHooks h;
        h.step = [](void *) { return false; };
        const A2RunResult stepped_run = a2_run(RUN, INSNS, h);
        total += stepped_run.instructions;
        const State stepped = state();
        const std::vector<unsigned char> mem = memory_and_switches();
        const std::vector<int> slots = slot_space();
        for (uint32_t first : {RUN, 1u}) {
            start_random(seed);
            A2RunResult r;
            for (uint32_t n = first; r.cycles < RUN && r.instructions < INSNS; n = n % 41 + 1) {
                const A2RunResult part = a2_run(std::min(n, RUN - r.cycles), INSNS - r.instructions, A2RunHooks{});
                r.cycles += part.cycles;
                r.instructions += part.instructions;
            }
            const std::string what = "seed " + std::to_string(seed) + ", batches from " + std::to_string(first);
            EXPECT_EQ(r.instructions, stepped_run.instructions) << what;
            EXPECT_TRUE(state() == stepped) << what;
            EXPECT_TRUE(memory_and_switches() == mem) << what;
            EXPECT_TRUE(slot_space() == slots) << what;
        }
    }
    EXPECT_GT(total, 300u * 200) << "the code ran";
    a2_clock_now = clock;
}

}  // namespace

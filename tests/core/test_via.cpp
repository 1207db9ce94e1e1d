// The 6522's timers and interrupt registers, cycle by cycle, against the
// data sheet's timing diagrams: after the write of a timer's high counter
// byte in cycle w the counter reads N in w+1, 0 in w+N+1 and $FFFF in
// w+N+2, where the flag shows (IRQ N + 1.5 cycles after the write); timer 1
// free-running reloads N after that $FFFF cycle, a period of N+2; one-shot
// counters count on from $FFFF without setting the flag again.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "a2via.h"

namespace {

enum Op { W, R, PEEK };  // write; read (with its effects) and compare; look and compare
struct Step {
    uint32_t cycle;
    Op op;
    int reg;
    int value;  // written, or expected
};
struct Scenario {
    const char *name;
    std::vector<Step> steps;
};

// Every scenario starts at cycle 1000 with a VIA fresh from power-on.
constexpr uint32_t T = 1000;

const Scenario SCENARIOS[] = {
    {"one-shot timer 1 counts N..0, then $FFFF with the flag, then on down",
     {{T, W, A2_VIA_T1CL, 0x10},
      {T + 1, W, A2_VIA_T1CH, 0x00},  // w = T+1, N = $10
      {T + 2, PEEK, A2_VIA_T1CL, 0x10},
      {T + 2, PEEK, A2_VIA_T1CH, 0x00},
      {T + 7, PEEK, A2_VIA_T1CL, 0x0B},
      {T + 18, PEEK, A2_VIA_T1CL, 0x00},
      {T + 18, PEEK, A2_VIA_IFR, 0x00},
      {T + 19, PEEK, A2_VIA_T1CL, 0xFF},
      {T + 19, PEEK, A2_VIA_T1CH, 0xFF},
      {T + 19, PEEK, A2_VIA_IFR, 0x40},
      {T + 20, PEEK, A2_VIA_T1CL, 0xFE},
      {T + 20, PEEK, A2_VIA_IFR, 0x40}}},
    {"the flag shows in bit 7 of IFR only when enabled; IER reads bit 7 as 1",
     {{T, PEEK, A2_VIA_IER, 0x80},
      {T, W, A2_VIA_IER, 0xC0},  // set T1
      {T, PEEK, A2_VIA_IER, 0xC0},
      {T + 1, W, A2_VIA_T1CL, 0x03},
      {T + 2, W, A2_VIA_T1CH, 0x00},  // w = T+2, N = 3: flag in T+7
      {T + 6, PEEK, A2_VIA_IFR, 0x00},
      {T + 7, PEEK, A2_VIA_IFR, 0xC0},
      {T + 8, W, A2_VIA_IER, 0x40},  // clear T1: the flag stays, bit 7 drops
      {T + 8, PEEK, A2_VIA_IER, 0x80},
      {T + 8, PEEK, A2_VIA_IFR, 0x40}}},
    {"reading T1C-L acknowledges; reading T1C-H does not",
     {{T, W, A2_VIA_T1CL, 0x02},
      {T, W, A2_VIA_T1CH, 0x00},  // flag in T+4
      {T + 5, R, A2_VIA_T1CH, 0xFF},
      {T + 5, PEEK, A2_VIA_IFR, 0x40},
      {T + 6, R, A2_VIA_T1CL, 0xFD},
      {T + 6, PEEK, A2_VIA_IFR, 0x00},
      // A one-shot timer sets no flag on its next pass through $FFFF.
      {T + 4 + 65536, PEEK, A2_VIA_T1CL, 0xFF},
      {T + 4 + 65536, PEEK, A2_VIA_IFR, 0x00}}},
    {"a read in the cycle the flag sets clears it",
     {{T, W, A2_VIA_T1CL, 0x05},
      {T, W, A2_VIA_T1CH, 0x00},  // flag in T+7
      {T + 7, R, A2_VIA_T1CL, 0xFF},
      {T + 7, PEEK, A2_VIA_IFR, 0x00},
      {T + 30, PEEK, A2_VIA_IFR, 0x00}}},
    {"writing IFR clears the bits written 1; writing T1L-H acknowledges too",
     {{T, W, A2_VIA_T1CL, 0x01},
      {T, W, A2_VIA_T1CH, 0x00},  // flag in T+3
      {T + 3, PEEK, A2_VIA_IFR, 0x40},
      {T + 4, W, A2_VIA_IFR, 0x20},
      {T + 4, PEEK, A2_VIA_IFR, 0x40},
      {T + 4, W, A2_VIA_IFR, 0x40},
      {T + 4, PEEK, A2_VIA_IFR, 0x00},
      {T + 5, W, A2_VIA_T1CH, 0x00},  // flag in T+8
      {T + 9, PEEK, A2_VIA_IFR, 0x40},
      {T + 9, W, A2_VIA_T1LH, 0x00},
      {T + 9, PEEK, A2_VIA_IFR, 0x00}}},
    {"free-running timer 1: time-outs every N+2 cycles, N again after $FFFF",
     {{T, W, A2_VIA_ACR, 0x40},
      {T, W, A2_VIA_T1CL, 0x04},
      {T, W, A2_VIA_T1CH, 0x00},  // N = 4: time-outs in T+6, T+12, T+18, ...
      {T + 5, PEEK, A2_VIA_T1CL, 0x00},
      {T + 6, R, A2_VIA_T1CL, 0xFF},  // acknowledged in its own cycle
      {T + 7, PEEK, A2_VIA_T1CL, 0x04},
      {T + 7, PEEK, A2_VIA_T1CH, 0x00},
      {T + 11, PEEK, A2_VIA_T1CL, 0x00},
      {T + 11, PEEK, A2_VIA_IFR, 0x00},
      {T + 12, PEEK, A2_VIA_IFR, 0x40},
      {T + 12, PEEK, A2_VIA_T1CL, 0xFF},
      {T + 13, R, A2_VIA_T1CL, 0x04},
      {T + 17, PEEK, A2_VIA_IFR, 0x00},
      // Sixty periods on, without a look in between: still in phase.
      {T + 6 + 6 * 60, PEEK, A2_VIA_T1CL, 0xFF},
      {T + 6 + 6 * 60 + 1, PEEK, A2_VIA_T1CL, 0x04},
      {T + 6 + 6 * 60, PEEK, A2_VIA_IFR, 0x40}}},
    {"free-running: a new latch takes effect at the next reload",
     {{T, W, A2_VIA_ACR, 0x40},
      {T, W, A2_VIA_T1CL, 0x04},
      {T, W, A2_VIA_T1CH, 0x00},  // time-out in T+6
      {T + 2, W, A2_VIA_T1LL, 0x09},
      {T + 3, PEEK, A2_VIA_T1CL, 0x02},  // the count goes on
      {T + 6, PEEK, A2_VIA_T1CL, 0xFF},
      {T + 7, PEEK, A2_VIA_T1CL, 0x09},
      {T + 7, R, A2_VIA_T1LL, 0x09},
      {T + 16, PEEK, A2_VIA_T1CL, 0x00},
      {T + 17, PEEK, A2_VIA_T1CL, 0xFF}}},
    {"timer 2 one-shot: the same timing, its own flag, read T2C-L to acknowledge",
     {{T, W, A2_VIA_T2CL, 0x20},
      {T + 1, W, A2_VIA_T2CH, 0x01},  // w = T+1, N = $120: flag in T+1+$122
      {T + 2, PEEK, A2_VIA_T2CL, 0x20},
      {T + 2, PEEK, A2_VIA_T2CH, 0x01},
      {T + 1 + 0x121, PEEK, A2_VIA_T2CL, 0x00},
      {T + 1 + 0x121, PEEK, A2_VIA_IFR, 0x00},
      {T + 1 + 0x122, PEEK, A2_VIA_IFR, 0x20},
      {T + 1 + 0x123, R, A2_VIA_T2CL, 0xFE},
      {T + 1 + 0x124, PEEK, A2_VIA_IFR, 0x00},
      {T + 1 + 0x122 + 65536, PEEK, A2_VIA_IFR, 0x00}}},
    {"writing T2C-H acknowledges timer 2 and starts it again",
     {{T, W, A2_VIA_T2CL, 0x00},
      {T, W, A2_VIA_T2CH, 0x00},  // N = 0: flag in T+2
      {T + 1, PEEK, A2_VIA_T2CL, 0x00},
      {T + 2, PEEK, A2_VIA_IFR, 0x20},
      {T + 3, W, A2_VIA_T2CH, 0x00},
      {T + 3, PEEK, A2_VIA_IFR, 0x00},
      {T + 5, PEEK, A2_VIA_IFR, 0x20}}},
    {"ports: a read gives the driven bits and the outside levels on the rest",
     {{T, W, A2_VIA_DDRB, 0x07},
      {T, W, A2_VIA_ORB, 0xFC},
      {T, PEEK, A2_VIA_ORB, 0xFC},  // undriven lines high
      {T, W, A2_VIA_ORB, 0x01},
      {T, PEEK, A2_VIA_ORB, 0xF9},
      {T, W, A2_VIA_DDRA, 0xFF},
      {T, W, A2_VIA_ORA, 0x5A},
      {T, PEEK, A2_VIA_ORA, 0x5A},
      {T, PEEK, A2_VIA_ORA_NH, 0x5A},
      {T, PEEK, A2_VIA_DDRA, 0xFF}}},
};

std::string where(const Scenario &s, size_t i) { return std::string(s.name) + ", step " + std::to_string(i); }

}  // namespace

TEST(Via, TimingAgainstTheDataSheet) {
    for (const Scenario &s : SCENARIOS) {
        A2Via via;
        a2_via_power_on(via, T - 10);
        for (size_t i = 0; i < s.steps.size(); i++) {
            const Step &st = s.steps[i];
            switch (st.op) {
                case W: a2_via_write(via, st.reg, static_cast<uint8_t>(st.value), st.cycle); break;
                case R: EXPECT_EQ(a2_via_read(via, st.reg, st.cycle), st.value) << where(s, i); break;
                case PEEK: EXPECT_EQ(a2_via_peek(via, st.reg, st.cycle), st.value) << where(s, i); break;
            }
        }
    }
}

// The IRQ output and the time a run loop is told to stop at agree, cycle
// for cycle, with what a polling reader sees.
TEST(Via, NextIrqNamesTheCycleTheOutputGoesActive) {
    A2Via via;
    a2_via_power_on(via, 0);
    a2_via_write(via, A2_VIA_ACR, A2_VIA_ACR_T1_FREE, 10);
    a2_via_write(via, A2_VIA_T1CL, 0x2E, 10);
    a2_via_write(via, A2_VIA_T1CH, 0x01, 10);  // N = $12E = 302: time-outs in 314, 618, ...
    EXPECT_EQ(a2_via_next_irq(via, 10), A2_VIA_NEVER) << "timer 1 is not enabled";
    a2_via_write(via, A2_VIA_IER, 0xC0, 11);
    EXPECT_EQ(a2_via_next_irq(via, 11), 314u - 11u);
    for (uint32_t t : {314u, 618u, 922u}) {
        a2_via_update(via, t - 1);
        EXPECT_FALSE(a2_via_irq(via)) << t;
        EXPECT_EQ(a2_via_next_irq(via, t - 1), 1u) << t;
        a2_via_update(via, t);
        EXPECT_TRUE(a2_via_irq(via)) << t;
        EXPECT_EQ(a2_via_next_irq(via, t), 0u);
        a2_via_read(via, A2_VIA_T1CL, t + 3);
        EXPECT_FALSE(a2_via_irq(via)) << t;
    }
    // Timer 2 sooner than timer 1: the earlier wins.
    a2_via_write(via, A2_VIA_IER, 0xA0, 1000);
    a2_via_write(via, A2_VIA_T2CL, 0x05, 1000);
    a2_via_write(via, A2_VIA_T2CH, 0x00, 1000);
    EXPECT_EQ(a2_via_next_irq(via, 1000), 7u);
}

// RESET clears the registers and the flags, and a timer that was due
// raises nothing; detection by two reads of T1C-L sees it count down.
TEST(Via, ResetAndTheCountdownProgramsDetect) {
    A2Via via;
    a2_via_power_on(via, 0);
    a2_via_write(via, A2_VIA_IER, 0xC0, 1);
    a2_via_write(via, A2_VIA_T1CL, 0xFF, 2);
    a2_via_write(via, A2_VIA_T1CH, 0xFF, 3);
    const int first = a2_via_read(via, A2_VIA_T1CL, 10);
    const int second = a2_via_read(via, A2_VIA_T1CL, 18);  // an LDA abs later
    EXPECT_EQ(first - second, 8);
    a2_via_reset(via, 20);
    EXPECT_EQ(a2_via_peek(via, A2_VIA_IER, 21), 0x80);
    a2_via_update(via, 70000);
    EXPECT_FALSE(a2_via_irq(via));
    EXPECT_EQ(a2_via_peek(via, A2_VIA_IFR, 70000), 0x00);
}

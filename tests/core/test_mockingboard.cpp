// The Mockingboard as programs drive it, on a flat 64K machine with the
// card's page at $C400: the detection programs make (the timer 1 counter
// read twice), a register written through the VIA ports in the sequence
// that works on real cards, and a music player run off timer 1's
// interrupts whose notes come out of the left channel at the frequencies
// the data sheet's formula gives, on time.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "65c02.h"
#include "a2machine.h"
#include "a2mockingboard.h"

namespace {

constexpr int SLOT = 4;
constexpr uint16_t PAGE = 0xC000 + 0x100 * SLOT;
constexpr int RATE = 48000;

uint8_t mem[0x10000];
int32_t clock_now;

// An access is made in the last cycle of its instruction.
uint32_t access_cycle() { return static_cast<uint32_t>(clock_now) - 1; }
uint8_t peek(uint16_t a) {
    if ((a & 0xFF00) == PAGE) return a2_mb_read(a & 0xFF, access_cycle());
    return mem[a];
}
void poke(uint16_t a, uint8_t v) {
    if ((a & 0xFF00) == PAGE) a2_mb_write(a & 0xFF, v, access_cycle());
    else if (a < 0xC000) mem[a] = v;
}

// The six stores of one AY register write through VIA 1 (port A the
// data, port B the control lines): latch, inactive, data, write, inactive.
void emit_ay_write(std::vector<uint8_t> &c, uint8_t reg, const std::vector<uint8_t> &load_value) {
    auto sta = [&](uint8_t lo) { c.insert(c.end(), {0x8D, lo, static_cast<uint8_t>(PAGE >> 8)}); };
    c.insert(c.end(), {0xA9, reg}), sta(0x01);
    c.insert(c.end(), {0xA9, 0x07}), sta(0x00);
    c.insert(c.end(), {0xA9, 0x04}), sta(0x00);
    c.insert(c.end(), load_value.begin(), load_value.end()), sta(0x01);
    c.insert(c.end(), {0xA9, 0x06}), sta(0x00);
    c.insert(c.end(), {0xA9, 0x04}), sta(0x00);
}

class Mockingboard : public ::testing::Test {
 protected:
    void SetUp() override {
        std::fill(std::begin(mem), std::end(mem), 0);
        clock_now = 0;
        a2_mb_power_on(0);
        a2_mb_audio_rate(RATE, 0);
        c02_clear();
        C02_S = 0xFF;
        C02_P = C02_FLAG_I;
    }
    void TearDown() override { a2_mb_audio_rate(0, static_cast<uint32_t>(clock_now)); }

    // One instruction, then the IRQ line as it stood in its last cycle.
    void step() {
        c02_exec(peek, poke, &clock_now);
        if (a2_mb_irq(access_cycle())) c02_irq(peek, poke);
    }
};

}  // namespace

// Slots 7 down to 1, as a game looks: LDA ($08),Y; SEC; SBC ($08),Y on
// $Cn04 gives 7 where the counter runs (the second read 7 cycles on), and
// the slot found lands in $0A.
TEST_F(Mockingboard, DetectedByTimer1CountingDown) {
    const std::vector<uint8_t> scan = {
        0xA9, 0x04, 0x85, 0x08,  // LDA #$04, STA $08
        0xA2, 0xC7,              // LDX #$C7
        0xA0, 0x00,              // LDY #0
        0x86, 0x09,              // loop: STX $09
        0xB1, 0x08,              // LDA ($08),Y
        0x38,                    // SEC
        0xF1, 0x08,              // SBC ($08),Y
        0xC9, 0x07,              // CMP #7
        0xF0, 0x06,              // BEQ found
        0xCA,                    // DEX
        0xE0, 0xC0,              // CPX #$C0
        0xD0, 0xF0,              // BNE loop
        0x00,                    // BRK: none
        0x86, 0x0A,              // found: STX $0A
        0x4C, 0x1B, 0x08,        // JMP *
    };
    std::copy(scan.begin(), scan.end(), mem + 0x0800);
    C02_PC = 0x0800;
    for (int i = 0; i < 200 && C02_PC != 0x081B; i++) step();
    EXPECT_EQ(C02_PC, 0x081B);
    EXPECT_EQ(mem[0x0A], 0xC0 + SLOT);
    // And the interrupt enable register reads back with bit 7 set.
    EXPECT_EQ(a2_mb_read(0x0E, 100000), 0x80);
    EXPECT_EQ(a2_mb_read(0x8E, 100000), 0x80);
}

// A register write and a read back through the ports, on each chip.
TEST_F(Mockingboard, RegistersThroughThePorts) {
    for (unsigned via : {0x00u, 0x80u}) {
        uint32_t t = 10;
        auto w = [&](unsigned reg, uint8_t v) { a2_mb_write(via | reg, v, t++); };
        w(0x03, 0xFF), w(0x02, 0x07);   // DDRA, DDRB
        w(0x00, 0x00), w(0x00, 0x04);   // /RESET pulsed
        w(0x01, 0x08), w(0x00, 0x07), w(0x00, 0x04);  // latch register 8
        w(0x01, 0x1F), w(0x00, 0x06), w(0x00, 0x04);  // write $1F: masked to five bits, as the chip holds it
        const int chip = via ? 1 : 0;
        EXPECT_EQ(a2_ay_read(a2_mb_ay[chip], 8), 0x1F);
        EXPECT_EQ(a2_ay_read(a2_mb_ay[1 - chip], 8), 0x00) << "the other chip";
        // Read: port A to input, BC1 alone.
        w(0x03, 0x00), w(0x00, 0x05);
        EXPECT_EQ(a2_mb_read(via | 0x01, t++), 0x1F);
        w(0x00, 0x04);
        EXPECT_EQ(a2_mb_read(via | 0x01, t++), 0xFF) << "the bus let go";
        // A register number above 15 selects nothing.
        w(0x03, 0xFF), w(0x01, 0x18), w(0x00, 0x07), w(0x00, 0x04);
        w(0x01, 0x00), w(0x00, 0x06), w(0x00, 0x04);
        EXPECT_EQ(a2_ay_read(a2_mb_ay[chip], 8), 0x1F);
        // /RESET low clears the chip.
        w(0x00, 0x00);
        EXPECT_EQ(a2_ay_read(a2_mb_ay[chip], 8), 0x00);
    }
}

// The player: timer 1 free-running at 60 Hz, each interrupt acknowledged
// by reading T1C-L; every eighth one sets the next note's period on
// channel A of chip 1.
TEST_F(Mockingboard, MusicPlayerOnTimerInterrupts) {
    const uint16_t notes[] = {0x0FE, 0x0E2, 0x0C9, 0x0BE, 0x0A9, 0x097, 0x086, 0x07F};
    constexpr int NOTES = 8;
    constexpr uint16_t LATCH = 17030;   // N; a period of N + 2 cycles
    constexpr uint32_t PERIOD = LATCH + 2;
    for (int i = 0; i < NOTES; i++) mem[0x1000 + i] = static_cast<uint8_t>(notes[i]), mem[0x1100 + i] = static_cast<uint8_t>(notes[i] >> 8);

    // Set-up at $0800.
    std::vector<uint8_t> m;
    auto sta = [&](uint8_t lo) { m.insert(m.end(), {0x8D, lo, static_cast<uint8_t>(PAGE >> 8)}); };
    m.insert(m.end(), {0xA9, 0xFF}), sta(0x03);          // DDRA
    m.insert(m.end(), {0xA9, 0x07}), sta(0x02);          // DDRB
    m.insert(m.end(), {0xA9, 0x00}), sta(0x00);          // reset the chip
    m.insert(m.end(), {0xA9, 0x04}), sta(0x00);
    emit_ay_write(m, 7, {0xA9, 0x3E});                   // tone A alone
    emit_ay_write(m, 8, {0xA9, 0x0F});                   // at full level
    emit_ay_write(m, 0, {0xAD, 0x00, 0x10});             // the first note
    emit_ay_write(m, 1, {0xAD, 0x00, 0x11});
    m.insert(m.end(), {0xA9, 0x40}), sta(0x0B);          // ACR: timer 1 free-running
    m.insert(m.end(), {0xA9, static_cast<uint8_t>(LATCH)}), sta(0x04);
    m.insert(m.end(), {0xA9, static_cast<uint8_t>(LATCH >> 8)}), sta(0x05);
    const size_t started = m.size();                     // the T1C-H store ends here
    m.insert(m.end(), {0xA9, 0xC0}), sta(0x0E);          // IER: timer 1
    m.insert(m.end(), {0x58});                           // CLI
    const uint16_t spin = static_cast<uint16_t>(0x0800 + m.size());
    m.insert(m.end(), {0x4C, static_cast<uint8_t>(spin), static_cast<uint8_t>(spin >> 8)});
    std::copy(m.begin(), m.end(), mem + 0x0800);

    // The handler at $0900.
    std::vector<uint8_t> h = {0x48, 0xDA};               // PHA PHX
    h.insert(h.end(), {0xAD, 0x04, static_cast<uint8_t>(PAGE >> 8)});  // LDA $C404: acknowledge
    h.insert(h.end(), {0xE6, 0x11, 0xA5, 0x11, 0x29, 0x07});            // INC $11; LDA $11; AND #7
    const size_t skip = h.size();
    h.insert(h.end(), {0xD0, 0x00});                     // BNE out
    h.insert(h.end(), {0xE6, 0x10, 0xA6, 0x10});         // INC $10; LDX $10
    emit_ay_write(h, 0, {0xBD, 0x00, 0x10});             // LDA $1000,X
    emit_ay_write(h, 1, {0xBD, 0x00, 0x11});             // LDA $1100,X
    h[skip + 1] = static_cast<uint8_t>(h.size() - skip - 2);
    h.insert(h.end(), {0xFA, 0x68, 0x40});               // out: PLX PLA RTI
    std::copy(h.begin(), h.end(), mem + 0x0900);
    mem[0xFFFE] = 0x00, mem[0xFFFF] = 0x09;

    C02_PC = 0x0800;
    uint32_t t1_written = 0;
    std::vector<uint32_t> entries;
    std::vector<float> left, right, bl(8192), br(8192);
    const uint32_t end = PERIOD * 8 * NOTES;
    while (static_cast<uint32_t>(clock_now) < end) {
        const uint16_t pc = C02_PC;
        step();
        if (pc == 0x0800 + started - 3) t1_written = access_cycle();
        if (C02_PC == 0x0900) entries.push_back(static_cast<uint32_t>(clock_now));
        const int n = a2_mb_audio_take(bl.data(), br.data(), 8192, static_cast<uint32_t>(clock_now));
        left.insert(left.end(), bl.begin(), bl.begin() + n);
        right.insert(right.end(), br.begin(), br.begin() + n);
    }

    // The interrupts: the first N + 2 cycles after the T1C-H store, then
    // every N + 2, each taken within an instruction of the time-out.
    ASSERT_GE(entries.size(), static_cast<size_t>(8 * NOTES - 1));
    for (size_t k = 0; k < entries.size(); k++) {
        const uint32_t due = t1_written + PERIOD * static_cast<uint32_t>(k + 1);
        EXPECT_GE(entries[k], due) << k;
        EXPECT_LE(entries[k], due + 4) << k;
    }
    EXPECT_EQ(mem[0x11], entries.size());

    // The notes: each from its interrupt to the next note's, measured in
    // its middle.
    ASSERT_EQ(left.size(), right.size());
    for (int i = 0; i < NOTES; i++) {
        const double from = (t1_written + PERIOD * (8.0 * i + 2)) * RATE / A2_CPU_HZ;
        const double to = (t1_written + PERIOD * (8.0 * i + 7)) * RATE / A2_CPU_HZ;
        std::vector<float> seg(left.begin() + static_cast<long>(from), left.begin() + static_cast<long>(to));
        double first = -1, last = -1;
        int ups = 0;
        for (size_t s = 1; s < seg.size(); s++)
            if (seg[s - 1] < 1.0f / 6 && seg[s] >= 1.0f / 6) {
                const double at = static_cast<double>(s - 1) + (1.0 / 6 - seg[s - 1]) / (seg[s] - seg[s - 1]);
                if (first < 0) first = at;
                last = at, ups++;
            }
        ASSERT_GT(ups, 2) << "note " << i;
        const double got = (ups - 1) / ((last - first) / RATE);
        const double want = A2_CPU_HZ / (16.0 * notes[i]);
        EXPECT_NEAR(got, want, want * 0.005) << "note " << i;
    }
    // Chip 2 was never set up: the right channel is silent.
    for (float v : right) ASSERT_EQ(v, 0.0f);
}

// The internal $C3 ROM on the machine: AUXMOVE and XFER, the 80-column
// firmware's control characters and screen holes, and its Pascal 1.1
// entries. Each fixture is a few bytes of 6502 code, called from the
// waiting monitor.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "65c02.h"
#include "a2disk.h"
#include "a2iou.h"
#include "a2mmu.h"
#include "a2test.h"
#include "a2vars.h"
#include "sysrom_machine.h"

namespace {

using sysrom::SysRom;
using Bytes = std::vector<uint8_t>;

constexpr uint16_t OURCH = 0x057B;
constexpr uint16_t OURCV = 0x05FB;
constexpr uint16_t MODE80 = 0x04FB;

class C3Rom : public SysRom {
 protected:
  static void put(uint8_t *mem, unsigned at, const Bytes &b) {
    for (size_t i = 0; i < b.size(); ++i) mem[at + i] = b[i];
  }
  static void set_word(uint16_t cell, uint16_t v) {
    A2_MAIN[cell] = uint8_t(v);
    A2_MAIN[cell + 1] = uint8_t(v >> 8);
  }
  static unsigned word(uint16_t cell) { return A2_MAIN[cell] | A2_MAIN[cell + 1] << 8; }

  // $0300: print the bytes at $0800 through COUT up to a zero.
  // LDX #0 / LDA $0800,X / BEQ done / JSR COUT / INX / BNE loop / done: RTS
  ::testing::AssertionResult print(const Bytes &text) {
    put(A2_MAIN, 0x300, {0xA2, 0x00, 0xBD, 0x00, 0x08, 0xF0, 0x06, 0x20, 0xED, 0xFD, 0xE8, 0xD0,
                         0xF5, 0x60});
    Bytes z = text;
    z.push_back(0);
    put(A2_MAIN, 0x800, z);
    put(A2_MAIN, 0x380, {0x20, 0x00, 0x03, 0x4C, 0x83, 0x03});
    C02_PC = 0x0380;
    clicks = 0;
    int speaker = A2_SPEAKER;
    const auto back = [&speaker, this] {
      if (A2_SPEAKER != speaker) {
        speaker = A2_SPEAKER;
        ++clicks;
      }
      return C02_PC == 0x0383;
    };
    if (a2test::run_until(back, sysrom::STEP_LIMIT)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the print did not come back; PC = " << std::hex
                                         << C02_PC;
  }
  // The firmware on, as PR#3 leaves it, with a clear screen.
  ::testing::AssertionResult eighty() {
    if (!wait_for_key()) return ::testing::AssertionFailure() << "no prompt";
    return call(0xC300);
  }
  // The language card's RAM read in $D000-$FFFF, holding only BRKs, and a
  // BRK vector that counts in $07 and loops at $0390: whatever the firmware
  // would run up there shows.
  static void language_card_ram_in() {
    a2_mmu_peek(0xC083);  // read and write RAM, bank 2
    a2_mmu_peek(0xC083);
    for (unsigned a = 0xD000; a <= 0xFFFF; ++a) a2_mmu_poke(static_cast<uint16_t>(a), 0x00);
    a2_mmu_poke(0xFC73, 0x00);
    a2_mmu_poke(0xFFFE, 0x90);
    a2_mmu_poke(0xFFFF, 0x03);
    put(A2_MAIN, 0x390, {0xE6, 0x07, 0x4C, 0x92, 0x03});  // INC $07 / JMP *
    A2_MAIN[0x07] = 0;
  }
};

// AUXMOVE, both ways, as ProDOS calls it at boot: language-card RAM in,
// its own code where the monitor would be.
TEST_F(C3Rom, AuxmoveCopiesBothWaysFromTheInternalRomAlone) {
  ASSERT_TRUE(wait_for_key());
  const Bytes block = a2test::random_bytes(0x180, 26);
  const Bytes back = a2test::random_bytes(0x40, 27);
  put(A2_MAIN, 0x2000, block);
  put(A2_AUX, 0x4000, back);
  language_card_ram_in();
  // Main $2000-$217F to auxiliary $3080.
  set_word(0x3C, 0x2000);
  set_word(0x3E, 0x217F);
  set_word(0x42, 0x3080);
  ASSERT_TRUE(call(0xC311, 0x11, 0x22, 0x33, 0x05));  // carry set
  EXPECT_EQ(A2_MAIN[0x07], 0) << "nothing in $D000-$FFFF ran";
  EXPECT_EQ(C02_A, 0x11);
  EXPECT_EQ(C02_X, 0x22);
  EXPECT_EQ(C02_Y, 0x33);
  EXPECT_EQ(C02_P & C02_FLAG_C, C02_FLAG_C);
  for (size_t i = 0; i < block.size(); ++i) {
    ASSERT_EQ(A2_AUX[0x3080 + i], block[i]) << i;
    ASSERT_EQ(A2_MAIN[0x3080 + i], 0) << "main untouched " << i;
  }
  EXPECT_EQ(A2_AUX[0x307F], 0) << "nothing before the destination";
  EXPECT_EQ(A2_AUX[0x3080 + block.size()], 0) << "nor after it";
  EXPECT_EQ(word(0x3C), 0x2180) << "A1 past the block";
  EXPECT_EQ(word(0x42), 0x3200) << "A4 past the block";
  // Auxiliary $4000-$403F to main $5000.
  set_word(0x3C, 0x4000);
  set_word(0x3E, 0x403F);
  set_word(0x42, 0x5000);
  ASSERT_TRUE(call(0xC311, 0x44, 0x55, 0x66, 0x04));  // carry clear
  EXPECT_EQ(A2_MAIN[0x07], 0);
  for (size_t i = 0; i < back.size(); ++i) {
    ASSERT_EQ(A2_MAIN[0x5000 + i], back[i]) << i;
    ASSERT_EQ(A2_AUX[0x5000 + i], 0) << i;
  }
  EXPECT_EQ(A2_MAIN[0x5040], 0);
  EXPECT_EQ(C02_A, 0x44);
  EXPECT_EQ(C02_X, 0x55);
  EXPECT_EQ(C02_Y, 0x66);
  EXPECT_EQ(A2_RDAUXRAM, 0);
  EXPECT_EQ(A2_WRAUXRAM, 0);
  EXPECT_EQ(A2_RDBSRAM, 1) << "the language card as the caller had it";
}

// XFER: JMP $C314 with the address in $03ED; carry picks the memory, V the
// zero page and stack. The target records its registers and switches, then
// comes back to main memory through XFER.
TEST_F(C3Rom, XferRunsTheTargetInTheMemoryAsked) {
  ASSERT_TRUE(wait_for_key());
  language_card_ram_in();
  // Target at $0A00: STA $0B00 / STX $0B01 / STY $0B02 / LDA RDRAMRD /
  // STA $0B03 / LDA RDALTZP / STA $0B04 / TSX / STX $0B05 / $03ED = $0320 /
  // CLC / CLV / JMP XFER.
  const Bytes target = {0x8D, 0x00, 0x0B, 0x8E, 0x01, 0x0B, 0x8C, 0x02, 0x0B, 0xAD, 0x13,
                        0xC0, 0x8D, 0x03, 0x0B, 0xAD, 0x16, 0xC0, 0x8D, 0x04, 0x0B, 0xBA,
                        0x8E, 0x05, 0x0B, 0xA9, 0x20, 0x8D, 0xED, 0x03, 0xA9, 0x03, 0x8D,
                        0xEE, 0x03, 0x18, 0xB8, 0x4C, 0x14, 0xC3};
  // 300: $03ED = $0A00 / LDA #$11 / LDX #$22 / LDY #$33 / JMP XFER;
  // 320: TSX / STX $06 / RTS, back on the main stack.
  put(A2_MAIN, 0x300, {0xA9, 0x00, 0x8D, 0xED, 0x03, 0xA9, 0x0A, 0x8D, 0xEE, 0x03, 0xA9, 0x11,
                       0xA2, 0x22, 0xA0, 0x33, 0x4C, 0x14, 0xC3});
  put(A2_MAIN, 0x320, {0xBA, 0x86, 0x06, 0x60});
  struct Case {
    bool aux, altzp;
  } cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
  for (const Case &c : cases) {
    uint8_t *mem = c.aux ? A2_AUX : A2_MAIN;
    uint8_t *other = c.aux ? A2_MAIN : A2_AUX;
    for (uint8_t *m : {A2_MAIN, A2_AUX}) {
      for (unsigned a = 0x0A00; a < 0x0C00; ++a) m[a] = 0;
    }
    put(mem, 0x0A00, target);
    const uint8_t p = 0x04 | (c.aux ? C02_FLAG_C : 0) | (c.altzp ? C02_FLAG_V : 0);
    const std::string what = std::string(c.aux ? "aux" : "main") + (c.altzp ? ", ALTZP" : "");
    ASSERT_TRUE(call(0x0300, 0, 0, 0, p)) << what;
    EXPECT_EQ(mem[0x0B00], 0x11) << what;
    EXPECT_EQ(mem[0x0B01], 0x22) << what;
    EXPECT_EQ(mem[0x0B02], 0x33) << what;
    EXPECT_EQ(mem[0x0B03] & 0x80, c.aux ? 0x80 : 0) << what << ": RAMRD";
    EXPECT_EQ(mem[0x0B04] & 0x80, c.altzp ? 0x80 : 0) << what << ": ALTZP";
    EXPECT_EQ(other[0x0B00], 0) << what;
    // The stack pointer the target sees is the caller's, and comes back.
    EXPECT_EQ(mem[0x0B05], A2_MAIN[0x06]) << what;
    EXPECT_EQ(A2_RDAUXRAM, 0) << what;
    EXPECT_EQ(A2_WRAUXRAM, 0) << what;
    EXPECT_EQ(A2_AUXZP, 0) << what;
    EXPECT_EQ(A2_MAIN[0x07], 0) << what << ": nothing in $D000-$FFFF ran";
  }
}

constexpr char CTRL(char c) { return static_cast<char>(c & 0x1F); }

// Each control character of the 80-column firmware, printed through COUT:
// the screen's rows, the cursor and the switches it leaves.
TEST_F(C3Rom, ControlCharactersOfTheEightyColumnFirmware) {
  struct Case {
    const char *name;
    std::string text;
    std::vector<std::string> rows;  // the top rows
    int ch, cv;                     // -1: not checked
  } cases[] = {
      {"^L clears", "AB\rCD" + std::string(1, CTRL('L')), {"", ""}, 0, 0},
      {"^Y homes", "AB\rCD" + std::string(1, CTRL('Y')) + "X", {"XB", "CD"}, 1, 0},
      {"^H left", "AB" + std::string(1, CTRL('H')) + "X", {"AX"}, 2, 0},
      {"^J down", "AB" + std::string(1, CTRL('J')) + "C", {"AB", "  C"}, 3, 1},
      {"^M return", "AB" + std::string(1, CTRL('M')) + "C", {"AB", "C"}, 1, 1},
      {"^K to the end of the screen",
       "ABCD\rEFGH\rIJ" + std::string(1, CTRL('Y')) + CTRL('J') + CTRL('\\') + CTRL('\\') +
           CTRL('K'),
       {"ABCD", "EF", ""}, 2, 1},
      {"^Z the whole line", "ABCD" + std::string(2, CTRL('H')) + CTRL('Z') + "X", {"  X"}, 3, 0},
      {"^] to the end of the line", "ABCD" + std::string(2, CTRL('H')) + CTRL(']'), {"AB"}, 2, 0},
      {"^\\ right", "A" + std::string(1, CTRL('\\')) + "B", {"A B"}, 3, 0},
      {"^_ up", "A\rB" + std::string(1, CTRL('_')) + "C", {"AC", "B"}, 2, 0},
      {"^W scrolls up", "A\rB\rC" + std::string(1, CTRL('W')), {"B", "C", ""}, 1, 2},
      {"^V scrolls down", "A\rB" + std::string(1, CTRL('V')), {"", "A", "B"}, 1, 1},
      {"^^ is for Pascal only", std::string(1, CTRL('^')) + "AB", {"AB"}, 2, 0},
      {"others do nothing", std::string("A") + CTRL('A') + CTRL('I') + CTRL('P') + CTRL('T') + "B",
       {"AB"}, 2, 0},
  };
  ASSERT_TRUE(eighty());
  for (const Case &c : cases) {
    Bytes text = {static_cast<uint8_t>(CTRL('L') | 0x80)};
    for (char ch : c.text) text.push_back(static_cast<uint8_t>(ch | 0x80));
    ASSERT_TRUE(print(text)) << c.name;
    const std::vector<std::string> rows = screen();
    for (size_t r = 0; r < c.rows.size(); ++r) EXPECT_EQ(rows[r], c.rows[r]) << c.name << "\n" << dump();
    for (size_t r = c.rows.size(); r < 23; ++r) EXPECT_EQ(rows[r], "") << c.name << "\n" << dump();
    EXPECT_EQ(A2_MAIN[0x24], c.ch) << c.name << ": CH";
    EXPECT_EQ(A2_MAIN[OURCH], c.ch) << c.name << ": OURCH";
    EXPECT_EQ(A2_MAIN[0x25], c.cv) << c.name << ": CV";
    EXPECT_EQ(A2_MAIN[OURCV], c.cv) << c.name << ": OURCV";
    EXPECT_EQ(A2_80VIDEO, 1) << c.name;
  }
  // Ctrl-G rings the bell.
  ASSERT_TRUE(print({0x87}));
  EXPECT_GT(clicks, 0);
}

// Inverse, normal and MouseText: the bytes on the text page, auxiliary for
// even columns and main for odd ones, and the alternate character set.
TEST_F(C3Rom, InverseNormalAndMouseText) {
  ASSERT_TRUE(eighty());
  EXPECT_EQ(A2_ALTCHAR, 0);
  // ^O "A" ^[ "BC" "b" ^X "D" ^N "E"
  const Bytes text = {0x8F, 0xC1, 0x9B, 0xC2, 0xC3, 0xE2, 0x98, 0xC4, 0x8E, 0xC5};
  ASSERT_TRUE(print(text));
  EXPECT_EQ(A2_ALTCHAR, 1) << "^[ turns the alternate set on";
  struct Cell {
    int col;
    uint8_t code;
  } cells[] = {
      {0, 0x01},  // inverse A
      {1, 0x42},  // MouseText: inverse capitals stay $40-$5F
      {2, 0x43},
      {3, 0x02},  // a lower-case letter: an inverse capital, not MouseText
      {4, 0x04},  // MouseText off: inverse D
      {5, 0xC5},  // normal E
  };
  for (const Cell &c : cells) {
    const uint8_t *page = c.col % 2 ? A2_MAIN : A2_AUX;
    EXPECT_EQ(page[0x400 + c.col / 2], c.code) << "column " << c.col;
  }
  EXPECT_EQ(A2_ALTCHAR, 1) << "the glyphs shown stay MouseText";
  EXPECT_EQ(A2_MAIN[0x32], 0xFF) << "normal after ^N";
  EXPECT_EQ(A2_MAIN[MODE80] & 0x03, 0) << "MODE: neither inverse nor MouseText";
  ASSERT_TRUE(print({0x8F, 0x9B}));
  EXPECT_EQ(A2_MAIN[MODE80] & 0x03, 0x03) << "MODE: inverse and MouseText";
  EXPECT_EQ(A2_MAIN[0x32], 0x3F);
}

TEST_F(C3Rom, WidthQuitAndStop) {
  ASSERT_TRUE(eighty());
  ASSERT_TRUE(print({0x91}));  // ^Q
  EXPECT_EQ(A2_80VIDEO, 0);
  EXPECT_EQ(A2_MAIN[0x21], 40);
  EXPECT_EQ(word(0x36), 0xC307u) << "still the firmware's output";
  ASSERT_TRUE(print({0x92}));  // ^R
  EXPECT_EQ(A2_80VIDEO, 1);
  EXPECT_EQ(A2_MAIN[0x21], 80);
  // ^S waits for a key and takes it; the rest prints after.
  put(A2_MAIN, 0x800, {0x8C, 0xC1, 0x93, 0xC2, 0x00});
  put(A2_MAIN, 0x300, {0xA2, 0x00, 0xBD, 0x00, 0x08, 0xF0, 0x06, 0x20, 0xED, 0xFD, 0xE8, 0xD0,
                       0xF5, 0x4C, 0x83, 0x03});
  C02_PC = 0x0300;
  ASSERT_TRUE(a2test::run_until([] { return screen()[0] == "A"; }, sysrom::STEP_LIMIT));
  EXPECT_FALSE(a2test::run_until([] { return C02_PC == 0x0383; }, 200000)) << "stopped";
  EXPECT_EQ(screen()[0], "A") << dump();
  a2_key_down(' ');
  ASSERT_TRUE(a2test::run_until([] { return C02_PC == 0x0383; }, 200000));
  EXPECT_EQ(screen()[0], "AB") << dump();
  EXPECT_EQ(A2_KEYBOARD & 0x80, 0) << "the key is taken";
  // ^U: the firmware off, 40 columns, screen and keyboard.
  ASSERT_TRUE(print({0x9B, 0x95}));
  EXPECT_EQ(A2_80VIDEO, 0);
  EXPECT_EQ(A2_80STORE, 0);
  EXPECT_EQ(A2_ALTCHAR, 0);
  EXPECT_EQ(word(0x36), 0xFDF0u);
  EXPECT_EQ(word(0x38), 0xFD1Bu);
}

// Ctrl-Q and ctrl-R (and ctrl-U, Escape 4 and 8) convert the text between
// the widths: 80 to 40 keeps the left half, 40 to 80 puts the text in the
// left half; the cursor keeps its line and at most the last column.
TEST_F(C3Rom, WidthChangesKeepTheText) {
  ASSERT_TRUE(eighty());
  std::string eighty_cols;
  Bytes line = {0x8C};  // ^L, then 80 characters: the cursor wraps to line 1
  for (int i = 0; i < 80; ++i) {
    eighty_cols += char('A' + i % 26);
    line.push_back(uint8_t(('A' + i % 26) | 0x80));
  }
  line.push_back('X' | 0x80);
  line.push_back('Y' | 0x80);
  ASSERT_TRUE(print(line));
  ASSERT_EQ(screen()[0], eighty_cols) << dump();
  ASSERT_TRUE(print({0x91}));  // ^Q
  EXPECT_EQ(A2_80VIDEO, 0);
  std::vector<std::string> rows = screen();
  EXPECT_EQ(rows[0], eighty_cols.substr(0, 40)) << dump();
  EXPECT_EQ(rows[1], "XY") << dump();
  EXPECT_EQ(A2_MAIN[0x24], 2);
  EXPECT_EQ(A2_MAIN[0x25], 1);
  ASSERT_TRUE(print({'Z' | 0x80, 0x92}));  // Z, ^R
  EXPECT_EQ(A2_80VIDEO, 1);
  EXPECT_EQ(A2_MAIN[0x21], 80);
  rows = screen();
  EXPECT_EQ(rows[0], eighty_cols.substr(0, 40)) << "the right half blank\n" << dump();
  EXPECT_EQ(rows[1], "XYZ") << dump();
  EXPECT_EQ(A2_AUX[0x0400], 'A' | 0x80) << "column 0 on the auxiliary page";
  EXPECT_EQ(A2_MAIN[0x0400], 'B' | 0x80);
  EXPECT_EQ(A2_MAIN[0x0413], 'N' | 0x80) << "column 39";
  EXPECT_EQ(A2_AUX[0x0414], 0xA0) << "column 40";
  // The cursor past column 39 comes back to it.
  A2_MAIN[OURCH] = 70;
  ASSERT_TRUE(print({'Q' | 0x80, 0x95}));  // Q at 70, ^U
  EXPECT_EQ(A2_80VIDEO, 0);
  EXPECT_EQ(word(0x36), 0xFDF0u);
  EXPECT_EQ(screen()[1], "XYZ") << dump();
  EXPECT_EQ(A2_MAIN[0x24], 39);
  EXPECT_EQ(A2_MAIN[0x25], 1);
  // Escape 8 and 4 in GETLN, the firmware off: back to the monitor's prompt.
  C02_PC = 0xFF69;
  ASSERT_TRUE(type("\x1B" "8"));
  EXPECT_EQ(A2_80VIDEO, 1);
  rows = screen();
  EXPECT_EQ(rows[0], eighty_cols.substr(0, 40)) << dump();
  EXPECT_EQ(rows[1], "XYZ") << dump();
  ASSERT_TRUE(type("\x1B" "4"));
  EXPECT_EQ(A2_80VIDEO, 0);
  EXPECT_EQ(screen()[0], eighty_cols.substr(0, 40)) << dump();
  // Escape ctrl-Q: the firmware off from the keyboard, as ctrl-U does it.
  ASSERT_TRUE(call(0xC300));
  C02_PC = 0xFF69;
  ASSERT_TRUE(type("*\x1B\x11"));
  EXPECT_EQ(A2_80VIDEO, 0);
  EXPECT_EQ(word(0x36), 0xFDF0u);
  EXPECT_EQ(word(0x38), 0xFD1Bu);
  EXPECT_GE(last_row_of("**"), 0) << "the text kept\n" << dump();
}

// DOS and BASIC.SYSTEM keep their own hook in CSW and call $C300 from it
// for PR#3: the firmware turns on and prints the character it was handed.
// A program's own JSR $C300 prints A as a character with bit 7 set: with
// A = 0 (ctrl-@) nothing, with A = $15 (ctrl-U, as a copier does it) the
// firmware turns on and off again, leaving 40 columns on the screen's hooks.
TEST_F(C3Rom, PrThreeThroughADosHookPrintsTheCharacter) {
  ASSERT_TRUE(wait_for_key());
  // 310: the hook: JMP ($0320), the vector holding $C300.
  put(A2_MAIN, 0x310, {0x6C, 0x20, 0x03});
  set_word(0x320, 0xC300);
  set_word(0x36, 0x0310);
  ASSERT_TRUE(call(0xFDED, 0xC1, 0x5A, 0xA5));  // COUT "A"
  EXPECT_EQ(A2_80VIDEO, 1);
  EXPECT_EQ(screen()[0], "A") << dump();
  EXPECT_EQ(C02_A, 0xC1);
  EXPECT_EQ(C02_X, 0x5A);
  EXPECT_EQ(C02_Y, 0xA5);
  EXPECT_EQ(word(0x36), 0xC307u) << "the firmware's output entry, for the hook to take";
  ASSERT_TRUE(call(0xC300, 0x00));
  EXPECT_EQ(screen()[0], "") << dump();
  EXPECT_EQ(A2_MAIN[0x24], 0);
  ASSERT_TRUE(call(0xC300, 0x15, 0x5A, 0xA5));
  EXPECT_EQ(C02_A, 0x15);
  EXPECT_EQ(C02_X, 0x5A);
  EXPECT_EQ(C02_Y, 0xA5);
  EXPECT_EQ(A2_80VIDEO, 0);
  EXPECT_EQ(A2_80STORE, 0);
  EXPECT_EQ(word(0x36), 0xFDF0u);
  EXPECT_EQ(word(0x38), 0xFD1Bu);
  EXPECT_EQ(screen()[0], "") << dump();
}

// Programs place text in 80 columns by storing OURCH; a program that moves
// CH itself is followed too.
// RDKEY shows its cursor where the next character will print: at OURCH
// when a program stored there, before anything has been printed.
TEST_F(C3Rom, RdkeyShowsTheCursorAtOurch) {
  ASSERT_TRUE(eighty());
  ASSERT_TRUE(print({0x8C}));
  const struct {
    uint8_t col;
  } cases[] = {{50}, {7}, {0}};
  for (const auto &c : cases) {
    // 300: LDX #col / STX OURCH / JSR RDKEY / JSR COUT / RTS
    put(A2_MAIN, 0x300, {0xA2, c.col, 0x8E, uint8_t(OURCH), uint8_t(OURCH >> 8), 0x20, 0x0C, 0xFD,
                         0x20, 0xED, 0xFD, 0x60});
    put(A2_MAIN, 0x380, {0x20, 0x00, 0x03, 0x4C, 0x83, 0x03});
    C02_PC = 0x0380;
    ASSERT_TRUE(wait_for_key());
    uint8_t *page = c.col % 2 ? A2_MAIN : A2_AUX;
    EXPECT_EQ(page[0x400 + c.col / 2], 0x60) << "the cursor at " << int(c.col) << "\n" << dump();
    a2_key_down('K');
    ASSERT_TRUE(a2test::run_until([] { return C02_PC == 0x0383; }, sysrom::STEP_LIMIT));
    EXPECT_EQ(page[0x400 + c.col / 2], 'K' | 0x80) << int(c.col) << "\n" << dump();
    EXPECT_EQ(A2_MAIN[OURCH], c.col + 1);
    ASSERT_TRUE(call(0xFC58));  // HOME
  }
}

TEST_F(C3Rom, OurchPlacesTheNextCharacter) {
  ASSERT_TRUE(eighty());
  ASSERT_TRUE(print({0x8C}));
  // 300: LDX #col / STX OURCH / LDA #"M" / JSR COUT / RTS
  struct Case {
    uint8_t col;
    bool by_ch;  // store CH instead
  } cases[] = {{40, false}, {7, false}, {79, false}, {12, true}, {61, true}};
  for (const Case &c : cases) {
    const uint16_t cell = c.by_ch ? 0x0024 : OURCH;
    put(A2_MAIN, 0x300, {0xA2, c.col, 0x8E, uint8_t(cell), uint8_t(cell >> 8), 0xA9, 0xCD, 0x20,
                         0xED, 0xFD, 0x60});
    ASSERT_TRUE(call(0x0300));
    const uint8_t *page = c.col % 2 ? A2_MAIN : A2_AUX;
    EXPECT_EQ(page[0x400 + c.col / 2], 0xCD) << int(c.col) << "\n" << dump();
    const int next = (c.col + 1) % 80;
    EXPECT_EQ(A2_MAIN[OURCH], next) << int(c.col);
    EXPECT_EQ(A2_MAIN[0x24], next) << int(c.col);
    EXPECT_EQ(A2_MAIN[0x25], c.col == 79 ? 1 : 0);
    ASSERT_TRUE(call(0xFC58));  // HOME: CH 0, which the next output takes
  }
}

// The Pascal entries, found through the offsets at $C30D-$C310 as a
// program finds them, called with X = $C3 and Y = $30.
class C3Pascal : public C3Rom {
 protected:
  // Call Pascal entry 0-3 (init, read, write, status) with A.
  ::testing::AssertionResult pascal(int entry, uint8_t a) {
    const uint16_t at = 0xC300 | a2_mmu_peek(static_cast<uint16_t>(0xC30D + entry));
    return call(at, a, 0xC3, 0x30);
  }
};

TEST_F(C3Pascal, ReadTakesTheKeyboardItselfEvenWithKswCleared) {
  ASSERT_TRUE(wait_for_key());
  A2_MAIN[0x38] = A2_MAIN[0x39] = 0;  // as a game leaves KSW
  // 300: LDA $C30E / STA $06 / LDA #$C3 / STA $07 / LDX #$C3 / LDY #$30 /
  //      JSR 320 / STA $08 / STX $09 / JMP $0383; 320: JMP ($0006)
  put(A2_MAIN, 0x300, {0xAD, 0x0E, 0xC3, 0x85, 0x06, 0xA9, 0xC3, 0x85, 0x07, 0xA2, 0xC3, 0xA0,
                       0x30, 0x20, 0x20, 0x03, 0x85, 0x08, 0x86, 0x09, 0x4C, 0x83, 0x03});
  put(A2_MAIN, 0x320, {0x6C, 0x06, 0x00});
  A2_MAIN[0x09] = 0xEE;
  C02_PC = 0x0300;
  EXPECT_FALSE(a2test::run_until([] { return C02_PC == 0x0383; }, 200000)) << "waits for a key";
  EXPECT_GE(C02_PC, 0xC300) << "waiting in the firmware, not through KSW = $0000";
  EXPECT_LT(C02_PC, 0xC400);
  a2_key_down('K');
  ASSERT_TRUE(a2test::run_until([] { return C02_PC == 0x0383; }, 200000));
  EXPECT_EQ(A2_MAIN[0x08], 'K') << "the key, bit 7 off";
  EXPECT_EQ(A2_MAIN[0x09], 0) << "X: no error";
  EXPECT_EQ(A2_KEYBOARD & 0x80, 0) << "the strobe cleared";
}

TEST_F(C3Pascal, InitWriteWithGotoxyAndStatus) {
  ASSERT_TRUE(wait_for_key());
  ASSERT_TRUE(pascal(0, 0));  // init
  EXPECT_EQ(C02_X, 0);
  EXPECT_EQ(A2_80VIDEO, 1);
  // Write: 7-bit characters, not through CSW; ctrl-^ X+32 Y+32 places the
  // cursor.
  A2_MAIN[0x36] = A2_MAIN[0x37] = 0;
  const char text[] = {'H', 'I', 30, 32 + 50, 32 + 3, 'P', 30, 32 + 0, 32 + 1, 'Q', 'R'};
  for (char ch : text) {
    ASSERT_TRUE(pascal(2, static_cast<uint8_t>(ch))) << int(ch);
    EXPECT_EQ(C02_X, 0);
  }
  const std::vector<std::string> rows = screen();
  EXPECT_EQ(rows[0], "HI") << dump();
  EXPECT_EQ(rows[1], "QR") << dump();
  EXPECT_EQ(rows[3], std::string(50, ' ') + "P") << dump();
  EXPECT_EQ(A2_MAIN[OURCH], 2);
  EXPECT_EQ(A2_MAIN[OURCV], 1);
  // A GOTOXY that Pascal left pending does not take BASIC's output.
  ASSERT_TRUE(pascal(2, 30));
  set_word(0x36, 0xC307);
  ASSERT_TRUE(call(0xFDED, 'Z' | 0x80));
  EXPECT_EQ(screen()[1], "QRZ") << dump();
  // Status: output is always ready; input when a key waits; 2 is no request.
  ASSERT_TRUE(pascal(3, 0));
  EXPECT_EQ(C02_P & C02_FLAG_C, C02_FLAG_C);
  EXPECT_EQ(C02_X, 0);
  ASSERT_TRUE(pascal(3, 1));
  EXPECT_EQ(C02_P & C02_FLAG_C, 0) << "no key";
  a2_key_down('A');
  ASSERT_TRUE(pascal(3, 1));
  EXPECT_EQ(C02_P & C02_FLAG_C, C02_FLAG_C) << "a key waits";
  ASSERT_TRUE(pascal(3, 2));
  EXPECT_EQ(C02_X, 3);
}

// ProDOS 8 2.4.2 calls AUXMOVE at boot, with its own code in the language
// card, to put its /RAM driver in auxiliary memory; it then reaches its
// program selector.
class C3ProDOS : public a2test::RomMachine {
 protected:
  C3ProDOS() : RomMachine("a2e-c3prodos", {a2test::SYSTEM_ROM, a2test::DISK_ROM}) {}
};

TEST_F(C3ProDOS, ProDOS242BootsPastAuxmoveToItsSelector) {
  const std::string src = std::string(A2_TESTDATA_DIR) + "/disks/ProDOS_2_4_2.po";
  if (!std::filesystem::exists(src))
    GTEST_SKIP() << src << " is missing (the shared test data lies beside the checkout): the "
                           "ProDOS boot through AUXMOVE is not checked";
  const std::string image = dir.file("prodos.po");
  std::error_code ec;
  std::filesystem::copy_file(src, image, ec);
  ASSERT_FALSE(ec) << ec.message();
  std::filesystem::permissions(image, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add, ec);
  a2_load_disk(0, A2_DISK_LAYOUT_PRODOS, image.c_str());
  c02_reset(a2_mmu_peek, a2_mmu_poke);
  uint32_t steps = 0;
  const auto selector = [&steps] {
    if (++steps % 20000) return false;
    for (int r = 0; r < a2test::TEXT_ROWS; ++r)
      if (a2test::text_row(r).find("RETURN:SELECT") != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(a2test::run_until(selector, 100000000)) << a2test::dump();
}

}  // namespace

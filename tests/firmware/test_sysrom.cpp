// The system ROM running on the machine: cold and warm reset, the boot scan,
// the monitor's commands, GETLN editing, scrolling, BRK and 80 columns. Each
// test starts the machine in a temporary directory that holds only
// APPLE2E.ROM, so every slot is empty unless the test fills one; keys go in
// through the keyboard latch, one at a time, once the ROM has cleared it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "65c02.h"
#include "a2disk.h"
#include "a2iou.h"
#include "a2main.h"
#include "a2mmu.h"
#include "a2test.h"
#include "a2vars.h"
#include "a2video.h"
#include "sysrom_machine.h"

namespace {

using sysrom::SysRom;
constexpr int ROWS = a2test::TEXT_ROWS;
constexpr uint32_t STEP_LIMIT = sysrom::STEP_LIMIT;

TEST_F(SysRom, ColdResetShowsTheBannerAndThePrompt) {
  ASSERT_TRUE(wait_for_key());
  const uint32_t cycles = waited;
  std::printf("cold reset to the \"*\" prompt: %u cycles\n", cycles);
  RecordProperty("cold_reset_cycles", std::to_string(cycles));
  const std::vector<std::string> rows = screen();
  EXPECT_EQ(rows[0], "          A2E ENHANCED //E ROM") << dump();
  EXPECT_EQ(rows[1], "*") << dump();
  for (int r = 2; r < ROWS; ++r) EXPECT_EQ(rows[r], "") << r;
  EXPECT_EQ(A2_MAIN[0x03F4], A2_MAIN[0x03F3] ^ 0xA5) << "power-up byte";
  EXPECT_EQ(A2_MAIN[0x24], 1) << "cursor after the prompt";
  EXPECT_EQ(A2_80VIDEO, 0);
  EXPECT_EQ(A2_80STORE, 0);
  EXPECT_EQ(A2_GRAPHICS, 0);
  EXPECT_EQ(A2_PAGE2, 0);
  EXPECT_EQ(A2_ALTCHAR, 0);
  EXPECT_EQ(A2_RDBSRAM, 0);
}

TEST_F(SysRom, DepositExamineAndRunAProgram) {
  ASSERT_TRUE(type("300: A9 C1 20 ED FD A9 8D 4C ED FD\r"));
  const uint8_t prog[] = {0xA9, 0xC1, 0x20, 0xED, 0xFD, 0xA9, 0x8D, 0x4C, 0xED, 0xFD};
  for (size_t i = 0; i < sizeof prog; ++i) EXPECT_EQ(A2_MAIN[0x300 + i], prog[i]) << i;
  ASSERT_TRUE(type("300.309\r"));
  EXPECT_GE(row_of("0300- A9 C1 20 ED FD A9 8D 4C"), 0) << dump();
  const int next = row_of("0308- ED FD");
  EXPECT_GE(next, 0) << dump();
  ASSERT_TRUE(type("300G\r"));
  const std::vector<std::string> rows = screen();
  const int go = row_of("*300G");
  ASSERT_GE(go, 0) << dump();
  EXPECT_EQ(rows[go + 1], "A") << dump();
  EXPECT_EQ(rows[go + 2], "*") << "the RTS comes back to the prompt\n" << dump();
}

TEST_F(SysRom, ExamineForms) {
  ASSERT_TRUE(type("300: 11 22 33 44 55 66 77 88 99 AA\r"));
  struct Case {
    const char *keys, *line;
  } cases[] = {
      {"302\r", "0302- 33"},
      {"\r", "0303- 44 55 66 77"},  // empty line: on to the next multiple of 8
      {"304.30A\r", "0304- 55 66 77 88"},
      {".30C\r", "030B- 00 00"},  // from where the last one stopped
      {"30a\r", "030A- 00"},   // lower case digits
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(type(c.keys));
    EXPECT_GE(row_of(c.line), 0) << c.keys << "\n" << dump();
  }
  EXPECT_GE(row_of("0308- 99 AA"), 0) << dump();
}

TEST_F(SysRom, ErrorsBeepAndKeepThePrompt) {
  ASSERT_TRUE(type("300\r"));
  EXPECT_EQ(clicks, 0);
  ASSERT_TRUE(type("Q\r"));
  EXPECT_GT(clicks, 0) << "the bell";
  const std::vector<std::string> rows = screen();
  const int q = row_of("*Q");
  ASSERT_GE(q, 0) << dump();
  EXPECT_EQ(rows[q + 1], "*") << dump();
}

TEST_F(SysRom, DisassemblesTwentyLines) {
  ASSERT_TRUE(type("300: A9 C8 20 ED FD 0F B2 3C 7C 34 12 D0 F1 60\r300L\r"));
  const std::vector<std::string> rows = screen();
  const int top = row_of("0300-");
  ASSERT_GE(top, 0) << dump();
  // $0F (BBR0 to the processor) is not the enhanced monitor's: one byte.
  const char *want[] = {"0300-   A9 C8       LDA   #$C8",     "0302-   20 ED FD    JSR   $FDED",
                        "0305-   0F          ???",            "0306-   B2 3C       LDA   ($3C)",
                        "0308-   7C 34 12    JMP   ($1234,X)", "030B-   D0 F1       BNE   $02FE",
                        "030D-   60          RTS"};
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(rows[top + i], want[i]) << dump();
  // The zeros after the RTS are BRKs, one byte each as the monitor lists
  // zeroed memory (INSDS2's length).
  EXPECT_EQ(rows[top + 7], "030E-   00          BRK") << dump();
  EXPECT_EQ(rows[top + 19].substr(0, 5), "031A-") << "20 lines\n" << dump();
  EXPECT_EQ(rows[top + 20], "*") << dump();
}

TEST_F(SysRom, GetlnBackspaceAndCancel) {
  ASSERT_TRUE(type("3FF\x08\x08" "01\r"));  // typed "3FF", back two, "01": "301"
  const uint8_t line[] = {0xB3, 0xB0, 0xB1, 0x8D};
  for (size_t i = 0; i < sizeof line; ++i) EXPECT_EQ(A2_MAIN[0x200 + i], line[i]) << i;
  EXPECT_GE(row_of("0301- 00"), 0) << dump();
  EXPECT_GE(row_of("*301"), 0) << "the rest of the line is cleared\n" << dump();
  ASSERT_TRUE(type("1234\x18"));
  const int cancel = row_of("*1234\\");
  ASSERT_GE(cancel, 0) << dump();
  ASSERT_TRUE(type("302\r"));
  const std::vector<std::string> rows = screen();
  EXPECT_EQ(rows[cancel + 1], "*302") << dump();
  EXPECT_EQ(rows[cancel + 2], "0302- 00") << dump();
  // Back over "303", then ctrl-U (right arrow) three times picks it up again.
  ASSERT_TRUE(type("303\x08\x08\x08\x15\x15\x15\r"));
  EXPECT_EQ(A2_MAIN[0x200], 0xB3);
  EXPECT_EQ(A2_MAIN[0x201], 0xB0);
  EXPECT_EQ(A2_MAIN[0x202], 0xB3);
  EXPECT_GE(row_of("0303- 00"), 0) << dump();
}

// A backspace with nothing left to take back steps onto the prompt and
// starts a new prompt line: BASIC.SYSTEM hands GETLN a backspace after each
// of its commands to have the prompt shown again.
TEST_F(SysRom, GetlnBackspacePastThePromptStartsANewLine) {
  ASSERT_TRUE(type("12\x08\x08\x08"));
  const int first = last_row_of("*12");
  ASSERT_GE(first, 0) << dump();
  ASSERT_TRUE(type("301\r"));
  const std::vector<std::string> rows = screen();
  EXPECT_EQ(rows[first + 1], "*301") << dump();
  EXPECT_EQ(rows[first + 2], "0301- 00") << dump();
  const uint8_t line[] = {0xB3, 0xB0, 0xB1, 0x8D};
  for (size_t i = 0; i < sizeof line; ++i) EXPECT_EQ(A2_MAIN[0x200 + i], line[i]) << i;
}

// GETLN echoes the keys in normal text while INVERSE is on; the prompt and
// what the command prints come out inverse.
TEST_F(SysRom, GetlnEchoesInNormalTextWhateverInvflgSays) {
  ASSERT_TRUE(type("I\r300\r"));
  const int r = last_row_of("*300");
  ASSERT_GE(r, 0) << dump();
  const uint16_t base = uint16_t(0x400 + (r % 8) * 0x80 + (r / 8) * 0x28);
  const uint8_t typed[] = {0x2A, 0xB3, 0xB0, 0xB0};  // inverse "*", then "300" normal
  for (size_t i = 0; i < sizeof typed; ++i) EXPECT_EQ(A2_MAIN[base + i], typed[i]) << i;
  const uint16_t next = uint16_t(0x400 + ((r + 1) % 8) * 0x80 + ((r + 1) / 8) * 0x28);
  EXPECT_EQ(A2_MAIN[next], 0x30) << "the dump's \"0\" in inverse";
  EXPECT_EQ(A2_MAIN[0x32], 0x3F) << "INVFLG as the I command left it";
}

TEST_F(SysRom, ScrollsAtTheBottomOfTheWindow) {
  ASSERT_TRUE(type("0.FF\r"));  // 32 lines: banner and command scroll away
  const std::vector<std::string> rows = screen();
  EXPECT_EQ(rows[0].substr(0, 5), "0048-") << dump();
  EXPECT_EQ(rows[22].substr(0, 5), "00F8-") << dump();
  EXPECT_EQ(rows[23], "*") << dump();
  EXPECT_EQ(A2_MAIN[0x25], 23) << "cursor on the bottom line";
}

TEST_F(SysRom, BrkShowsTheRegistersAndGResumes) {
  ASSERT_TRUE(type("300: A9 01 A2 02 A0 03 00 EA A9 C2 20 ED FD 60\r300G\r"));
  const int brk = row_of("0306- A=01 X=02 Y=03 P=");
  ASSERT_GE(brk, 0) << dump();
  EXPECT_NE(screen()[brk].find(" S="), std::string::npos) << dump();
  EXPECT_GT(clicks, 0) << "the bell";
  EXPECT_EQ(screen()[brk + 1], "*") << dump();
  ASSERT_TRUE(type("G\r"));  // on after the BRK's signature byte
  const std::vector<std::string> rows = screen();
  EXPECT_EQ(rows[brk + 2], "B") << dump();
  EXPECT_EQ(rows[brk + 3], "*") << dump();
}

TEST_F(SysRom, LowResolutionPlotLinesAndScrn) {
  // SETCOL 10; PLOT (3, 5); SCRN (3, 5) -> $06; VLINE x=39 y=16..32; RTS.
  ASSERT_TRUE(type("300: A9 0A 20 64 F8 A9 05 A0 03 20 00 F8 A9 05 A0 03 20 71 F8 85 06 "
                   "A9 20 85 2D A9 10 A0 27 20 28 F8 60\r300G\r"));
  EXPECT_EQ(A2_MAIN[0x06], 0x0A) << "SCRN reads back the colour";
  EXPECT_EQ(A2_MAIN[0x0503] >> 4, 0xA) << "odd row: the high nibble of text row 2";
  for (int r = 8; r <= 16; ++r) {
    const uint8_t b = A2_MAIN[0x400 + (r % 8) * 128 + (r / 8) * 40 + 39];
    EXPECT_EQ(b & 0x0F, 0xA) << "VLINE, text row " << r;
    if (r < 16) {
      EXPECT_EQ(b >> 4, 0xA) << "VLINE, text row " << r;
    }
  }
}

TEST_F(SysRom, PreadCountsThePaddleTimer) {
  ASSERT_TRUE(type("300: A2 01 20 1E FB 84 06 60\r"));  // PREAD paddle 1 -> $06
  for (int v : {0, 1, 100, 254, 255}) {
    A2_PDL1_VALUE = v;
    ASSERT_TRUE(type("300G\r"));
    EXPECT_NEAR(A2_MAIN[0x06], v, 1) << v;
  }
}

TEST_F(SysRom, InterruptsGoThroughPageThree) {
  // 300: CLI / LDA $07 / BEQ 301 / SEI / RTS; the handler at 310: INC $07 / RTI.
  // IRQ through $03FE, NMI through the JMP at $03FB.
  struct Case {
    const char *name, *vector;
    void (*raise)(c02_peek_fn, c02_poke_fn);
  } cases[] = {
      {"IRQ", "3FE: 10 03\r", c02_irq},
      {"NMI", "3FB: 4C 10 03\r", c02_nmi},
  };
  ASSERT_TRUE(type("300: 58 A5 07 F0 FC 78 60\r310: E6 07 40\r"));
  for (const Case &c : cases) {
    A2_MAIN[0x07] = 0;
    ASSERT_TRUE(type(c.vector));
    ASSERT_TRUE(type("300G"));
    a2_key_down('\r');
    for (int i = 0; i < 100000 && !(C02_PC >= 0x301 && C02_PC < 0x305); ++i) a2_cycle();
    ASSERT_TRUE(C02_PC >= 0x301 && C02_PC < 0x305) << c.name;
    c.raise(a2_mmu_peek, a2_mmu_poke);
    ASSERT_TRUE(wait_for_key()) << c.name;
    EXPECT_EQ(A2_MAIN[0x07], 1) << c.name;
    const int go = last_row_of("*300G");
    ASSERT_GE(go, 0) << c.name;
    EXPECT_EQ(screen()[go + 1], "*") << c.name << "\n" << dump();
  }
}

// An IRQ taken while the internal ROM is in runs its handler with the slot
// ROMs in place, and the interrupted code gets the internal ROM back.
TEST_F(SysRom, AnInterruptWithTheInternalRomInSeesTheSlots) {
  // 300: CLI / STA $C007 / LDA $07 / BEQ 304 / LDA $C015 / STA $09 /
  //      STA $C006 / SEI / RTS; handler at 320: LDA $C015 / STA $08 /
  //      INC $07 / RTI.
  ASSERT_TRUE(type("300: 58 8D 07 C0 A5 07 F0 FC AD 15 C0 85 09 8D 06 C0 78 60\r"));
  ASSERT_TRUE(type("320: AD 15 C0 85 08 E6 07 40\r3FE: 20 03\r"));
  A2_MAIN[0x07] = 0;
  ASSERT_TRUE(type("300G"));
  a2_key_down('\r');
  for (int i = 0; i < 100000 && !(C02_PC >= 0x304 && C02_PC < 0x308); ++i) a2_cycle();
  ASSERT_TRUE(C02_PC >= 0x304 && C02_PC < 0x308);
  ASSERT_EQ(A2_INTROM, 1);
  c02_irq(a2_mmu_peek, a2_mmu_poke);
  ASSERT_TRUE(wait_for_key());
  EXPECT_EQ(A2_MAIN[0x07], 1);
  EXPECT_EQ(A2_MAIN[0x08] & 0x80, 0) << "the handler sees the slot ROMs";
  EXPECT_EQ(A2_MAIN[0x09] & 0x80, 0x80) << "the program gets the internal ROM back";
  EXPECT_EQ(A2_INTROM, 0);
}

TEST_F(SysRom, MoveVerifyAndTheRegisters) {
  ASSERT_TRUE(type("800: 11 22 33 44\r900<800.803M\r"));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(A2_MAIN[0x900 + i], A2_MAIN[0x800 + i]) << i;
  ASSERT_TRUE(type("901: 23 33 45\r900<800.803V\r"));
  const std::vector<std::string> rows = screen();
  const int v = row_of("*900<800.803V");
  ASSERT_GE(v, 0) << dump();
  EXPECT_EQ(rows[v + 1], "0801-22 (23)") << dump();
  EXPECT_EQ(rows[v + 2], "0803-44 (45)") << dump();
  EXPECT_EQ(rows[v + 3], "*") << dump();
  // Ctrl-E, then ":" stores into the saved registers that G restores:
  // 300: STA $06 / STX $07 / STY $08 / RTS.
  ASSERT_TRUE(type("300: 85 06 86 07 84 08 60\r\x05:01 02 03\r\x05\r300G\r"));
  EXPECT_GE(row_of(" A=01 X=02 Y=03"), 0) << dump();
  EXPECT_EQ(A2_MAIN[0x06], 0x01);
  EXPECT_EQ(A2_MAIN[0x07], 0x02);
  EXPECT_EQ(A2_MAIN[0x08], 0x03);
}

TEST_F(SysRom, OutputBeyondTheWindowStartsANewLine) {
  // 300: LDA #45 / STA CH / LDA #"Z" / JSR COUT / RTS: column 45 of a
  // 40-column window would land in the next row's bytes; it wraps instead.
  ASSERT_TRUE(type("300: A9 2D 85 24 A9 DA 20 ED FD 60\r300G\r"));
  const int go = row_of("*300G");
  ASSERT_GE(go, 0) << dump();
  const std::vector<std::string> rows = screen();
  EXPECT_EQ(rows[go + 1], "") << dump();
  EXPECT_EQ(rows[go + 2], "Z") << dump();
  for (int r = 0; r < ROWS; ++r) {
    if (r != go + 2) {
      EXPECT_EQ(rows[r].find('Z'), std::string::npos) << r << "\n" << dump();
    }
  }
}

TEST_F(SysRom, RdkeyReturnsEscapeAndRdcharTakesTheSequence) {
  // 300: JSR RDKEY / STA $06 / JSR RDCHAR / STA $07 / RTS; keys Esc, then
  // Esc K, A (escape mode lasts over K; A is its last move), Z.
  ASSERT_TRUE(type("300: 20 0C FD 85 06 20 35 FD 85 07 60\r300G\r\x1b\x1bKAZ"));
  EXPECT_EQ(A2_MAIN[0x06], 0x9B) << "RDKEY: Escape as it is";
  EXPECT_EQ(A2_MAIN[0x07], 0xDA) << "RDCHAR: the key after the sequence";
}

// Escape mode as a typist meets it in GETLN: I, J, K, M and the arrows
// move the cursor and stay in it; A, B, C, D move once and leave it; E and
// F clear to the end of the line and window; another key leaves it unused.
TEST_F(SysRom, EscapeModeMovesAndClears) {
  ASSERT_TRUE(wait_for_key());
  struct Case {
    const char *keys;
    int ch, cv;
  } cases[] = {
      {"\x1bKKKQ", 13, 5},                       // three right, Q ends the mode unused
      {"\x1bJJMMMQ", 8, 8},                      // left twice, down three times
      {"\x1bIQ", 10, 4},                         // up
      {"\x1b\x0b\x08\x08\x15\x0aQ", 9, 5},  // the arrows: up, left, left, right, down
      {"\x1b" "A", 11, 5},                       // once right, and the mode is over
      {"\x1b" "b", 9, 5},
      {"\x1b" "C", 10, 6},
      {"\x1b" "D", 10, 4},
  };
  const auto start = [this] {
    ASSERT_TRUE(call(0xFC58));  // HOME
    for (int r = 5; r <= 6; ++r)
      for (int c = 0; c < 40; ++c)
        A2_MAIN[0x400 + (r % 8) * 0x80 + (r / 8) * 0x28 + c] = 'X' | 0x80;
    A2_MAIN[0x24] = 10;
    A2_MAIN[0x25] = 5;
    ASSERT_TRUE(call(0xFC22));  // VTAB
    // 300: JSR RDCHAR / STA $06 / RTS
    const uint8_t prog[] = {0x20, 0x35, 0xFD, 0x85, 0x06, 0x60};
    for (size_t i = 0; i < sizeof prog; ++i) A2_MAIN[0x300 + i] = prog[i];
    const uint8_t stub[] = {0x20, 0x00, 0x03, 0x4C, 0x83, 0x03};
    for (size_t i = 0; i < sizeof stub; ++i) A2_MAIN[0x380 + i] = stub[i];
    C02_PC = 0x0380;
  };
  // Each sequence leaves RDCHAR waiting for an ordinary key, which it returns.
  const auto finish = [this](const char *keys) {
    A2_KEYBOARD = 'Z' | 0x80;
    ASSERT_TRUE(a2test::run_until([] { return C02_PC == 0x0383; }, STEP_LIMIT, &waited)) << keys;
    EXPECT_EQ(A2_MAIN[0x06], 'Z' | 0x80) << keys;
  };
  for (const Case &c : cases) {
    start();
    ASSERT_TRUE(type(c.keys)) << c.keys;
    EXPECT_EQ(A2_MAIN[0x24], c.ch) << c.keys;
    EXPECT_EQ(A2_MAIN[0x25], c.cv) << c.keys;
    finish(c.keys);
  }
  start();
  ASSERT_TRUE(type("\x1b" "E"));
  std::vector<std::string> rows = screen();
  EXPECT_EQ(rows[5], std::string(10, 'X')) << dump();
  EXPECT_EQ(rows[6], std::string(40, 'X')) << dump();
  finish("Esc E");
  start();
  ASSERT_TRUE(type("\x1b" "f"));
  rows = screen();
  EXPECT_EQ(rows[5], std::string(10, 'X')) << dump();
  EXPECT_EQ(rows[6], "") << dump();
  finish("Esc F");
}

TEST_F(SysRom, EightyColumnsUseTheAuxiliaryPage) {
  ASSERT_TRUE(type("C300G\r"));
  EXPECT_EQ(A2_80VIDEO, 1);
  EXPECT_EQ(A2_80STORE, 1);
  EXPECT_EQ(A2_PAGE2, 0);
  EXPECT_EQ(A2_MAIN[0x36] | A2_MAIN[0x37] << 8, 0xC307) << "CSW";
  EXPECT_EQ(A2_MAIN[0x38] | A2_MAIN[0x39] << 8, 0xC305) << "KSW";
  EXPECT_EQ(A2_AUX[0x400], '*' | 0x80) << "column 0 is on the auxiliary page";
  ASSERT_TRUE(type("300.301\r"));
  EXPECT_EQ(A2_AUX[0x480], '0' | 0x80);
  EXPECT_EQ(A2_MAIN[0x480], '3' | 0x80);
  EXPECT_EQ(screen()[1], "0300- 00 00") << dump();
  ASSERT_TRUE(type("0.FF\r"));  // scrolls both pages
  std::vector<std::string> rows = screen();
  EXPECT_EQ(rows[22].substr(0, 5), "00F8-") << dump();
  EXPECT_EQ(rows[23], "*") << dump();
  ASSERT_TRUE(type("300L\r"));  // a line wider than 40 columns stays whole
  ASSERT_TRUE(type(std::string(50, '3') + "\r"));
  rows = screen();
  EXPECT_EQ(rows[21], "*" + std::string(50, '3')) << dump();
  ASSERT_TRUE(type("\x1b" "4"));
  EXPECT_EQ(A2_80VIDEO, 0);
  EXPECT_EQ(A2_80STORE, 0);
  EXPECT_EQ(A2_MAIN[0x21], 40) << "window width";
  ASSERT_TRUE(type("\r"));
  ASSERT_GE(row_of("*"), 0) << dump();
}

TEST_F(SysRom, PrintingThroughAHookAtC300PrintsTheFirstCharacter) {
  // 300: CSW = $C300 / LDX #$5A / LDY #$A5 / LDA #"A" / JSR COUT / STA $06 /
  // STX $07 / STY $08 / LDA #"B" / JSR COUT / RTS.
  ASSERT_TRUE(type("300: A9 00 85 36 A9 C3 85 37 A2 5A A0 A5 A9 C1 20 ED FD 85 06 86 07 84 08 "
                   "A9 C2 20 ED FD 60\r300G\r"));
  EXPECT_EQ(A2_80VIDEO, 1);
  EXPECT_EQ(A2_MAIN[0x36] | A2_MAIN[0x37] << 8, 0xC307) << "CSW";
  EXPECT_EQ(screen()[0], "AB") << dump();
  EXPECT_EQ(screen()[1], "*") << dump();
  EXPECT_EQ(A2_MAIN[0x06], 0xC1) << "A kept, as COUT keeps it";
  EXPECT_EQ(A2_MAIN[0x07], 0x5A) << "X kept";
  EXPECT_EQ(A2_MAIN[0x08], 0xA5) << "Y kept";
}

// The BASIC's cold ($E000, ctrl-B) and warm ($E003, ctrl-C) entries reach its
// "]" prompt; CALL -151 comes back to the monitor. (The ROM has a BASIC
// now: these entries used to say there was none.)
TEST_F(SysRom, BasicEntriesReachItsPromptAndCallComesBack) {
  ASSERT_TRUE(wait_for_key());
  // 300: JMP $E003, as a program leaving for BASIC's warm start does.
  ASSERT_TRUE(type("300: 4C 03 E0\r"));
  for (const char *keys : {"E000G\r", "300G\r", "\x02\r", "\x03\r", "1\x03\r", "300.301\x02\r"}) {
    ASSERT_TRUE(type("\x1b@"));  // a clear screen, the prompt on the top line
    ASSERT_TRUE(type(keys)) << keys;
    const int prompt = last_row_of("]");
    ASSERT_GE(prompt, 1) << keys << "\n" << dump();
    EXPECT_EQ(screen()[prompt], "]") << keys << "\n" << dump();
    EXPECT_EQ(A2_MAIN[0x33], 0xDD) << "the prompt character: " << keys;
    EXPECT_EQ(A2_MAIN[0x24], 1) << keys;
    ASSERT_TRUE(type("CALL -151\r")) << keys;
    EXPECT_EQ(screen()[last_row_of("*")], "*") << keys << "\n" << dump();
  }
}

TEST_F(SysRom, CtrlYCallsTheUserVector) {
  ASSERT_TRUE(wait_for_key());
  EXPECT_EQ(A2_MAIN[0x3F8], 0x4C) << "cold reset puts a JMP at $03F8";
  EXPECT_EQ(A2_MAIN[0x3F9] | A2_MAIN[0x3FA] << 8, 0xFF65) << "to the monitor";
  ASSERT_TRUE(type("\x19\r"));
  EXPECT_GT(clicks, 0) << "the monitor's bell";
  EXPECT_EQ(screen()[2], "*") << dump();

  // 310: LDA #"Y" / JSR COUT / JSR CROUT / RTS; the line goes on after it.
  ASSERT_TRUE(type("310: A9 D9 20 ED FD 20 8E FD 60\r3F8: 4C 10 03\r"));
  for (const char *keys : {"\x19 300\r", "5\x19 300\r"}) {
    ASSERT_TRUE(type("\x1b@"));
    ASSERT_TRUE(type(keys)) << keys;
    const std::vector<std::string> rows = screen();
    EXPECT_EQ(rows[1], "Y") << keys << "\n" << dump();
    EXPECT_EQ(rows[2], "0300- 00") << keys << "\n" << dump();
    EXPECT_EQ(rows[3], "*") << keys << "\n" << dump();
  }
  c02_reset(a2_mmu_peek, a2_mmu_poke);  // warm: the user's vector stays
  ASSERT_TRUE(wait_for_key());
  EXPECT_EQ(A2_MAIN[0x3F9] | A2_MAIN[0x3FA] << 8, 0x0310);
}

// INSDS2 gives every opcode the length the enhanced //e monitor's
// disassembler gives it, not the processor's: BRK is one byte (L lists
// zeroed memory one address a line), and so is every opcode the monitor
// does not decode: the undefined ones, the bit instructions and WAI/STP,
// which its 65C02 lacks. DOS's relocator walks code by these lengths.
constexpr uint8_t MONITOR_LENGTH[256] = {
    // 0 1  2  3  4  5  6  7  8  9  A  B  C  D  E  F
    1, 2, 1, 1, 2, 2, 2, 1, 1, 2, 1, 1, 3, 3, 3, 1,  // 0x: BRK ORA TSB ASL PHP
    2, 2, 2, 1, 2, 2, 2, 1, 1, 3, 1, 1, 3, 3, 3, 1,  // 1x: BPL (zp) TRB CLC INC A
    3, 2, 1, 1, 2, 2, 2, 1, 1, 2, 1, 1, 3, 3, 3, 1,  // 2x: JSR AND BIT ROL PLP
    2, 2, 2, 1, 2, 2, 2, 1, 1, 3, 1, 1, 3, 3, 3, 1,  // 3x: BMI BIT zp,X SEC DEC A
    1, 2, 1, 1, 1, 2, 2, 1, 1, 2, 1, 1, 3, 3, 3, 1,  // 4x: RTI EOR LSR PHA JMP
    2, 2, 2, 1, 1, 2, 2, 1, 1, 3, 1, 1, 1, 3, 3, 1,  // 5x: BVC CLI PHY
    1, 2, 1, 1, 2, 2, 2, 1, 1, 2, 1, 1, 3, 3, 3, 1,  // 6x: RTS ADC STZ ROR PLA
    2, 2, 2, 1, 2, 2, 2, 1, 1, 3, 1, 1, 3, 3, 3, 1,  // 7x: BVS SEI PLY JMP (a,X)
    2, 2, 1, 1, 2, 2, 2, 1, 1, 2, 1, 1, 3, 3, 3, 1,  // 8x: BRA STA STY STX BIT #
    2, 2, 2, 1, 2, 2, 2, 1, 1, 3, 1, 1, 3, 3, 3, 1,  // 9x: BCC TYA TXS STZ
    2, 2, 2, 1, 2, 2, 2, 1, 1, 2, 1, 1, 3, 3, 3, 1,  // Ax: LDY LDA LDX TAY TAX
    2, 2, 2, 1, 2, 2, 2, 1, 1, 3, 1, 1, 3, 3, 3, 1,  // Bx: BCS CLV TSX
    2, 2, 1, 1, 2, 2, 2, 1, 1, 2, 1, 1, 3, 3, 3, 1,  // Cx: CPY CMP DEC INY DEX
    2, 2, 2, 1, 1, 2, 2, 1, 1, 3, 1, 1, 1, 3, 3, 1,  // Dx: BNE CLD PHX
    2, 2, 1, 1, 2, 2, 2, 1, 1, 2, 1, 1, 3, 3, 3, 1,  // Ex: CPX SBC INC INX NOP
    2, 2, 2, 1, 1, 2, 2, 1, 1, 3, 1, 1, 1, 3, 3, 1,  // Fx: BEQ SED PLX
};

TEST_F(SysRom, Insds2GivesTheMonitorsLengthOfEveryOpcode) {
  ASSERT_TRUE(wait_for_key());
  for (int op = 0; op < 256; ++op) {
    A2_MAIN[0x2F] = 0xEE;
    ASSERT_TRUE(call(0xF88E, static_cast<uint8_t>(op))) << op;
    EXPECT_EQ(A2_MAIN[0x2F], MONITOR_LENGTH[op] - 1) << "opcode $" << std::hex << op;
  }
  // The format in $2E tells the addressing modes apart.
  ASSERT_TRUE(call(0xF88E, 0xAD));  // LDA abs
  const uint8_t abs = A2_MAIN[0x2E];
  ASSERT_TRUE(call(0xF88E, 0xBD));  // LDA abs,X
  EXPECT_NE(A2_MAIN[0x2E], abs);
}

// A relocator like DOS's: from $0900, INSDS2 and PCADJ step over each
// instruction until the address reaches $0920, which it must hit exactly.
// The block holds BRKs (an odd run at its end), text in high-bit ASCII and a
// byte the processor takes as BBR0.
TEST_F(SysRom, ARelocationWalkLandsOnTheEndOfTheBlock) {
  ASSERT_TRUE(wait_for_key());
  const uint8_t block[] = {0xA9, 0x01, 0x00, 0x8D, 0x00, 0xC0, 0x00, 0x00,  // LDA # BRK STA BRK BRK
                           0xC7, 0xCF, 0xD7, 0xDF, 0x20, 0xED, 0xFD, 0x0F,  // "GOW_" JSR $0F
                           0xEA};                                           // NOP, then 15 BRKs
  for (unsigned i = 0; i < 0x20; ++i) A2_MAIN[0x900 + i] = i < sizeof block ? block[i] : 0x00;
  // 300: LDA #$00 / STA $3A / LDA #$09 / STA $3B /
  // loop: LDY #0 / LDA ($3A),Y / JSR INSDS2 / JSR PCADJ / STA $3A / STY $3B /
  //       INC $06 / CPY #$09 / BNE out / CMP #$20 / BCC loop / out: RTS
  const uint8_t walk[] = {0xA9, 0x00, 0x85, 0x3A, 0xA9, 0x09, 0x85, 0x3B, 0xA0, 0x00,
                          0xB1, 0x3A, 0x20, 0x8E, 0xF8, 0x20, 0x53, 0xF9, 0x85, 0x3A,
                          0x84, 0x3B, 0xE6, 0x06, 0xC0, 0x09, 0xD0, 0x04, 0xC9, 0x20,
                          0x90, 0xE8, 0x60};
  for (size_t i = 0; i < sizeof walk; ++i) A2_MAIN[0x300 + i] = walk[i];
  A2_MAIN[0x06] = 0;
  ASSERT_TRUE(call(0x0300));
  EXPECT_EQ(A2_MAIN[0x3A] | A2_MAIN[0x3B] << 8, 0x0920);
  EXPECT_EQ(A2_MAIN[0x06], 27) << "instructions walked";
}

// A test program prints its own instructions: INSDS2 for the opcode, then
// $F8EA with X = 3 for the mnemonic and operand, then PCADJ.
TEST_F(SysRom, F8eaPrintsTheMnemonicAndOperand) {
  ASSERT_TRUE(wait_for_key());
  struct Case {
    std::vector<uint8_t> code;
    const char *text;
    uint16_t next;
  } cases[] = {
      {{0xBD, 0x15, 0xC0}, "LDA   $C015,X", 0x0343},
      {{0xD0, 0xFE}, "BNE   $0340", 0x0342},
      {{0x91, 0x3C}, "STA   ($3C),Y", 0x0342},
      {{0x00, 0x11}, "BRK", 0x0341},
      {{0xFF}, "???", 0x0341},
  };
  // 300: LDA #$40 / STA $3A / LDA #$03 / STA $3B / LDX #0 / LDA ($3A,X) /
  //      JSR INSDS2 / LDX #3 / JSR $F8EA / JSR PCADJ / STA $06 / STY $07 / RTS
  const uint8_t prog[] = {0xA9, 0x40, 0x85, 0x3A, 0xA9, 0x03, 0x85, 0x3B, 0xA2, 0x00,
                          0xA1, 0x3A, 0x20, 0x8E, 0xF8, 0xA2, 0x03, 0x20, 0xEA, 0xF8,
                          0x20, 0x53, 0xF9, 0x85, 0x06, 0x84, 0x07, 0x60};
  for (size_t i = 0; i < sizeof prog; ++i) A2_MAIN[0x300 + i] = prog[i];
  for (const Case &c : cases) {
    for (size_t i = 0; i < c.code.size(); ++i) A2_MAIN[0x340 + i] = c.code[i];
    ASSERT_TRUE(call(0xFC58));  // HOME
    ASSERT_TRUE(call(0x0300)) << c.text;
    EXPECT_EQ(screen()[0], c.text) << dump();
    EXPECT_EQ(A2_MAIN[0x06] | A2_MAIN[0x07] << 8, c.next) << c.text;
  }
}

// Integer BASIC reads the rest of an input line through NXTCHAR, with X the
// index of the next character in $0200.
TEST_F(SysRom, NxtcharReadsTheRestOfALine) {
  ASSERT_TRUE(wait_for_key());
  ASSERT_TRUE(call(0xFC58));  // HOME
  A2_MAIN[0x200] = 'R' | 0x80;
  A2_MAIN[0x201] = 'U' | 0x80;
  // 300: LDX #2 / JSR NXTCHAR / STX $06 / JMP $0383
  const uint8_t prog[] = {0xA2, 0x02, 0x20, 0x75, 0xFD, 0x86, 0x06, 0x4C, 0x83, 0x03};
  for (size_t i = 0; i < sizeof prog; ++i) A2_MAIN[0x300 + i] = prog[i];
  C02_PC = 0x0300;
  ASSERT_TRUE(type("NX\x08"));  // typed, back over the X
  A2_KEYBOARD = 0x8D;
  ASSERT_TRUE(a2test::run_until([] { return C02_PC == 0x0383; }, STEP_LIMIT, &waited));
  const uint8_t line[] = {'R' | 0x80, 'U' | 0x80, 'N' | 0x80, 0x8D};
  for (size_t i = 0; i < sizeof line; ++i) EXPECT_EQ(A2_MAIN[0x200 + i], line[i]) << i;
  EXPECT_EQ(A2_MAIN[0x06], 3) << "X: the length";
  EXPECT_EQ(screen()[0], "N") << "the keys echoed\n" << dump();
}

// The monitor runs every command on a line, whatever comes before: a
// loader types "48:D4 N ^C" and expects the ctrl-C to run.
TEST_F(SysRom, TheMonitorRunsEveryCommandOnTheLine) {
  // 3D0: INC $06 / RTS, the last command of each line; 310: RTS, also
  // behind ctrl-Y.
  ASSERT_TRUE(type("3D0: E6 06 60\r310: 60\r3F8: 4C 10 03\r"));
  const char *lines[] = {
      "300:EA N 302:EA 3D0G\r", "300:EA I 3D0G\r",   "N 3D0G\r",      "0\x10 3D0G\r",
      "0\x0b 3D0G\r",          "310G 3D0G\r",       "300.301 3D0G\r", "800<300.301M 3D0G\r",
      "300L 3D0G\r",           "\x05 3D0G\r",       "302 3D0G\r",     "\x19 3D0G\r",
  };
  for (const char *line : lines) {
    A2_MAIN[0x06] = 0;
    A2_MAIN[0x300] = A2_MAIN[0x302] = 0;
    ASSERT_TRUE(type(line)) << line;
    EXPECT_EQ(A2_MAIN[0x06], 1) << "3D0G ran: " << line;
  }
  // The first line: stored, N, stored again.
  A2_MAIN[0x300] = A2_MAIN[0x302] = 0;
  ASSERT_TRUE(type("300:EA N 302:EA 3D0G\r"));
  EXPECT_EQ(A2_MAIN[0x300], 0xEA);
  EXPECT_EQ(A2_MAIN[0x302], 0xEA);
  // I and N set the text mode.
  ASSERT_TRUE(type("I\r"));
  EXPECT_EQ(A2_MAIN[0x32], 0x3F) << "inverse";
  ASSERT_TRUE(type("N\r"));
  EXPECT_EQ(A2_MAIN[0x32], 0xFF) << "normal";
  // An error still drops the rest of the line.
  A2_MAIN[0x06] = 0;
  ASSERT_TRUE(type("Q 3D0G\r"));
  EXPECT_EQ(A2_MAIN[0x06], 0);
  EXPECT_GT(clicks, 0);
}

TEST_F(SysRom, PcadjGivesTheNextInstruction) {
  ASSERT_TRUE(wait_for_key());
  struct Case {
    uint16_t pc;
    uint8_t length;  // $2F: length - 1
    uint16_t next;
  };
  for (const Case &c : {Case{0x1234, 0, 0x1235}, Case{0x12FE, 2, 0x1301}, Case{0x00FF, 1, 0x0101},
                        Case{0xFFFF, 0, 0x0000}}) {
    A2_MAIN[0x3A] = uint8_t(c.pc);
    A2_MAIN[0x3B] = uint8_t(c.pc >> 8);
    A2_MAIN[0x2F] = c.length;
    ASSERT_TRUE(call(0xF953));
    EXPECT_EQ(C02_A | C02_Y << 8, c.next) << std::hex << c.pc;
  }
}

TEST_F(SysRom, InstdspShowsOneLineAndInsds1TheAddress) {
  ASSERT_TRUE(wait_for_key());
  // LDA $C015 at $0300, BNE back at $0303; a card byte at $C600.
  const uint8_t code[] = {0xAD, 0x15, 0xC0, 0xD0, 0xFB};
  for (size_t i = 0; i < sizeof code; ++i) A2_MAIN[0x300 + i] = code[i];
  A2_PERIPH_ROM[6 * A2_SLOT_ROM_SIZE] = 0xEA;  // NOP
  ASSERT_TRUE(type("\x1b@"));
  for (uint16_t at : {0x0300, 0x0303, 0xC600}) {
    A2_MAIN[0x3A] = uint8_t(at);
    A2_MAIN[0x3B] = uint8_t(at >> 8);
    ASSERT_TRUE(call(0xF8D0));
  }
  EXPECT_EQ(A2_MAIN[0x2F], 0) << "INSDS2's length of the last one";
  const std::vector<std::string> rows = screen();
  EXPECT_EQ(rows[0], "0300-   AD 15 C0    LDA   $C015") << dump();
  EXPECT_EQ(rows[1], "0303-   D0 FB       BNE   $0300") << dump();
  EXPECT_EQ(rows[2], "C600-   EA          NOP") << "the slot's ROM, not the internal one\n"
                                                << dump();
  EXPECT_EQ(A2_INTROM, 0);
  // INSDS1: "AAAA-" and INSDS2 of the opcode there.
  A2_MAIN[0x3A] = 0x00;
  A2_MAIN[0x3B] = 0x03;
  ASSERT_TRUE(call(0xF882));
  EXPECT_EQ(A2_MAIN[0x2F], 2);
  EXPECT_EQ(screen()[3].substr(0, 5), "0300-") << dump();
}

TEST_F(SysRom, RomRoutinesCalledWithTheInternalRomOnLeaveItOn) {
  ASSERT_TRUE(wait_for_key());
  A2_MAIN[0x300] = 0xEA;
  A2_MAIN[0x3A] = 0x00;
  A2_MAIN[0x3B] = 0x03;
  a2_mmu_poke(0xC007, 0);  // INTCXROM on
  ASSERT_TRUE(call(0xF8D0));
  EXPECT_EQ(A2_INTROM, 1);
  ASSERT_TRUE(call(0xF88E, 0x4C));
  EXPECT_EQ(A2_INTROM, 1);
  EXPECT_EQ(A2_MAIN[0x2F], 2);
  a2_mmu_poke(0xC006, 0);
  ASSERT_TRUE(call(0xF88E, 0x4C));
  EXPECT_EQ(A2_INTROM, 0);
}

TEST_F(SysRom, Fe1fReturnsTheCarryAsItCame) {
  ASSERT_TRUE(wait_for_key());
  // SEC / JSR $FE1F / BCS: not a IIgs.
  ASSERT_TRUE(call(0xFE1F, 0, 0, 0, 0x05));
  EXPECT_EQ(C02_P & C02_FLAG_C, C02_FLAG_C);
  ASSERT_TRUE(call(0xFE1F, 0, 0, 0, 0x04));
  EXPECT_EQ(C02_P & C02_FLAG_C, 0);
}

// A program tells the machine by the identification bytes (Apple II
// Miscellaneous Technical Note #7), read with the ROM switched in: an
// enhanced //e, not the //e Card for the Macintosh.
TEST_F(SysRom, IdentificationBytesSayEnhancedIIe) {
  ASSERT_TRUE(wait_for_key());
  a2_mmu_peek(0xC083);  // language-card RAM in: the program puts ROM back
  a2_mmu_peek(0xC083);
  // 300: LDA $C082 / LDA $FBB3 / STA $06 / LDA $FBC0 / STA $07 /
  //      LDA $FBBF / STA $08 / LDA $FBDD / STA $09 / RTS
  const uint8_t prog[] = {0xAD, 0x82, 0xC0, 0xAD, 0xB3, 0xFB, 0x85, 0x06, 0xAD, 0xC0,
                          0xFB, 0x85, 0x07, 0xAD, 0xBF, 0xFB, 0x85, 0x08, 0xAD, 0xDD,
                          0xFB, 0x85, 0x09, 0x60};
  for (size_t i = 0; i < sizeof prog; ++i) A2_MAIN[0x300 + i] = prog[i];
  ASSERT_TRUE(call(0x0300));
  EXPECT_EQ(A2_MAIN[0x06], 0x06) << "$FBB3: a //e";
  EXPECT_EQ(A2_MAIN[0x07], 0xE0) << "$FBC0: enhanced";
  EXPECT_EQ(A2_MAIN[0x08], 0x00) << "$FBBF";
  EXPECT_NE(A2_MAIN[0x09], 0x02) << "$FBDD: not the //e Card";
}

TEST_F(SysRom, OldbrkInTheBrkVectorShowsTheRegisters) {
  ASSERT_TRUE(wait_for_key());
  EXPECT_EQ(A2_MAIN[0x3F0] | A2_MAIN[0x3F1] << 8, 0xFA59) << "reset points $03F0 at OLDBRK";
  A2_MAIN[0x3F0] = 0x00;  // as DOS does it: store $FA59 itself, then a BRK
  // 300: LDA #$59 / STA $3F0 / LDA #$FA / STA $3F1 / LDX #$44 / LDY #$55 /
  //      LDA #$66 / BRK
  ASSERT_TRUE(type("300: A9 59 8D F0 03 A9 FA 8D F1 03 A2 44 A0 55 A9 66 00 EA\r300G\r"));
  const int brk = row_of("0310- A=66 X=44 Y=55 P=");
  ASSERT_GE(brk, 0) << dump();
  EXPECT_EQ(screen()[brk + 1], "*") << dump();
  EXPECT_EQ(A2_MAIN[0x45], 0x66);
  EXPECT_EQ(A2_MAIN[0x46], 0x44);
  EXPECT_EQ(A2_MAIN[0x47], 0x55);
  EXPECT_EQ(A2_MAIN[0x3A] | A2_MAIN[0x3B] << 8, 0x0312) << "resume address";
  // REGDSP shows them again.
  ASSERT_TRUE(type("\x1b@"));
  ASSERT_TRUE(call(0xFAD7));
  EXPECT_EQ(screen()[0].substr(0, 15), " A=66 X=44 Y=55") << dump();
}

TEST_F(SysRom, MoveVerifyAndGetnumAsProgramsCallThem) {
  ASSERT_TRUE(wait_for_key());
  for (int i = 0; i < 16; ++i) A2_MAIN[0x2000 + i] = uint8_t(0x10 + i);
  auto set = [](uint16_t cell, uint16_t v) {
    A2_MAIN[cell] = uint8_t(v);
    A2_MAIN[cell + 1] = uint8_t(v >> 8);
  };
  set(0x3C, 0x2000);  // A1
  set(0x3E, 0x200F);  // A2
  set(0x42, 0x3000);  // A4
  ASSERT_TRUE(call(0xFE2C));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(A2_MAIN[0x3000 + i], 0x10 + i) << i;
  EXPECT_EQ(A2_MAIN[0x3C] | A2_MAIN[0x3D] << 8, 0x2010);
  EXPECT_EQ(A2_MAIN[0x42] | A2_MAIN[0x43] << 8, 0x3010);
  A2_MAIN[0x3005] = 0x99;
  set(0x3C, 0x2000);
  set(0x42, 0x3000);
  ASSERT_TRUE(call(0xFC58));  // HOME
  ASSERT_TRUE(call(0xFE36));
  EXPECT_EQ(screen()[0], "2005-15 (99)") << dump();
  EXPECT_EQ(screen()[1], "") << dump();
  // GETNUM: the hex number at IN,Y.
  const char line[] = "1a2F.";
  for (size_t i = 0; i < sizeof line - 1; ++i) A2_MAIN[0x200 + i] = uint8_t(line[i] | 0x80);
  A2_MAIN[0x205] = 0x8D;
  ASSERT_TRUE(call(0xFFA7, 0, 0, 0));
  EXPECT_EQ(A2_MAIN[0x3E] | A2_MAIN[0x3F] << 8, 0x1A2F);
  EXPECT_EQ(C02_Y, 4);
  EXPECT_EQ(C02_A, '.' | 0x80);
}

TEST_F(SysRom, TextEntriesBetweenTheOldOnes) {
  ASSERT_TRUE(wait_for_key());
  // SETWND: window from row 5; TABV: cursor line; ADVANCE: one column on,
  // and past the window's end a new line.
  ASSERT_TRUE(call(0xFB4B, 5));
  EXPECT_EQ(A2_MAIN[0x22], 5);
  EXPECT_EQ(A2_MAIN[0x23], 24);
  EXPECT_EQ(A2_MAIN[0x25], 23);
  ASSERT_TRUE(call(0xFB5B, 10));
  EXPECT_EQ(A2_MAIN[0x25], 10);
  A2_MAIN[0x24] = 38;
  ASSERT_TRUE(call(0xFBF4));
  EXPECT_EQ(A2_MAIN[0x24], 39);
  ASSERT_TRUE(call(0xFBF4));
  EXPECT_EQ(A2_MAIN[0x24], 0);
  EXPECT_EQ(A2_MAIN[0x25], 11);
  // GBASCALC: the row base; NXTCOL: the next colour.
  ASSERT_TRUE(call(0xF847, 9));
  EXPECT_EQ(A2_MAIN[0x26] | A2_MAIN[0x27] << 8, 0x0480 + 0x28);
  A2_MAIN[0x30] = 0x55;
  ASSERT_TRUE(call(0xF85F));
  EXPECT_EQ(A2_MAIN[0x30], 0x88);
  // CLREOLZ blanks from column Y; VIDOUT prints like COUT1.
  ASSERT_TRUE(call(0xFB4B, 0));
  ASSERT_TRUE(call(0xFC58));  // HOME
  ASSERT_TRUE(call(0xFBFD, 'A' | 0x80));
  ASSERT_TRUE(call(0xFBFD, 'B' | 0x80));
  ASSERT_TRUE(call(0xFBFD, 'C' | 0x80));
  EXPECT_EQ(screen()[0], "ABC") << dump();
  ASSERT_TRUE(call(0xFC9E, 0, 0, 1));
  EXPECT_EQ(screen()[0], "A") << dump();
  // GETLN1 reads a line without printing the prompt.
  A2_MAIN[0x33] = '>' | 0x80;
  const uint8_t stub[] = {0x20, 0x6F, 0xFD, 0x4C, 0x83, 0x03};
  for (size_t i = 0; i < sizeof stub; ++i) A2_MAIN[0x380 + i] = stub[i];
  C02_PC = 0x0380;
  ASSERT_TRUE(type("HI"));
  A2_KEYBOARD = 0x8D;
  ASSERT_TRUE(a2test::run_until([] { return C02_PC == 0x0383; }, STEP_LIMIT, &waited));
  EXPECT_EQ(A2_MAIN[0x200], 'H' | 0x80);
  EXPECT_EQ(A2_MAIN[0x201], 'I' | 0x80);
  EXPECT_EQ(A2_MAIN[0x202], 0x8D);
  EXPECT_EQ(screen()[0], "A  HI") << "no prompt, the cursor where it was\n" << dump();
}

// The monitor's command loop lives in the internal ROM, but the user's code,
// ctrl-Y and the key wait see the slot ROMs, whatever a program left on.
TEST_F(SysRom, UserCodeAndKeyWaitsSeeTheSlotRoms) {
  // 300: LDA RDCXROM / STA $06 / STA $C007 (INTCXROM on) / RTS
  ASSERT_TRUE(type("300: AD 15 C0 85 06 8D 07 C0 60\r"));
  EXPECT_EQ(A2_INTROM, 0);
  A2_MAIN[0x06] = 0xFF;
  ASSERT_TRUE(type("300G\r"));
  EXPECT_EQ(A2_MAIN[0x06] & 0x80, 0) << "G runs the program with INTCXROM off";
  EXPECT_EQ(A2_INTROM, 0) << "and the monitor waits with it off";
  ASSERT_TRUE(type("3F8: 4C 00 03\r"));
  A2_MAIN[0x06] = 0xFF;
  ASSERT_TRUE(type("\x19\r"));
  EXPECT_EQ(A2_MAIN[0x06] & 0x80, 0) << "ctrl-Y";
  EXPECT_EQ(A2_INTROM, 0);
  ASSERT_TRUE(type("300.301\r"));
  EXPECT_GE(row_of("0300- AD 15"), 0) << dump();
}

// What the monitor shows, lists and copies of $C100-$CFFF is the slots'
// ROM, not the internal one its code runs in.
TEST_F(SysRom, TheMonitorShowsAndCopiesTheSlotRoms) {
  const uint8_t card[] = {0x11, 0x22, 0x33, 0x44};
  for (size_t i = 0; i < sizeof card; ++i) A2_PERIPH_ROM[2 * A2_SLOT_ROM_SIZE + i] = card[i];
  ASSERT_TRUE(type("C200.C203\r"));
  EXPECT_GE(row_of("C200- 11 22 33 44"), 0) << dump();
  ASSERT_TRUE(type("2000<C200.C203M\r"));
  for (size_t i = 0; i < sizeof card; ++i) EXPECT_EQ(A2_MAIN[0x2000 + i], card[i]) << i;
  A2_MAIN[0x2002] = 0x00;
  ASSERT_TRUE(type("2000<C200.C203V\r"));
  EXPECT_GE(row_of("C202-33 (00)"), 0) << dump();
}

// Programs such as ProDOS copy $F800-$FFFF into language-card RAM and run
// the monitor's entries there: the ones that reach into the internal ROM
// work from the copy too.
TEST_F(SysRom, TheEntriesWorkFromACopyInLanguageCardRam) {
  ASSERT_TRUE(wait_for_key());
  a2_mmu_peek(0xC081);  // read ROM, write RAM
  a2_mmu_peek(0xC081);
  for (unsigned a = 0xF800; a <= 0xFFFF; ++a)
    a2_mmu_poke(static_cast<uint16_t>(a), a2_mmu_peek(static_cast<uint16_t>(a)));
  a2_mmu_peek(0xC080);  // read RAM
  ASSERT_EQ(A2_RDBSRAM, 1);
  A2_MAIN[0x300] = 0xA9;  // LDA #$C1
  A2_MAIN[0x301] = 0xC1;
  A2_MAIN[0x3A] = 0x00;
  A2_MAIN[0x3B] = 0x03;
  ASSERT_TRUE(call(0xFC58));  // HOME
  ASSERT_TRUE(call(0xF8D0));  // INSTDSP
  ASSERT_TRUE(call(0xF88E, 0x20));
  EXPECT_EQ(A2_MAIN[0x2F], 2);
  EXPECT_EQ(screen()[0], "0300-   A9 C1       LDA   #$C1") << dump();
  EXPECT_EQ(A2_RDBSRAM, 1) << "still running from the copy";
  a2_mmu_peek(0xC082);
}

TEST_F(SysRom, InportAndOutportPointTheHooks) {
  // 300: LDX #$11 / LDY #$22 / LDA $06 / JSR INPORT / LDA $09 / JSR OUTPORT /
  // STX $07 / STY $08 / copy CSW, KSW to $10-$13 / JSR SETVID / JSR SETKBD /
  // RTS.
  ASSERT_TRUE(type("300: A2 11 A0 22 A5 06 20 8B FE A5 09 20 95 FE 86 07 84 08 "
                   "A5 36 85 10 A5 37 85 11 A5 38 85 12 A5 39 85 13 20 93 FE 20 89 FE 60\r"));
  struct Case {
    uint8_t in, out;
    unsigned ksw, csw;
  } cases[] = {
      {5, 2, 0xC500, 0xC200},
      {0, 0, 0xFD1B, 0xFDF0},
      {0x0D, 0x0A, 0xC500, 0xC200},  // the slot is taken modulo 8
      {0, 7, 0xFD1B, 0xC700},
  };
  for (const Case &c : cases) {
    A2_MAIN[0x06] = c.in;
    A2_MAIN[0x09] = c.out;
    ASSERT_TRUE(type("300G\r"));
    EXPECT_EQ(A2_MAIN[0x10] | A2_MAIN[0x11] << 8, c.csw) << int(c.out);
    EXPECT_EQ(A2_MAIN[0x12] | A2_MAIN[0x13] << 8, c.ksw) << int(c.in);
    EXPECT_EQ(A2_MAIN[0x07], 0x11) << "X kept";
    EXPECT_EQ(A2_MAIN[0x08], 0x22) << "Y kept";
  }
}

TEST_F(SysRom, MonitorCtrlPAndCtrlKChangeTheHooks) {
  // Slot 2 prints and slot 5 reads through the screen and keyboard, counting
  // in $07 and $08: INC $07 / JMP COUT1, INC $08 / JMP KEYIN.
  const uint8_t out2[] = {0xE6, 0x07, 0x4C, 0xF0, 0xFD};
  const uint8_t in5[] = {0xE6, 0x08, 0x4C, 0x1B, 0xFD};
  for (size_t i = 0; i < sizeof out2; ++i) A2_PERIPH_ROM[2 * A2_SLOT_ROM_SIZE + i] = out2[i];
  for (size_t i = 0; i < sizeof in5; ++i) A2_PERIPH_ROM[5 * A2_SLOT_ROM_SIZE + i] = in5[i];
  a2_slot_declare_roms(5, true, false);  // a card in the empty slot
  ASSERT_TRUE(type("2\x10 5\x0b\r"));
  EXPECT_EQ(A2_MAIN[0x36] | A2_MAIN[0x37] << 8, 0xC200) << "CSW";
  EXPECT_EQ(A2_MAIN[0x38] | A2_MAIN[0x39] << 8, 0xC500) << "KSW";
  EXPECT_EQ(A2_MAIN[0x07], 1) << "the prompt went through slot 2";
  A2_MAIN[0x07] = A2_MAIN[0x08] = 0;
  ASSERT_TRUE(type("300\r"));
  EXPECT_EQ(A2_MAIN[0x08], 4) << "four keys through slot 5";
  EXPECT_EQ(A2_MAIN[0x07], 4 + 9 + 1) << "the echo, the line shown and the prompt";
  EXPECT_GE(row_of("0300- 00"), 0) << dump();
  ASSERT_TRUE(type("0\x10 0\x0b\r"));
  EXPECT_EQ(A2_MAIN[0x36] | A2_MAIN[0x37] << 8, 0xFDF0) << "CSW";
  EXPECT_EQ(A2_MAIN[0x38] | A2_MAIN[0x39] << 8, 0xFD1B) << "KSW";

  // 3 ctrl-P: the prompt goes through $C300, which turns on 80 columns and
  // shows it.
  ASSERT_TRUE(type("3\x10\r"));
  EXPECT_EQ(A2_80VIDEO, 1);
  EXPECT_EQ(A2_MAIN[0x36] | A2_MAIN[0x37] << 8, 0xC307) << "CSW";
  EXPECT_EQ(screen()[0], "*") << dump();
  ASSERT_TRUE(type("\x1b" "4"));
  // 3 ctrl-K: the next key is read through $C300, which turns on 80 columns
  // and reads it.
  ASSERT_TRUE(type("3\x0b\r"));
  EXPECT_EQ(A2_80VIDEO, 1);
  EXPECT_EQ(A2_MAIN[0x38] | A2_MAIN[0x39] << 8, 0xC305) << "KSW";
  ASSERT_TRUE(type("301\r"));
  EXPECT_GE(row_of("0301- 00"), 0) << dump();
}

// The text page's rows cover the first 120 bytes of each 128-byte group of
// $0400-$07FF; the last 8 of each group are the screen holes that belong to
// the slots. Of them the ROM keeps the 80-column firmware's cells and its
// scroll scratch in slot 3's, on the main page.
bool screen_hole(unsigned addr) {
  return addr >= 0x400 && addr < 0x800 && (addr & 0x7F) >= 120;
}
bool slot3_hole(unsigned addr) { return (addr & 0x7F) == 0x7B; }

TEST_F(SysRom, AbsurdWindowsStayOnTheTextPage) {
  // 300: the window, CV and CH from $06-$0B; CLREOL; VTAB; 4 x 256 "A"s
  // with a return every 64; SCROLL; CLREOP; RTS.
  ASSERT_TRUE(type("300: A5 06 85 20 A5 07 85 21 A5 08 85 22 A5 09 85 23 A5 0A 85 25 A5 0B 85 24 "
                   "20 9C FC 20 22 FC A2 04 A0 00 A9 C1 20 ED FD 98 29 3F D0 05 A9 8D 20 ED FD "
                   "88 D0 EE CA D0 E9 20 70 FC 20 42 FC 60\r"));
  struct Case {
    uint8_t left, width, top, bottom, cv, ch;
  } cases[] = {
      {200, 250, 100, 200, 100, 200}, {39, 200, 23, 30, 5, 0}, {0, 0, 0, 0, 0, 0},
      {79, 255, 24, 25, 24, 79},      {30, 20, 10, 12, 40, 100}, {0, 255, 255, 255, 255, 255},
  };
  for (bool wide : {false, true}) {
    if (wide) {
      ASSERT_TRUE(type("C300G\r"));
    }
    for (const Case &c : cases) {
      const std::string what = std::string(wide ? "80" : "40") + " columns, left " +
                               std::to_string(c.left) + " width " + std::to_string(c.width) +
                               " top " + std::to_string(c.top) + " bottom " +
                               std::to_string(c.bottom);
      for (uint8_t *page : {A2_MAIN, A2_AUX}) {
        for (unsigned a = 0x400; a < 0x800; ++a)
          if (screen_hole(a)) page[a] = 0x5A;
        for (unsigned a = 0x800; a < 0xC00; ++a) page[a] = 0xA5;
      }
      const uint8_t cells[] = {c.left, c.width, c.top, c.bottom, c.cv, c.ch};
      for (size_t i = 0; i < sizeof cells; ++i) A2_MAIN[0x06 + i] = cells[i];
      ASSERT_TRUE(type("300G\r")) << what;
      for (uint8_t *page : {A2_MAIN, A2_AUX}) {
        const char *name = page == A2_MAIN ? "main" : "aux";
        for (unsigned a = 0x400; a < 0x800; ++a) {
          if (!screen_hole(a)) continue;
          if (page == A2_MAIN && slot3_hole(a)) continue;
          ASSERT_EQ(page[a], 0x5A) << what << ": " << name << " hole " << std::hex << a;
        }
        for (unsigned a = 0x800; a < 0xC00; ++a)
          ASSERT_EQ(page[a], 0xA5) << what << ": " << name << " " << std::hex << a;
      }
      if (!wide) {
        // 40 columns never touch the auxiliary text page.
        for (unsigned a = 0x400; a < 0x800; ++a) {
          if (!screen_hole(a)) {
            ASSERT_EQ(A2_AUX[a], 0) << what << std::hex << a;
          }
        }
      }
      const uint8_t w = wide ? 80 : 40;
      EXPECT_LT(A2_MAIN[0x20], w) << what;
      EXPECT_LE(A2_MAIN[0x20] + A2_MAIN[0x21], w) << what;
      EXPECT_LE(A2_MAIN[0x23], 24) << what;
      EXPECT_LT(A2_MAIN[0x22], A2_MAIN[0x23]) << what;
      EXPECT_LT(A2_MAIN[0x25], 24) << what;
    }
  }
}

TEST_F(SysRom, AWindowInsideTheScreenIsKept) {
  // 300: window columns 10-29, rows 5-14, HOME, "AB", RTS.
  ASSERT_TRUE(type("300: A9 0A 85 20 A9 14 85 21 A9 05 85 22 A9 0F 85 23 20 58 FC "
                   "A9 C1 20 ED FD A9 C2 20 ED FD 60\r300G\r"));
  EXPECT_EQ(A2_MAIN[0x20], 10);
  EXPECT_EQ(A2_MAIN[0x21], 20);
  EXPECT_EQ(A2_MAIN[0x22], 5);
  EXPECT_EQ(A2_MAIN[0x23], 15);
  EXPECT_EQ(screen()[5].substr(0, 12), "          AB") << dump();
}

TEST_F(SysRom, BootScanGoesDownTheSlotsThroughTheContinuationEntry) {
  card(5, print_and_continue(5, '5'));
  card(4, print_and_continue(4, '4'));
  card(6, print_and_continue(6, '6'));
  A2_PERIPH_ROM[6 * A2_SLOT_ROM_SIZE + 5] = 0x04;  // not a boot signature
  ASSERT_TRUE(wait_for_key());
  const std::vector<std::string> rows = screen();
  EXPECT_EQ(rows[1], "54") << dump();
  EXPECT_EQ(rows[2], "*") << dump();
  EXPECT_EQ(A2_MAIN[0x36], 0xF0) << "output back on the screen";
  // Boot slot 4 from the monitor: ctrl-P points the output hook at $C400,
  // and the prompt that follows runs the card. Like a real boot, the card
  // puts output back on the screen before it prints.
  std::vector<uint8_t> boot = {0x20, 0x93, 0xFE};  // JSR SETVID
  for (uint8_t b : print_and_continue(4, '4')) boot.push_back(b);
  card(4, boot);
  ASSERT_TRUE(type("4\x10\r"));
  EXPECT_GE(row_of("*4"), 0) << dump();
  EXPECT_EQ(screen()[row_of("*4") + 1], "4") << dump();
  EXPECT_EQ(screen()[row_of("*4") + 2], "*") << dump();
}

TEST_F(SysRom, WarmResetKeepsMemoryAndColdResetClears) {
  ASSERT_TRUE(type("300: 5A\r"));
  ASSERT_TRUE(type("C300G\r"));
  c02_reset(a2_mmu_peek, a2_mmu_poke);
  ASSERT_TRUE(wait_for_key());
  EXPECT_EQ(A2_80VIDEO, 0) << "reset returns to 40 columns";
  EXPECT_EQ(A2_80STORE, 0);
  EXPECT_EQ(A2_MAIN[0x300], 0x5A);
  EXPECT_NE(screen()[0], "          A2E ENHANCED //E ROM") << "warm: no banner";

  A2_MAIN[0x03F4] ^= 0xFF;  // the warm vector is no longer trusted
  c02_reset(a2_mmu_peek, a2_mmu_poke);
  ASSERT_TRUE(wait_for_key());
  EXPECT_EQ(screen()[0], "          A2E ENHANCED //E ROM") << dump();
  EXPECT_EQ(screen()[1], "*") << dump();

  a2_pb_down(0);  // open-apple held through reset: cold as well
  ASSERT_TRUE(type("300.300\r"));
  c02_reset(a2_mmu_peek, a2_mmu_poke);
  ASSERT_TRUE(wait_for_key());
  a2_pb_up(0);
  EXPECT_EQ(screen()[1], "*") << dump();
  EXPECT_EQ(screen()[2], "") << dump();
}

// With the Disk II PROM in slot 6: a floppy boots through the scan, and an
// empty drive hands the scan back to the ROM, which reaches the monitor.
class SysRomDisk : public SysRom {
 protected:
  void SetUp() override {
    SysRom::SetUp();
    ASSERT_TRUE(a2test::copy_rom(dir, a2test::DISK_ROM));
    image = dir.file("boot.dsk");
  }
  // The slot-6 PROM must carry the boot signature for the scan to try it.
  bool prom_boots() const {
    const a2test::Bytes b = a2test::read_file(dir.file(a2test::DISK_ROM));
    return b.size() >= 6 && b[1] == 0x20 && b[3] == 0x00 && b[5] == 0x03;
  }
  void start() { ASSERT_TRUE(a2test::power_up(dir)); }
  // Track 0 sector 0: one sector to load; at $0801 put output back on the
  // screen, print "OK" and enter the monitor.
  ::testing::AssertionResult write_boot_image() const {
    std::vector<char> dsk(A2_DISK_DSK_SIZE, 0);
    const uint8_t boot[] = {0x01, 0x20, 0x93, 0xFE, 0xA9, 'O' | 0x80, 0x20, 0xED, 0xFD,
                            0xA9, 'K' | 0x80, 0x20, 0xED, 0xFD, 0x4C, 0x69, 0xFF};
    for (size_t i = 0; i < sizeof boot; ++i) dsk[i] = static_cast<char>(boot[i]);
    return a2test::write_file(image, dsk.data(), dsk.size());
  }
  std::string image;
};

TEST_F(SysRomDisk, EmptyDriveFallsBackToTheMonitor) {
  start();
  ASSERT_TRUE(wait_for_key());
  EXPECT_EQ(screen()[1], "*") << dump();
}

TEST_F(SysRomDisk, BootsTrackZeroSectorZero) {
  if (!prom_boots()) GTEST_SKIP() << "DISK2.ROM in this build is not a boot PROM";
  ASSERT_TRUE(write_boot_image());
  start();
  a2_load_disk(0, A2_DISK_LAYOUT_DOS, image.c_str());
  ASSERT_TRUE(wait_for_key());
  EXPECT_EQ(screen()[1], "OK") << dump();
  EXPECT_EQ(screen()[2], "*") << dump();
}

TEST_F(SysRomDisk, SixCtrlPBootsFromTheMonitor) {
  if (!prom_boots()) GTEST_SKIP() << "DISK2.ROM in this build is not a boot PROM";
  ASSERT_TRUE(write_boot_image());
  start();
  ASSERT_TRUE(wait_for_key());  // no disk yet: the monitor
  a2_load_disk(0, A2_DISK_LAYOUT_DOS, image.c_str());
  ASSERT_TRUE(type("6\x10\r"));  // the prompt goes through $C600: it boots
  const int cmd = row_of("*6");
  ASSERT_GE(cmd, 0) << dump();
  EXPECT_EQ(screen()[cmd + 1], "OK") << dump();
  EXPECT_EQ(screen()[cmd + 2], "*") << dump();
}

}  // namespace

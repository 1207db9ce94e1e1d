// The BASIC in the system ROM, run on the machine: the cold start and the
// "]" prompt, lines typed through the keyboard latch and stored as tokens,
// LIST, RUN, the error messages, and the entries DOS 3.3 drives (a program
// put at TXTTAB, the after-LOAD entry, RUN through SETPTRS and NEWSTT, the
// error entry with and without ONERR).
//
// Oracles: the program format and the token values are Applesoft's; screen
// text is what Applesoft prints for the same lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "65c02.h"
#include "a2main.h"
#include "a2mmu.h"
#include "a2test.h"
#include "a2vars.h"
#include "a2video.h"

namespace {

constexpr uint16_t KEYIN = 0xFD1B;  // the keyboard wait loop
constexpr uint32_t STEP_LIMIT = 40000000;
constexpr int ROWS = a2test::TEXT_ROWS;

// Zero page and entries at Applesoft's addresses.
constexpr uint16_t TXTTAB = 0x67, VARTAB = 0x69, PRGEND = 0xAF, CSW = 0x36;
constexpr uint16_t PROMPT = 0x33, ERRFLG = 0xD8, ERRNUM = 0xDE, CURLIN = 0x75;
constexpr uint16_t COLD = 0xE000, LOADED = 0xD4F2, SETPTRS = 0xD665, NEWSTT = 0xD7D2;
constexpr uint16_t DOSERR = 0xD865;

uint8_t peek(uint16_t a) { return A2_MAIN[a]; }
void poke(uint16_t a, uint8_t v) { A2_MAIN[a] = v; }
uint16_t peekw(uint16_t a) { return uint16_t(peek(a) | (peek(uint16_t(a + 1)) << 8)); }
void pokew(uint16_t a, uint16_t v) {
  poke(a, uint8_t(v));
  poke(uint16_t(a + 1), uint8_t(v >> 8));
}

class Basic : public a2test::RomMachine {
 protected:
  Basic() : RomMachine("a2e-basic", {a2test::SYSTEM_ROM}) {}

  void SetUp() override {
    RomMachine::SetUp();
    ASSERT_TRUE(wait_for_key());  // the monitor's prompt
    C02_PC = COLD;
    ASSERT_TRUE(wait_for_key()) << a2test::dump();
  }

  ::testing::AssertionResult wait_for_key() {
    uint32_t steps = 0;
    const auto waiting = [&steps] {
      return (C02_PC == KEYIN && !(A2_KEYBOARD & 0x80)) || ++steps > STEP_LIMIT;
    };
    if (a2test::run_until(waiting, STEP_LIMIT, &waited) && steps <= STEP_LIMIT)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no key wait; PC = " << std::hex << C02_PC << "\n"
                                         << a2test::dump();
  }
  ::testing::AssertionResult type(const std::string &keys) {
    return a2test::type(keys, [this] { return wait_for_key(); });
  }
  // Types a line and its Return; the cycles the line took are in waited.
  ::testing::AssertionResult line(const std::string &text) { return type(text + "\r"); }

  static std::vector<std::string> screen() { return a2test::screen(); }
  // The rows after the last echo of the line typed (it may wrap), up to the
  // prompt.
  std::vector<std::string> output_after(const std::string &typed) const {
    const std::vector<std::string> rows = screen();
    const size_t cols = a2test::TEXT_COLS;
    const std::string head = typed.substr(0, std::min(typed.size(), cols));
    int r = ROWS - 1;
    while (r >= 0 && rows[r].compare(0, head.size(), head) != 0) --r;
    std::vector<std::string> out;
    if (r < 0) return out;
    for (r += int((typed.size() + cols - 1) / cols); r >= 1 && r < ROWS; ++r) {
      if (rows[r] == "]") break;
      out.push_back(rows[r]);
    }
    return out;
  }
  // Types a direct command and returns what it printed.
  std::vector<std::string> run(const std::string &cmd) {
    EXPECT_TRUE(line(cmd));
    return output_after("]" + cmd);
  }

  uint32_t waited = 0;
};

TEST_F(Basic, ColdStartShowsThePromptAndMarksDirectMode) {
  EXPECT_EQ(peek(PROMPT), 0xDD);
  EXPECT_EQ(peek(CURLIN + 1), 0xFF);
  EXPECT_EQ(A2_ROM[0xE000 - 0xC000], 0x4C) << "the Applesoft signature";
  EXPECT_EQ(peekw(TXTTAB), 0x0801);
  EXPECT_EQ(peek(0x0800), 0);
  EXPECT_EQ(peekw(0x0801), 0) << "an empty program: the end link";
  EXPECT_EQ(peekw(VARTAB), 0x0803);
  EXPECT_EQ(peekw(PRGEND), 0x0803);
  EXPECT_EQ(peek(0x73), 0) << "HIMEM on a page";
  const std::vector<std::string> rows = screen();
  int last = ROWS - 1;
  while (last > 0 && rows[last].empty()) --last;
  EXPECT_EQ(rows[last], "]") << a2test::dump();
  EXPECT_EQ(peek(0x24), 1) << "the cursor after the prompt";
}

// A typed line is crunched into tokens and linked as Applesoft stores it.
TEST_F(Basic, TypedLinesAreStoredAsTokensAndListBack) {
  ASSERT_TRUE(line("10 PRINT \"HI\";A:A=1+2"));
  ASSERT_TRUE(line("5 FORI=ATOB:NEXT"));
  ASSERT_TRUE(line("20 REM  X Y"));
  // Each line: link to the next, number, body, 0; the program ends in a 0 link.
  const std::vector<std::vector<uint8_t>> lines = {
      {0x05, 0x00, 0x81, 'I', 0xD0, 'A', 0xC1, 'B', ':', 0x82, 0x00},
      {0x0A, 0x00, 0xBA, '"', 'H', 'I', '"', ';', 'A', ':', 'A', 0xD0, '1', 0xC8, '2', 0x00},
      {0x14, 0x00, 0xB2, ' ', ' ', 'X', ' ', 'Y', 0x00}};
  std::vector<uint8_t> want;
  uint16_t at = 0x0801;
  for (const std::vector<uint8_t> &l : lines) {
    at = uint16_t(at + 2 + l.size());
    want.push_back(uint8_t(at));
    want.push_back(uint8_t(at >> 8));
    want.insert(want.end(), l.begin(), l.end());
  }
  want.push_back(0);
  want.push_back(0);
  const std::vector<std::string> out = run("LIST");
  ASSERT_EQ(out.size(), 3u) << a2test::dump();
  EXPECT_EQ(out[0], "5  FOR I = A TO B: NEXT");
  EXPECT_EQ(out[1], "10  PRINT \"HI\";A:A = 1 + 2");
  EXPECT_EQ(out[2], "20  REM   X Y");
  ASSERT_TRUE(line("10"));  // deletes the line
  const uint16_t second = uint16_t(0x0801 + 2 + lines[0].size());
  EXPECT_EQ(peekw(0x0801), second) << "relinked";
  EXPECT_EQ(peekw(second), second + 2 + lines[2].size());
  EXPECT_EQ(peek(uint16_t(second + 4)), 0xB2);
  EXPECT_EQ(run("LIST").size(), 2u);
}

struct Case {
  const char *cmd;
  std::vector<std::string> out;
};

TEST_F(Basic, DirectCommandsPrintAsApplesoftDoes) {
  const Case cases[] = {
      {"PRINT 1+2*3", {"7"}},
      {"PRINT (1+2)*3;-4", {"9-4"}},
      {"PRINT 1/3", {".333333333"}},
      {"PRINT 2^.5", {"1.41421356"}},
      {"PRINT 1E9", {"1E+09"}},
      {"PRINT -1/3", {"-.333333333"}},
      {"PRINT INT(-3.5)", {"-4"}},
      {"PRINT 123456789", {"123456789"}},
      {"PRINT 1234567890", {"1.23456789E+09"}},
      {"PRINT 2>1;1>2;1=1;2<=1;3<>3;NOT 0", {"101001"}},
      {"PRINT 1 AND 0;1 OR 0;-2^2", {"01-4"}},
      {"A$=\"HELLO\":PRINT LEN(A$);LEFT$(A$,2);RIGHT$(A$,3);MID$(A$,2,2)", {"5HELLOEL"}},
      {"PRINT MID$(\"ABC\",2);ASC(\"A\");CHR$(66);VAL(\"12.5\")+1;STR$(7)+\"X\"", {"BC65B13.57X"}},
      {"PRINT \"A\"<\"B\";\"AB\"=\"AB\";\"B\"<\"AB\";\"A\"+\"B\"", {"110AB"}},
      {"A%=-3.7:B=A%*2:PRINT A%;B", {"-3-6"}},
      {"DIM X(3,4):X(2,3)=5:X(3,4)=7:PRINT X(2,3)+X(3,4);X(0,0)", {"120"}},
      {"PRINT \"A\",\"B\"", {"A               B"}},
      {"PRINT SPC(3);\"X\";TAB(8);\"Y\"", {"   X   Y"}},
      {"PRINT PEEK(103)+PEEK(104)*256", {"2049"}},
      {"PRINT 1:PRINT 2", {"1", "2"}},
      {"PRINT", {""}},
      {"PRINT FOO", {"0"}},
      {"PRINT (", {"", "?SYNTAX ERROR"}},
      {"PRINT 1/0", {"", "?DIVISION BY ZERO ERROR"}},
      {"PRINT \"A\"+1", {"", "?TYPE MISMATCH ERROR"}},
      {"X(11)=1", {"", "?BAD SUBSCRIPT ERROR"}},
      {"RETURN", {"", "?RETURN WITHOUT GOSUB ERROR"}},
      {"NEXT", {"", "?NEXT WITHOUT FOR ERROR"}},
      {"GOTO 100", {"", "?UNDEF'D STATEMENT ERROR"}},
      {"INPUT A", {"", "?ILLEGAL DIRECT ERROR"}},
  };
  for (const Case &c : cases) {
    const std::vector<std::string> out = run(c.cmd);
    EXPECT_EQ(out, c.out) << c.cmd << "\n" << a2test::dump();
  }
}
}  // namespace

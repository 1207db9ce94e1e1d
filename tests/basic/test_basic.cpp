// The BASIC in the system ROM, run on the machine: the cold start and the
// "]" prompt, lines typed through the keyboard latch and stored as tokens,
// LIST, RUN, the error messages, and the entries DOS 3.3 drives (a program
// put at TXTTAB, the after-LOAD entry, RUN through SETPTRS and NEWSTT, the
// error entry with and without ONERR).
//
// Oracles: the program format and the token values are Applesoft's; screen
// text is what Applesoft prints for the same lines.
#include <cstring>
#include <random>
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
  // The last row with text on it.
  static std::string last_row() {
    const std::vector<std::string> rows = screen();
    int r = ROWS - 1;
    while (r > 0 && rows[r].empty()) --r;
    return rows[r];
  }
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
  EXPECT_EQ(run("LIST 10"), std::vector<std::string>({"10  PRINT \"HI\";A:A = 1 + 2"}));
  EXPECT_EQ(run("LIST 6-20").size(), 2u);
  EXPECT_EQ(run("LIST -10").size(), 2u);
  EXPECT_EQ(run("LIST 10-").size(), 2u);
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
      {"B=4:A=+B:PRINT +5;-+2;+\"A\";2*+3;A;+-A", {"5-2A64-4"}},  // a unary + means nothing
      {"A$=\"HELLO\":PRINT LEN(A$);LEFT$(A$,2);RIGHT$(A$,3);MID$(A$,2,2)", {"5HELLOEL"}},
      {"PRINT MID$(\"ABC\",2);ASC(\"A\");CHR$(66);VAL(\"12.5\")+1;STR$(7)+\"X\"", {"BC65B13.57X"}},
      {"PRINT \"A\"<\"B\";\"AB\"=\"AB\";\"B\"<\"AB\";\"A\"+\"B\"", {"110AB"}},
      {"A%=-3.7:B=A%*2:PRINT A%;B", {"-3-6"}},
      {"DIM X(3,4):X(2,3)=5:X(3,4)=7:PRINT X(2,3)+X(3,4);X(0,0)", {"120"}},
      {"PRINT \"A\",\"B\"", {"A               B"}},
      {"PRINT SPC(3);\"X\";TAB(8);\"Y\"", {"   X   Y"}},
      {"PRINT PEEK(103)+PEEK(104)*256", {"2049"}},
      {"POKE 768,77:PRINT PEEK(768);PEEK(-16384)<128", {"771"}},
      {"PRINT STR$(12)+STR$(-3)+STR$(.5)", {"12-3.5"}},
      {"PRINT 1;:HTAB 10:PRINT 2;POS(0)", {"1        210"}},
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
      {"DIM B%(2,9,4):B%(2,9,4)=7:B%(1,8,3)=5:C$(10)=\"S\":PRINT B%(2,9,4)+B%(1,8,3);B%(0,0,1);C$(10)", {"120S"}},
      // A DIM stopped by an error must not leave DIMFLG set for the next array.
      {"DIM D(255,255)", {"", "?OUT OF MEMORY ERROR"}},  // 65536 elements
      {"DIM E%(127,255):PRINT 1", {"", "?OUT OF MEMORY ERROR"}},  // 32768 elements of 2 bytes
      // The DIM is over with its error: the next array is an ordinary one.
      {"PRINT F(20)", {"", "?BAD SUBSCRIPT ERROR"}},
      {"DIM G(256,256)", {"", "?OUT OF MEMORY ERROR"}},
      {"H(3)=4:PRINT H(3);H(10)", {"40"}},
      {"DIM J(\"A\")", {"", "?TYPE MISMATCH ERROR"}},
      {"DIM J(2):PRINT J(2)", {"0"}},
  };
  for (const Case &c : cases) {
    const std::vector<std::string> out = run(c.cmd);
    EXPECT_EQ(out, c.out) << c.cmd << "\n" << a2test::dump();
  }
}

// Types the program's lines, then RUNs it; the output up to the prompt.
class Program : public Basic {
 protected:
  std::vector<std::string> run_program(const std::vector<std::string> &lines) {
    EXPECT_TRUE(line("NEW"));
    for (const std::string &l : lines) EXPECT_TRUE(line(l)) << l;
    return run("RUN");
  }
};

TEST_F(Program, RunsWithFlowStringsArraysAndErrors) {
  const struct {
    std::vector<std::string> prog;
    std::vector<std::string> out;
  } cases[] = {
      {{"10 PRINT 1:GOTO 99"}, {"1", "", "?UNDEF'D STATEMENT ERROR IN 10"}},
      {{"10 PRINT 2", "20 X=\"A\"", "30 PRINT 3"}, {"2", "", "?TYPE MISMATCH ERROR IN 20"}},
      {{"10 FOR I=1 TO 3:GOSUB 100:NEXT I:PRINT \"D\";S:END", "100 FOR J=1 TO I:S=S+J:NEXT J:RETURN"},
       {"D10"}},
      {{"10 FOR I=10 TO 1 STEP -3:PRINT I;:NEXT:PRINT", "20 FOR I=1 TO 2:FOR J=1 TO 2:NEXT J,I:PRINT I;J"},
       {"10741", "33"}},
      {{"10 IF 1 THEN PRINT \"A\";:IF 0 THEN PRINT \"B\"", "20 PRINT \"C\":IF 2>1 THEN 40", "30 PRINT \"X\"",
        "40 IF 1 GOTO 60", "50 PRINT \"Y\"", "60 END"},
       {"AC"}},
      // A string condition is true when it is not empty; its temporary is given back.
      {{"10 A$=\"X\":B$=\"\":IF A$ THEN PRINT \"T\";", "20 IF B$ THEN PRINT \"F\";",
        "30 FOR I=1 TO 20:IF A$+B$ THEN N=N+1", "40 NEXT:PRINT N", "50 IF \"\" GOTO 70", "60 PRINT \"G\"",
        "70 END"},
       {"T20", "G"}},
      {{"10 READ A,B$,C:PRINT A;B$;C", "20 RESTORE:READ D,E$,F:PRINT D;E$;F:READ G", "30 DATA 1,\"X,Y\",3"},
       {"1X,Y3", "1X,Y3", "", "?OUT OF DATA ERROR IN 20"}},
      {{"10 READ A", "20 DATA X"}, {"", "?SYNTAX ERROR IN 20"}},
      {{"10 DIM A(2,3,4):A(2,3,4)=9:A(1,2,3)=8:PRINT A(2,3,4)+A(1,2,3);A(0,0,0)",
        "20 B%(3)=-7:C$(2)=\"S\":PRINT B%(3);C$(2);LEN(C$(1))"},
       {"170", "-7S0"}},
      {{"10 DIM A(1):DIM A(2)"}, {"", "?REDIM'D ARRAY ERROR IN 10"}},
      {{"10 ONERR GOTO 100", "20 X=1/Z", "30 PRINT \"R\";X:END", "100 PRINT \"E\";PEEK(222):Z=4:RESUME"},
       {"E133", "R.25"}},
      {{"10 STOP", "20 PRINT 1"}, {"", "BREAK IN 10"}},
      {{"10 PRINT PEEK(51)"}, {"0"}},
      {{"10 ON 2 GOTO 20,30:PRINT \"X\"", "20 PRINT \"A\":END", "30 PRINT \"B\":ON 1 GOSUB 50:ON 3 GOSUB 50",
        "40 ON 0 GOTO 20:PRINT \"C\":END", "50 PRINT \"S\";:RETURN"},
       {"B", "SC"}},
      {{"10 GOSUB 20:PRINT \"X\"", "20 POP:PRINT \"P\":RETURN"}, {"P", "", "?RETURN WITHOUT GOSUB ERROR IN 20"}},
      {{"10 FOR I=1 TO 3:CLEAR:NEXT"}, {"", "?NEXT WITHOUT FOR ERROR IN 10"}},  // the prompt cell is not "]" while running
      {{"10 A$=\"X\":FOR I=1 TO 5:A$=A$+A$:NEXT:PRINT LEN(A$);FRE(0)<0"}, {"321"}},  // above 32K, FRE is negative
  };
  for (const auto &c : cases) {
    EXPECT_EQ(run_program(c.prog), c.out) << c.prog[0] << "\n" << a2test::dump();
  }
}

// DEF FN/FN, HIMEM:/LOMEM:, WAIT and SPEED= as the language defines them.
TEST_F(Program, FunctionsMemoryBoundsWaitAndSpeed) {
  const struct {
    std::vector<std::string> prog;
    std::vector<std::string> out;
  } cases[] = {
      // FN's argument is the named variable only while the expression runs.
      {{"10 DEF FN F(X)=X*X+1", "20 X=5:PRINT FN F(3);X;FN F(X)-FN F(2)",
        "30 DEF FN F(X)=X-1:PRINT FN F(FN F(10));:DEF FN G(Y)=FN F(Y)*2:PRINT FN G(4)"},
       {"10521", "86"}},
      {{"10 PRINT 1:PRINT FN G(1)"}, {"1", "", "?UNDEF'D FUNCTION ERROR IN 10"}},
      {{"10 DEF FN A$(X)=\"A\""}, {"", "?TYPE MISMATCH ERROR IN 10"}},
      {{"10 DEF FN A(X%)=X%"}, {"", "?SYNTAX ERROR IN 10"}},
      {{"10 DEF FN A(X)=X:PRINT FN A(\"S\")"}, {"", "?TYPE MISMATCH ERROR IN 10"}},
      {{"10 HIMEM: 16384:PRINT PEEK(115)+PEEK(116)*256;PEEK(112)", "20 A$=\"X\"+\"Y\":PRINT PEEK(112):HIMEM: 49152"},
       {"1638464", "63"}},
      {{"10 DIM A(10):HIMEM: 2100"}, {"", "?OUT OF MEMORY ERROR IN 10"}},
      // Some twenty bytes left: a DIM whose header alone would not fit stops
      // before writing it over the lowest strings.
      {{"10 A$=\"HELLO\"+\"\":B$=\"WORLD\"+\"\":N=0",
        "20 F=FRE(0):F=F+65536*(F<0):N=INT((F-27)/5)-1:DIM Z(N):ONERR GOTO 100",
        "30 DIM Q(1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1):END", "100 PRINT A$;B$;PEEK(222);FRE(0)<25"},
       {"HELLOWORLD771"}},
      {{"10 A=1:LOMEM: 24576:PRINT PEEK(105)+PEEK(106)*256;PEEK(107)+PEEK(108)*256;A"}, {"24576245760"}},
      {{"10 LOMEM: 2049"}, {"", "?OUT OF MEMORY ERROR IN 10"}},
      {{"10 LOMEM: 49152"}, {"", "?OUT OF MEMORY ERROR IN 10"}},
      {{"10 POKE 768,5:WAIT 768,4:WAIT 768,2,2:WAIT 768,255,0:PRINT \"W\""}, {"W"}},
      {{"10 SPEED=200:PRINT PEEK(241);:SPEED=255:PRINT PEEK(241)"}, {"550"}},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(run_program(c.prog), c.out) << c.prog[0] << "\n" << a2test::dump();
  }
  EXPECT_EQ(run("DEF FN A(X)=X"), std::vector<std::string>({"", "?ILLEGAL DIRECT ERROR"}));
}

// GETARYPT ($F7D9) from machine code: the array named at TXTPTR, C set and
// LOWTR at its name; C clear and LOWTR at STREND for one that is not there.
TEST_F(Program, GetaryptFindsTheArrayNamedAtTxtptr) {
  // TXTPTR := $0340, JSR $F7D9, LOWTR to $0350, the carry to $0352.
  static const uint8_t code[] = {0xA5, 0xB8, 0x48, 0xA5, 0xB9, 0x48, 0xA9, 0x40, 0x85, 0xB8, 0xA9, 0x03,
                                 0x85, 0xB9, 0x20, 0xD9, 0xF7, 0xA5, 0x9B, 0x8D, 0x50, 0x03, 0xA5, 0x9C,
                                 0x8D, 0x51, 0x03, 0xA9, 0x00, 0x2A, 0x8D, 0x52, 0x03, 0x68, 0x85, 0xB9,
                                 0x68, 0x85, 0xB8, 0x60};
  for (size_t i = 0; i < sizeof code; ++i) poke(uint16_t(0x300 + i), code[i]);
  const struct {
    const char *name;
    std::string out;
  } cases[] = {{"AB", "1701"}, {"Q", "001"}, {"ZZ", "4410"}};  // Q(1) takes 7 + 2 x 5 bytes, AB(3) 7 + 4 x 5
  for (const auto &c : cases) {
    for (size_t i = 0; i <= std::strlen(c.name); ++i) poke(uint16_t(0x340 + i), uint8_t(c.name[i]));
    // LOWTR's offset from ARYTAB, whether it is STREND, and C.
    EXPECT_EQ(run_program({"10 L=0:DIM Q(1),AB(3):CALL 768:L=PEEK(848)+PEEK(849)*256",
                           "20 PRINT L-(PEEK(107)+PEEK(108)*256);L=PEEK(109)+PEEK(110)*256;PEEK(850)"}),
              std::vector<std::string>({c.out}))
        << c.name << "\n" << a2test::dump();
  }
}

// DEL a,b takes the lines a to b away, relinked; in a program it stops there.
TEST_F(Program, DelRemovesARange) {
  EXPECT_EQ(run_program({"10 PRINT 1", "20 PRINT 2", "25 PRINT 5", "30 PRINT 3", "40 PRINT 4"}),
            std::vector<std::string>({"1", "2", "5", "3", "4"}));
  EXPECT_EQ(run("DEL 15,30"), std::vector<std::string>({})) << a2test::dump();
  EXPECT_EQ(run("LIST"), std::vector<std::string>({"10  PRINT 1", "40  PRINT 4"})) << a2test::dump();
  EXPECT_EQ(peekw(0x0801), 0x0801 + 7) << "relinked";
  EXPECT_EQ(run("DEL 40,10"), std::vector<std::string>({}));  // the end below the start: nothing goes
  EXPECT_EQ(run("LIST").size(), 2u);
  EXPECT_EQ(run("DEL 10"), std::vector<std::string>({"", "?SYNTAX ERROR"}));
  EXPECT_EQ(run_program({"10 PRINT 1:DEL 20,20:PRINT 9", "20 PRINT 2", "30 PRINT 3"}),
            std::vector<std::string>({"1"}));
  EXPECT_EQ(run("LIST"), std::vector<std::string>({"10  PRINT 1: DEL 20,20: PRINT 9", "30  PRINT 3"}));
}

TEST_F(Program, StopThenContGoesOn) {
  EXPECT_EQ(run_program({"10 PRINT 1:STOP:PRINT 2", "20 PRINT 3"}), std::vector<std::string>({"1", "", "BREAK IN 10"}));
  EXPECT_EQ(run("CONT"), std::vector<std::string>({"2", "3"})) << a2test::dump();
  EXPECT_EQ(run_program({"10 STOP"}), std::vector<std::string>({"", "BREAK IN 10"}));
  ASSERT_TRUE(line("20 PRINT 4"));  // an edit clears the variables, and CONT
  EXPECT_EQ(run("CONT"), std::vector<std::string>({"", "?CAN'T CONTINUE ERROR"})) << a2test::dump();
}

// The graphics statements are reached through the statement table: lo-res
// points in the text page's nibbles, a hi-res dot in page 1.
TEST_F(Program, GraphicsStatementsDrawThroughTheTable) {
  run_program({"10 GR:COLOR=9:PLOT 1,1:COLOR=3:HLIN 0,2 AT 3:VLIN 0,1 AT 5", "20 HGR:HCOLOR=3:HPLOT 0,0"});
  EXPECT_EQ(peek(0x0401) >> 4, 9) << "row 1 is the high nibble";
  for (int x = 0; x <= 2; ++x) EXPECT_EQ(peek(uint16_t(0x0480 + x)) >> 4, 3) << x;
  EXPECT_EQ(peek(0x0405) & 0x0F, 3);
  EXPECT_EQ(peek(0x0405) >> 4, 3);
  EXPECT_EQ(peek(0x2000) & 0x01, 1) << "the dot at 0,0";
  EXPECT_EQ(A2_GRAPHICS, 1);
}

// A statement that holds an address or a point in LINNUM keeps it while
// its later expressions run: a PEEK there reads elsewhere and leaves it.
TEST_F(Program, StatementCellsSurviveTheirExpressions) {
  const struct {
    std::vector<std::string> prog;
    std::vector<std::string> out;
  } cases[] = {
      {{"10 POKE 769,7:POKE 768,0:POKE 768,PEEK(769):PRINT PEEK(768);PEEK(769)"}, {"77"}},
      // COPYA's form, an expression around the PEEK.
      {{"10 POKE 769,4:POKE 770,PEEK(769)+1:PRINT PEEK(770);PEEK(769)"}, {"54"}},
      // HPLOT x,y: x is held while y is worked out; the last point is $E0-$E2.
      {{"10 HGR:HCOLOR=3:POKE 768,5:HPLOT 14,PEEK(768):PRINT PEEK(224)+PEEK(225)*256;PEEK(226)"}, {"145"}},
      {{"10 POKE 768,1:POKE 769,0:WAIT 768,PEEK(768),PEEK(769):PRINT \"W\""}, {"W"}},
      {{"10 GR:COLOR=5:POKE 768,3:PLOT PEEK(768)-1,PEEK(768):PRINT SCRN(2,3)"}, {"5"}},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(run_program(c.prog), c.out) << c.prog[0] << "\n" << a2test::dump();
  }
  // The last HPLOT was 14,5: row 5 starts at $2000 + 5 x $400, x = 14 is
  // bit 0 of byte column 2, white in an even column sets it.
  EXPECT_EQ(peek(0x3400 + 2), 0x01);
}

// The enhanced IIe takes keywords and names in lowercase and keeps them in
// capitals; quoted text, REM and DATA stay as typed.
TEST_F(Program, LowercaseKeywordsAndNamesAreTakenInCapitals) {
  ASSERT_TRUE(line("NEW"));
  ASSERT_TRUE(line("10 for i=1 to 2:print \"a\";i;:next"));
  ASSERT_TRUE(line("15 ?"));
  ASSERT_TRUE(line("20 rem lower Text"));
  ASSERT_TRUE(line("30 read x$:print x$;:data abc,Def"));
  ASSERT_TRUE(line("40 ab=5:gosub 60:Print Ab;t:end"));
  ASSERT_TRUE(line("60 t=len(\"xyz\"):return"));
  // REM and DATA keep the blank typed after them, as they keep the rest.
  EXPECT_EQ(run("LIST"), std::vector<std::string>({"10  FOR I = 1 TO 2: PRINT \"a\";I;: NEXT", "15  PRINT",
                                                   "20  REM  lower Text", "30  READ X$: PRINT X$;: DATA  abc,Def",
                                                   "40 AB = 5: GOSUB 60: PRINT AB;T: END",
                                                   "60 T =  LEN (\"xyz\"): RETURN"}))
      << a2test::dump();
  EXPECT_EQ(run("run"), std::vector<std::string>({"a1a2", "abc53"})) << a2test::dump();
  EXPECT_EQ(run("print 2+3;chr$(65);\"a\""), std::vector<std::string>({"5Aa"}));
  EXPECT_EQ(run("list 20"), std::vector<std::string>({"20  REM  lower Text"}));
  // Keywords are found before names, in lowercase as in capitals.
  ASSERT_TRUE(line("50 total=1"));
  EXPECT_EQ(run("LIST 50"), std::vector<std::string>({"50  TO TAL = 1"}));
  ASSERT_TRUE(line("70 fori=atob:next"));  // AT before O is A TO, in lowercase too
  EXPECT_EQ(run("LIST 70"), std::vector<std::string>({"70  FOR I = A TO B: NEXT"}));
}

// TEXT (the monitor's SETTXT) after HGR2: text, page 1, the full window and
// the cursor on the bottom line.
TEST_F(Program, TextShowsPageOneWithTheFullWindow) {
  run_program({"10 HGR2:POKE 34,5:POKE 35,10:TEXT:PRINT PEEK(34);PEEK(35);PEEK(32);PEEK(33);PEEK(37)"});
  EXPECT_EQ(A2_GRAPHICS, 0);
  EXPECT_EQ(A2_PAGE2, 0) << "page 1 ($C054)";
  EXPECT_EQ(A2_HIRES, 1) << "TEXT leaves HIRES alone; text mode hides it";
  const std::vector<std::string> rows = screen();
  EXPECT_EQ(rows[22], "02404023") << "the window's cells and the bottom line the PRINT ran on (then scrolled)\n" << a2test::dump();
  ASSERT_TRUE(line("HGR2"));
  EXPECT_EQ(A2_PAGE2, 1);
  C02_PC = 0xFB39;  // SETTXT called from the monitor
  ASSERT_TRUE(wait_for_key());
  EXPECT_EQ(A2_GRAPHICS, 0);
  EXPECT_EQ(A2_PAGE2, 0);
}

// LIST a,b as LIST a-b, and the open ranges of both forms.
TEST_F(Program, ListTakesCommaAndOpenRanges) {
  ASSERT_TRUE(line("NEW"));
  for (const char *l : {"10 A=1", "20 A=2", "30 A=3", "40 A=4"}) ASSERT_TRUE(line(l));
  const struct {
    const char *cmd;
    std::vector<int> lines;
  } cases[] = {{"LIST 20,30", {20, 30}}, {"LIST ,20", {10, 20}},  {"LIST -20", {10, 20}},
               {"LIST 30-", {30, 40}},   {"LIST 30,", {30, 40}},  {"LIST 25,35", {30}},
               {"LIST 20", {20}},        {"LIST", {10, 20, 30, 40}}, {"LIST 30,20", {}}};
  for (const auto &c : cases) {
    std::vector<std::string> want;
    for (int n : c.lines) want.push_back(std::to_string(n) + " A = " + std::to_string(n / 10));
    EXPECT_EQ(run(c.cmd), want) << c.cmd << "\n" << a2test::dump();
  }
  EXPECT_EQ(run("LIST 10;20"), std::vector<std::string>({"", "?SYNTAX ERROR"}));
}

// FOR takes a real variable only, as DEF FN's argument.
TEST_F(Program, ForRefusesAnIntegerVariable) {
  EXPECT_EQ(run("FOR I%=1 TO 3:NEXT"), std::vector<std::string>({"", "?SYNTAX ERROR"}));
  EXPECT_EQ(run_program({"10 PRINT 1:FOR J%=1 TO 2:PRINT 2:NEXT"}), std::vector<std::string>({"1", "", "?SYNTAX ERROR IN 10"}));
  EXPECT_EQ(run("FOR I=1 TO 2:PRINT I%;I;:NEXT"), std::vector<std::string>({"0102"})) << "I% and I are two variables";
}

// Strings made over and over in a small string space: the collector keeps
// every live one.
TEST_F(Program, GarbageCollectionUnderPressureKeepsTheStrings) {
  const std::vector<std::string> out = run_program({
      "10 POKE 115,0:POKE 116,24:CLEAR",  // HIMEM $1800: a few K of strings
      "20 DIM A$(50):FOR K=1 TO 20:FOR I=0 TO 50:A$(I)=STR$(I*K)+\"ABCDEFGHIJ\":NEXT I,K",
      "30 S=0:FOR I=0 TO 50:S=S+VAL(A$(I)):NEXT",
      "40 PRINT S;\" \";A$(50);\" \";FRE(0)>0;PEEK(112)<24",
  });
  EXPECT_EQ(out, std::vector<std::string>({"25500 1000ABCDEFGHIJ 11"})) << a2test::dump();
}

// The collector at GARBAG ($E484), called as CHAIN calls it, over a store
// laid out by hand: string variables, a string array whose elements are
// neither in address order nor in the reverse, temporaries, empty strings,
// strings outside string space, an integer array that holds
// descriptor-like bytes, and garbage between the strings. Free space from
// none to room for every string selects one pass, several, or the four
// bytes of stack. The oracle is the layout itself: afterwards every
// descriptor holds its text, the strings fill [FRETOP, HIMEM) end to end,
// and nothing else below STREND or in the zero page it keeps has moved.
TEST_F(Basic, CollectorPacksEveryStringWhateverTheRoom) {
  constexpr uint16_t MEMSIZ = 0x73, FRETOP = 0x6F, STREND = 0x6D, ARYTAB = 0x6B, TEMPPT = 0x52;
  constexpr uint16_t HIMEM = 0x9000, RUNNER = 0x0300;
  constexpr int SIMPLE = 6, ELEMENTS = 120;
  struct Str {
    uint16_t desc;  // the descriptor's address
    std::vector<uint8_t> text;
  };
  for (const int gap : {0, 1, 3, 4, 9, 64, 4 * 140, 4000}) {
    std::mt19937 rng(uint32_t(1000 + gap));
    // Simple variables: strings and a number, 7 bytes each, from VARTAB.
    uint16_t at = 0x0803;
    std::vector<uint16_t> descs;
    for (int i = 0; i < SIMPLE; ++i, at = uint16_t(at + 7)) {
      poke(at, uint8_t('A' + i));
      poke(uint16_t(at + 1), 0x80);  // a string's name
      descs.push_back(uint16_t(at + 2));
    }
    const uint16_t number = at;
    poke(at, 'N');
    poke(uint16_t(at + 1), 0);
    for (int i = 2; i < 7; ++i) poke(uint16_t(at + i), uint8_t(0x81 + i));
    at = uint16_t(at + 7);
    pokew(VARTAB, 0x0803);
    pokew(ARYTAB, at);
    // An integer array (its words look like descriptors), then the strings'.
    const uint16_t ints = at;
    poke(at, 0xC9);
    poke(uint16_t(at + 1), 0x80);
    pokew(uint16_t(at + 2), 7 + 20);
    poke(uint16_t(at + 4), 1);
    poke(uint16_t(at + 5), 0);
    poke(uint16_t(at + 6), 10);
    for (int i = 0; i < 20; ++i) poke(uint16_t(at + 7 + i), uint8_t(i % 2 ? 0x88 : 0x03));
    at = uint16_t(at + 7 + 20);
    poke(at, 'S');
    poke(uint16_t(at + 1), 0x80);
    pokew(uint16_t(at + 2), uint16_t(7 + 3 * ELEMENTS));
    poke(uint16_t(at + 4), 1);
    poke(uint16_t(at + 5), 0);
    poke(uint16_t(at + 6), ELEMENTS);
    for (int i = 0; i < ELEMENTS; ++i) descs.push_back(uint16_t(at + 7 + 3 * i));
    at = uint16_t(at + 7 + 3 * ELEMENTS);
    pokew(STREND, at);
    // Two live temporaries.
    descs.push_back(0x55);
    descs.push_back(0x58);
    poke(TEMPPT, 0x5B);
    const uint16_t fretop = uint16_t(at + gap);
    // Texts: some empty, some in the program area, the rest in string
    // space in a shuffled order with garbage between them.
    std::vector<Str> strs;
    std::vector<size_t> order;
    for (uint16_t d : descs) {
      Str st{d, {}};
      const int len = int(rng() % 12);
      for (int i = 0; i < len; ++i) st.text.push_back(uint8_t(0xC1 + rng() % 26));
      order.push_back(strs.size());
      strs.push_back(st);
    }
    std::shuffle(order.begin(), order.end(), rng);
    uint16_t top = HIMEM;
    size_t packed = 0;
    for (size_t k = 0; k < order.size(); ++k) {
      Str &st = strs[order[k]];
      uint16_t where;
      if (k % 17 == 5 && !st.text.empty()) {
        where = uint16_t(0x0200 + k);  // the input buffer: not string space
        poke(where, 0);
      } else {
        top = uint16_t(top - st.text.size() - rng() % 4);
        where = top;
        packed += st.text.size();
      }
      for (size_t i = 0; i < st.text.size(); ++i) poke(uint16_t(where + i), st.text[i]);
      poke(st.desc, uint8_t(st.text.size()));
      pokew(uint16_t(st.desc + 1), where);
    }
    ASSERT_GT(top, fretop) << "the layout must fit";
    for (uint16_t a = fretop; a < top; ++a) poke(a, 0xEE);  // garbage below the lowest
    pokew(FRETOP, fretop);
    pokew(MEMSIZ, HIMEM);
    // What must not move: the store below STREND but the string-space
    // descriptors' addresses, and INDEX, DEST and the FAC.
    std::vector<uint8_t> below(A2_MAIN + 0x0800, A2_MAIN + peekw(STREND));
    for (const Str &st : strs)
      if (st.desc >= 0x0800 && peekw(uint16_t(st.desc + 1)) >= fretop)
        for (int i = 1; i <= 2; ++i) below[size_t(st.desc + i - 0x0800)] = 0;
    const uint8_t keep[] = {0x5E, 0x5F, 0x60, 0x61, 0x9D, 0x9E, 0x9F, 0xA0, 0xA1, 0xA2, 0xAC};
    for (uint8_t z : keep) poke(z, uint8_t(z ^ 0x5A));
    // JSR GARBAG, then a loop on itself.
    const uint8_t code[] = {0x20, 0x84, 0xE4, 0x4C, 0x03, 0x03};
    for (size_t i = 0; i < sizeof code; ++i) poke(uint16_t(RUNNER + i), code[i]);
    C02_PC = RUNNER;
    const uint8_t s0 = C02_S;
    ASSERT_TRUE(a2test::run_until([] { return C02_PC == RUNNER + 3; }, 20000000)) << gap;
    EXPECT_EQ(C02_S, s0) << gap;
    EXPECT_EQ(peekw(FRETOP), HIMEM - packed) << gap;
    std::vector<std::pair<uint16_t, uint16_t>> spans;
    for (const Str &st : strs) {
      const uint16_t where = peekw(uint16_t(st.desc + 1));
      ASSERT_EQ(peek(st.desc), st.text.size()) << gap;
      for (size_t i = 0; i < st.text.size(); ++i)
        ASSERT_EQ(peek(uint16_t(where + i)), st.text[i]) << "gap " << gap << " descriptor " << st.desc;
      if (where >= fretop && !st.text.empty()) {
        EXPECT_GE(where, peekw(FRETOP)) << gap;
        EXPECT_LE(where + st.text.size(), HIMEM) << gap;
        spans.push_back({where, uint16_t(where + st.text.size())});
      }
    }
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i) EXPECT_EQ(spans[i - 1].second, spans[i].first) << gap;
    for (const Str &st : strs)
      if (st.desc >= 0x0800 && below[size_t(st.desc + 1 - 0x0800)] == 0 && below[size_t(st.desc + 2 - 0x0800)] == 0)
        for (int i = 1; i <= 2; ++i) A2_MAIN[st.desc + i] = 0;
    EXPECT_TRUE(std::equal(below.begin(), below.end(), A2_MAIN + 0x0800)) << gap;
    for (uint8_t z : keep) EXPECT_EQ(peek(z), uint8_t(z ^ 0x5A)) << gap << " zero page " << int(z);
    EXPECT_EQ(peek(number + 2), 0x83);
    EXPECT_EQ(peek(uint16_t(ints + 7)), 0x03);
  }
}

TEST_F(Program, InputAndGetReadTheKeyboard) {
  ASSERT_TRUE(line("NEW"));
  ASSERT_TRUE(line("10 INPUT \"N\";A,B$:INPUT C:GET D$:PRINT A*2;B$;C;D$"));
  ASSERT_TRUE(line("RUN"));
  ASSERT_TRUE(line("21"));  // one of two: "??" asks for the rest
  EXPECT_EQ(last_row(), "??") << a2test::dump();
  ASSERT_TRUE(line("HI"));
  ASSERT_TRUE(line("X"));  // not a number: asked again
  ASSERT_TRUE(line("5"));
  ASSERT_TRUE(type("Z"));
  EXPECT_EQ(output_after("?5"), std::vector<std::string>({"42HI5Z"})) << a2test::dump();
}

// INPUT asks again after ?REENTER when a number does not read, and says
// ?EXTRA IGNORED for text past its last variable; GET and READ say nothing.
TEST_F(Program, InputSaysReenterAndExtraIgnored) {
  ASSERT_TRUE(line("NEW"));
  ASSERT_TRUE(line("10 INPUT A:INPUT B$:GET C$:READ E:PRINT A;B$;C$;E"));
  ASSERT_TRUE(line("20 DATA 7,8"));
  ASSERT_TRUE(line("RUN"));
  ASSERT_TRUE(line("X"));
  EXPECT_EQ(last_row(), "?") << a2test::dump();
  ASSERT_TRUE(line("3,4"));
  ASSERT_TRUE(line("S:T"));
  ASSERT_TRUE(type("Z"));
  const std::vector<std::string> rows = screen();
  const auto run_row = std::find(rows.begin(), rows.end(), "]RUN");
  ASSERT_NE(run_row, rows.end()) << a2test::dump();
  const std::vector<std::string> want = {"?X", "?REENTER", "?3,4", "?EXTRA IGNORED", "?S:T",
                                         "?EXTRA IGNORED", "3SZ7", "]"};
  ASSERT_GT(rows.end() - run_row, long(want.size()));
  EXPECT_EQ(std::vector<std::string>(run_row + 1, run_row + 1 + long(want.size())), want) << a2test::dump();
}

// TRACE turns BASIC.SYSTEM's $4A into $A5; with a program running, "#", the
// line number and a blank go out before each statement, the "#" through a JSR
// at $D810.
TEST_F(Program, TraceSetsItsFlagAndMarksEachStatement) {
  poke(0xF2, 0x4A);
  ASSERT_TRUE(line("TRACE"));
  EXPECT_EQ(peek(0xF2), 0xA5);
  const std::vector<std::string> out = run_program({"10 A=1:B=2", "300 END"});
  EXPECT_EQ(out, std::vector<std::string>({"#10 #10 #300"})) << a2test::dump();
  ASSERT_TRUE(line("NOTRACE"));
  EXPECT_EQ(peek(0xF2) & 0x80, 0);
  EXPECT_EQ(A2_ROM[0xD810 - 0xC000], 0x20) << "JSR";
}

// BASIC.SYSTEM's per-statement hook: with TRCFLG on, its CSW hook sees the
// "#" printed by the JSR whose return is $D812, steps TXTPTR onto the
// statement, resets S from REMSTK and runs the statement through $D820.
TEST_F(Program, StatementHookAtD812RunsEachStatementThroughD820) {
  const uint8_t hook[] = {
      0xC9, 0xA3,              // CMP #'#'
      0xD0, 0x28,              // BNE out
      0xBA,                    // TSX
      0xBD, 0x03, 0x01,        // LDA $0103,X
      0xC9, 0x12,              // CMP #$12
      0xD0, 0x20,              // BNE out
      0xBD, 0x04, 0x01,        // LDA $0104,X
      0xC9, 0xD8,              // CMP #$D8
      0xD0, 0x19,              // BNE out
      0xEE, 0xC0, 0x03,        // INC $03C0: statements seen
      0xE6, 0xB8, 0xD0, 0x02,  // INC TXTPTR
      0xE6, 0xB9,              //
      0xA9, 0xFF, 0x85, 0x33,  // LDA #$FF / STA $33
      0xA6, 0xF8, 0x9A,        // LDX REMSTK / TXS
      0xA0, 0x00,              // LDY #0
      0xB1, 0xB8,              // LDA (TXTPTR),Y
      0xC9, 0x3A,              // CMP #':'
      0x4C, 0x20, 0xD8,        // JMP $D820
      0x4C, 0xF0, 0xFD};       // out: JMP COUT1
  static_assert(sizeof hook == 47, "the branches reach the last JMP");
  for (size_t i = 0; i < sizeof hook; ++i) poke(uint16_t(0x0300 + i), hook[i]);
  ASSERT_TRUE(line("NEW"));
  ASSERT_TRUE(line("10 FOR I=1 TO 3:GOSUB 30:NEXT:PRINT \"D\";S"));
  ASSERT_TRUE(line("20 END"));
  ASSERT_TRUE(line("30 S=S+I:RETURN"));
  poke(0x03C0, 0);
  poke(0xF2, 0xA5);       // TRACE on, as BASIC.SYSTEM keeps it
  pokew(CSW, 0x0300);
  EXPECT_EQ(run("RUN"), std::vector<std::string>({"D6"})) << a2test::dump();
  // FOR once; GOSUB, line 30's two and NEXT three times each; PRINT; END.
  EXPECT_EQ(peek(0x03C0), 1 + 3 * 4 + 1 + 1) << "statements that went through the hook";
}

// Entries machine code calls. RUN at $D566 from a program's &RUN: its &
// handler sends the program through the after-LOAD entry $D4F2 with its own
// CSW hook, which catches the prompt, puts CSW back, clears through CLEARC
// $D66C and runs the program through $D566. INPRT $ED19 prints " IN " and
// the line number, as an error handler of machine code ends its message.
TEST_F(Program, RunClearAndInprtEntriesForMachineCode) {
  const uint8_t amper[] = {
      0xA9, 0x20, 0x85, 0x36,  // LDA #<hook / STA CSW
      0xA9, 0x03, 0x85, 0x37,  // LDA #>hook / STA CSW+1
      0x4C, 0xF2, 0xD4};       // JMP $D4F2
  const uint8_t hook[] = {
      0xA9, 0xF0, 0x85, 0x36,  // $0320: LDA #<COUT1 / STA CSW
      0xA9, 0xFD, 0x85, 0x37,  // LDA #>COUT1 / STA CSW+1
      0xEE, 0x40, 0x03,        // INC $0340: the hook ran
      0x20, 0x6C, 0xD6,        // JSR $D66C (CLEARC)
      0x4C, 0x66, 0xD5};       // JMP $D566 (RUN)
  const uint8_t inprt[] = {0x20, 0x19, 0xED, 0x8D, 0x41, 0x03, 0x8E, 0x42, 0x03, 0x60};  // JSR $ED19 / STA / STX / RTS
  for (size_t i = 0; i < sizeof amper; ++i) poke(uint16_t(0x0300 + i), amper[i]);
  for (size_t i = 0; i < sizeof hook; ++i) poke(uint16_t(0x0320 + i), hook[i]);
  for (size_t i = 0; i < sizeof inprt; ++i) poke(uint16_t(0x0350 + i), inprt[i]);
  ASSERT_TRUE(line("NEW"));
  ASSERT_TRUE(line("10 PRINT \"R\";A;PEEK(216);"));
  ASSERT_TRUE(line("20 CALL 848:PRINT \"!\""));
  ASSERT_TRUE(line("A=5:POKE 1013,76:POKE 1014,0:POKE 1015,3:POKE 216,128:POKE 832,0"));
  // The variables and ONERR cleared, from the first line, and back at "]".
  EXPECT_EQ(run("&"), std::vector<std::string>({"R00 IN 20!"})) << a2test::dump();
  EXPECT_EQ(peek(0x0340), 1) << "the hook caught the prompt once";
  EXPECT_EQ(peekw(CSW), 0xFDF0);
  EXPECT_EQ(peek(PROMPT), 0xDD);
  EXPECT_EQ(peek(CURLIN + 1), 0xFF) << "direct mode again";
  ASSERT_TRUE(line("A=7"));
  EXPECT_EQ(run("CALL 54630"), std::vector<std::string>({"R00 IN 20!"})) << "JSR $D566 runs too";
  // Direct mode: CURLIN's high byte is $FF, its low byte what it was.
  const std::vector<std::string> direct = run("CALL 848");
  EXPECT_EQ(direct, std::vector<std::string>({" IN " + std::to_string(peekw(CURLIN))}));
  EXPECT_EQ(peek(CURLIN + 1), 0xFF);
}

// & handlers reach the interpreter through its customary entries: GOTO
// $D93E takes the line number at TXTPTR, EXECUTE $D828 runs the statement
// whose first character is in A, STROUT $DB3A prints the text at Y,A up
// to a 0.
TEST_F(Program, AmpersandHandlersUseGotoExecuteAndStrout) {
  const struct {
    std::vector<uint8_t> handler;
    std::vector<std::string> prog;
    std::vector<std::string> out;
  } cases[] = {
      {{0x4C, 0x3E, 0xD9},  // JMP GOTO
       {"10 PRINT 1;:& 30", "20 PRINT 2", "30 PRINT 3"},
       {"13"}},
      {{0x20, 0xB7, 0x00, 0x20, 0x28, 0xD8, 0x60},  // JSR CHRGOT / JSR EXECUTE / RTS
       {"10 & PRINT 5;:& A=7:& :PRINT A;", "20 & X"},
       {"57", "?SYNTAX ERROR IN 20"}},  // the message's CR ends the PRINT's line
      {{0xA9, 0x40, 0xA0, 0x03, 0x20, 0x3A, 0xDB, 0x60},  // LDA #$40 / LDY #$03 / JSR STROUT / RTS
       {"10 PRINT 1;:&:PRINT 2"},
       {"1HELLO2"}},
  };
  const char hello[] = "HELLO";
  for (size_t i = 0; i < sizeof hello; ++i) poke(uint16_t(0x0340 + i), uint8_t(hello[i]) | (hello[i] ? 0x80 : 0));
  poke(0x3F5, 0x4C);
  pokew(0x3F6, 0x0300);
  for (const auto &c : cases) {
    for (size_t i = 0; i < c.handler.size(); ++i) poke(uint16_t(0x0300 + i), c.handler[i]);
    EXPECT_EQ(run_program(c.prog), c.out) << c.prog[0] << "\n" << a2test::dump();
  }
}

// A word processor's machine code draws with the hi-res package at its
// entries: HGR2, SETHCOL, HPLOT, HLIN, then TEXT back from BASIC.
TEST_F(Program, MachineCodeDrawsThroughTheHiresEntries) {
  const uint8_t code[] = {
      0x20, 0xD8, 0xF3,        // JSR HGR2
      0xA2, 0x03, 0x20, 0xF0, 0xF6,  // LDX #3 / JSR SETHCOL
      0xA9, 0x64, 0xA2, 0x96, 0xA0, 0x00, 0x20, 0x57, 0xF4,  // A = 100 (y), X,Y = 150: JSR HPLOT
      0xA9, 0xFA, 0xA2, 0x00, 0xA0, 0x64, 0x20, 0x3A, 0xF5,  // to 250,100: JSR HLIN
      0x60};
  for (size_t i = 0; i < sizeof code; ++i) poke(uint16_t(0x0300 + i), code[i]);
  EXPECT_EQ(run("CALL 768:PRINT PEEK(230);PEEK(228);PEEK(224)"), std::vector<std::string>({"64127250"}))
      << a2test::dump();
  EXPECT_EQ(A2_GRAPHICS, 1);
  EXPECT_EQ(A2_PAGE2, 1);
  EXPECT_EQ(A2_MIXED, 0);
  // Row 100 of page 2: $4000 + 1024 x 4 + 128 x 4 + 40 x 1; x = 150..250 is
  // bit 3 of byte 21 to bit 5 of byte 35, white.
  const uint16_t row = 0x4000 + 0x1000 + 0x200 + 0x28;
  for (int x = 140; x < 260; ++x)
    EXPECT_EQ((peek(uint16_t(row + x / 7)) >> (x % 7)) & 1, x >= 150 && x <= 250 ? 1 : 0) << x;
  ASSERT_TRUE(line("TEXT"));
  EXPECT_EQ(A2_PAGE2, 0);
}

// What DOS 3.3 does: a program LOADed at TXTTAB with the links of where it
// was saved, then the after-LOAD entry, RUN through SETPTRS and NEWSTT, and
// an error of its own through $D865.
class Dos : public Basic {
 protected:
  static constexpr uint16_t HOOK = 0x0300, RUNSTUB = 0x0320, ERRSTUB = 0x0360, LOG = 0x0380;

  void SetUp() override {
    Basic::SetUp();
    // CSW hook: log each character, then the screen.
    const uint8_t hook[] = {0x8E, 0x7E, 0x03, 0xAE, 0x7F, 0x03, 0x9D, 0x80, 0x03, 0xEE, 0x7F, 0x03,
                            0xAE, 0x7E, 0x03, 0x4C, 0xF0, 0xFD};
    for (size_t i = 0; i < sizeof hook; ++i) poke(uint16_t(HOOK + i), hook[i]);
    // DOS's RUN: JSR $D665 / STA $33 / STA $D8 / JMP $D7D2.
    const uint8_t runstub[] = {0x20, 0x65, 0xD6, 0x85, 0x33, 0x85, 0xD8, 0x4C, 0xD2, 0xD7};
    for (size_t i = 0; i < sizeof runstub; ++i) poke(uint16_t(RUNSTUB + i), runstub[i]);
    // A DOS error while running: LDX #6 / LDA #3 / JMP $D865.
    const uint8_t errstub[] = {0xA2, 0x06, 0xA9, 0x03, 0x4C, 0x65, 0xD8};
    for (size_t i = 0; i < sizeof errstub; ++i) poke(uint16_t(ERRSTUB + i), errstub[i]);
  }

  // Lines as a saved file holds them, linked as if saved from $4001, and
  // three bytes after the end link that must survive.
  uint16_t load(const std::vector<std::vector<uint8_t>> &lines) {
    uint16_t at = 0x0801, saved = 0x4001;
    for (const std::vector<uint8_t> &l : lines) {
      saved = uint16_t(saved + 2 + l.size());
      poke(at++, uint8_t(saved));
      poke(at++, uint8_t(saved >> 8));
      for (uint8_t b : l) poke(at++, b);
    }
    for (uint8_t b : {0, 0, 0xEA, 0xEA, 0xEA}) poke(at++, b);
    pokew(VARTAB, at);
    pokew(PRGEND, at);
    pokew(CSW, HOOK);
    poke(0x37F, 0);
    C02_PC = LOADED;
    return at;
  }
  std::string logged() const {
    std::string s;
    for (int i = 0; i < peek(0x37F); ++i) s += char(peek(uint16_t(LOG + i)) & 0x7F);
    return s;
  }
};

TEST_F(Dos, AfterLoadRelinksAndPromptsThroughCswThenRuns) {
  // 10 PRINT "RUN";1+1 / 20 END
  const uint16_t end = load({{0x0A, 0x00, 0xBA, '"', 'R', 'U', 'N', '"', ';', '1', 0xC8, '1', 0x00},
                             {0x14, 0x00, 0x80, 0x00}});
  ASSERT_TRUE(wait_for_key());
  EXPECT_EQ(peekw(0x0801), 0x0801 + 15) << "relinked for TXTTAB";
  EXPECT_EQ(peekw(0x0801 + 15), 0x0801 + 15 + 6);
  EXPECT_EQ(peekw(VARTAB), end) << "VARTAB as DOS set it";
  EXPECT_EQ(logged().find(']'), logged().size() - 1) << "the prompt went through CSW: " << logged();
  EXPECT_EQ(peek(PROMPT), 0xDD);
  poke(0x37F, 0);
  C02_PC = RUNSTUB;
  ASSERT_TRUE(wait_for_key());
  EXPECT_EQ(logged(), "RUN2\r]");
  EXPECT_EQ(peekw(VARTAB), end);
}

TEST_F(Dos, ErrorEntryGoesToOnerrOrStopsQuietly) {
  // 10 ONERR GOTO 100 / 20 CALL 864 / 30 PRINT "NO" / 100 PRINT "E";PEEK(222)
  const std::vector<uint8_t> onerr = {0x0A, 0x00, 0xA5, 0xAB, '1', '0', '0', 0x00};
  const std::vector<uint8_t> call = {0x14, 0x00, 0x8C, '8', '6', '4', 0x00};
  const std::vector<uint8_t> no = {0x1E, 0x00, 0xBA, '"', 'N', 'O', '"', 0x00};
  const std::vector<uint8_t> handler = {0x64, 0x00, 0xBA, '"', 'E', '"', ';', 0xE2, '(', '2', '2', '2', ')', 0x00};
  load({onerr, call, no, handler});
  ASSERT_TRUE(wait_for_key());
  poke(0x37F, 0);
  C02_PC = RUNSTUB;
  ASSERT_TRUE(wait_for_key());
  EXPECT_EQ(logged(), "E6\r]");
  EXPECT_EQ(peek(ERRNUM), 6);
  load({call, no, handler});
  ASSERT_TRUE(wait_for_key());
  poke(0x37F, 0);
  poke(0x24, 0);  // DOS has printed its message and a carriage return
  C02_PC = RUNSTUB;
  ASSERT_TRUE(wait_for_key());
  EXPECT_EQ(logged(), "]") << "no message of its own, no PRINT after the error";
  EXPECT_EQ(peek(CURLIN + 1), 0xFF) << "direct mode";
}

// Emulated cycles for a few loops, for the record (not checked).
TEST_F(Program, LoopTimings) {
  const struct {
    const char *name;
    std::vector<std::string> prog;
  } loops[] = {
      {"empty FOR/NEXT of 1000", {"10 FOR I=1 TO 1000:NEXT"}},
      {"string loop of 100", {"10 FOR I=1 TO 100:A$=A$+\"X\":B$=MID$(A$,I,1):NEXT"}},
      {"numeric loop of 100", {"10 FOR I=1 TO 100:A=A+I*I/3:NEXT"}},
  };
  for (const auto &l : loops) {
    run_program(l.prog);
    std::printf("%s: %u cycles\n", l.name, waited);
    RecordProperty(l.name, std::to_string(waited));
  }
}

}  // namespace

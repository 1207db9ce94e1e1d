// BASIC's numbers and graphics, called directly on the machine: the
// floating-point entries at their customary addresses with numbers put into
// memory and the FAC, number text both ways, the numeric functions, and the
// graphics statements run over a small tokenized text.
//
// Oracles. Packed numbers are decoded exactly (a 32-bit mantissa fits a
// double). Arithmetic must land within 0.52 units in the last place (ulp,
// of a 32-bit mantissa) of the exact value: correct rounding allows 0.5, the
// package keeps 8 bits below the mantissa and truncates beyond them. Each
// function has its own bound against libm, stated at its table. FOUT must
// give the correctly rounded nine digits, or differ from them by one unit
// in the ninth digit only when the exact value lies within 2 ulps of a
// rounding midpoint (the scaling by powers of ten rounds up to three times). Graphics are read back through the video unit's
// page copies and decoder.
//
// The interpreter's parsing routines (GETBYT, GETNUM, COMBYTE, CHKCOM,
// SYNCHR, CHKCLS) are stood in for by the test at their addresses: they
// accept decimal numbers only. CHRGET is a copy of the usual zero-page
// routine.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "65c02.h"
#include "a2main.h"
#include "a2mmu.h"
#include "a2test.h"
#include "a2vars.h"
#include "a2video.h"

namespace {

using Packed = std::array<uint8_t, 5>;

constexpr uint16_t KEYIN = 0xFD1B;
constexpr uint16_t RET = 0x0300;     // a routine returns here
constexpr uint16_t ERRORV = 0xD412;  // the interpreter's ERROR
constexpr uint16_t COUT = 0xFDED;
constexpr uint16_t GETBYT = 0xE6F8, GETNUM = 0xE746, COMBYTE = 0xE74C;
constexpr uint16_t CHKCOM = 0xDEBE, SYNCHR = 0xDEC0, CHKCLS = 0xDEB8;
constexpr uint16_t OPA = 0x1000, OPB = 0x1008, RES = 0x1010;  // packed operands
constexpr uint16_t TEXT = 0x1100;                            // program text
constexpr uint8_t TOK_TO = 0xC1, TOK_AT = 0xC5, TOK_MINUS = 0xC9, TOK_PLUS = 0xC8;
constexpr int ERR_ILLQTY = 53, ERR_OVERFLOW = 69, ERR_DIVZERO = 133;

// The pinned entries.
constexpr uint16_t FSUB = 0xE7A7, FSUBT = 0xE7AA, FADD = 0xE7BE, FADDT = 0xE7C1;
constexpr uint16_t FMULT = 0xE97F, FMULTT = 0xE982, CONUPK = 0xE9E3, FDIV = 0xEA66,
                   FDIVT = 0xEA69;
constexpr uint16_t MOVFM = 0xEAF9, MOV2F = 0xEB1E, MOV1F = 0xEB21, MOVML = 0xEB23,
                   MOVMF = 0xEB2B;
constexpr uint16_t MOVFA = 0xEB53, MOVAF = 0xEB63, FLOAT = 0xEB93, QINT = 0xEBF2;
constexpr uint16_t LINPRT = 0xED24, FOUT = 0xED34, FPWRT = 0xEE97;

// Exact value of a packed number.
double unpack(const Packed &b) {
  if (b[0] == 0) return 0.0;
  const uint32_t m = (uint32_t(b[1] | 0x80) << 24) | (uint32_t(b[2]) << 16) |
                     (uint32_t(b[3]) << 8) | b[4];
  const double v = std::ldexp(double(m), int(b[0]) - 128 - 32);
  return (b[1] & 0x80) ? -v : v;
}

// v rounded to the nearest packed number (ties away from zero).
Packed pack(double v) {
  if (v == 0.0) return {0, 0, 0, 0, 0};
  int e;
  const double m = std::frexp(std::fabs(v), &e);  // m in [.5, 1)
  double q = std::floor(std::ldexp(m, 32) + 0.5);
  if (q >= 4294967296.0) {
    q /= 2;
    ++e;
  }
  const uint32_t u = uint32_t(q);
  Packed p = {uint8_t(e + 128), uint8_t(((u >> 24) & 0x7F) | (v < 0 ? 0x80 : 0)),
              uint8_t(u >> 16), uint8_t(u >> 8), uint8_t(u)};
  return p;
}

// One unit in the last place of a packed number near v.
double ulp(double v) {
  int e;
  std::frexp(std::fabs(v), &e);
  return std::ldexp(1.0, e - 32);
}

std::string hex(const Packed &p) {
  char b[32];
  std::snprintf(b, sizeof b, "%02X %02X %02X %02X %02X", p[0], p[1], p[2], p[3], p[4]);
  return b;
}

// Applesoft's layout of nine digits d (no trailing zeros dropped yet) whose
// first has the power of ten p.
std::string layout(bool neg, std::string d, int p) {
  while (d.size() > 1 && d.back() == '0') d.pop_back();
  std::string s = neg ? "-" : "";
  if (p > 8 || p < -2) {
    s += d[0];
    if (d.size() > 1) s += "." + d.substr(1);
    char e[16];
    std::snprintf(e, sizeof e, "E%c%02d", p < 0 ? '-' : '+', std::abs(p));
    return s + e;
  }
  if (p < 0) return s + "." + std::string(size_t(-p - 1), '0') + d;
  if (int(d.size()) <= p + 1) return s + d + std::string(size_t(p + 1 - int(d.size())), '0');
  return s + d.substr(0, size_t(p + 1)) + "." + d.substr(size_t(p + 1));
}

// The correctly rounded text of v.
std::string oracle_text(double v) {
  if (v == 0.0) return "0";
  char b[40];
  std::snprintf(b, sizeof b, "%.8e", std::fabs(v));  // d.dddddddde±xx
  std::string d = std::string(1, b[0]) + std::string(b + 2, 8);
  return layout(v < 0, d, std::atoi(b + 11));
}

class FP : public a2test::RomMachine {
 protected:
  FP() : RomMachine("a2e-basicfp", {a2test::SYSTEM_ROM}) {}

  void SetUp() override {
    RomMachine::SetUp();
    if (HasFatalFailure()) return;
    load_labels();
    // The system ROM may not link the package yet: lay the image over it.
    const a2test::Bytes img = a2test::read_file(A2_BASICFP_IMAGE);
    ASSERT_EQ(img.size(), 0x1060u);
    if (A2_ROM[FSUB - 0xC000] != img[FSUB - 0xE7A0] ||
        A2_ROM[FSUB + 1 - 0xC000] != img[FSUB + 1 - 0xE7A0])
      for (size_t i = 0; i < img.size(); ++i) A2_ROM[0xE7A0 - 0xC000 + i] = img[i];
    // The reset runs to the first key wait: screen, hooks and stack set up.
    ASSERT_TRUE(a2test::run_until([] { return C02_PC == KEYIN; }, 20000000));
    static const uint8_t chrget[] = {0xE6, 0xB8, 0xD0, 0x02, 0xE6, 0xB9, 0xAD, 0x00, 0x00,
                                     0xC9, 0x3A, 0xB0, 0x0A, 0xC9, 0x20, 0xF0, 0xEF, 0x38,
                                     0xE9, 0x30, 0x38, 0xE9, 0xD0, 0x60};
    for (size_t i = 0; i < sizeof chrget; ++i) A2_MAIN[0xB1 + i] = chrget[i];
  }

  void load_labels() {
    const std::string t = a2test::read_text(A2_BASICFP_LABELS);
    size_t pos = 0;
    while (pos < t.size()) {
      size_t end = t.find('\n', pos);
      if (end == std::string::npos) end = t.size();
      const std::string line = t.substr(pos, end - pos);
      pos = end + 1;
      unsigned addr;
      char name[64];
      if (std::sscanf(line.c_str(), "al %x .%63s", &addr, name) == 2) labels[name] = uint16_t(addr);
    }
  }
  uint16_t sym(const char *name) {
    const auto it = labels.find(name);
    EXPECT_NE(it, labels.end()) << name;
    return it == labels.end() ? 0 : it->second;
  }

  static uint16_t txtptr() { return uint16_t(A2_MAIN[0xB8] | (A2_MAIN[0xB9] << 8)); }
  static void set_txtptr(uint16_t a) {
    A2_MAIN[0xB8] = uint8_t(a);
    A2_MAIN[0xB9] = uint8_t(a >> 8);
  }
  // The next character CHRGOT would give, past blanks; TXTPTR moved to it.
  static uint8_t peek_char() {
    while (A2_MAIN[txtptr()] == ' ') set_txtptr(uint16_t(txtptr() + 1));
    return A2_MAIN[txtptr()];
  }
  // A decimal number in the text; -1 if there is none.
  static long parse_num() {
    if (peek_char() < '0' || peek_char() > '9') return -1;
    long v = 0;
    while (peek_char() >= '0' && peek_char() <= '9') {
      v = v * 10 + (peek_char() - '0');
      set_txtptr(uint16_t(txtptr() + 1));
    }
    return v;
  }
  bool expect_char(uint8_t c) {
    if (peek_char() != c) {
      syntax = true;
      return false;
    }
    set_txtptr(uint16_t(txtptr() + 1));
    return true;
  }
  // The interpreter's parsing entries, done here. True when PC was one.
  bool stand_in() {
    const uint16_t pc = C02_PC;
    if (pc != GETBYT && pc != GETNUM && pc != COMBYTE && pc != CHKCOM && pc != SYNCHR &&
        pc != CHKCLS)
      return false;
    if (pc == GETBYT || pc == COMBYTE) {
      if (pc == COMBYTE && !expect_char(',')) return true;
      const long v = parse_num();
      if (v < 0) syntax = true;
      if (v > 255) quantity = true;
      C02_X = uint8_t(v);
    } else if (pc == GETNUM) {
      const long v = parse_num();
      if (v < 0 || v > 65535) syntax = true;
      A2_MAIN[0x50] = uint8_t(v);
      A2_MAIN[0x51] = uint8_t(v >> 8);
      if (!expect_char(',')) return true;
      const long b = parse_num();
      if (b < 0 || b > 255) quantity = true;
      C02_X = uint8_t(b);
    } else if (pc == CHKCOM) {
      expect_char(',');
    } else if (pc == SYNCHR) {
      expect_char(C02_A);
    } else {
      expect_char(')');
    }
    C02_A = peek_char();
    // RTS
    const uint8_t lo = A2_MAIN[0x100 + uint8_t(C02_S + 1)];
    const uint8_t hi = A2_MAIN[0x100 + uint8_t(C02_S + 2)];
    C02_S = uint8_t(C02_S + 2);
    C02_PC = uint16_t(((hi << 8) | lo) + 1);
    return true;
  }

  struct Run {
    bool returned = false;
    bool error = false;
    int code = -1;
    uint32_t cycles = 0;
  };
  // Runs the routine at addr until it returns, reaches ERROR or takes too long.
  Run call(uint16_t addr, uint8_t a = 0, uint8_t x = 0, uint8_t y = 0,
           uint32_t budget = 3000000) {
    A2_MAIN[0x1FF] = uint8_t((RET - 1) >> 8);
    A2_MAIN[0x1FE] = uint8_t(RET - 1);
    C02_S = 0xFD;
    C02_PC = addr;
    C02_A = a;
    C02_X = x;
    C02_Y = y;
    C02_P = uint8_t(C02_P & ~C02_FLAG_D);
    syntax = quantity = false;
    Run r;
    const uint32_t start = uint32_t(A2_CLOCK);
    for (;;) {
      r.cycles = uint32_t(A2_CLOCK) - start;
      if (C02_PC == RET) {
        r.returned = true;
        break;
      }
      if (C02_PC == ERRORV) {
        r.error = true;
        r.code = C02_X;
        break;
      }
      if (r.cycles > budget || syntax || quantity) break;
      if (stand_in()) continue;
      if (C02_PC == COUT) printed += char(C02_A & 0x7F);
      a2_cycle();
    }
    return r;
  }
  // A statement handler over text: TXTPTR at its first character, A and
  // the flags as CHRGOT leaves them.
  Run statement(const char *handler, const std::vector<uint8_t> &text) {
    for (size_t i = 0; i < text.size(); ++i) A2_MAIN[TEXT + i] = text[i];
    A2_MAIN[TEXT + text.size()] = 0;
    set_txtptr(uint16_t(TEXT - 1));
    const uint16_t h = sym(handler);
    // JSR CHRGET / JMP handler, from a scratch page.
    const uint8_t tramp[] = {0x20, 0xB1, 0x00, 0x4C, uint8_t(h), uint8_t(h >> 8)};
    for (size_t i = 0; i < sizeof tramp; ++i) A2_MAIN[0x0310 + i] = tramp[i];
    return call(0x0310);
  }

  static void put(uint16_t at, const Packed &p) {
    for (int i = 0; i < 5; ++i) A2_MAIN[at + i] = p[size_t(i)];
  }
  static Packed get(uint16_t at) {
    Packed p;
    for (int i = 0; i < 5; ++i) p[size_t(i)] = A2_MAIN[at + i];
    return p;
  }
  // FAC := v (through MOVFM), and ARG := w if given (through CONUPK).
  void fac(double v) {
    put(OPA, pack(v));
    ASSERT_TRUE(call(MOVFM, uint8_t(OPA), 0, uint8_t(OPA >> 8)).returned);
  }
  // FAC packed through MOVMF.
  Packed fac_packed() {
    EXPECT_TRUE(call(MOVMF, 0, uint8_t(RES), uint8_t(RES >> 8)).returned);
    return get(RES);
  }
  double fac_value() { return unpack(fac_packed()); }

  // FAC := a, then the (Y,A) entry with b; the packed result.
  Run binop(uint16_t entry, double a, double b, Packed *out) {
    fac(a);
    put(OPB, pack(b));
    Run r = call(entry, uint8_t(OPB), 0, uint8_t(OPB >> 8));
    if (r.returned) *out = fac_packed();
    return r;
  }
  // Text of FAC through FOUT.
  std::string fout() {
    const Run r = call(FOUT);
    EXPECT_TRUE(r.returned);
    EXPECT_EQ(C02_A, 0x00);
    EXPECT_EQ(C02_Y, 0x01);
    std::string s;
    for (int i = 0; i < 40 && A2_MAIN[0x100 + i] != 0; ++i) s += char(A2_MAIN[0x100 + i]);
    return s;
  }
  // A one-argument function on v; false if it did not return.
  bool fn(const char *name, double v, double *out, Run *run = nullptr) {
    fac(v);
    const Run r = call(sym(name));
    if (run != nullptr) *run = r;
    if (!r.returned) return false;
    *out = fac_value();
    return true;
  }

  std::map<std::string, uint16_t> labels;
  std::string printed;
  bool syntax = false, quantity = false;
};

// Random packed numbers: random mantissa, exponents in [lo, hi].
struct Gen {
  std::mt19937 rng;
  explicit Gen(uint32_t seed) : rng(seed) {}
  double num(int lo, int hi, bool signs = true) {
    const uint32_t m = uint32_t(rng()) | 0x80000000u;
    const int e = lo + int(rng() % uint32_t(hi - lo + 1));
    double v = std::ldexp(double(m), e - 32);
    if (signs && (rng() & 1)) v = -v;
    return v;
  }
};

// ---------------------------------------------------------------------------
// Formats and moves

TEST_F(FP, PackedFormatMatchesTheDocumentedExamples) {
  const struct {
    double v;
    Packed p;
  } cases[] = {{10, {0x84, 0x20, 0, 0, 0}},          {-10, {0x84, 0xA0, 0, 0, 0}},
               {1, {0x81, 0, 0, 0, 0}},              {1.75, {0x81, 0x60, 0, 0, 0}},
               {-1.75, {0x81, 0xE0, 0, 0, 0}},       {0.1, {0x7D, 0x4C, 0xCC, 0xCC, 0xCD}},
               {0, {0, 0, 0, 0, 0}}};
  for (const auto &c : cases) {
    EXPECT_EQ(hex(pack(c.v)), hex(c.p)) << c.v;  // the oracle itself
    fac(c.v);
    EXPECT_EQ(hex(fac_packed()), hex(c.p)) << c.v;
  }
  // Unpacked FAC: the top bit present, the sign apart.
  fac(-1.75);
  EXPECT_EQ(A2_MAIN[0x9D], 0x81);
  EXPECT_EQ(A2_MAIN[0x9E], 0xE0);
  EXPECT_EQ(A2_MAIN[0xA2] & 0x80, 0x80);
}

TEST_F(FP, PinnedEntriesOfTheInterpreterAreJumps) {
  // NORMAL, HANDLERR, RESUME, the stack reset (CALL -3288) and GETARYPT sit
  // in this part of the ROM as jumps into the interpreter.
  for (uint16_t a : {0xF273, 0xF2E9, 0xF317, 0xF328, 0xF7D9}) {
    EXPECT_EQ(A2_ROM[a - 0xC000], 0x4C) << std::hex << a;
    const uint16_t to = uint16_t(A2_ROM[a + 1 - 0xC000] | (A2_ROM[a + 2 - 0xC000] << 8));
    EXPECT_TRUE((to >= 0xD000 && to < 0xF800) || to == 0x0300) << std::hex << a << " -> " << to;
  }
  // The package's own entries are where programs call them.
  EXPECT_EQ(sym("FSUB"), FSUB);
  EXPECT_EQ(sym("FADDT"), FADDT);
  EXPECT_EQ(sym("FMULTT"), FMULTT);
  EXPECT_EQ(sym("CONUPK"), CONUPK);
  EXPECT_EQ(sym("FDIVT"), FDIVT);
  EXPECT_EQ(sym("MOVMF"), MOVMF);
  EXPECT_EQ(sym("MOVAF"), MOVAF);
  EXPECT_EQ(sym("QINT"), QINT);
  EXPECT_EQ(sym("FOUT"), FOUT);
  EXPECT_EQ(sym("LINPRT"), LINPRT);
  EXPECT_EQ(sym("FPWRT"), FPWRT);
}

TEST_F(FP, MovesBetweenFacArgAndMemory) {
  fac(3.25);
  ASSERT_TRUE(call(MOV1F).returned);  // TEMP1 $93
  EXPECT_EQ(hex(get(0x93)), hex(pack(3.25)));
  fac(-6.5);
  ASSERT_TRUE(call(MOV2F).returned);  // TEMP2 $98
  EXPECT_EQ(hex(get(0x98)), hex(pack(-6.5)));
  fac(7);
  ASSERT_TRUE(call(MOVML, 0, 0x8A).returned);  // (0,X)
  EXPECT_EQ(hex(get(0x8A)), hex(pack(7)));
  // CONUPK then MOVFA: ARG to FAC; MOVAF then MOVFA again keeps it.
  put(OPB, pack(-0.375));
  fac(5);
  ASSERT_TRUE(call(CONUPK, uint8_t(OPB), 0, uint8_t(OPB >> 8)).returned);
  EXPECT_EQ(A2_MAIN[0xA5], 0x7F);
  EXPECT_EQ(A2_MAIN[0xA6], 0xC0);
  EXPECT_EQ(A2_MAIN[0xAA] & 0x80, 0x80);
  EXPECT_EQ(A2_MAIN[0xAB] & 0x80, 0x80) << "sign comparison";
  ASSERT_TRUE(call(MOVFA).returned);
  EXPECT_EQ(fac_value(), -0.375);
  fac(9.5);
  ASSERT_TRUE(call(MOVAF).returned);
  fac(1);
  ASSERT_TRUE(call(MOVFA).returned);
  EXPECT_EQ(fac_value(), 9.5);
}

TEST_F(FP, PackingRoundsByTheExtensionByte) {
  // FAC = 1 + 2^-32 + 2^-33 exactly can not be packed: it rounds up.
  fac(1);
  A2_MAIN[0xA1] = 0x00;
  A2_MAIN[0xAC] = 0x80;  // half a unit below
  EXPECT_EQ(hex(fac_packed()), "81 00 00 00 01");
  fac(1);
  A2_MAIN[0xAC] = 0x7F;
  EXPECT_EQ(hex(fac_packed()), "81 00 00 00 00");
  // A carry through the whole mantissa moves the exponent.
  put(OPA, {0x81, 0x7F, 0xFF, 0xFF, 0xFF});
  ASSERT_TRUE(call(MOVFM, uint8_t(OPA), 0, uint8_t(OPA >> 8)).returned);
  A2_MAIN[0xAC] = 0xC0;
  EXPECT_EQ(hex(fac_packed()), "82 00 00 00 00");
}

// ---------------------------------------------------------------------------
// Arithmetic

TEST_F(FP, ArithmeticOnRandomOperandsIsWithinHalfAnUlp) {
  Gen g(22);
  const struct {
    uint16_t entry;
    const char *name;
    std::function<double(double, double)> exact;
  } ops[] = {
      {FADD, "FADD", [](double f, double m) { return m + f; }},
      {FSUB, "FSUB", [](double f, double m) { return m - f; }},
      {FMULT, "FMULT", [](double f, double m) { return m * f; }},
      {FDIV, "FDIV", [](double f, double m) { return m / f; }},
  };
  for (const auto &op : ops) {
    int worst_case = 0;
    double worst = 0;
    for (int i = 0; i < 1500; ++i) {
      double a = g.num(-30, 30), b = g.num(-30, 30);
      if (i % 5 == 0) b = -a * (1 + std::ldexp(double(g.rng() % 1000), -30));  // cancellation
      if (i % 7 == 0) b = g.num(-70, 70);                                        // far apart
      Packed out;
      const Run r = binop(op.entry, a, b, &out);
      ASSERT_TRUE(r.returned) << op.name << " " << a << " " << b;
      const double want = op.exact(unpack(pack(a)), unpack(pack(b)));
      const double got = unpack(out);
      const double err = want == 0 ? std::fabs(got) : std::fabs(got - want) / ulp(want);
      if (err > worst) {
        worst = err;
        worst_case = i;
      }
      ASSERT_LE(err, 0.52) << op.name << " a=" << a << " b=" << b << " got " << got << " want "
                           << want << " " << hex(out);
    }
    std::printf("%s: worst error %.4f ulp (case %d)\n", op.name, worst, worst_case);
  }
}

TEST_F(FP, ArgEntriesComputeArgOpFac) {
  // The T entries: ARG op FAC, ARG from CONUPK; A holds FACEXP.
  const struct {
    uint16_t entry;
    double arg, fac, want;
  } cases[] = {{FADDT, 6, 1.5, 7.5}, {FSUBT, 6, 1.5, 4.5}, {FMULTT, 6, 1.5, 9},
               {FDIVT, 6, 1.5, 4},   {FSUBT, 1.5, 6, -4.5}, {FDIVT, 1.5, 6, 0.25}};
  for (const auto &c : cases) {
    fac(c.fac);
    put(OPB, pack(c.arg));
    ASSERT_TRUE(call(CONUPK, uint8_t(OPB), 0, uint8_t(OPB >> 8)).returned);
    ASSERT_TRUE(call(c.entry, A2_MAIN[0x9D]).returned);
    EXPECT_EQ(fac_value(), c.want) << c.arg << " " << c.fac;
  }
}

TEST_F(FP, SpecialValuesAndErrors) {
  Packed out;
  ASSERT_TRUE(binop(FADD, 0, 5, &out).returned);
  EXPECT_EQ(unpack(out), 5);
  ASSERT_TRUE(binop(FADD, 5, 0, &out).returned);
  EXPECT_EQ(unpack(out), 5);
  ASSERT_TRUE(binop(FSUB, 5, 5, &out).returned);
  EXPECT_EQ(hex(out).substr(0, 2), "00") << "x - x is 0";
  ASSERT_TRUE(binop(FMULT, 0, 5, &out).returned);
  EXPECT_EQ(out[0], 0);
  ASSERT_TRUE(binop(FDIV, 5, 0, &out).returned);
  EXPECT_EQ(out[0], 0) << "0 / x";
  // Underflow gives 0, overflow and division by zero are errors.
  ASSERT_TRUE(binop(FMULT, 1e-30, 1e-30, &out).returned);
  EXPECT_EQ(out[0], 0);
  Run r = binop(FMULT, 1e30, 1e30, &out);
  EXPECT_TRUE(r.error);
  EXPECT_EQ(r.code, ERR_OVERFLOW);
  r = binop(FADD, 1.7e38, 1.7e38, &out);
  EXPECT_TRUE(r.error);
  EXPECT_EQ(r.code, ERR_OVERFLOW);
  r = binop(FDIV, 0, 1, &out);
  EXPECT_TRUE(r.error);
  EXPECT_EQ(r.code, ERR_DIVZERO);
  // The largest number survives a round trip and 2 x it overflows.
  const double big = std::ldexp(4294967295.0, 127 - 32);
  ASSERT_TRUE(binop(FADD, 0, big, &out).returned);
  EXPECT_EQ(hex(out), "FF 7F FF FF FF");
}

TEST_F(FP, CompareSignAndNegate) {
  const double vals[] = {-1e10, -3, -1, -0.5, 0, 1e-30, 0.5, 1, 1.0000001, 3, 1e30};
  for (double a : vals)
    for (double b : vals) {
      fac(a);
      put(OPB, pack(b));
      ASSERT_TRUE(call(sym("FCOMP"), uint8_t(OPB), 0, uint8_t(OPB >> 8)).returned);
      const uint8_t want = a > b ? 1 : a == b ? 0 : 0xFF;
      EXPECT_EQ(C02_A, want) << a << " vs " << b;
    }
  for (double a : vals) {
    fac(a);
    ASSERT_TRUE(call(sym("SIGN")).returned);
    EXPECT_EQ(C02_A, a > 0 ? 1 : a == 0 ? 0 : 0xFF) << a;
    ASSERT_TRUE(call(sym("NEGOP")).returned);
    EXPECT_EQ(fac_value(), -unpack(pack(a))) << a;
  }
}

TEST_F(FP, IntegerConversions) {
  // FLOAT: signed A.
  for (int a : {0, 1, 5, 127, -1, -128, -77}) {
    ASSERT_TRUE(call(FLOAT, uint8_t(a)).returned);
    EXPECT_EQ(fac_value(), a);
  }
  // QINT: truncated toward zero into FACHO..FACLO, two's complement.
  const struct {
    double v;
    int32_t want;
  } q[] = {{0, 0}, {0.75, 0}, {1, 1}, {3.99, 3}, {-3.99, -3}, {65535, 65535},
           {-32768, -32768}, {123456789.5, 123456789}, {2147483647, 2147483647}};
  for (const auto &c : q) {
    fac(c.v);
    ASSERT_TRUE(call(QINT).returned);
    const uint32_t got = (uint32_t(A2_MAIN[0x9E]) << 24) | (A2_MAIN[0x9F] << 16) |
                         (A2_MAIN[0xA0] << 8) | A2_MAIN[0xA1];
    EXPECT_EQ(int32_t(got), c.want) << c.v;
  }
  // INT: the floor.
  const struct {
    double v, want;
  } n[] = {{-3.5, -4}, {3.5, 3}, {-3, -3}, {0, 0}, {-0.25, -1}, {0.25, 0}, {1e20, 1e20},
           {-65536.5, -65537}, {2147483647.5, 2147483647}, {-2147483647.5, -2147483648.0}};
  for (const auto &c : n) {
    double got;
    ASSERT_TRUE(fn("FN_INT", c.v, &got));
    EXPECT_EQ(got, std::floor(unpack(pack(c.v)))) << c.v;
    EXPECT_EQ(got, unpack(pack(c.want))) << c.v;
  }
  double got;
  ASSERT_TRUE(fn("FN_ABS", -2.5, &got));
  EXPECT_EQ(got, 2.5);
  for (double v : {-7.0, 0.0, 0.001}) {
    ASSERT_TRUE(fn("FN_SGN", v, &got));
    EXPECT_EQ(got, v > 0 ? 1 : v < 0 ? -1 : 0);
  }
}

// ---------------------------------------------------------------------------
// Number text

TEST_F(FP, FoutGivesApplesoftText) {
  const struct {
    double v;
    const char *text;
  } cases[] = {
      {0, "0"},
      {1, "1"},
      {-1, "-1"},
      {10, "10"},
      {0.5, ".5"},
      {-0.5, "-.5"},
      {1.5, "1.5"},
      {0.1, ".1"},
      {0.01, ".01"},
      {0.0123, ".0123"},
      {0.001, "1E-03"},
      {0.00999, "9.99E-03"},
      {2.5e-5, "2.5E-05"},
      {123456789, "123456789"},
      {999999999, "999999999"},
      {100000000, "100000000"},
      {1e9, "1E+09"},
      {1234567890, "1.23456789E+09"},
      {999999999.75, "1E+09"},
      {1e10, "1E+10"},
      {12345.678, "12345.678"},
      {65535, "65535"},
      {-32768, "-32768"},
      {3.14159265, "3.14159265"},
      {1e38, "1E+38"},
      {1.7e38, "1.7E+38"},
      {1e-38, "1E-38"},
      {-1.5e-20, "-1.5E-20"},
  };
  for (const auto &c : cases) {
    fac(c.v);
    EXPECT_EQ(fout(), c.text) << c.v;
    EXPECT_EQ(oracle_text(unpack(pack(c.v))), c.text) << "oracle, " << c.v;
  }
  // Results of arithmetic, as PRINT shows them.
  Packed out;
  ASSERT_TRUE(binop(FDIV, 3, 1, &out).returned);
  fac(unpack(out));
  EXPECT_EQ(fout(), ".333333333");
  ASSERT_TRUE(binop(FDIV, 3, -1, &out).returned);
  fac(unpack(out));
  EXPECT_EQ(fout(), "-.333333333");
}

// Expressions as a program computes them (each step through the package),
// and the text PRINT shows: the correctly rounded nine digits.
TEST_F(FP, ExpressionsPrintAsTheyShould) {
  Packed t;
  auto op = [this, &t](uint16_t entry, double fac_v, double mem) {
    EXPECT_TRUE(binop(entry, fac_v, mem, &t).returned);
    return unpack(t);
  };
  auto f = [this](const char *name, double x) {
    double r = 0;
    EXPECT_TRUE(fn(name, x, &r)) << name;
    return r;
  };
  auto pw = [this](double a, double b) {
    put(OPB, pack(a));
    fac(b);
    EXPECT_TRUE(call(CONUPK, uint8_t(OPB), 0, uint8_t(OPB >> 8)).returned);
    EXPECT_TRUE(call(FPWRT).returned);
    return fac_value();
  };
  const struct {
    double v;
    const char *text;
  } cases[] = {
      {op(FMULT, op(FDIV, 3, 1), 3), "1"},            // 1/3*3
      {op(FADD, 0.1, 0.2), ".3"},                       // .1+.2
      {op(FMULT, 1.1, 100), "110"},                     // 100*1.1
      {op(FSUB, 0.1, 1), ".9"},                         // 1-.1
      {pw(2, 31), "2.14748365E+09"},                    // 2^31
      {pw(10, -2), ".01"},                              // 10^-2
      {pw(2, 0.5), "1.41421356"},                       // 2^.5
      {f("FN_SQR", 2), "1.41421356"},                   // SQR(2)
      {f("FN_EXP", 1), "2.71828183"},                   // EXP(1)
      {f("FN_LOG", 10), "2.30258509"},                  // LOG(10)
      {f("FN_SIN", 1), ".841470985"},                   // SIN(1)
      {f("FN_COS", 0), "1"},                            // COS(0)
      {f("FN_TAN", 0.5), ".54630249"},                  // TAN(.5)
      {op(FMULT, f("FN_ATN", 1), 4), "3.14159265"},     // ATN(1)*4
      {f("FN_INT", -3.5), "-4"},                        // INT(-3.5)
      {op(FDIV, 7, 22), "3.14285714"},                  // 22/7
  };
  for (const auto &c : cases) {
    fac(c.v);
    EXPECT_EQ(fout(), c.text) << c.v;
  }
}

TEST_F(FP, FoutOnRandomNumbersGivesNineCorrectDigits) {
  Gen g(9);
  for (int i = 0; i < 1500; ++i) {
    const double v = unpack(pack(g.num(-120, 120)));
    fac(v);
    const std::string got = fout();
    const std::string want = oracle_text(v);
    if (got == want) continue;
    // Only a near-midpoint case may be one unit off in the ninth digit.
    char b[40];
    std::snprintf(b, sizeof b, "%.8e", std::fabs(v));
    const double unit = std::pow(10.0, std::atoi(b + 11) - 8);
    const double printed = std::strtod(got.c_str(), nullptr);
    const double frac = std::fabs(v) / unit - std::floor(std::fabs(v) / unit);
    EXPECT_LE(std::fabs(frac - 0.5) * unit, 2 * ulp(v)) << v << ": " << got << " vs " << want;
    EXPECT_LE(std::fabs(printed - v), 0.5 * unit + 2.5 * ulp(v)) << v << ": " << got;
  }
}

TEST_F(FP, LinprtPrintsAnUnsignedNumber) {
  for (unsigned n : {0u, 7u, 10u, 1234u, 32768u, 65535u}) {
    printed.clear();
    ASSERT_TRUE(call(LINPRT, uint8_t(n >> 8), uint8_t(n)).returned);
    EXPECT_EQ(printed, std::to_string(n));
  }
}

TEST_F(FP, FinReadsNumbersAndLeavesTxtptrAfterThem) {
  const struct {
    std::vector<uint8_t> text;
    double want;
    size_t used;  // characters taken
  } cases[] = {
      {{'1', '2', '3'}, 123, 3},
      {{'-', '5'}, -5, 2},
      {{TOK_MINUS, '5'}, -5, 2},
      {{'+', '5'}, 5, 2},
      {{'1', 'E', '3'}, 1000, 3},
      {{'1', '.', '5', 'E', '-', '3'}, 0.0015, 6},
      {{'1', 'E', TOK_MINUS, '2'}, 0.01, 4},
      {{'2', 'E', TOK_PLUS, '2'}, 200, 4},
      {{'.', '5'}, 0.5, 2},
      {{'1', '2', ' ', '3', '4'}, 1234, 5},
      {{'1', '.', '2', '.', '3'}, 1.2, 3},
      {{'3', ':'}, 3, 1},
      {{'7', ')'}, 7, 1},
      {{'1', '2', '3', '4', '5', '6', '7', '8', '9'}, 123456789, 9},
      {{'3', '.', '1', '4', '1', '5', '9', '2', '6', '5'}, 3.14159265, 10},
      {{'1', 'E', '3', '8'}, 1e38, 4},
      {{'1', 'E', '-', '3', '8'}, 1e-38, 5},
      {{'1', '2', 'E', '-', '3', '9'}, 1.2e-38, 6},
      {{'1', 'E', '-', '4', '0'}, 0, 5},
      {{'.', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '1', 'E', '-', '1', '2', '5'}, 0, 17},
      {{'5', 'E', '-', '9', '9', '9'}, 0, 6},
      {{'0'}, 0, 1},
      {{'.', '0', '0', '1'}, 0.001, 4},
  };
  for (const auto &c : cases) {
    for (size_t i = 0; i < c.text.size(); ++i) A2_MAIN[TEXT + i] = c.text[i];
    A2_MAIN[TEXT + c.text.size()] = 0;
    set_txtptr(TEXT);
    ASSERT_TRUE(call(sym("FIN")).returned) << c.want;
    const double got = fac_value();
    const double want = unpack(pack(c.want));
    EXPECT_LE(std::fabs(got - want), 2.5 * ulp(want)) << c.want << " got " << got;
    EXPECT_EQ(txtptr(), TEXT + c.used) << c.want;
  }
  const uint8_t big[] = {'1', 'E', '3', '9'};
  for (size_t i = 0; i < sizeof big; ++i) A2_MAIN[TEXT + i] = big[i];
  A2_MAIN[TEXT + sizeof big] = 0;
  set_txtptr(TEXT);
  const Run r = call(sym("FIN"));
  EXPECT_TRUE(r.error);
  EXPECT_EQ(r.code, ERR_OVERFLOW);
}

// Whole numbers below 2^32 are exact in the mantissa, so FIN must give them
// exactly, whichever way it builds them: through one, two and four bytes,
// across the points where ten times the next digit no longer fits, with
// leading zeros, and with a point or an exponent after the digits.
TEST_F(FP, FinReadsWholeNumbersExactly) {
  const struct {
    const char *text;
    double want;
  } cases[] = {
      {"0", 0},           {"7", 7},
      {"25", 25},         {"255", 255},
      {"256", 256},       {"6399", 6399},
      {"6400", 6400},     {"63999", 63999},
      {"64000", 64000},   {"65535", 65535},
      {"65536", 65536},   {"1000", 1000},
      {"419430399", 419430399},
      {"419430400", 419430400},
      {"4194303999", 4194303999.0},
      {"4294967295", 4294967295.0},
      {"4294967296", 4294967296.0},
      {"0000012", 12},    {"12.50", 12.5},
      {"1234.5E1", 12345},
      {"-64000", -64000},
  };
  for (const auto &c : cases) {
    const std::string t = c.text;
    for (size_t i = 0; i < t.size(); ++i) A2_MAIN[TEXT + i] = uint8_t(t[i]);
    A2_MAIN[TEXT + t.size()] = 0;
    set_txtptr(TEXT);
    ASSERT_TRUE(call(sym("FIN")).returned) << t;
    EXPECT_EQ(fac_value(), c.want) << t;
    EXPECT_EQ(txtptr(), TEXT + t.size()) << t;
  }
}

TEST_F(FP, FinAndFoutRoundTripNineDigits) {
  Gen g(5);
  for (int i = 0; i < 300; ++i) {
    const double v = unpack(pack(g.num(-60, 60)));
    fac(v);
    const std::string s = fout();
    for (size_t k = 0; k < s.size(); ++k) A2_MAIN[TEXT + k] = uint8_t(s[k]);
    A2_MAIN[TEXT + s.size()] = 0;
    set_txtptr(TEXT);
    ASSERT_TRUE(call(sym("FIN")).returned) << s;
    fac(fac_value());
    EXPECT_EQ(fout(), s) << v;
  }
}

// ---------------------------------------------------------------------------
// Functions

// Largest error seen over xs, in ulps of the exact value, after an absolute
// allowance abs(x) for each x is taken off.
struct Accuracy {
  const char *name;
  std::function<double(double)> exact;
  std::vector<double> xs;
  double ulps;
  std::function<double(double)> slack;
};

TEST_F(FP, FunctionsAgreeWithLibm) {
  Gen g(31);
  auto range = [&g](int n, double lo, double hi) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i)
      v.push_back(lo + (hi - lo) * double(g.rng() % 1000003) / 1000003.0);
    return v;
  };
  auto spread = [&g](int n, int elo, int ehi, bool signs) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i) v.push_back(g.num(elo, ehi, signs));
    return v;
  };
  auto none = [](double) { return 0.0; };
  const Accuracy table[] = {
      // SQR: Newton's rule, within an ulp.
      {"FN_SQR", [](double x) { return std::sqrt(x); }, spread(300, -100, 100, false), 1.0, none},
      // LOG: within 3 ulps.
      {"FN_LOG", [](double x) { return std::log(x); }, spread(300, -100, 100, false), 3.0, none},
      {"FN_LOG", [](double x) { return std::log(x); }, range(200, 0.5, 2), 3.0, none},
      // EXP: within 4 ulps.
      {"FN_EXP", [](double x) { return std::exp(x); }, range(300, -87, 87), 4.0, none},
      {"FN_EXP", [](double x) { return std::exp(x); }, spread(100, -30, 0, true), 4.0, none},
      // SIN, COS: 4 ulps; over several turns also |x| 2^-31, as x / 2 pi is
      // rounded to 32 bits (near the zeros that is most of the error).
      {"FN_SIN", [](double x) { return std::sin(x); }, range(300, -20, 20), 4.0,
       [](double x) { return std::fabs(x) * std::ldexp(1, -31); }},
      {"FN_SIN", [](double x) { return std::sin(x); }, range(300, -1.57, 1.57), 4.0, none},
      {"FN_SIN", [](double x) { return std::sin(x); }, spread(100, -30, 0, true), 4.0, none},
      {"FN_COS", [](double x) { return std::cos(x); }, range(300, -20, 20), 4.0,
       [](double x) { return (std::fabs(x) + 2) * std::ldexp(1, -31); }},
      {"FN_COS", [](double x) { return std::cos(x); }, range(300, -1, 1), 4.0, none},
      // TAN: as SIN over COS; the reduction's allowance grows with 1 + tan^2.
      {"FN_TAN", [](double x) { return std::tan(x); }, range(300, -1.5, 1.5), 6.0,
       [](double x) {
         const double t = std::tan(x);
         return (1 + t * t) * std::fabs(x) * std::ldexp(1, -31);
       }},
      // ATN: within 3 ulps.
      {"FN_ATN", [](double x) { return std::atan(x); }, spread(300, -40, 40, true), 3.0, none},
      {"FN_ATN", [](double x) { return std::atan(x); }, range(300, -3, 3), 3.0, none},
  };
  for (const Accuracy &a : table) {
    double worst = 0, worst_x = 0;
    for (double x0 : a.xs) {
      const double x = unpack(pack(x0));
      double got;
      Run r;
      ASSERT_TRUE(fn(a.name, x, &got, &r)) << a.name << "(" << x << ") error " << r.code;
      const double want = a.exact(x);
      const double err = std::max(0.0, std::fabs(got - want) - a.slack(x)) / ulp(want);
      if (err > worst) {
        worst = err;
        worst_x = x;
      }
      EXPECT_LE(err, a.ulps) << a.name << "(" << x << ") = " << got << ", libm " << want;
    }
    std::printf("%s: worst %.2f ulp at %.9g\n", a.name, worst, worst_x);
  }
}

TEST_F(FP, FunctionValuesAndErrors) {
  double got;
  ASSERT_TRUE(fn("FN_SQR", 0, &got));
  EXPECT_EQ(got, 0);
  ASSERT_TRUE(fn("FN_SQR", 16, &got));
  EXPECT_EQ(got, 4);
  ASSERT_TRUE(fn("FN_LOG", 1, &got));
  EXPECT_EQ(got, 0);
  ASSERT_TRUE(fn("FN_EXP", 0, &got));
  EXPECT_EQ(got, 1);
  ASSERT_TRUE(fn("FN_SIN", 0, &got));
  EXPECT_EQ(got, 0);
  ASSERT_TRUE(fn("FN_EXP", -100, &got));
  EXPECT_EQ(got, 0) << "underflow";
  Run r;
  EXPECT_FALSE(fn("FN_SQR", -1, &got, &r));
  EXPECT_EQ(r.code, ERR_ILLQTY);
  EXPECT_FALSE(fn("FN_LOG", 0, &got, &r));
  EXPECT_EQ(r.code, ERR_ILLQTY);
  EXPECT_FALSE(fn("FN_LOG", -2, &got, &r));
  EXPECT_EQ(r.code, ERR_ILLQTY);
  EXPECT_FALSE(fn("FN_EXP", 89, &got, &r));
  EXPECT_EQ(r.code, ERR_OVERFLOW);
}

TEST_F(FP, PowerArgToFac) {
  // Whole exponents below 32 by multiplication, exact where the result is;
  // others through LOG and EXP, within 4 ulps plus 4 per unit of y ln x.
  const struct {
    double a, b, want, ulps;
  } cases[] = {{2, 10, 1024, 0},    {-2, 3, -8, 0},        {10, 2, 100, 0},  {3, 0, 1, 0},
               {0, 5, 0, 0},        {2, -2, 0.25, 0},      {7, 11, 1977326743, 0},
               {2, 0.5, std::sqrt(2.0), 4}, {10, 0.25, std::pow(10, 0.25), 4},
               {1.5, -2.5, std::pow(1.5, -2.5), 4}, {2, 31, 2147483648.0, 0}, {1.0001, 20000, std::pow(unpack(pack(1.0001)), 20000), 12}};
  for (const auto &c : cases) {
    put(OPB, pack(c.a));
    fac(c.b);
    ASSERT_TRUE(call(CONUPK, uint8_t(OPB), 0, uint8_t(OPB >> 8)).returned);
    const Run r = call(FPWRT);
    ASSERT_TRUE(r.returned) << c.a << "^" << c.b << " error " << r.code;
    const double got = fac_value();
    const double want = std::pow(unpack(pack(c.a)), unpack(pack(c.b)));
    EXPECT_EQ(unpack(pack(want)), unpack(pack(c.want))) << "table, " << c.a << "^" << c.b;
    EXPECT_LE(std::fabs(got - want), (c.ulps + 0.5) * ulp(want)) << c.a << "^" << c.b;
  }
  put(OPB, pack(2));
  fac(0.5);
  ASSERT_TRUE(call(CONUPK, uint8_t(OPB), 0, uint8_t(OPB >> 8)).returned);
  ASSERT_TRUE(call(FPWRT).returned);
  EXPECT_EQ(fout(), "1.41421356");
  put(OPB, pack(-2));
  fac(0.5);
  ASSERT_TRUE(call(CONUPK, uint8_t(OPB), 0, uint8_t(OPB >> 8)).returned);
  Run r = call(FPWRT);
  EXPECT_TRUE(r.error);
  EXPECT_EQ(r.code, ERR_ILLQTY);
  put(OPB, pack(0));
  fac(-1);
  ASSERT_TRUE(call(CONUPK, uint8_t(OPB), 0, uint8_t(OPB >> 8)).returned);
  r = call(FPWRT);
  EXPECT_TRUE(r.error);
  EXPECT_EQ(r.code, ERR_DIVZERO);
}

TEST_F(FP, RndFollowsTheArgumentRules) {
  double a, b, c;
  // Negative: a fresh start fixed by the argument.
  ASSERT_TRUE(fn("FN_RND", -5, &a));
  ASSERT_TRUE(fn("FN_RND", 1, &b));
  ASSERT_TRUE(fn("FN_RND", 0, &c));
  EXPECT_EQ(b, c) << "RND(0) repeats the last number";
  double a2, b2;
  ASSERT_TRUE(fn("FN_RND", -5, &a2));
  ASSERT_TRUE(fn("FN_RND", 1, &b2));
  EXPECT_EQ(a, a2);
  EXPECT_EQ(b, b2);
  ASSERT_TRUE(fn("FN_RND", -6, &a2));
  EXPECT_NE(a, a2);
  // Positive: numbers in [0, 1), spread over the range.
  int buckets[10] = {};
  double prev = -1;
  int repeats = 0;
  for (int i = 0; i < 2000; ++i) {
    double v;
    ASSERT_TRUE(fn("FN_RND", 1, &v));
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 1);
    ++buckets[int(v * 10)];
    if (v == prev) ++repeats;
    prev = v;
  }
  for (int k = 0; k < 10; ++k) EXPECT_GT(buckets[k], 140) << k;
  EXPECT_EQ(repeats, 0);
}

// ---------------------------------------------------------------------------
// Graphics

TEST_F(FP, LoresStatementsPlotThroughTheMonitor) {
  ASSERT_TRUE(statement("ST_GR", {}).returned);
  EXPECT_EQ(a2_video_mode(), 2);
  EXPECT_EQ(a2_video_split_mode(), 1);
  ASSERT_TRUE(statement("ST_COLOR", {'1', '3'}).returned);
  ASSERT_TRUE(statement("ST_PLOT", {'1', '0', ',', '1', '1'}).returned);
  ASSERT_TRUE(statement("ST_COLOR", {'6'}).returned);
  ASSERT_TRUE(statement("ST_HLIN", {'3', '0', ',', '2', '0', TOK_AT, '4'}).returned);
  ASSERT_TRUE(statement("ST_VLIN", {'1', ',', '3', TOK_AT, '3', '9'}).returned);
  std::vector<unsigned char> t(960);
  a2_memcpy_text_buffer(t.data(), 0);
  auto pixel = [&t](int x, int y) { return (t[size_t(y / 2 * 40 + x)] >> (y % 2 * 4)) & 15; };
  EXPECT_EQ(pixel(10, 11), 13);
  EXPECT_EQ(pixel(10, 10), 0);
  for (int x = 0; x < 40; ++x) EXPECT_EQ(pixel(x, 4), x >= 20 && x <= 30 ? 6 : 0) << x;
  for (int y = 0; y < 8; ++y) EXPECT_EQ(pixel(39, y), y >= 1 && y <= 3 ? 6 : 0) << y;
  A2_MAIN[TEXT] = 0;
  ASSERT_TRUE(statement("FN_SCRN", {'1', '0', ',', '1', '1', ')'}).returned);
  EXPECT_EQ(fac_value(), 13);
  // Out of range.
  Run r = statement("ST_PLOT", {'4', '0', ',', '1'});
  EXPECT_EQ(r.code, ERR_ILLQTY);
  r = statement("ST_PLOT", {'1', ',', '4', '8'});
  EXPECT_EQ(r.code, ERR_ILLQTY);
}

class HiRes : public FP {
 protected:
  // Dot x of line y of page 1 or 2, as the video unit lays the page out.
  static bool dot(int x, int y, int page = 0) {
    std::vector<unsigned char> buf(7680);
    a2_memcpy_hires_buffer(buf.data(), page);
    return (buf[size_t(y * 40 + x / 7)] >> (x % 7)) & 1;
  }
  static std::vector<unsigned char> page(int p = 0) {
    std::vector<unsigned char> buf(7680);
    a2_memcpy_hires_buffer(buf.data(), p);
    return buf;
  }
  static std::vector<uint8_t> text(const std::string &s) {
    std::vector<uint8_t> v;
    for (char c : s) v.push_back(c == '>' ? TOK_TO : c == '@' ? TOK_AT : uint8_t(c));
    return v;
  }
};

TEST_F(HiRes, HgrClearsAndShowsTheRightPage) {
  for (uint16_t a = 0x2000; a < 0x6000; ++a) A2_MAIN[a] = 0x55;
  ASSERT_TRUE(statement("ST_HGR", {}).returned);
  EXPECT_EQ(a2_video_mode(), 5);
  EXPECT_EQ(a2_video_page(), 0);
  EXPECT_EQ(a2_video_split_mode(), 1);
  EXPECT_EQ(A2_MAIN[0xE6], 0x20);
  for (uint16_t a = 0x2000; a < 0x4000; ++a) ASSERT_EQ(A2_MAIN[a], 0) << a;
  EXPECT_EQ(A2_MAIN[0x4000], 0x55);
  ASSERT_TRUE(statement("ST_HGR2", {}).returned);
  EXPECT_EQ(a2_video_mode(), 5);
  EXPECT_EQ(a2_video_page(), 1);
  EXPECT_EQ(a2_video_split_mode(), 0);
  EXPECT_EQ(A2_MAIN[0xE6], 0x40);
  for (uint16_t a = 0x4000; a < 0x6000; ++a) ASSERT_EQ(A2_MAIN[a], 0) << a;
}

TEST_F(HiRes, HplotBeforeAnyHgrDrawsOnPageOne) {
  A2_MAIN[0xE6] = 0;
  for (uint16_t a = 0x2000; a < 0x4000; ++a) A2_MAIN[a] = 0;
  std::vector<uint8_t> low(A2_MAIN, A2_MAIN + 0x2000);
  ASSERT_TRUE(statement("ST_HCOLOR", text("3")).returned);
  ASSERT_TRUE(statement("ST_HPLOT", text("5,5")).returned);
  EXPECT_EQ(A2_MAIN[0xE6], 0x20);
  EXPECT_TRUE(dot(5, 5));
  // Nothing below the page changed (the test's own text at $1100 aside).
  for (uint16_t a = 0x0400; a < 0x1100; ++a) ASSERT_EQ(A2_MAIN[a], low[a]) << std::hex << a;
  for (uint16_t a = 0x1200; a < 0x2000; ++a) ASSERT_EQ(A2_MAIN[a], low[a]) << std::hex << a;
}

// The hi-res code runs from $F3D8 whatever INTCXROM is; each statement
// leaves it as it found it.
TEST_F(HiRes, HiresStatementsLeaveIntcxromAsItWas) {
  A2_MAIN[0x6000] = 1;  // one shape: a dot and a step right, twice
  A2_MAIN[0x6001] = 0;
  A2_MAIN[0x6002] = 4;
  A2_MAIN[0x6003] = 0;
  A2_MAIN[0x6004] = 0x2D;
  A2_MAIN[0x6005] = 0;
  A2_MAIN[0xE8] = 0x00;
  A2_MAIN[0xE9] = 0x60;
  A2_MAIN[0xE7] = 1;
  A2_MAIN[0xF9] = 0;
  for (const bool on : {false, true}) {
    a2_mmu_poke(on ? 0xC007 : 0xC006, 0);
    ASSERT_TRUE(statement("ST_HGR", {}).returned);
    EXPECT_EQ(A2_INTROM, on ? 1 : 0);
    ASSERT_TRUE(statement("ST_HCOLOR", text("3")).returned);
    ASSERT_TRUE(statement("ST_HPLOT", text("10,10 > 30,20")).returned);
    EXPECT_EQ(A2_INTROM, on ? 1 : 0);
    EXPECT_TRUE(dot(10, 10));
    EXPECT_TRUE(dot(30, 20));
    EXPECT_TRUE(dot(20, 15));
    ASSERT_TRUE(statement("ST_DRAW", text("1@100,100")).returned);
    EXPECT_EQ(A2_INTROM, on ? 1 : 0);
    EXPECT_TRUE(dot(100, 100)) << on;
  }
  a2_mmu_poke(0xC006, 0);
}

TEST_F(HiRes, HplotDotsAndLinesLandOnThePage) {
  ASSERT_TRUE(statement("ST_HGR", {}).returned);
  ASSERT_TRUE(statement("ST_HCOLOR", text("3")).returned);
  ASSERT_TRUE(statement("ST_HPLOT", text("0,0")).returned);
  ASSERT_TRUE(statement("ST_HPLOT", text("279,191")).returned);
  ASSERT_TRUE(statement("ST_HPLOT", text("100,77")).returned);
  EXPECT_TRUE(dot(0, 0));
  EXPECT_TRUE(dot(279, 191));
  EXPECT_TRUE(dot(100, 77));
  int on = 0;
  for (unsigned char b : page()) on += __builtin_popcount(b & 0x7F);
  EXPECT_EQ(on, 3);
  // A line through every kind of slope, the last point carried on by TO.
  ASSERT_TRUE(statement("ST_HGR", {}).returned);
  ASSERT_TRUE(statement("ST_HPLOT", text("10,10 > 200,40 > 210,180 > 10,10")).returned);
  EXPECT_EQ(A2_MAIN[0xE0] | (A2_MAIN[0xE1] << 8), 10);
  EXPECT_EQ(A2_MAIN[0xE2], 10);
  // Each segment: one dot per step of its longer side, each within half a
  // dot of the ideal line.
  struct Seg {
    int x0, y0, x1, y1;
  } segs[] = {{10, 10, 200, 40}, {200, 40, 210, 180}, {210, 180, 10, 10}};
  for (const Seg &s : segs) {
    const int n = std::max(std::abs(s.x1 - s.x0), std::abs(s.y1 - s.y0));
    for (int i = 0; i <= n; ++i) {
      const double fx = s.x0 + double(s.x1 - s.x0) * i / n;
      const double fy = s.y0 + double(s.y1 - s.y0) * i / n;
      bool hit = false;
      for (int dx = -1; dx <= 1 && !hit; ++dx)
        for (int dy = -1; dy <= 1 && !hit; ++dy) {
          const int x = int(std::lround(fx)) + dx, y = int(std::lround(fy)) + dy;
          if (std::fabs(x - fx) <= 0.5001 && std::fabs(y - fy) <= 0.5001 && dot(x, y)) hit = true;
        }
      EXPECT_TRUE(hit) << "segment from " << s.x0 << "," << s.y0 << " step " << i;
    }
  }
  on = 0;
  for (unsigned char b : page()) on += __builtin_popcount(b & 0x7F);
  EXPECT_EQ(on, 190 + 140 + 200) << "one dot per step, the corners shared";
  // HPLOT TO from the last point; out of range is an error.
  ASSERT_TRUE(statement("ST_HPLOT", text(">10,20")).returned);
  for (int y = 10; y <= 20; ++y) EXPECT_TRUE(dot(10, y)) << y;
  EXPECT_EQ(statement("ST_HPLOT", text("280,0")).code, ERR_ILLQTY);
  EXPECT_EQ(statement("ST_HPLOT", text("0,192")).code, ERR_ILLQTY);
  EXPECT_EQ(statement("ST_HCOLOR", text("8")).code, ERR_ILLQTY);
}

TEST_F(HiRes, HcolorGivesSolidColoursOnEveryColumn) {
  // A full-width line in each colour decodes to one colour along its length,
  // the same as the customary byte pairs ($2A $55 ...) give.
  ASSERT_TRUE(statement("ST_HGR", {}).returned);
  const uint8_t pair[8][2] = {{0, 0},       {0x2A, 0x55}, {0x55, 0x2A}, {0x7F, 0x7F},
                              {0x80, 0x80}, {0xAA, 0xD5}, {0xD5, 0xAA}, {0xFF, 0xFF}};
  for (int c = 0; c < 8; ++c) {
    const int y = 10 + 3 * c;
    const std::string col(1, char('0' + c));
    ASSERT_TRUE(statement("ST_HCOLOR", text(col)).returned);
    ASSERT_TRUE(statement("ST_HPLOT", text("0," + std::to_string(y) + ">279," + std::to_string(y)))
                    .returned);
    const std::vector<unsigned char> p = page();
    for (int b = 0; b < 40; ++b) EXPECT_EQ(p[size_t(y * 40 + b)], pair[c][b & 1]) << c << " " << b;
  }
  std::vector<unsigned char> frame(13440);
  const std::vector<unsigned char> p = page();
  a2_decode_hgr_buffer(frame.data(), p.data());
  for (int c = 1; c < 8; ++c) {
    const int y = 10 + 3 * c;
    const unsigned char *row = &frame[size_t(y * 70)];
    const int first = row[10] >> 4;
    for (int i = 10; i < 60; ++i) {
      EXPECT_EQ(row[i] >> 4, first) << "colour " << c << " at " << i;
      EXPECT_EQ(row[i] & 15, first) << "colour " << c << " at " << i;
    }
  }
}

TEST_F(HiRes, DrawAndXdrawAShape) {
  ASSERT_TRUE(statement("ST_HGR", {}).returned);
  ASSERT_TRUE(statement("ST_HCOLOR", text("3")).returned);
  // A table with one shape: plot-and-move right twice, down twice, then a
  // move without plotting up (section C), end.
  const uint8_t table[] = {1, 0, 4, 0, 0x2D, 0x36, 0x00};
  // $2D = 00 101 101: plot right, plot right; $36 = 00 110 110: plot down x2.
  for (size_t i = 0; i < sizeof table; ++i) A2_MAIN[0x6000 + i] = table[i];
  A2_MAIN[0xE8] = 0x00;
  A2_MAIN[0xE9] = 0x60;
  ASSERT_TRUE(statement("ST_SCALE", text("1")).returned);
  ASSERT_TRUE(statement("ST_ROT", text("0")).returned);
  ASSERT_TRUE(statement("ST_DRAW", text("1@50,60")).returned);
  EXPECT_TRUE(dot(50, 60));
  EXPECT_TRUE(dot(51, 60));
  EXPECT_TRUE(dot(52, 60));
  EXPECT_TRUE(dot(52, 61));
  EXPECT_FALSE(dot(52, 62));
  int on = 0;
  for (unsigned char b : page()) on += __builtin_popcount(b & 0x7F);
  EXPECT_EQ(on, 4);
  EXPECT_EQ(A2_MAIN[0xEA], 0) << "no collisions";
  // XDRAW over it erases it and counts the collisions, whatever HCOLOR is.
  ASSERT_TRUE(statement("ST_HCOLOR", text("0")).returned);
  ASSERT_TRUE(statement("ST_XDRAW", text("1@50,60")).returned);
  on = 0;
  for (unsigned char b : page()) on += __builtin_popcount(b & 0x7F);
  EXPECT_EQ(on, 0);
  EXPECT_EQ(A2_MAIN[0xEA], 4);
  // Scale 2 and a quarter turn: right becomes down, down becomes left.
  ASSERT_TRUE(statement("ST_HCOLOR", text("3")).returned);
  ASSERT_TRUE(statement("ST_SCALE", text("2")).returned);
  ASSERT_TRUE(statement("ST_ROT", text("16")).returned);
  ASSERT_TRUE(statement("ST_DRAW", text("1@100,100")).returned);
  for (int y = 100; y < 104; ++y) EXPECT_TRUE(dot(100, y)) << y;
  for (int x = 97; x <= 100; ++x) EXPECT_TRUE(dot(x, 104)) << x;
  on = 0;
  for (unsigned char b : page()) on += __builtin_popcount(b & 0x7F);
  EXPECT_EQ(on, 8);
  // An eighth of a turn: right steps down-right, down steps down-left.
  ASSERT_TRUE(statement("ST_HGR", {}).returned);
  ASSERT_TRUE(statement("ST_ROT", text("8")).returned);
  ASSERT_TRUE(statement("ST_DRAW", text("1@150,100")).returned);
  const int path[8][2] = {{150, 100}, {151, 101}, {152, 102}, {153, 103},
                          {154, 104}, {153, 105}, {152, 106}, {151, 107}};
  for (const auto &pt : path) EXPECT_TRUE(dot(pt[0], pt[1])) << pt[0] << "," << pt[1];
  on = 0;
  for (unsigned char b : page()) on += __builtin_popcount(b & 0x7F);
  EXPECT_EQ(on, 8);
  // Shape 0 and shapes past the count are errors.
  EXPECT_EQ(statement("ST_DRAW", text("2")).code, ERR_ILLQTY);
  EXPECT_EQ(statement("ST_DRAW", text("0")).code, ERR_ILLQTY);
}

// ---------------------------------------------------------------------------
// The hi-res package's entries, called as machine code calls them: the
// registers and cells of the customary interface, checked against the page
// layout the video unit decodes and the row-address formula of the
// hardware (base + 1024 (y mod 8) + 128 (y / 8 mod 8) + 40 (y / 64)).

constexpr uint16_t HGR2 = 0xF3D8, HGR = 0xF3E2, HCLR = 0xF3F2, BKGNDA = 0xF3F4, BKGND = 0xF3F6;
constexpr uint16_t HPOSN = 0xF411, HPLOT = 0xF457, HLIN = 0xF53A, DRAW = 0xF601, XDRAW = 0xF65D;
constexpr uint16_t HFNS = 0xF6B9, HCOLORST = 0xF6E9, SETHCOL = 0xF6F0;
// HCOLOR 0-7 as bytes for an even and an odd byte column.
constexpr uint8_t COLOUR_PAIR[8][2] = {{0, 0},       {0x2A, 0x55}, {0x55, 0x2A}, {0x7F, 0x7F},
                                       {0x80, 0x80}, {0xAA, 0xD5}, {0xD5, 0xAA}, {0xFF, 0xFF}};

uint16_t row_base(int y, uint16_t page) {
  return uint16_t(page + 0x400 * (y % 8) + 0x80 * (y / 8 % 8) + 0x28 * (y / 64));
}

TEST_F(HiRes, HgrEntriesShowAndClearTheirPage) {
  for (uint16_t a = 0x2000; a < 0x6000; ++a) A2_MAIN[a] = 0x55;
  A2_MAIN[0x1C] = 0x7F;
  ASSERT_TRUE(call(HGR2).returned);
  EXPECT_EQ(a2_video_mode(), 5);
  EXPECT_EQ(a2_video_page(), 1);
  EXPECT_EQ(a2_video_split_mode(), 0) << "HGR2: the full screen";
  EXPECT_EQ(A2_MAIN[0xE6], 0x40);
  EXPECT_EQ(A2_MAIN[0x1C], 0) << "cleared to black";
  for (uint16_t a = 0x4000; a < 0x6000; ++a) ASSERT_EQ(A2_MAIN[a], 0) << a;
  EXPECT_EQ(A2_MAIN[0x2000], 0x55);
  ASSERT_TRUE(call(HGR).returned);
  EXPECT_EQ(a2_video_page(), 0);
  EXPECT_EQ(a2_video_split_mode(), 1) << "HGR: four lines of text";
  EXPECT_EQ(A2_MAIN[0xE6], 0x20);
  for (uint16_t a = 0x2000; a < 0x4000; ++a) ASSERT_EQ(A2_MAIN[a], 0) << a;
  // HCLR clears the page HPAG names, shown or not.
  for (uint16_t a = 0x4000; a < 0x6000; ++a) A2_MAIN[a] = 0x33;
  A2_MAIN[0xE6] = 0x40;
  ASSERT_TRUE(call(HCLR).returned);
  for (uint16_t a = 0x4000; a < 0x6000; ++a) ASSERT_EQ(A2_MAIN[a], 0) << a;
  EXPECT_EQ(a2_video_page(), 0) << "HCLR switches nothing";
}

TEST_F(HiRes, BkgndFillsThePageInAColour) {
  A2_MAIN[0xE6] = 0x20;
  for (uint16_t a = 0x4000; a < 0x6000; ++a) A2_MAIN[a] = 0x33;
  for (int c = 0; c < 8; ++c) {
    // $F3F4 takes the colour byte in A; $F3F6 the one in HCOLOR1 ($1C).
    const bool with_a = c % 2 == 0;
    A2_MAIN[0x1C] = with_a ? 0 : COLOUR_PAIR[c][0];
    ASSERT_TRUE(call(with_a ? BKGNDA : BKGND, COLOUR_PAIR[c][0]).returned);
    EXPECT_EQ(A2_MAIN[0x1C], COLOUR_PAIR[c][0]);
    for (int y = 0; y < 192; y += 37)
      for (int b = 0; b < 40; ++b)
        ASSERT_EQ(A2_MAIN[row_base(y, 0x2000) + b], COLOUR_PAIR[c][b & 1]) << c << " " << y << " " << b;
    EXPECT_EQ(A2_MAIN[0x2078], COLOUR_PAIR[c][0]) << "the screen holes too";
  }
  for (uint16_t a = 0x4000; a < 0x6000; ++a) ASSERT_EQ(A2_MAIN[a], 0x33) << "page 2 untouched " << a;
}

TEST_F(HiRes, HposnSetsThePointsCellsAndHplotItsDot) {
  ASSERT_TRUE(call(HGR).returned);
  const struct {
    int x, y, colour;
  } pts[] = {{0, 0, 3}, {6, 1, 1}, {7, 8, 1}, {100, 77, 2}, {139, 100, 5}, {255, 63, 6},
             {256, 64, 7}, {279, 191, 3}, {140, 190, 4}};
  for (const auto &p : pts) {
    A2_MAIN[0xE4] = COLOUR_PAIR[p.colour][0];
    const std::vector<unsigned char> before = page();
    const Run r = call(HPOSN, uint8_t(p.y), uint8_t(p.x), uint8_t(p.x >> 8));
    ASSERT_TRUE(r.returned);
    EXPECT_EQ(A2_MAIN[0xE0] | (A2_MAIN[0xE1] << 8), p.x);
    EXPECT_EQ(A2_MAIN[0xE2], p.y);
    EXPECT_EQ(A2_MAIN[0x26] | (A2_MAIN[0x27] << 8), row_base(p.y, 0x2000)) << p.x << "," << p.y;
    EXPECT_EQ(A2_MAIN[0xE5], p.x / 7) << "the byte column";
    EXPECT_EQ(A2_MAIN[0x30], 0x80 | (1 << (p.x % 7))) << "the dot's bit";
    EXPECT_EQ(A2_MAIN[0x1C], COLOUR_PAIR[p.colour][(p.x / 7) & 1]) << "the colour for that column";
    EXPECT_EQ(page(), before) << "HPOSN plots nothing";
    ASSERT_TRUE(call(HPLOT, uint8_t(p.y), uint8_t(p.x), uint8_t(p.x >> 8)).returned);
    EXPECT_EQ(A2_MAIN[0xE0] | (A2_MAIN[0xE1] << 8), p.x);
    const uint8_t byte = A2_MAIN[row_base(p.y, 0x2000) + p.x / 7];
    EXPECT_EQ((byte >> (p.x % 7)) & 1, (COLOUR_PAIR[p.colour][(p.x / 7) & 1] >> (p.x % 7)) & 1)
        << p.x << "," << p.y;
    EXPECT_EQ(byte & 0x80, COLOUR_PAIR[p.colour][0] & 0x80) << "bit 7 from the colour";
  }
  // White dots only where they were put.
  ASSERT_TRUE(call(HGR).returned);
  A2_MAIN[0xE4] = 0x7F;
  for (const auto &p : pts) ASSERT_TRUE(call(HPLOT, uint8_t(p.y), uint8_t(p.x), uint8_t(p.x >> 8)).returned);
  int on = 0;
  for (unsigned char b : page()) on += __builtin_popcount(b & 0x7F);
  EXPECT_EQ(on, int(sizeof pts / sizeof pts[0]));
  for (const auto &p : pts) EXPECT_TRUE(dot(p.x, p.y)) << p.x << "," << p.y;
}

TEST_F(HiRes, HlinDrawsFromTheLastPointToAxy) {
  ASSERT_TRUE(call(HGR).returned);
  A2_MAIN[0xE4] = 0x7F;
  ASSERT_TRUE(call(HPLOT, 10, 10, 0).returned);
  // To x = 265 (A low, X high), y = 40 (Y); then on from there.
  ASSERT_TRUE(call(HLIN, uint8_t(265), 1, 40).returned);
  EXPECT_EQ(A2_MAIN[0xE0] | (A2_MAIN[0xE1] << 8), 265) << "the end is the new last point";
  EXPECT_EQ(A2_MAIN[0xE2], 40);
  ASSERT_TRUE(call(HLIN, uint8_t(265), 1, 150).returned);
  for (int y = 40; y <= 150; ++y) EXPECT_TRUE(dot(265, y)) << y;
  for (int x = 10; x <= 265; ++x) {
    const double fy = 10 + 30.0 * (x - 10) / 255.0;
    const int y = int(std::lround(fy));
    EXPECT_TRUE(dot(x, y) || dot(x, y + (fy > y ? 1 : -1))) << x;
  }
  int on = 0;
  for (unsigned char b : page()) on += __builtin_popcount(b & 0x7F);
  EXPECT_EQ(on, 1 + 255 + 110) << "one dot a step, the first from HPLOT";
}

TEST_F(HiRes, DrawAndXdrawTakeTheShapesAddressAndRot) {
  ASSERT_TRUE(call(HGR).returned);
  A2_MAIN[0xE4] = 0x7F;
  A2_MAIN[0xE7] = 1;  // SCALE
  // The shape itself, at $6100: plot right twice, then down twice.
  const uint8_t shape[] = {0x2D, 0x36, 0x00};
  for (size_t i = 0; i < sizeof shape; ++i) A2_MAIN[0x6100 + i] = shape[i];
  ASSERT_TRUE(call(HPOSN, 60, 50, 0).returned);
  ASSERT_TRUE(call(DRAW, 0, 0x00, 0x61).returned);
  for (const auto &pt : {std::pair<int, int>{50, 60}, {51, 60}, {52, 60}, {52, 61}})
    EXPECT_TRUE(dot(pt.first, pt.second)) << pt.first << "," << pt.second;
  EXPECT_FALSE(dot(52, 62));
  EXPECT_EQ(A2_MAIN[0xEA], 0) << "no collisions";
  // XDRAW over it, from the same point, takes it away and counts them.
  ASSERT_TRUE(call(HPOSN, 60, 50, 0).returned);
  ASSERT_TRUE(call(XDRAW, 0, 0x00, 0x61).returned);
  int on = 0;
  for (unsigned char b : page()) on += __builtin_popcount(b & 0x7F);
  EXPECT_EQ(on, 0);
  EXPECT_EQ(A2_MAIN[0xEA], 4);
  // A = 16: a quarter turn, right becomes down.
  ASSERT_TRUE(call(HPOSN, 100, 100, 0).returned);
  ASSERT_TRUE(call(DRAW, 16, 0x00, 0x61).returned);
  for (int y = 100; y <= 102; ++y) EXPECT_TRUE(dot(100, y)) << y;
  EXPECT_TRUE(dot(99, 102));
}

TEST_F(HiRes, HfnsAndHcolorParseTheirArguments) {
  const struct {
    const char *text;
    int x, y;
  } pts[] = {{"123,45", 123, 45}, {"279,191", 279, 191}, {"0,0", 0, 0}, {"256,7", 256, 7}};
  for (const auto &p : pts) {
    const std::string t = p.text;
    for (size_t i = 0; i < t.size(); ++i) A2_MAIN[TEXT + i] = uint8_t(t[i]);
    A2_MAIN[TEXT + t.size()] = 0;
    set_txtptr(TEXT);
    ASSERT_TRUE(call(HFNS).returned) << p.text;
    EXPECT_EQ(C02_X | (C02_Y << 8), p.x) << p.text;
    EXPECT_EQ(C02_A, p.y) << p.text;
  }
  for (const char *bad : {"280,0", "0,192", "512,1"}) {
    const std::string t = bad;
    for (size_t i = 0; i < t.size(); ++i) A2_MAIN[TEXT + i] = uint8_t(t[i]);
    A2_MAIN[TEXT + t.size()] = 0;
    set_txtptr(TEXT);
    EXPECT_EQ(call(HFNS).code, ERR_ILLQTY) << bad;
  }
  for (int c = 0; c < 8; ++c) {
    A2_MAIN[TEXT] = uint8_t('0' + c);
    A2_MAIN[TEXT + 1] = 0;
    set_txtptr(TEXT);
    ASSERT_TRUE(call(HCOLORST).returned);
    EXPECT_EQ(A2_MAIN[0xE4], COLOUR_PAIR[c][0]) << c;
    A2_MAIN[0xE4] = 0x11;
    ASSERT_TRUE(call(SETHCOL, 0, uint8_t(c)).returned);
    EXPECT_EQ(A2_MAIN[0xE4], COLOUR_PAIR[c][0]) << c;
  }
  A2_MAIN[TEXT] = '8';
  set_txtptr(TEXT);
  EXPECT_EQ(call(HCOLORST).code, ERR_ILLQTY);
}

// ---------------------------------------------------------------------------
// Through the interpreter: BASIC lines typed at the prompt.

class Basic : public HiRes {
 protected:
  void SetUp() override {
    HiRes::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(type("\x02\r")) << "ctrl-B: into BASIC";  // from the monitor
    ASSERT_GE(last_row_of("]"), 0) << a2test::dump();
  }
  ::testing::AssertionResult wait_for_key() {
    uint32_t steps = 0;
    if (a2test::run_until([&steps] { return (C02_PC == KEYIN && !(A2_KEYBOARD & 0x80)) || ++steps > 20000000; },
                          40000000) &&
        steps <= 20000000)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no key wait; PC = " << std::hex << C02_PC;
  }
  ::testing::AssertionResult type(const std::string &keys) {
    return a2test::type(keys, [this] { return wait_for_key(); });
  }
  static int last_row_of(const std::string &text) {
    const std::vector<std::string> rows = a2test::screen();
    for (int r = a2test::TEXT_ROWS - 1; r >= 0; --r)
      if (rows[size_t(r)].compare(0, text.size(), text) == 0) return r;
    return -1;
  }
  // The line the command printed: HOME first, so it is row 1.
  std::string print(const std::string &cmd) {
    EXPECT_TRUE(type("HOME\r" + cmd + "\r"));
    return a2test::screen()[1];
  }
  // The message an erring command gives: after a blank line, row 2.
  std::string error_of(const std::string &cmd) {
    EXPECT_TRUE(type("HOME\r" + cmd + "\r"));
    return a2test::screen()[2];
  }
};

TEST_F(Basic, PrintShowsApplesoftNumbers) {
  const struct {
    const char *expr, *text;
  } cases[] = {
      {"1/3", ".333333333"},       {"2^.5", "1.41421356"},  {"1E9", "1E+09"},
      {"-1/3", "-.333333333"},     {"123456789", "123456789"},
      {"1234567890", "1.23456789E+09"},                      {"INT(-3.5)", "-4"},
      {".01", ".01"},              {".001", "1E-03"},       {"SQR(2)", "1.41421356"},
      {"SIN(1)", ".841470985"},    {"ATN(1)*4", "3.14159265"},
      {"LOG(10)", "2.30258509"},   {"EXP(1)", "2.71828183"}, {"10^2", "100"},
      {"-2^2", "-4"},              {"ABS(-2.5)", "2.5"},    {"SGN(-7)", "-1"},
      {"1E-3*1E3", "1"},           {"2^31", "2.14748365E+09"},
  };
  for (const auto &c : cases) EXPECT_EQ(print(std::string("PRINT ") + c.expr), c.text) << c.expr;
}

TEST_F(Basic, AProgramPrintsATableOfRoots) {
  EXPECT_TRUE(type("NEW\r10 HOME\r20 FOR I = 1 TO 10\r30 PRINT SQR(I)\r40 NEXT I\rRUN\r"));
  const char *roots[] = {"1",          "1.41421356", "1.73205081", "2",          "2.23606798",
                         "2.44948974", "2.64575131", "2.82842712", "3",          "3.16227766"};
  const std::vector<std::string> rows = a2test::screen();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(rows[size_t(i)], roots[i]) << a2test::dump();
}

TEST_F(Basic, NumericErrorsHaveTheirMessages) {
  EXPECT_EQ(error_of("PRINT SQR(-1)"), "?ILLEGAL QUANTITY ERROR");
  EXPECT_EQ(error_of("PRINT 1/0"), "?DIVISION BY ZERO ERROR");
  EXPECT_EQ(error_of("PRINT 1E39"), "?OVERFLOW ERROR");
  EXPECT_EQ(error_of("PRINT 1E30*1E30"), "?OVERFLOW ERROR");
  EXPECT_EQ(error_of("PRINT LOG(0)"), "?ILLEGAL QUANTITY ERROR");
  EXPECT_EQ(error_of("HCOLOR=8"), "?ILLEGAL QUANTITY ERROR");
  EXPECT_EQ(error_of("HPLOT 280,0"), "?ILLEGAL QUANTITY ERROR");
  EXPECT_EQ(error_of("PLOT 40,0"), "?ILLEGAL QUANTITY ERROR");
  EXPECT_EQ(error_of("DRAW 0"), "?ILLEGAL QUANTITY ERROR");
  EXPECT_EQ(error_of("SHLOAD"), "?SYNTAX ERROR") << "no cassette";
}

TEST_F(Basic, RndRepeatsAfterTheSameNegativeStart) {
  EXPECT_TRUE(type("HOME\rX=RND(-3):A=RND(1):B=RND(1):C=RND(0)\r"));
  EXPECT_TRUE(type("X=RND(-3):D=RND(1):E=RND(1)\r"));
  EXPECT_EQ(print("PRINT A=D;B=E;C=B;A<>B;A>=0;A<1"), "111111");
}

TEST_F(Basic, LoresLinesThroughTheInterpreter) {
  EXPECT_TRUE(type("GR:COLOR=9:PLOT 5,6:HLIN 10,20 AT 30:COLOR=2:VLIN 1,8 AT 39\r"));
  std::vector<unsigned char> t(960);
  a2_memcpy_text_buffer(t.data(), 0);
  auto pixel = [&t](int x, int y) { return (t[size_t(y / 2 * 40 + x)] >> (y % 2 * 4)) & 15; };
  EXPECT_EQ(pixel(5, 6), 9);
  for (int x = 9; x <= 21; ++x) EXPECT_EQ(pixel(x, 30), x >= 10 && x <= 20 ? 9 : 0) << x;
  for (int y = 0; y <= 9; ++y) EXPECT_EQ(pixel(39, y), y >= 1 && y <= 8 ? 2 : 0) << y;
  EXPECT_TRUE(type("X=SCRN(5,6):Y=SCRN(39,4):Z=SCRN(0,0)\r"));
  EXPECT_TRUE(type("TEXT:HOME:PRINT X;Y;Z\r"));
  EXPECT_EQ(a2test::screen()[0], "920");
}

TEST_F(Basic, HiresLinesAndShapesThroughTheInterpreter) {
  EXPECT_TRUE(type("HGR:HCOLOR=3:HPLOT 0,0 TO 279,191\r"));
  EXPECT_EQ(a2_video_mode(), 5);
  // One dot per column, within half a dot of the ideal line.
  for (int x = 0; x < 280; ++x) {
    const double fy = x * 191.0 / 279.0;
    const int y = int(std::lround(fy));
    EXPECT_TRUE(dot(x, y) || dot(x, y + (fy > y ? 1 : -1))) << x;
  }
  // A shape table POKEd at $6000, drawn at scale 3, then XDRAWn away.
  EXPECT_TRUE(type("HGR:POKE 24576,1:POKE 24577,0:POKE 24578,4:POKE 24579,0\r"));
  EXPECT_TRUE(type("POKE 24580,45:POKE 24581,54:POKE 24582,0\r"));
  EXPECT_TRUE(type("POKE 232,0:POKE 233,96:SCALE=3:ROT=0:HCOLOR=3:DRAW 1 AT 100,50\r"));
  for (int x = 100; x < 106; ++x) EXPECT_TRUE(dot(x, 50)) << x;
  for (int y = 50; y < 56; ++y) EXPECT_TRUE(dot(106, y)) << y;
  EXPECT_TRUE(type("XDRAW 1 AT 100,50:PRINT PEEK(234)\r"));
  int on = 0;
  for (unsigned char b : page()) on += __builtin_popcount(b & 0x7F);
  EXPECT_EQ(on, 0);
}

// ---------------------------------------------------------------------------
// Speed, measured for the report (not asserted).

TEST_F(FP, CyclesOfTheMainEntries) {
  Packed out;
  const struct {
    const char *name;
    uint16_t entry;
  } ops[] = {{"FADD", FADD}, {"FMULT", FMULT}, {"FDIV", FDIV}};
  for (const auto &op : ops) {
    const Run r = binop(op.entry, 3.14159265, 2.71828183, &out);
    std::printf("%s: %u cycles\n", op.name, r.cycles);
    RecordProperty(op.name, std::to_string(r.cycles));
  }
  for (double v : {1.0 / 3, 123456789.0, 1e30}) {
    fac(v);
    const Run r = call(FOUT);
    std::printf("FOUT %g: %u cycles\n", v, r.cycles);
  }
  const Run hgr = statement("ST_HGR", {});
  std::printf("HGR: %u cycles\n", hgr.cycles);
  const Run line = statement("ST_HPLOT", {'0', ',', '0', TOK_TO, '2', '7', '9', ',', '1', '9', '1'});
  std::printf("HPLOT 0,0 TO 279,191: %u cycles\n", line.cycles);
  for (double v : {1.5, 1e20}) {
    const std::string t = v == 1.5 ? "1.5" : "1E20";
    for (size_t i = 0; i < t.size(); ++i) A2_MAIN[TEXT + i] = uint8_t(t[i]);
    A2_MAIN[TEXT + t.size()] = 0;
    set_txtptr(TEXT);
    const Run r = call(sym("FIN"));
    std::printf("FIN %s: %u cycles\n", t.c_str(), r.cycles);
  }
  for (const char *f : {"FN_SQR", "FN_LOG", "FN_EXP", "FN_SIN", "FN_COS", "FN_TAN", "FN_ATN", "FN_RND", "FN_INT"}) {
    fac(0.7);
    const Run r = call(sym(f));
    std::printf("%s(.7): %u cycles\n", f, r.cycles);
  }
}

}  // namespace

// The clock card with its CLOCK.ROM on the whole machine, as ProDOS 8's
// built-in clock driver uses it: scan slots 7 to 1 (not 3) for the
// ThunderClock ID bytes $08, $28, $58, $70 at $Cn00, $Cn02, $Cn04, $Cn06;
// call the write entry $Cn0B with '#' ($A3) and then the read entry $Cn08,
// X = $Cn and Y = $n0; parse "MM,WD,DD,HH,MM,SS" from $0200. The local time
// is pinned, so the text is known.
#include <ctime>
#include <string>

#include "a2clock.h"
#include "a2slots.h"
#include "card_machine.h"

namespace cardtest {
namespace {

constexpr uint32_t BOOT_LIMIT = 5000000;

struct tm pinned;
bool pinned_now(struct tm *out) {
  *out = pinned;
  return true;
}

class ClockRom : public CardMachine {
 protected:
  void SetUp() override {
    pinned = {};
    pinned.tm_year = 2026 - 1900;  // Monday 21 December 2026, 10:49:33
    pinned.tm_mon = 11;
    pinned.tm_mday = 21;
    pinned.tm_wday = 1;
    pinned.tm_hour = 10;
    pinned.tm_min = 49;
    pinned.tm_sec = 33;
    a2_clock_now = pinned_now;
    CardMachine::SetUp();
    ASSERT_TRUE(run_to_prompt(BOOT_LIMIT));
  }
  void TearDown() override {
    a2_clock_now = a2_clock_host_now;
    a2_machine = a2_machine_default();
    CardMachine::TearDown();
  }

  // The driver's scan: the first slot from 7 down, 3 left out, with the
  // four bytes; 0 for none.
  static int find_clock() {
    for (int n = 7; n >= 1; --n) {
      if (n == 3) continue;
      const uint16_t base = static_cast<uint16_t>(0xC000 | n << 8);
      if (a2_mmu_peek(base) == 0x08 && a2_mmu_peek(base + 2) == 0x28 && a2_mmu_peek(base + 4) == 0x58 &&
          a2_mmu_peek(base + 6) == 0x70)
        return n;
    }
    return 0;
  }

  // The text the read entry left at $0200, high bits dropped, up to the
  // return; "?" when no return ends it within 32 bytes.
  static std::string input_text() {
    std::string s;
    for (int i = 0; i < 32; ++i) {
      const uint8_t b = A2_MAIN[0x200 + i];
      if (b == 0x8D) return s;
      if (!(b & 0x80)) return s + "?";  // every character has its high bit set
      s += static_cast<char>(b & 0x7F);
    }
    return "?";
  }
};

TEST_F(ClockRom, ProdosFindsTheCardAndReadsTheTime) {
  const int n = find_clock();
  ASSERT_EQ(n, 4);
  const uint8_t cn = static_cast<uint8_t>(0xC0 + n), n0 = static_cast<uint8_t>(n << 4);
  Regs r{};
  ASSERT_TRUE(call(static_cast<uint16_t>(cn << 8 | 0x0B), 0xA3, cn, n0, &r));  // mode '#'
  ASSERT_TRUE(call(static_cast<uint16_t>(cn << 8 | 0x08), 0, cn, n0, &r));
  EXPECT_EQ(r.x, cn);  // both kept
  EXPECT_EQ(r.y, n0);
  const std::string text = input_text();
  ASSERT_EQ(text, "12,01,21,10,49,33");
  // What the driver makes of it: month, date, hour, minute by position.
  EXPECT_EQ(std::stoi(text.substr(0, 2)), 12);
  EXPECT_EQ(std::stoi(text.substr(6, 2)), 21);
  EXPECT_EQ(std::stoi(text.substr(9, 2)), 10);
  EXPECT_EQ(std::stoi(text.substr(12, 2)), 49);
}

TEST_F(ClockRom, EachReadTakesTheTimeAfresh) {
  Regs r{};
  ASSERT_TRUE(call(0xC408, 0, 0, 0, &r));  // registers as a careless caller leaves them
  EXPECT_EQ(input_text(), "12,01,21,10,49,33");
  pinned.tm_min = 50;
  pinned.tm_sec = 0;
  ASSERT_TRUE(call(0xC408, 0, 0xFF, 0xFF, &r));
  EXPECT_EQ(input_text(), "12,01,21,10,50,00");
}

// PR#4 runs the ID bytes as code: it returns at once and prints nothing.
TEST_F(ClockRom, ItsPageAsAnOutputHookIsHarmless) {
  Regs r{};
  ASSERT_TRUE(call(0xC400, 0xC1, 0x12, 0x34, &r));
  EXPECT_EQ(r.a, 0xC1);
  EXPECT_EQ(r.x, 0x12);
  EXPECT_EQ(r.y, 0x34);
  EXPECT_EQ(screen()[1], "*") << dump();
}

// The machine description moves the card: in slot 2 the scan finds it
// there, with its ROM and register; without a clock card the scan finds
// nothing and the $C077 commands do nothing.
TEST_F(ClockRom, TheDescriptionPlacesTheCard) {
  a2_machine = a2_machine_default();
  a2_machine.slot[2] = a2_card_kind("clock");
  a2_machine.slot[4] = nullptr;
  ASSERT_TRUE(a2test::power_up(dir));
  ASSERT_TRUE(run_to_prompt(BOOT_LIMIT));
  ASSERT_EQ(find_clock(), 2);
  Regs r{};
  ASSERT_TRUE(call(0xC208, 0, 0, 0, &r));
  EXPECT_EQ(input_text(), "12,01,21,10,49,33");

  a2_machine.slot[2] = nullptr;
  ASSERT_TRUE(a2test::power_up(dir));
  ASSERT_TRUE(run_to_prompt(BOOT_LIMIT));
  EXPECT_EQ(find_clock(), 0);
  A2_MAIN[0xBF90] = 0xEE;
  a2_mmu_poke(0xC077, 0xCF);
  EXPECT_EQ(A2_MAIN[0xBF90], 0xEE);
}

}  // namespace
}  // namespace cardtest

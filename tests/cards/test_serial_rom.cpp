// The serial cards' firmware on the whole machine, in slot 1 and slot 2:
// PR#n-style output through $Cn00 claims the output hook, keeps the
// registers, echoes to the screen and lets the next COUT through; IN#n-style
// input claims the input hook and reads carriage returns; the Pascal 1.1
// entries answer at once.
#include "card_machine.h"

namespace cardtest {
namespace {

constexpr uint16_t COUT = 0xFDED, RDKEY = 0xFD0C;
constexpr uint16_t CSW = 0x36, KSW = 0x38;
constexpr uint32_t BOOT_LIMIT = 5000000;

class SerialRom : public CardMachine, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    CardMachine::SetUp();
    // No disks: the monitor comes up and waits at its prompt.
    ASSERT_TRUE(run_to_prompt(BOOT_LIMIT));
  }
  uint8_t cn() const { return static_cast<uint8_t>(0xC0 + GetParam()); }
  uint16_t hook(uint16_t at) const { return static_cast<uint16_t>(A2_MAIN[at] | A2_MAIN[at + 1] << 8); }
  void set_hook(uint16_t at, uint16_t to) {
    A2_MAIN[at] = static_cast<uint8_t>(to);
    A2_MAIN[at + 1] = static_cast<uint8_t>(to >> 8);
  }
  uint16_t entry(int offset_cell) const {
    return static_cast<uint16_t>(cn() << 8 | a2_mmu_peek(static_cast<uint16_t>(cn() << 8 | offset_cell)));
  }
};

TEST_P(SerialRom, IdentifiesByThePascalSignature) {
  const uint16_t base = static_cast<uint16_t>(cn() << 8);
  EXPECT_EQ(a2_mmu_peek(base + 0x05), 0x38);
  EXPECT_EQ(a2_mmu_peek(base + 0x07), 0x18);
  EXPECT_EQ(a2_mmu_peek(base + 0x0B), 0x01);
  EXPECT_EQ(a2_mmu_peek(base + 0x0C), 0x31);  // serial
  EXPECT_NE(a2_mmu_peek(base + 0x01), 0x20);  // and not bootable
}

TEST_P(SerialRom, OutputHookClaimsItselfAndEchoes) {
  set_hook(CSW, static_cast<uint16_t>(cn() << 8));  // PR#n
  Regs r{};
  ASSERT_TRUE(call(COUT, 0xC8, 0x5A, 0xA5, &r));  // "H"
  EXPECT_EQ(hook(CSW), (cn() << 8) | 0x07);
  EXPECT_EQ(r.a, 0xC8);
  EXPECT_EQ(r.x, 0x5A);
  EXPECT_EQ(r.y, 0xA5);
  ASSERT_TRUE(call(COUT, 0xC9, 0, 0, &r));  // "I", through $Cn07 now
  EXPECT_EQ(r.a, 0xC9);
  EXPECT_EQ(screen()[1], "*HI") << dump();
  EXPECT_EQ(hook(KSW), 0xFD1B);  // input untouched
}

TEST_P(SerialRom, InputHookClaimsItselfAndReadsReturns) {
  set_hook(KSW, static_cast<uint16_t>(cn() << 8));  // IN#n
  Regs r{};
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(call(RDKEY, 0, 0x33, 0, &r));
    EXPECT_EQ(r.a, 0x8D);
    EXPECT_EQ(r.x, 0x33);
    EXPECT_EQ(hook(KSW), (cn() << 8) | 0x05);
  }
  EXPECT_EQ(hook(CSW), 0xFDF0);  // output untouched
}

TEST_P(SerialRom, PascalEntriesAnswerAtOnce) {
  const uint8_t x = cn(), y = static_cast<uint8_t>(GetParam() << 4);
  Regs r{};
  ASSERT_TRUE(call(entry(0x0D), 0, x, y, &r));  // init
  EXPECT_EQ(r.x, 0);
  ASSERT_TRUE(call(entry(0x0E), 0, x, y, &r));  // read
  EXPECT_EQ(r.x, 0);
  EXPECT_EQ(r.a, 0x8D);
  ASSERT_TRUE(call(entry(0x0F), 'Z', x, y, &r));  // write
  EXPECT_EQ(r.x, 0);
  for (uint8_t req : {0, 1}) {  // ready for output; input ready
    ASSERT_TRUE(call(entry(0x10), req, x, y, &r));
    EXPECT_EQ(r.x, 0);
    EXPECT_TRUE(r.carry());
  }
  ASSERT_TRUE(call(entry(0x10), 2, x, y, &r));  // no such request
  EXPECT_EQ(r.x, 3);
  EXPECT_EQ(screen()[1], "*") << dump();  // Pascal output is not echoed
}

INSTANTIATE_TEST_SUITE_P(Slots, SerialRom, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int> &i) {
                           return "Slot" + std::to_string(i.param);
                         });

}  // namespace
}  // namespace cardtest

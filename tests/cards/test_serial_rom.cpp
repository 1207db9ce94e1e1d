// The serial cards' firmware on the whole machine, in slot 1 and slot 2:
// PR#n-style output through $Cn00 claims the output hook, keeps the
// registers, sends to the card's file and echoes to the screen, with the
// command characters; IN#n-style input claims the input hook and reads the
// file or a key; the Pascal 1.1 entries work the ACIA.
#include "a2media.h"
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
  // The card's file: -s1 or -s2 behind it, holding `text` to be read.
  std::string serial_file(const std::string &text) {
    const std::string path = dir.file("serial" + std::to_string(GetParam()) + ".txt");
    EXPECT_TRUE(a2test::write_file(path, text));
    const A2SerialOpen o = a2_media_open_serial(GetParam() - 1, path.c_str());
    EXPECT_EQ(o.out_errno, 0);
    EXPECT_EQ(o.in_errno, 0);
    return path;
  }
  void TearDown() override {
    a2_media_close_serial(GetParam() - 1);
    CardMachine::TearDown();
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

TEST_P(SerialRom, OutputGoesToTheFileWithoutItsHighBit) {
  const std::string path = serial_file("");
  set_hook(CSW, static_cast<uint16_t>(cn() << 8));  // PR#n
  Regs r{};
  for (uint8_t ch : {0xC8, 0xC9, 0x8D}) ASSERT_TRUE(call(COUT, ch, 0, 0, &r));
  EXPECT_EQ(a2test::read_text(path), "HI\r");
}

// Ctrl-I and a letter: L a line feed after each return, K none, N no screen
// echo, I the echo again; the command itself is neither sent nor shown.
TEST_P(SerialRom, CommandCharactersSetLineFeedsAndEcho) {
  const std::string path = serial_file("");
  set_hook(CSW, static_cast<uint16_t>(cn() << 8));
  Regs r{};
  const Bytes out = {0xC1, 0x89, 0xCC, 0x8D, 0x89, 0xCE, 0xC2, 0x89, 0xC9, 0x89, 0xCB, 0x8D, 0xC3};
  for (uint8_t ch : out) ASSERT_TRUE(call(COUT, ch, 0, 0, &r));
  EXPECT_EQ(a2test::read_text(path), "A\r\nB\rC");
  const std::vector<std::string> rows = screen();
  EXPECT_EQ(rows[1], "*A") << dump();  // B was not echoed
  EXPECT_EQ(rows[2], "") << dump();
  EXPECT_EQ(rows[3], "C") << dump();
}

TEST_P(SerialRom, InputReadsTheFileOrAKey) {
  serial_file("AB\nC");
  set_hook(KSW, static_cast<uint16_t>(cn() << 8));  // IN#n
  Regs r{};
  for (uint8_t want : {0xC1, 0xC2, 0x8D, 0xC3}) {  // a line feed reads as a return
    ASSERT_TRUE(call(RDKEY, 0, 0x33, 0, &r));
    EXPECT_EQ(r.a, want);
    EXPECT_EQ(r.x, 0x33);
    EXPECT_EQ(hook(KSW), (cn() << 8) | 0x05);
  }
  // The file is read out: a key answers instead, and is taken.
  a2_key_down('Q');
  ASSERT_TRUE(call(RDKEY, 0, 0, 0, &r));
  EXPECT_EQ(r.a, 0xD1);
  EXPECT_EQ(A2_KEYBOARD & 0x80, 0);
  EXPECT_EQ(hook(CSW), 0xFDF0);  // output untouched
}

TEST_P(SerialRom, PascalEntriesWorkTheAcia) {
  const std::string path = serial_file("K");
  const uint8_t x = cn(), y = static_cast<uint8_t>(GetParam() << 4);
  Regs r{};
  ASSERT_TRUE(call(entry(0x0D), 0, x, y, &r));  // init
  EXPECT_EQ(r.x, 0);
  ASSERT_TRUE(call(entry(0x10), 1, x, y, &r));  // input ready: the K
  EXPECT_EQ(r.x, 0);
  EXPECT_TRUE(r.carry());
  ASSERT_TRUE(call(entry(0x0E), 0, x, y, &r));  // read
  EXPECT_EQ(r.x, 0);
  EXPECT_EQ(r.a, 'K');
  ASSERT_TRUE(call(entry(0x10), 1, x, y, &r));  // nothing more
  EXPECT_FALSE(r.carry());
  ASSERT_TRUE(call(entry(0x10), 0, x, y, &r));  // ready for output
  EXPECT_EQ(r.x, 0);
  EXPECT_TRUE(r.carry());
  ASSERT_TRUE(call(entry(0x0F), 'Z', x, y, &r));  // write
  EXPECT_EQ(r.x, 0);
  EXPECT_EQ(a2test::read_text(path), "KZ");
  ASSERT_TRUE(call(entry(0x10), 2, x, y, &r));  // no such request
  EXPECT_EQ(r.x, 3);
  EXPECT_EQ(screen()[1], "*") << dump();  // Pascal output is not echoed
}

// PR#1 / PRINT "HELLO" / PR#0 in a BASIC program: the file gets HELLO and a
// return, and nothing else.
TEST_P(SerialRom, BasicPrintsToTheFile) {
  const std::string path = serial_file("");
  const std::string n = std::to_string(GetParam());
  // Ctrl-B and a return at the monitor start the BASIC.
  const std::string program = "\x02\r" "10 PR#" + n + ":PRINT \"HELLO\":PR#0\rRUN\r";
  auto wait = [] {
    if (a2test::run_until([] { return C02_PC == KEYIN && !(A2_KEYBOARD & 0x80); }, BOOT_LIMIT))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no prompt";
  };
  ASSERT_TRUE(a2test::type(program, wait)) << dump();
  EXPECT_EQ(a2test::read_text(path), "HELLO\r") << dump();
}

INSTANTIATE_TEST_SUITE_P(Slots, SerialRom, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int> &i) {
                           return "Slot" + std::to_string(i.param);
                         });

}  // namespace
}  // namespace cardtest

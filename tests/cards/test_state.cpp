// Save states on the whole machine: a program that works memory on both
// sides, the display and memory switches, the speaker and two cards' own
// registers runs N cycles; the state is saved; M more cycles are recorded
// (every byte of memory, every switch, the registers and the counter); the
// state is loaded and the same M cycles run again to the same bytes. A
// load refuses, changing nothing, a file of another version, a machine
// with other cards, and a state whose image is missing or has changed.
#include <string>

#include "a2clock.h"
#include "a2drives.h"
#include "a2slots.h"
#include "a2state.h"
#include "card_machine.h"

namespace cardtest {
namespace {

constexpr uint32_t BOOT_LIMIT = 5000000;

const Bytes PROGRAM = {
    0xA9, 0x0B, 0x8D, 0x9A, 0xC0,  // 0800 LDA #$0B / STA $C09A: slot 1's ACIA command
    0x8D, 0xC0, 0xC0,              // 0805 STA $C0C0: the clock card takes the time
    0xA2, 0x00,                    // 0808 LDX #0
    0xE6, 0x10,                    // 080A L: INC $10
    0xA5, 0x10,                    // 080C LDA $10
    0x9D, 0x00, 0x20,              // 080E STA $2000,X
    0x8D, 0x01, 0xC0,              // 0811 STA $C001: 80STORE
    0x2C, 0x55, 0xC0,              // 0814 BIT $C055: PAGE2, the aux text page
    0x9D, 0x00, 0x04,              // 0817 STA $0400,X
    0x2C, 0x54, 0xC0,              // 081A BIT $C054
    0x8D, 0x00, 0xC0,              // 081D STA $C000
    0x8D, 0x05, 0xC0,              // 0820 STA $C005: RAMWRT
    0x9D, 0x00, 0x30,              // 0823 STA $3000,X
    0x8D, 0x04, 0xC0,              // 0826 STA $C004
    0x2C, 0x30, 0xC0,              // 0829 BIT $C030
    0xAD, 0xC0, 0xC0,              // 082C LDA $C0C0: the clock's next character
    0x9D, 0x00, 0x11,              // 082F STA $1100,X
    0xE8,                          // 0832 INX
    0xA5, 0x10, 0x29, 0x1F,        // 0833 LDA $10 / AND #$1F
    0xD0, 0x03,                    // 0837 BNE +3
    0x2C, 0x50, 0xC0,              // 0839 BIT $C050
    0x4C, 0x0A, 0x08,              // 083C JMP L
};

class State : public CardMachine {
 protected:
  void SetUp() override {
    CardMachine::SetUp();
    ASSERT_TRUE(run_to_prompt(BOOT_LIMIT));
    image = write_file("work.dsk", a2test::random_bytes(DSK_SIZE, 31));
    ASSERT_TRUE(a2_drive_insert(A2_UNIT_FLOPPY1, image.c_str()).ok());
    poke_code(0x0800, PROGRAM);
    C02_PC = 0x0800;
    state = dir.file("machine.a2s");
  }

  struct Snapshot {
    Bytes memory, switches;
    uint8_t a, x, y, s, p;
    uint16_t pc;
    int32_t clock;
    bool operator==(const Snapshot &o) const {
      return memory == o.memory && switches == o.switches && a == o.a && x == o.x && y == o.y && s == o.s &&
             p == o.p && pc == o.pc && clock == o.clock;
    }
  };
  Snapshot snapshot() {
    const std::string m = dir.file("mem.bin"), w = dir.file("sw.txt");
    EXPECT_TRUE(a2_dump_memory(m.c_str()));
    EXPECT_TRUE(a2_dump_switches(w.c_str()));
    return {a2test::read_file(m), a2test::read_file(w), C02_A, C02_X, C02_Y, C02_S, C02_P, C02_PC, A2_CLOCK};
  }
  static void run(uint32_t cycles) { a2_run(cycles, 0, A2RunHooks{}); }

public:
  std::string image, state;
};

TEST_F(State, LoadedMachineRunsToTheSameBytes) {
  run(50000);
  ASSERT_TRUE(a2_state_save(state.c_str())) << a2_state_error();
  run(30000);
  const Snapshot recorded = snapshot();
  ASSERT_NE(recorded.memory, Bytes());
  // Somewhere else entirely, then back.
  run(20000);
  a2_reset();
  ASSERT_TRUE(a2_state_load(state.c_str())) << a2_state_error();
  run(30000);
  const Snapshot again = snapshot();
  EXPECT_TRUE(again == recorded);
  EXPECT_EQ(again.memory, recorded.memory);
  EXPECT_EQ(again.switches, recorded.switches);
  EXPECT_EQ(again.pc, recorded.pc);
  EXPECT_EQ(again.clock, recorded.clock);
  EXPECT_STREQ(a2_drive_path(A2_UNIT_FLOPPY1), image.c_str());
}

TEST_F(State, RefusalsSayWhyAndChangeNothing) {
  run(50000);
  ASSERT_TRUE(a2_state_save(state.c_str())) << a2_state_error();
  run(10000);
  const Bytes good = a2test::read_file(state);
  struct Case {
    const char *what;
    void (*spoil)(State &t, Bytes &file);
    const char *reason;
  } cases[] = {
      {"another version", [](State &, Bytes &f) { f[8] = 99; }, "version 99"},
      {"not a state", [](State &, Bytes &f) { f[0] = 'X'; }, "no save state"},
      {"cut short", [](State &, Bytes &f) { f.resize(f.size() - 100); }, "cut short"},
      {"another card", [](State &, Bytes &) { a2_slot_insert(5, &A2_CARD_CLOCK); }, "slot 5"},
      {"a changed image",
       [](State &t, Bytes &) { ASSERT_TRUE(a2test::write_file(t.image, a2test::random_bytes(DSK_SIZE, 32))); },
       "has changed"},
      {"a missing image", [](State &t, Bytes &) { ASSERT_EQ(std::remove(t.image.c_str()), 0); }, "is missing"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Bytes f = good;
    const Bytes image_bytes = a2test::read_file(image);
    c.spoil(*this, f);
    ASSERT_TRUE(a2test::write_file(state, f));
    const Snapshot before = snapshot();
    EXPECT_FALSE(a2_state_load(state.c_str()));
    EXPECT_NE(std::string(a2_state_error()).find(c.reason), std::string::npos) << a2_state_error();
    EXPECT_TRUE(snapshot() == before);
    // Put things back for the next case.
    a2_slot_insert(5, nullptr);
    ASSERT_TRUE(a2test::write_file(image, image_bytes));
  }
}

}  // namespace
}  // namespace cardtest

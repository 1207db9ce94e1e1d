// The interrupt line, with a fixture timer card in slot 5 on the whole
// machine: a write to $C0D0 starts the timer, which raises IRQ every N
// cycles from then on; a read of $C0D0 acknowledges (drops the line). A
// program's handler behind $03FE counts the interrupts through the system
// ROM's IRQ handler. The count is exact in the run loop's batch and stepped
// one instruction at a time; the batch asks the card for its next event
// about once per event, not per instruction; I set holds the interrupt off;
// WAI waits for it.
#include <cstdint>

#include "a2slots.h"
#include "card_machine.h"

namespace cardtest {
namespace {

constexpr int SLOT = 5;
constexpr uint32_t PERIOD = 5000;
constexpr uint32_t BOOT_LIMIT = 5000000;

struct Timer {
  bool running = false;
  uint32_t start = 0, due = 0;
  int raised = 0, acks = 0;
  uint64_t asked = 0;  // next_event calls
  int32_t latest = 0;  // the most cycles an event came after its time
} timer;

uint32_t timer_next(int) {
  ++timer.asked;
  if (!timer.running) return A2_NO_EVENT;
  const int32_t d = static_cast<int32_t>(timer.due - static_cast<uint32_t>(A2_CLOCK));
  return d <= 0 ? 0 : static_cast<uint32_t>(d);
}
void timer_event(int slot) {
  const int32_t late = static_cast<int32_t>(static_cast<uint32_t>(A2_CLOCK) - timer.due);
  if (late > timer.latest) timer.latest = late;
  a2_irq_raise(slot);
  ++timer.raised;
  timer.due += PERIOD;
}
unsigned char timer_read(unsigned short a) {
  a2_irq_drop(a2_slot_of_io(a));
  ++timer.acks;
  return 0;
}
void timer_write(unsigned short, unsigned char) {
  timer.running = true;
  timer.start = static_cast<uint32_t>(A2_CLOCK);
  timer.due = timer.start + PERIOD;
  a2_slots_reschedule();
}

const A2Card TIMER = {"timer", "test timer", -1, -1, 0, nullptr, nullptr, timer_read, timer_write,
                      nullptr, nullptr, timer_next, timer_event, nullptr, nullptr};

constexpr uint16_t COUNT = 0x10, MAIN_COUNT = 0x12, WOKEN = 0x13;

class Irq : public CardMachine {
 protected:
  void SetUp() override {
    CardMachine::SetUp();
    ASSERT_TRUE(run_to_prompt(BOOT_LIMIT));
    timer = Timer();
    a2_slot_insert(SLOT, &TIMER);
    // $0300: INC $10 / BNE +2 / INC $11 / BIT $C0D0 / RTI
    poke_code(0x0300, {0xE6, 0x10, 0xD0, 0x02, 0xE6, 0x11, 0x2C, 0xD0, 0xC0, 0x40});
    A2_MAIN[0x03FE] = 0x00;
    A2_MAIN[0x03FF] = 0x03;
    for (uint16_t a : {COUNT, uint16_t(COUNT + 1), MAIN_COUNT, WOKEN}) A2_MAIN[a] = 0;
  }
  void TearDown() override {
    a2_slot_insert(SLOT, nullptr);
    a2_irq_lines = 0;
    CardMachine::TearDown();
  }
  // Starts `code` at $0800, which waits a while and then starts the timer
  // in the middle of a batch; then runs to K periods and a half past the
  // timer's start, stepped or in batches.
  void run_periods(const Bytes &code, int k, bool stepped) {
    Bytes program = {0xA2, 0x00, 0xCA, 0xD0, 0xFD};  // LDX #0 / DEX / BNE: 1280 cycles
    for (uint8_t b : code) program.push_back(b);
    poke_code(0x0800, program);
    C02_PC = 0x0800;
    A2RunHooks hooks;
    if (stepped) hooks.step = [](void *) { return false; };
    a2_run(PERIOD * 3 / 2, 0, hooks);
    ASSERT_TRUE(timer.running);
    const uint32_t end = timer.start + static_cast<uint32_t>(k) * PERIOD + PERIOD / 2;
    a2_run(end - static_cast<uint32_t>(A2_CLOCK), 0, hooks);
  }
  static int handled() { return A2_MAIN[COUNT] | A2_MAIN[COUNT + 1] << 8; }
};

// After the wait, at $0805: STA $C0D0 (start) / CLI / loop: INC $12 / JMP loop
const Bytes COUNTING = {0x8D, 0xD0, 0xC0, 0x58, 0xE6, 0x12, 0x4C, 0x09, 0x08};

TEST_F(Irq, EveryPeriodInterruptsOnceInTheBatch) {
  run_periods(COUNTING, 40, false);
  EXPECT_EQ(timer.raised, 40);
  EXPECT_EQ(timer.acks, 40);
  EXPECT_EQ(handled(), 40);
  EXPECT_NE(A2_MAIN[MAIN_COUNT], 0);  // the program ran between them
  EXPECT_EQ(a2_irq_lines, 0u);
  EXPECT_EQ(C02_P & C02_FLAG_I, 0);
  // Asked once per batch of the run loop, not once per instruction (some
  // 40 000 of them): the batches end only at the events, and run one
  // instruction at a time only while the line is held, until the handler
  // acknowledges (some 30 instructions an event). Each event ran within an
  // instruction of its time, the first one too, set in mid-batch.
  EXPECT_LT(timer.asked, 40u * 40u);
  EXPECT_LE(timer.latest, 8);
}

TEST_F(Irq, SteppedTheCountIsTheSame) {
  run_periods(COUNTING, 40, true);
  EXPECT_EQ(timer.raised, 40);
  EXPECT_EQ(handled(), 40);
  EXPECT_LE(timer.latest, 8);
}

// SEI: the line is held from the first event on and never taken.
TEST_F(Irq, TheIFlagHoldsItOff) {
  const Bytes masked = {0x8D, 0xD0, 0xC0, 0x78, 0xE6, 0x12, 0x4C, 0x09, 0x08};
  run_periods(masked, 3, false);
  EXPECT_EQ(timer.raised, 3);
  EXPECT_EQ(handled(), 0);
  EXPECT_NE(a2_irq_lines, 0u);
  EXPECT_NE(A2_MAIN[MAIN_COUNT], 0);
}

// STA $C0D0 / CLI / loop: WAI / INC $13 / JMP loop: each interrupt wakes
// the processor once.
TEST_F(Irq, WaiWaitsForTheNextInterrupt) {
  const Bytes waiting = {0x8D, 0xD0, 0xC0, 0x58, 0xCB, 0xE6, 0x13, 0x4C, 0x09, 0x08};
  run_periods(waiting, 12, false);
  EXPECT_EQ(handled(), 12);
  EXPECT_EQ(A2_MAIN[WOKEN], 12);
  EXPECT_EQ(C02_PC, 0x0809);  // waiting again
}

}  // namespace
}  // namespace cardtest

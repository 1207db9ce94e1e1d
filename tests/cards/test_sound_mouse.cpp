// The Mockingboard and the mouse card on the whole machine with the built
// firmware: mbtune.dsk booted from drive 1 finds the Mockingboard as games
// do and plays on both chips off timer 1's interrupts (the chips rendered
// as a front end renders them), or says there is none; the mouse card's
// MOUSE.ROM answers in its slot, READMOUSE reads what the host put there,
// and a program's IRQ handler behind $03FE serves it once a frame in VBL
// mode through the system ROM's interrupt path.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "a2drives.h"
#include "a2mockingboard.h"
#include "a2mouse.h"
#include "a2slots.h"
#include "a2state.h"
#include "card_machine.h"

extern const A2Card A2_CARD_MOCKINGBOARD;
extern const A2Card A2_CARD_MOUSE;

namespace cardtest {
namespace {

constexpr int MB_SLOT = 4, MOUSE_SLOT = 5;
constexpr uint32_t BOOT_LIMIT = 5000000;
constexpr int RATE = 48000;

class SoundAndMouse : public CardMachine {
 protected:
  void SetUp() override {
    const char *why = nullptr;
    ASSERT_TRUE(a2_machine_set(a2_machine, MOUSE_SLOT, "mouse", &why)) << why;
    CardMachine::SetUp();
    ASSERT_TRUE(run_to_prompt(BOOT_LIMIT));
  }
  void TearDown() override {
    a2_mb_audio_rate(0, static_cast<uint32_t>(A2_CLOCK));
    a2_machine = a2_machine_default();
    a2_slot_insert(MB_SLOT, a2_machine.slot[MB_SLOT]);
    a2_slot_insert(MOUSE_SLOT, nullptr);
    a2_irq_lines = 0;
    CardMachine::TearDown();
  }

  // Boots mbtune.dsk from slot 6 and runs `cycles`, keeping the chips'
  // samples.
  void play(uint32_t cycles) {
    const std::string tune = std::string(A2_ROM_DIR) + "/mbtune.dsk";
    ASSERT_TRUE(a2_drive_insert(A2_UNIT_FLOPPY1, tune.c_str()).ok()) << tune;
    a2_mb_audio_rate(RATE, static_cast<uint32_t>(A2_CLOCK));
    C02_PC = 0xC600;
    std::vector<float> l(8192), r(8192);
    const uint32_t end = static_cast<uint32_t>(A2_CLOCK) + cycles;
    A2RunHooks none;
    while (static_cast<int32_t>(end - static_cast<uint32_t>(A2_CLOCK)) > 0) {
      a2_run(A2_VIDEO_FRAME_CYCLES, 0, none);
      const int n = a2_mb_audio_take(l.data(), r.data(), 8192, static_cast<uint32_t>(A2_CLOCK));
      left.insert(left.end(), l.begin(), l.begin() + n);
      right.insert(right.end(), r.begin(), r.begin() + n);
    }
  }
  static float swing(const std::vector<float> &s, size_t from) {
    if (s.size() <= from) return 0;
    const auto [lo, hi] = std::minmax_element(s.begin() + static_cast<long>(from), s.end());
    return *hi - *lo;
  }
  std::vector<float> left, right;
};

TEST_F(SoundAndMouse, TheTunePlaysOnBothChips) {
  a2_slot_insert(MB_SLOT, &A2_CARD_MOCKINGBOARD);
  ASSERT_TRUE(a2_mb_installed());
  play(3 * A2_CPU_HZ);
  EXPECT_EQ(screen()[0], "MOCKINGBOARD IN SLOT 4") << dump();
  // Three seconds of 60 Hz ticks: the rows of 15, 15, 15, 15, 30 and 30
  // ticks are behind it.
  EXPECT_GE(A2_MAIN[0x08], 6);
  // Chip 1's melody on the left, chip 2's bass on the right, after the boot.
  EXPECT_GT(swing(left, RATE), 0.1f);
  EXPECT_GT(swing(right, RATE), 0.03f);
  EXPECT_NE(a2_ay_read(a2_mb_ay[0], 0) | a2_ay_read(a2_mb_ay[0], 1), 0);
  EXPECT_NE(a2_ay_read(a2_mb_ay[1], 0) | a2_ay_read(a2_mb_ay[1], 1), 0);
}

// A save state mid-tune and back: the VIAs' timers and the chips'
// registers as they were, and the tune goes on from there.
TEST_F(SoundAndMouse, TheTuneSurvivesASaveState) {
  a2_slot_insert(MB_SLOT, &A2_CARD_MOCKINGBOARD);
  play(A2_CPU_HZ);
  const std::string path = dir.file("tune.a2s");
  ASSERT_TRUE(a2_state_save(path.c_str()));
  const uint32_t saved_at = static_cast<uint32_t>(A2_CLOCK);
  const uint8_t t1 = a2_via_peek(a2_mb_via[0], A2_VIA_T1CL, saved_at);
  uint8_t regs[2][A2_AY_REGS];
  for (int c = 0; c < 2; c++)
    for (int r = 0; r < A2_AY_REGS; r++) regs[c][r] = a2_ay_read(a2_mb_ay[c], r);
  const uint8_t row = A2_MAIN[0x08];
  play(A2_CPU_HZ);
  ASSERT_NE(A2_MAIN[0x08], row);
  ASSERT_TRUE(a2_state_load(path.c_str()));
  EXPECT_EQ(static_cast<uint32_t>(A2_CLOCK), saved_at);
  EXPECT_EQ(a2_via_peek(a2_mb_via[0], A2_VIA_T1CL, saved_at), t1);
  EXPECT_EQ(a2_via_peek(a2_mb_via[0], A2_VIA_IER, saved_at), 0xC0);
  for (int c = 0; c < 2; c++)
    for (int r = 0; r < A2_AY_REGS; r++) EXPECT_EQ(a2_ay_read(a2_mb_ay[c], r), regs[c][r]) << c << " " << r;
  EXPECT_EQ(A2_MAIN[0x08], row);
  left.clear();
  play(A2_CPU_HZ);
  EXPECT_GT(A2_MAIN[0x08], row) << "the interrupts go on";
}

TEST_F(SoundAndMouse, WithoutTheCardTheTuneSaysSo) {
  a2_slot_insert(MB_SLOT, nullptr);
  EXPECT_FALSE(a2_mb_installed());
  play(A2_CPU_HZ);
  EXPECT_EQ(screen()[0], "NO MOCKINGBOARD") << dump();
}

// Calls an entry as a program does: X = $Cn, Y = $n0, through the table.
Bytes call_entry(int entry, uint8_t a) {
  const uint16_t table = static_cast<uint16_t>(0xC012 + 0x100 * MOUSE_SLOT + entry);
  return {0xAD, static_cast<uint8_t>(table), static_cast<uint8_t>(table >> 8), 0x85, 0x08,  // LDA $Cn12+e, STA $08
          0xA9, 0xC0 + MOUSE_SLOT, 0x85, 0x09,                                            // LDA #$Cn, STA $09
          0xA9, a, 0xA2, 0xC0 + MOUSE_SLOT, 0xA0, MOUSE_SLOT << 4,                        // LDA #a, LDX, LDY
          0x20, 0x00, 0x03};                                                              // JSR $0300
}
constexpr int SETMOUSE = 0, SERVEMOUSE = 1, READMOUSE = 2, INITMOUSE = 7;

TEST_F(SoundAndMouse, MouseFirmwareOnTheBus) {
  ASSERT_TRUE(a2_mouse_installed());
  EXPECT_EQ(a2_mmu_peek(0xC50C), 0x20);
  EXPECT_EQ(a2_mmu_peek(0xC5FB), 0xD6);
  poke_code(0x0300, {0x6C, 0x08, 0x00});  // JMP ($0008)
  Bytes prog;
  for (const Bytes &b : {call_entry(INITMOUSE, 0), call_entry(SETMOUSE, 1)}) prog.insert(prog.end(), b.begin(), b.end());
  const uint16_t mid = static_cast<uint16_t>(0x0800 + prog.size());
  prog.insert(prog.end(), {0x4C, static_cast<uint8_t>(mid), 0x08});  // JMP *
  poke_code(0x0800, prog);
  C02_PC = 0x0800;
  ASSERT_TRUE(run_to(mid, 10000));
  a2_mouse_host_place(300, 77);
  a2_mouse_host_button(true);
  Bytes read = call_entry(READMOUSE, 0);
  const uint16_t done = static_cast<uint16_t>(0x0900 + read.size());
  read.insert(read.end(), {0x4C, static_cast<uint8_t>(done), 0x09});
  poke_code(0x0900, read);
  C02_PC = 0x0900;
  ASSERT_TRUE(run_to(done, 10000));
  EXPECT_EQ(A2_MAIN[0x0478 + MOUSE_SLOT] | A2_MAIN[0x0578 + MOUSE_SLOT] << 8, 300);
  EXPECT_EQ(A2_MAIN[0x04F8 + MOUSE_SLOT] | A2_MAIN[0x05F8 + MOUSE_SLOT] << 8, 77);
  EXPECT_EQ(A2_MAIN[0x0778 + MOUSE_SLOT], 0xA0);  // down, not at the last read, moved
  EXPECT_EQ(A2_MAIN[0x07F8 + MOUSE_SLOT], 0x01);
}

// VBL mode: the system ROM's IRQ handler goes through $03FE to a handler
// that calls SERVEMOUSE and counts; one interrupt a frame.
TEST_F(SoundAndMouse, VblInterruptsOnceAFrame) {
  poke_code(0x0300, {0x6C, 0x08, 0x00});
  // Handler at $0320: PHX PHY, SERVEMOUSE, INC $10 if carry clear, PLY PLX RTI.
  Bytes h = {0xDA, 0x5A};
  const Bytes serve = call_entry(SERVEMOUSE, 0);
  h.insert(h.end(), serve.begin(), serve.end());
  h.insert(h.end(), {0xB0, 0x02, 0xE6, 0x10, 0x7A, 0xFA, 0x40});
  poke_code(0x0320, h);
  A2_MAIN[0x03FE] = 0x20, A2_MAIN[0x03FF] = 0x03;
  A2_MAIN[0x10] = 0;
  Bytes prog = call_entry(SETMOUSE, 0x09);
  prog.push_back(0x58);  // CLI
  const uint16_t spin = static_cast<uint16_t>(0x0800 + prog.size());
  prog.insert(prog.end(), {0x4C, static_cast<uint8_t>(spin), 0x08});
  poke_code(0x0800, prog);
  C02_PC = 0x0800;
  ASSERT_TRUE(run_to(spin, 10000));
  A2RunHooks none;
  a2_run(10 * A2_VIDEO_FRAME_CYCLES, 0, none);
  EXPECT_GE(A2_MAIN[0x10], 9) << int(a2_mouse.mode) << " " << int(a2_mouse.noted) << " " << a2_irq_lines << " P=" << int(C02_P) << " PC=" << C02_PC << " mem0=" << int(A2_MAIN[0x07FD]);
  EXPECT_LE(A2_MAIN[0x10], 11);
  EXPECT_EQ(a2_irq_lines, 0u);
}

}  // namespace
}  // namespace cardtest

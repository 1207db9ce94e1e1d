// sysrom_machine.h - the machine running the system ROM, for the tests in
// this directory: it starts in a temporary directory that holds only
// APPLE2E.ROM, so every slot is empty unless the test fills one; keys go in
// through the keyboard latch, one at a time, once the ROM has cleared it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "65c02.h"
#include "a2main.h"
#include "a2mmu.h"
#include "a2test.h"
#include "a2vars.h"

namespace sysrom {

constexpr uint16_t KEYIN = 0xFD1B;     // the keyboard wait loop
constexpr int ROWS = a2test::TEXT_ROWS;
constexpr uint32_t STEP_LIMIT = 5000000;  // cycles allowed for one wait

class SysRom : public a2test::RomMachine {
 protected:
  SysRom() : RomMachine("a2e-sysrom", {a2test::SYSTEM_ROM}) {}

  // Run until the ROM waits in KEYIN with the latch empty. Counts the cycles
  // taken and the speaker clicks on the way.
  ::testing::AssertionResult wait_for_key() {
    clicks = 0;
    int speaker = A2_SPEAKER;
    // Steps are counted too: a machine stuck where the clock stands still
    // (a BRK into zeros) must fail as well.
    uint32_t steps = 0;
    const auto waiting = [&speaker, &steps, this] {
      if (A2_SPEAKER != speaker) {
        speaker = A2_SPEAKER;
        ++clicks;
      }
      return (C02_PC == KEYIN && !(A2_KEYBOARD & 0x80)) || ++steps > STEP_LIMIT;
    };
    if (a2test::run_until(waiting, STEP_LIMIT, &waited) && steps <= STEP_LIMIT)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no key wait; PC = " << std::hex << C02_PC;
  }

  // Type the keys, each once the previous one has been taken; then run until
  // the ROM waits again. Clicks are those after the last key.
  ::testing::AssertionResult type(const std::string &keys) {
    return a2test::type(keys, [this] { return wait_for_key(); });
  }

  // The text screen as the video unit copies it, trailing blanks dropped.
  static std::vector<std::string> screen() { return a2test::screen(A2_80VIDEO != 0); }
  static std::string dump() { return a2test::dump(A2_80VIDEO != 0); }

  // The first row that starts with text, or -1.
  int row_of(const std::string &text) const {
    const std::vector<std::string> rows = screen();
    for (int r = 0; r < ROWS; ++r)
      if (rows[r].compare(0, text.size(), text) == 0) return r;
    return -1;
  }
  // The last row that starts with text, or -1.
  int last_row_of(const std::string &text) const {
    const std::vector<std::string> rows = screen();
    for (int r = ROWS - 1; r >= 0; --r)
      if (rows[r].compare(0, text.size(), text) == 0) return r;
    return -1;
  }
  // A card's ROM in slot n, which from then on drives its page: the boot
  // signature, then code.
  static void card(int slot, const std::vector<uint8_t> &code) {
    a2_slot_declare_roms(slot, true, false);
    uint8_t *p = &A2_PERIPH_ROM[slot * A2_SLOT_ROM_SIZE];
    const uint8_t sig[] = {0xA2, 0x20, 0xA0, 0x00, 0xA2, 0x03};  // $Cn01/03/05 = 20 00 03
    for (size_t i = 0; i < sizeof sig; ++i) p[i] = sig[i];
    for (size_t i = 0; i < code.size(); ++i) p[sizeof sig + i] = code[i];
  }
  // Card code: print ch through COUT, then continue the scan below slot n.
  static std::vector<uint8_t> print_and_continue(int slot, char ch) {
    return {0xA9, uint8_t(ch | 0x80), 0x20, 0xED, 0xFD,  // LDA #ch / JSR COUT
            0xA9, 0x00, 0x85, 0x00,                       // LDA #0 / STA $00
            0xA9, uint8_t(0xC0 + slot), 0x85, 0x01,       // LDA #$Cn / STA $01
            0x4C, 0xBA, 0xFA};                            // JMP $FABA
  }


  // Call a ROM routine from the waiting monitor: JSR addr at $0380, then a
  // loop at $0383 the run stops on. Registers in and out through C02_*.
  ::testing::AssertionResult call(uint16_t addr, uint8_t a = 0, uint8_t x = 0, uint8_t y = 0,
                                  uint8_t p = 0x04) {
    const uint8_t stub[] = {0x20, uint8_t(addr), uint8_t(addr >> 8), 0x4C, 0x83, 0x03};
    for (size_t i = 0; i < sizeof stub; ++i) A2_MAIN[0x380 + i] = stub[i];
    C02_PC = 0x0380;
    C02_A = a;
    C02_X = x;
    C02_Y = y;
    C02_P = p;
    if (a2test::run_until([] { return C02_PC == 0x0383; }, STEP_LIMIT, &waited))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no return from $" << std::hex << addr << "; PC = "
                                         << C02_PC;
  }

  uint32_t waited = 0;
  int clicks = 0;
};

}  // namespace sysrom

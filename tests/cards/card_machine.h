// card_machine.h - the whole machine with the built firmware, for the card
// ROM tests: a private temporary directory holding the five ROM files, the
// machine started there, image files written into it, and helpers that run
// the processor until it reaches an address or the monitor waits for a key.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "65c02.h"
#include "a2disk.h"
#include "a2hdisk.h"
#include "a2main.h"
#include "a2mmu.h"
#include "a2test.h"
#include "a2vars.h"
#include "a2video.h"

namespace cardtest {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t KEYIN = 0xFD1B;  // the monitor's keyboard wait loop
constexpr int SECTOR = 256;
constexpr int BLOCK = 512;
constexpr int TRACKS = 35;
constexpr int SECTORS = 16;
constexpr int DSK_SIZE = TRACKS * SECTORS * SECTOR;  // 143360
constexpr int NIB_SLOT = 416;
constexpr int NIB_SIZE = TRACKS * SECTORS * NIB_SLOT;  // 232960
constexpr int ORDER_DOS = 0, ORDER_PRODOS = 1, ORDER_NIB = 2;

// Physical sector carried by each DOS logical sector slot, and the place of
// each DOS logical sector in a ProDOS-order image.
constexpr int PHYS_OF_DOS[SECTORS] = {0, 13, 11, 9, 7, 5, 3, 1, 14, 12, 10, 8, 6, 4, 2, 15};
constexpr int PRODOS_OF_DOS[SECTORS] = {0, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 15};

using a2test::random_bytes;

// The DOS logical sector that sits under physical sector p.
inline int dos_of_phys(int p) {
  for (int s = 0; s < SECTORS; ++s)
    if (PHYS_OF_DOS[s] == p) return s;
  return -1;
}

class CardMachine : public a2test::RomMachine {
 protected:
  CardMachine() : RomMachine("a2e-cards", a2test::ALL_ROMS) {}

  // Writes an image file into the test's directory and returns its path.
  std::string write_file(const std::string &name, const Bytes &data) {
    const std::string path = dir.file(name);
    EXPECT_TRUE(a2test::write_file(path, data));
    return path;
  }

  // Runs until the program counter reaches `pc`; fails after `limit` cycles.
  ::testing::AssertionResult run_to(uint16_t pc, uint32_t limit) {
    if (a2test::run_until([pc] { return C02_PC == pc; }, limit, &cycles))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "PC $" << std::hex << pc << " not reached; PC = $" << C02_PC;
  }
  // Runs until the monitor waits for a key with the latch empty.
  ::testing::AssertionResult run_to_prompt(uint32_t limit) {
    ::testing::AssertionResult r = run_to(KEYIN, limit);
    if (r && (A2_KEYBOARD & 0x80)) return ::testing::AssertionFailure() << "a key is waiting";
    return r;
  }

  // The 40-column text screen, trailing blanks dropped.
  static std::vector<std::string> screen() { return a2test::screen(); }
  static std::string dump() { return a2test::dump(); }

  // Calls a routine from a small program at $1000 with A, X and Y set, and
  // returns the registers and flags it came back with.
  struct Regs {
    uint8_t a, x, y, p;
    bool carry() const { return (p & C02_FLAG_C) != 0; }
  };
  static constexpr uint16_t CALLER = 0x1000, RESULT = 0x1100, CALLER_LOOP = 0x1017;
  ::testing::AssertionResult call(uint16_t target, uint8_t a, uint8_t x, uint8_t y, Regs *out) {
    const uint8_t lo = static_cast<uint8_t>(target), hi = static_cast<uint8_t>(target >> 8);
    poke_code(CALLER, {
        0xA9, a, 0xA2, x, 0xA0, y,  // 1000 LDA #a, LDX #x, LDY #y
        0x20, lo, hi,               // 1006 JSR target
        0x08,                       // 1009 PHP
        0x8D, 0x00, 0x11,           // 100A STA $1100
        0x8E, 0x01, 0x11,           // 100D STX $1101
        0x8C, 0x02, 0x11,           // 1010 STY $1102
        0x68,                       // 1013 PLA
        0x8D, 0x03, 0x11,           // 1014 STA $1103
        0x4C, 0x17, 0x10,           // 1017 JMP $1017
    });
    C02_PC = CALLER;
    ::testing::AssertionResult r = run_to(CALLER_LOOP, CALL_LIMIT);
    out->a = A2_MAIN[RESULT];
    out->x = A2_MAIN[RESULT + 1];
    out->y = A2_MAIN[RESULT + 2];
    out->p = A2_MAIN[RESULT + 3];
    return r;
  }
  static constexpr uint32_t CALL_LIMIT = 1000000;

  // Puts code into main memory.
  static void poke_code(uint16_t at, const Bytes &code) {
    for (size_t i = 0; i < code.size(); ++i) A2_MAIN[at + i] = code[i];
  }

  uint32_t cycles = 0;
};

}  // namespace cardtest

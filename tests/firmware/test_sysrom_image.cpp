// The built APPLE2E.ROM at its fixed addresses: size, vectors, identification
// bytes, the entry points every program relies on, and the slot-3 page.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "65c02.h"

namespace {

// The image fills $C000-$FFFF, so a byte's place in the file is its address less this base: $FDED
// lies at offset $3DED.
constexpr unsigned ROM_BASE = 0xC000;
constexpr unsigned ROM_BYTES = 16384;
constexpr uint8_t OP_JMP = 0x4C;
constexpr uint8_t OP_JMPI = 0x6C;
constexpr uint8_t OP_RTS = 0x60;
constexpr uint8_t OP_BRK = 0x00;

// The 44 undefined 65C02 opcodes: no entry point may start with one.
bool undefined_opcode(uint8_t op) {
  // Columns 3 and B give 32 opcodes less $CB and $DB, which are WAI and STP; the two lists below
  // add seven each: 30 + 7 + 7 = 44. Columns 7 and F count as defined.
  const uint8_t lo = op & 0x0F;
  if (lo == 0x03 || lo == 0x0B) return !(op == 0xCB || op == 0xDB);
  if (op == 0x02 || op == 0x22 || op == 0x42 || op == 0x62 || op == 0x82 || op == 0xC2 ||
      op == 0xE2)
    return true;
  return op == 0x44 || op == 0x54 || op == 0xD4 || op == 0xF4 || op == 0x5C || op == 0xDC ||
         op == 0xFC;
}

class RomImage : public ::testing::Test {
 protected:
  // Runs before each test, so each one reads the file afresh. A failed ASSERT here keeps the test
  // body from running.
  void SetUp() override {
    const std::string path = std::string(A2_ROM_DIR) + "/APPLE2E.ROM";
    FILE *f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr) << path;
    // One byte of room beyond the expected size: a longer file then reads as 16385 bytes and fails
    // the size check instead of passing cut short. A shorter file leaves zeros at the end.
    rom.resize(ROM_BYTES + 1);
    size = std::fread(rom.data(), 1, rom.size(), f);
    std::fclose(f);
  }
  // Does no range check: addr must be $C000 or above, since a lower one wraps round in the
  // unsigned subtraction.
  uint8_t at(unsigned addr) const { return rom[addr - ROM_BASE]; }
  // Low byte first, as the 65C02 stores addresses: $36 at $FDEE and $00 at $FDEF give $0036.
  unsigned word(unsigned addr) const { return at(addr) | (at(addr + 1) << 8); }
  std::vector<uint8_t> rom;
  // Bytes really read. rom.size() cannot tell, being 16385 whatever the file holds.
  size_t size = 0;
};

TEST_F(RomImage, Is16KiB) { EXPECT_EQ(size, ROM_BYTES); }

TEST_F(RomImage, VectorsAndIdentification) {
  ASSERT_EQ(size, ROM_BYTES);
  EXPECT_EQ(word(0xFFFA), 0x03FBu) << "NMI goes through page 3";
  for (unsigned v : {0xFFFCu, 0xFFFEu}) {
    const unsigned target = word(v);
    // Reset and IRQ code must also work from a copy of $F800-$FFFF in
    // language-card RAM.
    EXPECT_GE(target, 0xF800u) << std::hex << v;
    EXPECT_NE(at(target), OP_BRK) << std::hex << v;
  }
  // Programs tell the Apple II models apart by these bytes, so they must match exactly.
  EXPECT_EQ(at(0xFBB3), 0x06);
  EXPECT_EQ(at(0xFBC0), 0xE0);
  EXPECT_EQ(at(0xFBBF), 0x00);
  EXPECT_NE(at(0xFBDD), 0x02) << "$02 marks the //e Card for the Macintosh";
  EXPECT_EQ(at(0xFF58), OP_RTS);
  EXPECT_EQ(at(0xFDED), OP_JMPI) << "COUT is JMP (CSW)";
  // The operand of the jump at $FDED: output goes wherever the RAM vector at $36/$37 points.
  EXPECT_EQ(word(0xFDEE), 0x0036u);
}

TEST_F(RomImage, EntryPointsAreJumpsOrCode) {
  ASSERT_EQ(size, ROM_BYTES);
  struct Entry {
    const char *name;
    unsigned addr;
  };
  // The names serve only the failure messages; an address added here gets all the checks of the
  // loop below.
  const Entry entries[] = {
      {"PLOT", 0xF800},   {"HLINE", 0xF819},   {"VLINE", 0xF828},   {"SETCOL", 0xF864},
      {"SCRN", 0xF871},   {"PRNTAX", 0xF941},  {"SLOTSCAN", 0xFABA}, {"PREAD", 0xFB1E},
      {"INIT", 0xFB2F},   {"SETTXT", 0xFB39},  {"SETGR", 0xFB40},   {"BASCALC", 0xFBC1},
      {"VTAB", 0xFC22},   {"CLREOP", 0xFC42},  {"HOME", 0xFC58},    {"CLREOL", 0xFC9C},
      {"WAIT", 0xFCA8},   {"RDKEY", 0xFD0C},   {"KEYIN", 0xFD1B},   {"RDCHAR", 0xFD35},   {"GETLNZ", 0xFD67},
      {"GETLN", 0xFD6A},  {"CROUT1", 0xFD8B},  {"CROUT", 0xFD8E},   {"PRBYTE", 0xFDDA},
      {"PRHEX", 0xFDE3},  {"COUT1", 0xFDF0},   {"SETINV", 0xFE80},  {"SETNORM", 0xFE84},
      {"SETKBD", 0xFE89}, {"INPORT", 0xFE8B},  {"SETVID", 0xFE93},  {"OUTPORT", 0xFE95},
      {"BELL", 0xFF3A},   {"IOREST", 0xFF3F},
      {"IOSAVE", 0xFF4A}, {"OLDRST", 0xFF59},  {"MON", 0xFF65},     {"MONZ", 0xFF69},
      {"C300", 0xC300},
      {"PLOT1", 0xF80E},  {"CLRSCR", 0xF832},  {"CLRTOP", 0xF836},  {"GBASCALC", 0xF847},
      {"NXTCOL", 0xF85F}, {"INSDS1", 0xF882},  {"INSDS2", 0xF88E},  {"INSTDSP", 0xF8D0},
      {"PRNTYX", 0xF940}, {"PRNTX", 0xF944},   {"PRBLNK", 0xF948},  {"PRBL2", 0xF94A},
      {"PCADJ", 0xF953},  {"IRQ", 0xFA40},     {"OLDBRK", 0xFA59},  {"RESET", 0xFA62},
      {"REGDSP", 0xFAD7}, {"SETWND", 0xFB4B},  {"TABV", 0xFB5B},    {"BELL1", 0xFBDD},
      {"ADVANCE", 0xFBF4}, {"VIDOUT", 0xFBFD}, {"BS", 0xFC10},      {"UP", 0xFC1A},
      {"VTABZ", 0xFC24},  {"CR", 0xFC62},      {"LF", 0xFC66},      {"SCROLL", 0xFC70},
      {"CLREOLZ", 0xFC9E}, {"NXTA4", 0xFCB4},  {"NXTA1", 0xFCBA},   {"RDKEY+4", 0xFD10},
      {"GETLN1", 0xFD6F}, {"COUT", 0xFDED},    {"MOVE", 0xFE2C},    {"VERIFY", 0xFE36},
      {"PRERR", 0xFF2D},  {"IORTS", 0xFF58},   {"GETNUM", 0xFFA7},
      {"$F8EA", 0xF8EA},  {"NXTCHAR", 0xFD75}, {"AUXMOVE", 0xC311}, {"XFER", 0xC314},
  };
  for (const Entry &e : entries) {
    const uint8_t op = at(e.addr);
    EXPECT_NE(op, OP_BRK) << e.name << " is padding";
    EXPECT_FALSE(undefined_opcode(op)) << e.name;
    // Only a direct JMP is followed, and by one step. An indirect one, as at $FDED, takes its
    // target from RAM, which the image cannot show.
    if (op == OP_JMP) {
      const unsigned target = word(e.addr + 1);
      // Below $C100 lie the I/O switches, not ROM code.
      EXPECT_GE(target, 0xC100u) << e.name;
      EXPECT_NE(at(target), OP_BRK) << e.name << " jumps into padding";
    }
  }
}

// Entries that software enters a few bytes before the next one run on into
// it: walking the instructions from the first lands on the second, with no
// jump, return or unconditional branch between.
TEST_F(RomImage, EntriesRunOnIntoTheNextOne) {
  ASSERT_EQ(size, ROM_BYTES);
  struct Pair {
    const char *name;
    unsigned from, to;
  };
  const Pair pairs[] = {
      {"PLOT", 0xF800, 0xF80E},    {"NXTCOL", 0xF85F, 0xF864}, {"INSDS1", 0xF882, 0xF88E},
      {"PRNTYX", 0xF940, 0xF941},  {"PRNTAX", 0xF941, 0xF944}, {"PRBLNK", 0xF948, 0xF94A},
      {"SETGR", 0xFB40, 0xFB4B},   {"SETWND", 0xFB4B, 0xFB5B}, {"BS", 0xFC10, 0xFC1A},
      {"UP", 0xFC1A, 0xFC22},      {"VTAB", 0xFC22, 0xFC24},   {"CR", 0xFC62, 0xFC66},
      {"LF", 0xFC66, 0xFC70},      {"CLREOL", 0xFC9C, 0xFC9E}, {"NXTA4", 0xFCB4, 0xFCBA},
      {"RDKEY", 0xFD0C, 0xFD10},   {"GETLNZ", 0xFD67, 0xFD6A}, {"GETLN", 0xFD6A, 0xFD6F},
      {"CROUT1", 0xFD8B, 0xFD8E},  {"PRBYTE", 0xFDDA, 0xFDE3}, {"PRHEX", 0xFDE3, 0xFDED},
      {"SETKBD", 0xFE89, 0xFE8B},  {"SETVID", 0xFE93, 0xFE95}, {"PRERR", 0xFF2D, 0xFF3A},
      {"IOSAVE", 0xFF4A, 0xFF58},  {"OLDRST", 0xFF59, 0xFF65}, {"MON", 0xFF65, 0xFF69},
  };
  for (const Pair &p : pairs) {
    unsigned pc = p.from;
    // Decodes in a straight line, taking conditional branches as not taken and each JSR as
    // returning. For PRBLNK, LDX #3 at $F948 is two bytes long, so pc goes to $F94A and the walk
    // ends there.
    while (pc < p.to) {
      const uint8_t op = at(pc);
      // The bare numbers are RTI ($40), BRA ($80) and JMP (addr,X) ($7C). A failure is reported
      // and the walk goes on.
      EXPECT_TRUE(op != OP_JMP && op != OP_JMPI && op != OP_RTS && op != 0x40 && op != 0x80 &&
                  op != 0x7C && op != OP_BRK)
          << p.name << " stops at " << std::hex << pc;
      pc += static_cast<unsigned>(c02_instruction_length(op));
    }
    // The loop also ends when an instruction straddles p.to; pc is then greater, and a caller
    // entering at p.to would start in the middle of that instruction.
    EXPECT_EQ(pc, p.to) << p.name << " runs past the next entry's first byte";
  }
}

TEST_F(RomImage, FixedBytesSoftwareChecks) {
  ASSERT_EQ(size, ROM_BYTES);
  // ProDOS 8 checksums the title to know an Apple II.
  const uint8_t title[] = {0xC1, 0xD0, 0xD0, 0xCC, 0xC5, 0xA0, 0xDD, 0xDB};
  for (unsigned i = 0; i < sizeof title; ++i) EXPECT_EQ(at(0xFB09 + i), title[i]) << i;
  // The RTS leaves the caller's carry set; a IIgs returns with it clear.
  EXPECT_EQ(at(0xFE1F), OP_RTS) << "SEC / JSR $FE1F / BCS: not a IIgs";
  EXPECT_EQ(at(0xF940), 0x98) << "PRNTYX: TYA";
  EXPECT_EQ(at(0xF944), 0x8A) << "PRNTX: TXA";
  EXPECT_EQ(at(0xF948), 0xA2) << "PRBLNK: LDX #3";
  EXPECT_EQ(at(0xF949), 0x03);
  EXPECT_EQ(at(0xF94A), 0xA9) << "PRBL2: LDA #blank";
  EXPECT_EQ(at(0xF94B), 0xA0);
}

TEST_F(RomImage, BasicEntriesAreJumps) {
  ASSERT_EQ(size, ROM_BYTES);
  // BASIC's cold and warm starts lie three bytes apart, just the length of one JMP.
  for (unsigned addr : {0xE000u, 0xE003u}) {
    EXPECT_EQ(at(addr), OP_JMP) << std::hex << addr;
    EXPECT_NE(at(word(addr + 1)), OP_BRK) << std::hex << addr;
  }
}

TEST_F(RomImage, RoutinesThatRunIntoTheNextEntry) {
  ASSERT_EQ(size, ROM_BYTES);
  // PRBYTE ends in PRHEX, which ends in COUT; BELL prints ctrl-G.
  EXPECT_EQ(at(0xFDE2), 0x68) << "PLA before PRHEX";
  // Two bytes long, so it ends right before $FDED and falls into COUT.
  EXPECT_EQ(at(0xFDEB), 0x69) << "ADC #$06 before COUT";
  EXPECT_EQ(at(0xFF3A), 0xA9);
  // Ctrl-G with the high bit set, the operand of the LDA # before it.
  EXPECT_EQ(at(0xFF3B), 0x87);
  EXPECT_EQ(at(0xFF57), 0xD8) << "IOSAVE ends with CLD before the RTS";
}

TEST_F(RomImage, Slot3PageIsAnEightyColumnCardAndNotABootDevice) {
  ASSERT_EQ(size, ROM_BYTES);
  // The boot scan reads the internal page for slot 3: no boot signature.
  EXPECT_FALSE(at(0xC301) == 0x20 && at(0xC303) == 0x00 && at(0xC305) == 0x03);
  // With $18 at $C307 and $01 at $C30B this is the Pascal 1.1 firmware signature. $38 here also
  // rules out the $03 of a boot signature.
  EXPECT_EQ(at(0xC305), 0x38);
  EXPECT_EQ(at(0xC307), 0x18);
  EXPECT_EQ(at(0xC30B), 0x01);
  // The high nibble is the device class, 8 for an 80-column card; the low nibble may be anything,
  // so $88 passes.
  EXPECT_EQ(at(0xC30C) & 0xF0, 0x80);
  // Each byte is the low half of an address in page $C3: an offset of $50 would mean an entry at
  // $C350.
  for (unsigned off = 0xC30D; off <= 0xC310; ++off)
    EXPECT_NE(at(0xC300 + at(off)), OP_BRK) << "Pascal entry offset at " << std::hex << off;
}

}  // namespace

// a2card_disk2.cpp - the Disk II controller (a2disk) as a card of the slot
// table, in any slot: its registers are decoded by their low four bits.
//
// The reset line clears the controller's latch as on the card: the four
// phases and the motor off, drive 1, read mode. Power-on leaves the drives
// to start-up (a2_disk_reset empties them when the images go too).
#include "a2disk.h"
#include "a2main.h"
#include "a2slots.h"

namespace {

constexpr unsigned short REGS = 0xC0E0;  // the controller's own decoding, slot 6's
constexpr unsigned REG_MASK = 0x0F;
constexpr unsigned char PHASE0_OFF = 0x0, PHASE3_OFF = 0x6, MOTOR_OFF = 0x8, DRIVE1 = 0xA, Q7_OFF = 0xE;

unsigned short regs_of(unsigned short addr) { return static_cast<unsigned short>(REGS | (addr & REG_MASK)); }

unsigned char disk2_read(unsigned short addr) { return a2_disk_memacc(regs_of(addr), 0); }
void disk2_write(unsigned short addr, unsigned char ch) { a2_disk_memacc(regs_of(addr), ch); }

void disk2_reset(int) {
    for (unsigned r = PHASE0_OFF; r <= PHASE3_OFF; r += 2) a2_disk_memacc(static_cast<unsigned short>(REGS | r), 0);
    a2_disk_memacc(REGS | MOTOR_OFF, 0);
    a2_disk_memacc(REGS | DRIVE1, 0);
    a2_disk_memacc(REGS | Q7_OFF, 0);
}

}  // namespace

extern const A2Card A2_CARD_DISK2 = {
    "disk2", "Disk II controller, drives 1 and 2 (-d1/-d2)", A2_ROM_DISK2, -1, 0,
    nullptr, disk2_reset, disk2_read, disk2_write, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr,
};

// test_hdisk_regs.h - the hard disk card's registers in slot 7 for its
// tests, and the few writes that set up and run a command.
#pragma once

#include "a2hdisk.h"

namespace hdisktest {

constexpr unsigned short EXECUTE = 0xC0F0;  // read: run the command, the status
constexpr unsigned short ERROR = 0xC0F1;
constexpr unsigned short COMMAND = 0xC0F2;
constexpr unsigned short UNIT = 0xC0F3;     // bit 7: unit 2
constexpr unsigned short MEMLO = 0xC0F4;
constexpr unsigned short MEMHI = 0xC0F5;
constexpr unsigned short BLOCKLO = 0xC0F6;
constexpr unsigned short BLOCKHI = 0xC0F7;
constexpr unsigned short DATA = 0xC0F8;     // the block read, a byte at a time

constexpr int BLOCK = 512;

inline void select_unit(int drive2) { a2_hdisk_poke(UNIT, drive2 ? 0x80 : 0x00); }

inline void set_block(int n) {
    a2_hdisk_poke(BLOCKLO, static_cast<unsigned char>(n & 0xFF));
    a2_hdisk_poke(BLOCKHI, static_cast<unsigned char>(n >> 8));
}

inline void set_memloc(int a) {
    a2_hdisk_poke(MEMLO, static_cast<unsigned char>(a & 0xFF));
    a2_hdisk_poke(MEMHI, static_cast<unsigned char>(a >> 8));
}

// Writes the command and reads $C0F0, which runs it; the status.
inline unsigned char run(int cmd) {
    a2_hdisk_poke(COMMAND, static_cast<unsigned char>(cmd));
    return a2_hdisk_peek(EXECUTE);
}

}  // namespace hdisktest

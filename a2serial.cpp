// a2serial.cpp - the serial cards in slots 1 and 2.
//
// Emulates: only their firmware. Both cards show the same slot ROM page and
// the same expansion ROM, each file read once for each slot.
//
// Leaves out: every register. $C090-$C0AF take no writes and read $00, and
// the input and output streams the front end opens are never read or
// written here.
//
// Driven by: start-up (the loaders and the reset) and the I/O unit.
#include "a2serial.h"

#include "a2machine.h"
#include "a2main.h"
#include "a2vars.h"

namespace {
constexpr int SERIAL_SLOTS[2] = {A2_SLOT_SERIAL1, A2_SLOT_SERIAL2};
}

// The streams are forgotten, not closed.
void a2_serial_reset(void) {
    for (int i = 0; i < 2; i++) {
        A2_SERIAL_IN[i] = nullptr;
        A2_SERIAL_OUT[i] = nullptr;
    }
}

void a2_read_serial_rom(const char *fn) {
    for (int slot : SERIAL_SLOTS) a2_read_periph_rom(fn, slot);
}

void a2_read_serial_xrom(const char *fn) {
    for (int slot : SERIAL_SLOTS) a2_read_periph_xrom(fn, slot);
}

unsigned char a2_serial_peek(unsigned short) { return 0x00; }

void a2_serial_poke(unsigned short, unsigned char) {}

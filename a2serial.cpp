// a2serial.cpp - the serial cards: a 6551 ACIA each, with the project's
// SERIAL.ROM and SERIALX.ROM firmware.
//
// Emulates: the ACIA at $C088-$C08B + 16n (slot 1: $C098, slot 2: $C0A8):
// the data register (a write transmits the byte: it is appended to the
// card's output file at once; a read takes the received byte), the status
// register (transmitter always empty, receiver full while a byte of the
// input file waits; a write is the programmed reset), and the command and
// control registers, kept and read back. The first serial card in the
// machine uses the streams of -s1 (A2_SERIAL_IN/OUT[0]), the second those
// of -s2.
//
// Leaves out: baud rates and timing (a byte moves at once), parity, the
// modem lines (DSR and DCD read as asserted), interrupts, and the DIP
// switches at $C081-$C082 + 16n (read $00).
//
// Driven by: start-up (the loaders, the streams' reset), the slot table.
#include "a2serial.h"

#include <cstdint>
#include <cstdio>

#include "a2machine.h"
#include "a2main.h"
#include "a2slots.h"
#include "a2state.h"
#include "a2vars.h"

namespace {

constexpr int SERIAL_SLOTS[2] = {A2_SLOT_SERIAL1, A2_SLOT_SERIAL2};

// ACIA registers by the low four bits of the address.
constexpr unsigned REG_DATA = 0x8;
constexpr unsigned REG_STATUS = 0x9;
constexpr unsigned REG_COMMAND = 0xA;
constexpr unsigned REG_CONTROL = 0xB;

// Status bits.
constexpr unsigned char ST_RDRF = 0x08;  // receive data register full
constexpr unsigned char ST_TDRE = 0x10;  // transmit data register empty
constexpr unsigned char ST_OVERRUN = 0x04;
// A programmed reset clears the command register's low five bits.
constexpr unsigned char CMD_KEPT_ON_RESET = 0xE0;

struct Acia {
    int stream = -1;      // A2_SERIAL_IN/OUT index, -1 for none
    int rx = -1;          // the received byte waiting in the data register, -1 none
    unsigned char last_rx = 0;
    unsigned char command = 0;
    unsigned char control = 0;
    unsigned char status = 0;  // the error bits
    bool at_end = false;       // the input file was read out at end_seen
    uint32_t end_seen = 0;
};
Acia acia[A2_SLOT_COUNT];

Acia &card_of(unsigned short addr) { return acia[a2_slot_of_io(addr)]; }

FILE *in_stream(const Acia &a) { return a.stream >= 0 ? A2_SERIAL_IN[a.stream] : nullptr; }
FILE *out_stream(const Acia &a) { return a.stream >= 0 ? A2_SERIAL_OUT[a.stream] : nullptr; }

// The receiver takes the next byte of the input file once the last has
// been read. The file may grow (the same card appends to it), so an end
// of file is looked past each time.
// After the end of the file it looks again only once a millisecond of the
// machine's time has passed, so a program waiting on the card does not
// turn every status read into a read of the host's file.
constexpr uint32_t EOF_RETRY_CYCLES = A2_CPU_HZ / 1000;

void receive(Acia &a) {
    if (a.rx >= 0) return;
    FILE *in = in_stream(a);
    if (in == nullptr) return;
    const uint32_t now = static_cast<uint32_t>(A2_CLOCK);
    if (a.at_end && now - a.end_seen < EOF_RETRY_CYCLES) return;
    std::clearerr(in);
    const int c = std::fgetc(in);
    a.at_end = c == EOF;
    if (a.at_end) a.end_seen = now;
    else a.rx = c;
}

// The byte lands in the file at once; the input side, which may read the
// same file, looks past its end again.
void transmit(Acia &a, unsigned char ch) {
    FILE *out = out_stream(a);
    if (out == nullptr) return;
    std::fputc(ch, out);
    std::fflush(out);
    a.at_end = false;
}

unsigned char serial_io_read(unsigned short addr) {
    Acia &a = card_of(addr);
    switch (addr & 0xF) {
    case REG_DATA:
        receive(a);
        if (a.rx >= 0) {
            a.last_rx = static_cast<unsigned char>(a.rx);
            a.rx = -1;
        }
        return a.last_rx;
    case REG_STATUS:
        receive(a);
        return static_cast<unsigned char>(ST_TDRE | (a.rx >= 0 ? ST_RDRF : 0) | a.status);
    case REG_COMMAND: return a.command;
    case REG_CONTROL: return a.control;
    default: return 0x00;
    }
}

void serial_io_write(unsigned short addr, unsigned char ch) {
    Acia &a = card_of(addr);
    switch (addr & 0xF) {
    case REG_DATA: transmit(a, ch); return;
    case REG_STATUS:
        a.command &= CMD_KEPT_ON_RESET;
        a.status &= static_cast<unsigned char>(~ST_OVERRUN);
        return;
    case REG_COMMAND: a.command = ch; return;
    case REG_CONTROL: a.control = ch; return;
    default: return;
    }
}

// The first serial card of the machine takes -s1's streams, the second
// -s2's.
void serial_power_on(int slot, bool) {
    int index = 0;
    for (int s = 1; s < slot; s++)
        if (A2_SLOT_CARD[s] == &A2_CARD_SERIAL) index++;
    acia[slot] = Acia();
    acia[slot].stream = index < 2 ? index : -1;
}

// The ACIA's reset input clears its command and control registers; a byte
// already received stays.
void serial_reset(int slot) {
    acia[slot].command = 0;
    acia[slot].control = 0;
    acia[slot].status = 0;
}

bool serial_save(int slot, A2StateOut &out) {
    const Acia &a = acia[slot];
    out.i32(a.rx);
    out.u8(a.last_rx);
    out.u8(a.command);
    out.u8(a.control);
    out.u8(a.status);
    return true;
}

bool serial_load(int slot, A2StateIn &in) {
    Acia &a = acia[slot];
    a.rx = in.i32();
    a.last_rx = static_cast<unsigned char>(in.u8());
    a.command = static_cast<unsigned char>(in.u8());
    a.control = static_cast<unsigned char>(in.u8());
    a.status = static_cast<unsigned char>(in.u8());
    if (a.rx < -1 || a.rx > 0xFF) a.rx = -1;
    return in.done();
}

}  // namespace

const A2Card A2_CARD_SERIAL = {
    "serial", "serial card: a 6551 ACIA, -s1/-s2 FILE behind it", A2_ROM_SERIAL, A2_ROM_SERIALX, 0,
    serial_power_on, serial_reset, serial_io_read, serial_io_write, nullptr, nullptr,
    nullptr, nullptr, serial_save, serial_load,
};

// The streams are forgotten, not closed.
void a2_serial_reset(void) {
    for (int i = 0; i < 2; i++) {
        A2_SERIAL_IN[i] = nullptr;
        A2_SERIAL_OUT[i] = nullptr;
    }
    for (Acia &a : acia) a.rx = -1;
}

void a2_read_serial_rom(const char *fn) {
    for (int slot : SERIAL_SLOTS) a2_read_periph_rom(fn, slot);
}

void a2_read_serial_xrom(const char *fn) {
    for (int slot : SERIAL_SLOTS) a2_read_periph_xrom(fn, slot);
}

unsigned char a2_serial_peek(unsigned short a) { return serial_io_read(a); }

void a2_serial_poke(unsigned short a, unsigned char ch) { serial_io_write(a, ch); }

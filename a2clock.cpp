// a2clock.cpp - the clock card, and the clock commands of $C077.
//
// Emulates: a clock card that ProDOS 8 finds by itself. Its firmware
// (CLOCK.ROM) carries the ID bytes ProDOS looks for in a slot ROM ($08,
// $28, $58, $70 at $Cn00, $Cn02, $Cn04, $Cn06) and the two entries of the
// ThunderClock-compatible protocol: $Cn08 reads the time as text into the
// input buffer at $0200, $Cn0B takes a mode character and ignores it. The
// card's one register at $C080 + 16n: a write takes the host's local time,
// then each read gives the next character of "MM,WD,DD,HH,MM,SS" (month,
// day of the week from 0 for Sunday, date, hour, minute, second) with the
// high bit set, then carriage returns ($8D).
//
// And, for what uses them, three commands written to $C077 while the clock
// card is in the machine: $C1 patches a running ProDOS's clock vector at
// $BF06 to a tiny routine in language-card bank 1 that itself writes $CF;
// $CF stores the date and time words at $BF90-$BF93; $CC stores the time as
// text at $0200 for a BASIC program. Memory is written straight into the
// arrays, past the bus, so no soft switch reacts.
//
// Leaves out: setting the clock, the card's other time formats and its
// interrupts.
//
// Driven by: the slot table (the register), the I/O unit ($C077).
#include "a2clock.h"

#include <cstdio>

#include "a2main.h"
#include "a2slots.h"
#include "a2state.h"
#include "a2vars.h"

namespace {

constexpr unsigned CLOCK_VECTOR = 0xBF06;   // ProDOS global page: JMP/RTS + address
constexpr unsigned CLOCK_TARGET = 0xBF07;
constexpr unsigned PRODOS_DATE = 0xBF90;    // date word, then minute, hour
constexpr unsigned PRODOS_MINUTE = 0xBF92;
constexpr unsigned PRODOS_HOUR = 0xBF93;
constexpr unsigned INPUT_BUFFER = 0x0200;
constexpr unsigned BANK1_BASE = 0xD000;
constexpr unsigned BANK1_END = 0xE000;
constexpr unsigned char OP_JMP = 0x4C;

// LDA #$CF / STA $C077 / RTS: calling the vector asks for the ProDOS words.
constexpr unsigned char DRIVER[] = {0xA9, 0xCF, 0x8D, 0x77, 0xC0, 0x60};
constexpr unsigned DRIVER_SIZE = sizeof DRIVER;

// "MM,WD,DD,HH,MM" and its terminator.
constexpr unsigned INPUT_TEXT_SIZE = 15;

// Commands written to $C077.
constexpr unsigned char CLOCK_INSTALL = 0xC1;
constexpr unsigned char CLOCK_INPUT = 0xCC;
constexpr unsigned char CLOCK_PRODOS = 0xCF;

// The card's register: the time text as the last write took it, and the
// next character to give, per slot.
constexpr unsigned CARD_TEXT_SIZE = 18;  // "MM,WD,DD,HH,MM,SS" and the return
constexpr unsigned char CR = 0x8D;
constexpr unsigned char HIGH_BIT = 0x80;
struct CardText {
    unsigned char text[CARD_TEXT_SIZE];
    unsigned at;
};
CardText card_text[A2_SLOT_COUNT];

void card_latch(CardText &c) {
    struct tm t {};
    c.at = 0;
    if (!a2_clock_now(&t)) {
        c.text[0] = CR;
        return;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%02d,%02d,%02d,%02d,%02d,%02d", t.tm_mon + 1, t.tm_wday, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec > 59 ? 59 : t.tm_sec);
    for (unsigned i = 0; i + 1 < CARD_TEXT_SIZE; i++)
        c.text[i] = static_cast<unsigned char>(static_cast<unsigned char>(text[i]) | HIGH_BIT);
    c.text[CARD_TEXT_SIZE - 1] = CR;
}

unsigned char clock_io_read(unsigned short addr) {
    CardText &c = card_text[a2_slot_of_io(addr)];
    if ((addr & 0xF) != 0) return 0x00;
    if (c.at >= CARD_TEXT_SIZE || c.text[c.at] == CR) return CR;
    return c.text[c.at++];
}

void clock_io_write(unsigned short addr, unsigned char) {
    if ((addr & 0xF) == 0) card_latch(card_text[a2_slot_of_io(addr)]);
}

void clock_power_on(int slot, bool) {
    card_text[slot].at = 0;
    card_text[slot].text[0] = CR;
}

bool clock_save(int slot, A2StateOut &out) {
    out.raw(card_text[slot].text, CARD_TEXT_SIZE);
    out.u8(card_text[slot].at);
    return true;
}

bool clock_load(int slot, A2StateIn &in) {
    CardText &c = card_text[slot];
    in.raw(c.text, CARD_TEXT_SIZE);
    c.at = in.u8();
    if (c.at > CARD_TEXT_SIZE) c.at = CARD_TEXT_SIZE;
    return in.done();
}

} // namespace

const A2Card A2_CARD_CLOCK = {
    "clock", "clock card ProDOS finds (ThunderClock protocol); $C077 commands", A2_ROM_CLOCK, -1, 0,
    clock_power_on, nullptr, clock_io_read, clock_io_write, nullptr, nullptr,
    nullptr, nullptr, clock_save, clock_load,
};

void a2_clock_command(unsigned char ch) {
    if (a2_slot_find(&A2_CARD_CLOCK) == 0) return;
    if (ch == CLOCK_INSTALL) a2_rtc_install_driver();
    else if (ch == CLOCK_INPUT) a2_read_rtc_input();
    else if (ch == CLOCK_PRODOS) a2_read_rtc_prodos();
}

bool a2_clock_host_now(struct tm *out) {
    const std::time_t now = std::time(nullptr);
    return localtime_r(&now, out) != nullptr;
}

a2_clock_source a2_clock_now = a2_clock_host_now;

// The routine must lie wholly in bank 1: a vector near $DFFF would otherwise
// split it across into bank 2 and leave a broken routine behind.
void a2_rtc_install_driver(void) {
    const unsigned target = A2_MAIN[CLOCK_TARGET] | (A2_MAIN[CLOCK_TARGET + 1] << 8);
    if (target < BANK1_BASE || target + DRIVER_SIZE > BANK1_END) return;
    A2_MAIN[CLOCK_VECTOR] = OP_JMP;
    for (unsigned i = 0; i < DRIVER_SIZE; i++) A2_BS_RAM[target - BANK1_BASE + i] = DRIVER[i];
}

void a2_read_rtc_input(void) {
    struct tm t {};
    if (!a2_clock_now(&t)) return;
    char text[64];
    std::snprintf(text, sizeof text, "%02d,%02d,%02d,%02d,%02d", t.tm_mon + 1, t.tm_wday,
                  t.tm_mday, t.tm_hour, t.tm_min);
    text[INPUT_TEXT_SIZE - 1] = '\0';
    unsigned char *ram = A2_WRAUXRAM ? A2_AUX : A2_MAIN;
    for (unsigned i = 0; i < INPUT_TEXT_SIZE; i++)
        ram[INPUT_BUFFER + i] = static_cast<unsigned char>(text[i]);
}

// Date word: year (mod 100) in bits 9-15, month in 5-8, day in 0-4.
void a2_read_rtc_prodos(void) {
    struct tm t {};
    if (!a2_clock_now(&t)) return;
    const unsigned date = static_cast<unsigned>((t.tm_year % 100) * 512 + (t.tm_mon + 1) * 32 + t.tm_mday);
    A2_MAIN[PRODOS_DATE] = date & 0xFF;
    A2_MAIN[PRODOS_DATE + 1] = (date >> 8) & 0xFF;
    A2_MAIN[PRODOS_MINUTE] = static_cast<unsigned char>(t.tm_min);
    A2_MAIN[PRODOS_HOUR] = static_cast<unsigned char>(t.tm_hour);
}

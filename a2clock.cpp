// a2clock.cpp - the clock behind $C077.
//
// Emulates: not a card but three commands written to $C077. $C1 patches a
// running ProDOS's clock vector at $BF06 to a tiny routine in language-card
// bank 1 that itself writes $CF; $CF stores the date and time words at
// $BF90-$BF93; $CC stores the time as text at $0200 for a BASIC program.
//
// Leaves out: seconds, and any clock card firmware or registers.
//
// Driven by: the I/O unit on a write to $C077. Memory is written straight
// into the arrays, past the bus, so no soft switch reacts.
#include "a2clock.h"

#include <cstdio>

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

} // namespace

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

// a2clock.h - the clock card (A2_CARD_CLOCK, ProDOS finds it by itself) and
// the clock commands written to $C077.
#pragma once

#include <ctime>

struct A2Card;
extern const A2Card A2_CARD_CLOCK;

// A write to $C077: $C1, $CC and $CF run the three operations below while
// a clock card is in the machine; anything else does nothing.
void a2_clock_command(unsigned char ch);

void a2_rtc_install_driver(void);
void a2_read_rtc_input(void);
void a2_read_rtc_prodos(void);

// Where the clock gets the local date and time: fills *out and returns true,
// or returns false when the host cannot say. The default reads the host's
// local time; tests point it at a fixed date.
using a2_clock_source = bool (*)(struct tm *out);
extern a2_clock_source a2_clock_now;
bool a2_clock_host_now(struct tm *out);

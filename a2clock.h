// a2clock.h - the ProDOS clock driven by writes to $C077.
#pragma once

#include <ctime>

void a2_rtc_install_driver(void);
void a2_read_rtc_input(void);
void a2_read_rtc_prodos(void);

// Where the clock gets the local date and time: fills *out and returns true,
// or returns false when the host cannot say. The default reads the host's
// local time; tests point it at a fixed date.
using a2_clock_source = bool (*)(struct tm *out);
extern a2_clock_source a2_clock_now;
bool a2_clock_host_now(struct tm *out);

// a2clock.cpp - placeholder until the clock lands.
#include "a2clock.h"

void a2_rtc_install_driver(void) {}
void a2_read_rtc_input(void) {}
void a2_read_rtc_prodos(void) {}

// a2clock.h - the ProDOS clock driven by writes to $C077.
#pragma once

void a2_rtc_install_driver(void);
void a2_read_rtc_input(void);
void a2_read_rtc_prodos(void);

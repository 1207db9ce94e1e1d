// a2basic.h - BASIC programs as files hold them and as LIST shows them:
// Applesoft's tokens both ways, Integer BASIC's into a listing.
#pragma once

#include <string>
#include <vector>

#include "a2fs.h"

// Applesoft's keywords in token order, $80 END to $EA MID$: the same table
// as the system ROM's BASIC keeps (basic.s, KEYWORDS; a test compares the
// two).
constexpr int A2_APPLESOFT_TOKENS = 0xEB - 0x80;
extern const char *const a2_applesoft_keywords[A2_APPLESOFT_TOKENS];

// The program's listing as the BASIC's LIST prints it: each line its
// number, a blank and its text, a token as " WORD ", lines ended by "\n".
// The program is walked line by line from its first byte up to the end
// link; a program cut short ends its listing where it is cut.
std::string a2_applesoft_list(const A2Bytes &program);

// A listing (lines "NUMBER TEXT", in any order, as typed) crunched into a
// program as the BASIC's line entry stores it at load: keywords in either
// case, spaces outside strings, REM and DATA dropped, a later line of a
// number replacing an earlier one and a number alone deleting it. The links
// are those of a program at load (normally $0801). False with the line and
// the reason in err.
bool a2_applesoft_crunch(const std::string &listing, unsigned load, A2Bytes &program, std::string &err);

// An Integer BASIC program's listing: each line its number, a blank and its
// text, keywords in capitals set off by blanks, numbers in decimal.
std::string a2_integer_list(const A2Bytes &program);

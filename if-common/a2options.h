// a2options.h - the one option table of the front ends.
//
// The options every front end takes mean the same everywhere: the disk and
// serial options of a2media.h in the order given, --rom-dir DIR (the ROM
// lookup of a2roms.h), --type TEXT (keys to type, the escapes of a2keys.h,
// strict: an unknown escape is an error; repeated, the texts add up),
// --palette N (0-6), --slot N=CARD (a card kind of a2slots.h, or none, into
// slot N of a2_machine, the description the next power-on builds the
// machine from; a card put where the clock card was moves it to slot 5,
// a2_machine_keep_clock) and --help. A front end adds its own options as a table
// and gets them back by id; the usage text is made from the tables.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "a2media.h"
#include "a2slots.h"

struct A2Option {
    const char *name;   // "--cycles"; null: a section heading in the usage text
    const char *value;  // "N" when the option takes a value, else null
    const char *help;   // one line, or the heading
    int id;             // handed back to the front end
};

struct A2CommonOptions {
    std::vector<A2MediaOption> media;  // applied after power-on, in order
    std::string rom_dir;               // empty: the working directory
    std::string keys;                  // --type, escapes resolved
    int palette = 0;
    bool help = false;
    // One line each for standard error: what the options did to the
    // machine beyond what they said (the clock card moved out of a slot).
    std::vector<std::string> notes;
};

// A front end's own option: value is null for one that takes none. False,
// with a one-line err, stops the parse.
using A2OwnOption = bool (*)(void *ctx, int id, const char *value, std::string &err);

// After the options have placed their cards: when a card took the clock
// card's slot and no slot holds a clock any more, the clock card goes to
// slot 5 if that is empty (ProDOS finds it in any slot). Returns the line
// that says what happened (moved, or displaced with nowhere to go); empty
// when the clock stayed or was never pushed out. displaced_from is the
// slot the clock card was pushed out of, 0 for none.
std::string a2_machine_keep_clock(A2MachineDesc &desc, int displaced_from);

// Parses argv[1..argc-1]. False with a one-line err (naming the option) for
// an unknown option, a missing or bad value, or a bad escape in --type.
bool a2_parse_options(int argc, const char *const argv[], const A2Option *own, size_t own_count, A2OwnOption on_own,
                      void *ctx, A2CommonOptions &out, std::string &err);

// "usage: prog [options]", the description, the disk options, then the
// common options and the front end's own in the order of its table.
std::string a2_options_usage(const char *prog, const char *description, const A2Option *own, size_t own_count);

// A whole number from lo to hi, all of s; false otherwise.
bool a2_option_number(const char *s, unsigned long long lo, unsigned long long hi, unsigned long long &out);

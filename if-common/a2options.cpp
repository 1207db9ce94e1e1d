// a2options.cpp - the shared command line.
#include "a2options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "a2colors.h"
#include "a2keys.h"
#include "a2slots.h"

namespace {

// Where the clock card goes when a card takes its slot: free in the
// default machine, the mouse card's usual slot otherwise.
constexpr int CLOCK_SPARE_SLOT = 5;

// These ids matter only to the switch in a2_parse_options. A front end's own table may reuse the
// same numbers, because the parser picks the table by where the name was found before it looks at
// an id.
enum CommonId { ROM_DIR, TYPE, PALETTE, SLOT, MOCKINGBOARD, MOUSE_CARD, HELP };

// A non-null value column is what makes the parser consume the next argument. Rows with a null
// name only carry usage text: find_ passes over them, and line_ tells a continuation from a
// heading by the leading space in the help.
constexpr A2Option COMMON[] = {
    {"--rom-dir", "DIR", "read the ROM files from DIR (default: the working directory);", ROM_DIR},
    {nullptr, nullptr, "                         any it lacks come from the project's own firmware", -1},
    {"--type", "TEXT", "type TEXT, a key each time the program has read the last;", TYPE},
    {nullptr, nullptr, "                         escapes \\r \\n \\e \\t \\\\ \\xNN", -1},
    {"--palette", "N", "colours: 0-3 colour, 4 white, 5 green, 6 amber (default 0)", PALETTE},
    {"--slot", "N=CARD", "put CARD (or none) into slot N, 1-7; the cards are listed below;", SLOT},
    {nullptr, nullptr, "                         a card put over the clock card moves it to slot 5 if free", -1},
    {"--mockingboard", nullptr, "a Mockingboard in slot 4; the clock card moves to 5 if it is free", MOCKINGBOARD},
    {nullptr, nullptr, "                         (--slot N=mockingboard elsewhere)", -1},
    {"--mouse-card", nullptr, "a mouse card in slot 5 (--slot N=mouse elsewhere)", MOUSE_CARD},
    {"--help", nullptr, "show this text", HELP},
};

// The media options have no rows in COMMON, since a2_media_option recognises them, so this text
// has to be kept in step with that function by hand.
const char MEDIA_USAGE[] =
    "Disks (applied in order, as on the iPod):\n"
    "  -d1 FILE, -d2 FILE     floppy image into drive 1 or 2 (order from the name:\n"
    "                         .woz, .2mg/.2img, .po ProDOS, .nib nibbles, otherwise\n"
    "                         DOS; the content's magic first, and a sector\n"
    "                         image's file system over its name)\n"
    "  -d1po -d2po            the drive's image is in ProDOS order\n"
    "  -d1do -d2do            the drive's image is in DOS order\n"
    "  -d1n  -d2n             the drive's image is a nibble image\n"
    "  -h1 FILE, -h2 FILE     hard disk image as unit 1 or 2 of slot 7\n"
    "  -s1 FILE, -s2 FILE     serial card 1 or 2 appends to and reads from FILE\n";

// Null names are tested first because strcmp must not be given one. The result points into the
// table, so it stays valid as long as the table does.
const A2Option *find_(const A2Option *table, size_t n, const char *name) {
    for (size_t i = 0; i < n; i++)
        if (table[i].name != nullptr && std::strcmp(table[i].name, name) == 0) return &table[i];
    return nullptr;
}

// Appends to keys, so the texts of repeated --type options join up in order. On a bad escape keys
// is left as it was and err quotes the whole argument.
bool keys_(const char *s, std::string &keys, std::string &err) {
    A2KeysDecoded d = a2_keys_decode(s, A2KeysEscapes::strict);
    switch (d.error) {
    case A2KeysError::none: keys += d.keys; return true;
    case A2KeysError::hex: err = std::string("--type: \\x needs two hex digits in '") + s + "'"; return false;
    case A2KeysError::trailing: err = std::string("--type: '\\' at the end of '") + s + "'"; return false;
    case A2KeysError::unknown:
        err = std::string("--type: unknown escape '\\") + d.escape + "' in '" + s + "'";
        return false;
    }
    return false;
}

void line_(std::string &out, const A2Option &o) {
    if (o.name == nullptr) {
        if (o.help[0] == ' ') out += o.help, out += '\n';
        else out += std::string("\n") + o.help + "\n";
        return;
    }
    // Help text starts at column 25: "  --rom-dir DIR" has 15 characters and gets 10 spaces. A
    // longer left part is kept whole and followed by one space.
    std::string left = std::string("  ") + o.name + (o.value ? std::string(" ") + o.value : std::string());
    if (left.size() < 25) left.resize(25, ' ');
    else left += ' ';
    out += left + o.help + "\n";
}

// Puts kind into slot n of a2_machine, noting a clock card it pushes out.
bool place_(int n, const char *kind, int &clock_out, const char **why) {
    // The old card is read before a2_machine_set has judged n, so an n outside the table reads
    // slot 0 instead of running past the array.
    const A2Card *was = a2_machine.slot[n >= 0 && n < A2_SLOT_COUNT ? n : 0];
    if (!a2_machine_set(a2_machine, n, kind, why)) return false;
    const A2Card *now = a2_machine.slot[n];
    // Emptying the clock's slot does not count as pushing it out, so --slot 4=none really removes
    // the clock; neither does putting a clock over a clock. A later displacement overwrites an
    // earlier one.
    if (was != nullptr && now != nullptr && was != now && std::strcmp(was->name, "clock") == 0) clock_out = n;
    return true;
}

}  // namespace

// Works on the final slot layout, so it must run after every card has been placed. With the
// default machine, --mockingboard takes slot 4 and the clock goes to 5; with --mouse-card as well,
// slot 5 is taken and the second message comes back.
std::string a2_machine_keep_clock(A2MachineDesc &desc, int displaced_from) {
    const A2Card *clock = a2_card_kind("clock");
    if (displaced_from == 0 || clock == nullptr) return std::string();
    for (int s = 1; s < A2_SLOT_COUNT; s++)
        if (desc.slot[s] == clock) return std::string();  // another option put one back
    const std::string who = desc.slot[displaced_from] ? desc.slot[displaced_from]->name : "a card";
    const std::string from = std::to_string(displaced_from);
    if (desc.slot[CLOCK_SPARE_SLOT] == nullptr) {
        desc.slot[CLOCK_SPARE_SLOT] = clock;
        return "the clock card moved to slot " + std::to_string(CLOCK_SPARE_SLOT) + ": " + who + " is in slot " +
               from;
    }
    // Slot 5 is known to be occupied here, which is what allows its name to be read.
    return "the clock card was displaced from slot " + from + " by " + who + ", and slot " +
           std::to_string(CLOCK_SPARE_SLOT) + " holds " + desc.slot[CLOCK_SPARE_SLOT]->name +
           ": no clock (--slot N=clock puts it in a free slot)";
}

// The first character must be a digit because strtoull itself would accept leading blanks and
// signs, and would turn "-1" into a huge value. out is written only on success.
bool a2_option_number(const char *s, unsigned long long lo, unsigned long long hi, unsigned long long &out) {
    if (s == nullptr || *s < '0' || *s > '9') return false;
    // strtoull sets errno on overflow but does not clear it on success, so a stale ERANGE would
    // reject a good number.
    errno = 0;
    char *end = nullptr;
    const unsigned long long v = std::strtoull(s, &end, 10);
    if (*end != '\0' || errno == ERANGE || v < lo || v > hi) return false;
    out = v;
    return true;
}

// Each argument is tried as a media option, then in COMMON, then in the front end's table, so a
// common name wins over an own one. Media options are only listed in out, but card options change
// a2_machine at once, and those changes stay if a later argument fails.
bool a2_parse_options(int argc, const char *const argv[], const A2Option *own, size_t own_count, A2OwnOption on_own,
                      void *ctx, A2CommonOptions &out, std::string &err) {
    int clock_out = 0;  // the slot a card pushed the clock card out of
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        const char *next = i + 1 < argc ? argv[i + 1] : nullptr;
        auto needs_value = [&]() {
            err = std::string("option ") + a + " needs a value";
            return false;
        };
        A2MediaOption m;
        if (a2_media_option(a, m)) {
            if (m.kind != A2MediaOption::order) {
                // The next argument is taken as the value whatever it looks like, so "--type
                // --help" types the text "--help".
                if (next == nullptr) return needs_value();
                m.file = next;
                i++;
            }
            out.media.push_back(std::move(m));
            continue;
        }
        if (std::strcmp(a, "-h") == 0 || std::strcmp(a, "-help") == 0) a = "--help";
        const A2Option *c = find_(COMMON, sizeof COMMON / sizeof COMMON[0], a);
        const A2Option *o = c ? c : find_(own, own_count, a);
        if (o == nullptr) {
            err = std::string("unknown option '") + a + "' (try --help)";
            return false;
        }
        const char *value = nullptr;
        if (o->value != nullptr) {
            if (next == nullptr) return needs_value();
            value = next;
            i++;
        }
        if (c == nullptr) {
            // The front end's handler writes err itself; value is null when its table row takes
            // none.
            if (!on_own(ctx, o->id, value, err)) return false;
            continue;
        }
        switch (c->id) {
        case ROM_DIR: out.rom_dir = value; break;
        case TYPE:
            if (!keys_(value, out.keys, err)) return false;
            break;
        case PALETTE: {
            unsigned long long p = 0;
            if (!a2_option_number(value, 0, A2_PALETTE_COUNT - 1, p)) {
                err = std::string("--palette takes 0 to ") + std::to_string(A2_PALETTE_COUNT - 1) + ", not '" +
                      value + "'";
                return false;
            }
            out.palette = static_cast<int>(p);
            break;
        }
        case MOCKINGBOARD:
        case MOUSE_CARD: {
            const char *why = "";
            const bool mb = c->id == MOCKINGBOARD;
            if (!place_(mb ? A2_SLOT_MOCKINGBOARD : A2_SLOT_MOUSE, mb ? "mockingboard" : "mouse", clock_out, &why)) {
                err = std::string(a) + ": " + why;
                return false;
            }
            break;
        }
        case SLOT: {
            const char *eq = std::strchr(value, '=');
            unsigned long long n = 0;
            const char *why = "";
            // Exactly one character must stand before the '=': "4=mouse" gives 4, while "12=mouse"
            // and "=mouse" are refused. The null test comes first because the subtraction needs a
            // real position.
            if (eq == nullptr || eq - value != 1 || !a2_option_number(std::string(value, 1).c_str(), 1, 7, n)) {
                err = std::string("--slot takes N=CARD with N from 1 to 7, not '") + value + "'";
                return false;
            }
            if (!place_(static_cast<int>(n), eq + 1, clock_out, &why)) {
                err = std::string("--slot ") + value + ": " + why;
                return false;
            }
            break;
        }
        // Parsing carries on, so a bad option after --help still makes the call fail.
        case HELP: out.help = true; break;
        default: break;
        }
    }
    // Done after the loop so that a later option can still claim slot 5 or place the clock itself:
    // --mockingboard --slot 2=clock leaves the clock in slot 2 and gives no note.
    const std::string note = a2_machine_keep_clock(a2_machine, clock_out);
    if (!note.empty()) out.notes.push_back(note);
    return true;
}

std::string a2_options_usage(const char *prog, const char *description, const A2Option *own, size_t own_count) {
    std::string out = std::string("usage: ") + prog + " [options]\n" + description + "\n\n" + MEDIA_USAGE +
                      "\nOptions:\n";
    for (const A2Option &o : COMMON) line_(out, o);
    out += "\nCards for --slot (default: 1, 2 serial, 4 clock, 6 disk2, 7 hdisk):\n";
    // The list of card kinds ends with a null pointer.
    for (const A2Card *const *k = A2_CARD_KINDS; *k; k++) {
        std::string left = std::string("  ") + (*k)->name;
        left.resize(25, ' ');
        out += left + (*k)->title + "\n";
    }
    // Null-name rows let the front end put headings among its own options.
    for (size_t i = 0; i < own_count; i++) line_(out, own[i]);
    return out;
}

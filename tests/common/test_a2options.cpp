// The shared option table: the common options mean one thing for every
// front end, a front end's own come back by id, and each problem is named.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "a2disk.h"
#include "a2options.h"
#include "a2slots.h"

namespace {

// A front end's own table: a row without a name is a heading for the usage text, and the second
// column names the value an option takes, null for a plain flag. The ids 7 and 8 are what on_own
// gets back. The calls below pass the row count, 3, by hand, so it must change with the table.
constexpr A2Option OWN[] = {
    {nullptr, nullptr, "Own:", -1},
    {"--flag", nullptr, "a flag", 7},
    {"--level", "N", "a value", 8},
};

// Collects the front end's own options as id and value, in the order the parser hands them over.
struct Seen {
    std::vector<std::pair<int, std::string>> own;
};

// The ctx pointer is the Seen that parse passes in. A flag comes with a null value, stored as an
// empty string; the id is tested first so that only --level's value is made into a string.
// Returning false with err filled fails the whole parse with that text.
bool on_own(void *ctx, int id, const char *value, std::string &err) {
    if (id == 8 && std::string(value) == "bad") {
        err = "--level: bad";
        return false;
    }
    static_cast<Seen *>(ctx)->own.emplace_back(id, value ? value : "");
    return true;
}

// Takes the arguments by value because it puts a program name in front, where argv[0] belongs. The
// count is taken after that insertion and includes the name.
bool parse(std::vector<const char *> args, A2CommonOptions &c, Seen &s, std::string &err) {
    args.insert(args.begin(), "prog");
    return a2_parse_options(static_cast<int>(args.size()), args.data(), OWN, 3, on_own, &s, c, err);
}

// Mixes common and own options in one line to show that each kind lands in its own place: -d1 and
// -d1po both join the media list in order, while --flag and --level go only to the callback.
TEST(A2Options, CommonAndOwnOptionsInOrder) {
    A2CommonOptions c;
    Seen s;
    std::string err;
    ASSERT_TRUE(parse({"-d1", "a.dsk", "--flag", "--rom-dir", "/r", "-d1po", "--type", "AB\\r", "--level", "3",
                       "--palette", "6", "--type", "\\x41", "-h"},
                      c, s, err))
        << err;
    ASSERT_EQ(c.media.size(), 2u);
    EXPECT_EQ(c.media[0].file, "a.dsk");
    EXPECT_EQ(c.media[1].layout, A2_DISK_LAYOUT_PRODOS);
    EXPECT_EQ(c.rom_dir, "/r");
    EXPECT_EQ(c.keys, "AB\rA") << "the --type texts add up, escapes resolved";
    EXPECT_EQ(c.palette, 6);
    EXPECT_TRUE(c.help);
    ASSERT_EQ(s.own.size(), 2u);
    EXPECT_EQ(s.own[0], std::make_pair(7, std::string()));
    EXPECT_EQ(s.own[1], std::make_pair(8, std::string("3")));
}

// Each row must make the parse fail with a message that contains the given text. The rows with a
// missing value end right after the option, so there is no next argument to take.
TEST(A2Options, EachProblemIsNamed) {
    struct Case {
        std::vector<const char *> args;
        const char *says;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"stray.dsk"}, "unknown option 'stray.dsk'"},
        {{"-d2"}, "option -d2 needs a value"},
        {{"--rom-dir"}, "option --rom-dir needs a value"},
        {{"--level"}, "option --level needs a value"},
        {{"--level", "bad"}, "--level: bad"},
        {{"--palette", "7"}, "--palette takes 0 to 6"},
        {{"--palette", "-1"}, "--palette takes 0 to 6"},
        {{"--type", "\\q"}, "unknown escape '\\q'"},
        {{"--type", "\\x4"}, "\\x needs two hex digits"},
        {{"--type", "A\\"}, "at the end"},
    };
    for (const Case &c : cases) {
        A2CommonOptions o;
        Seen s;
        std::string err;
        EXPECT_FALSE(parse(c.args, o, s, err)) << c.says;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
    }
}

// Looks for names from the common table and from OWN alike; --level N shows that an option is
// printed together with the name of its value.
TEST(A2Options, UsageNamesEveryOption) {
    const std::string u = a2_options_usage("prog", "Does things.", OWN, 3);
    for (const char *name : {"usage: prog", "Does things.", "-d1 FILE", "-d2po", "-h1 FILE", "-s1 FILE", "--rom-dir DIR",
                             "--type TEXT", "--palette N", "--slot N=CARD", "--mockingboard",
                             "--mouse-card", "--help", "Own:", "--flag", "--level N"})
        EXPECT_NE(u.find(name), std::string::npos) << name;
}

// The default machine's clock card sits in slot 4, where the Mockingboard
// goes: a card put over it moves it to slot 5 when that is empty, and
// either way one line says what became of it.
TEST(A2Options, ACardOverTheClockMovesItToSlotFive) {
    // The two rows with --mockingboard and --mouse-card in either order expect the same slots and
    // the same single note, so the clock's fate must not depend on which option comes first. A
    // clock placed by the user, as with 3=clock, gives no note.
    struct Case {
        std::vector<const char *> args;
        const char *slot4, *slot5;  // card names, null for none
        int clock_in;               // 0: no clock card anywhere
        const char *says;           // in the note; null: no note
    } cases[] = {
        {{"--mockingboard"}, "mockingboard", "clock", 5, "the clock card moved to slot 5"},
        {{"--slot", "4=mockingboard"}, "mockingboard", "clock", 5, "the clock card moved to slot 5"},
        {{"--slot", "4=serial"}, "serial", "clock", 5, "the clock card moved to slot 5"},
        {{"--mockingboard", "--mouse-card"}, "mockingboard", "mouse", 0, "the clock card was displaced from slot 4"},
        {{"--mouse-card", "--mockingboard"}, "mockingboard", "mouse", 0, "the clock card was displaced from slot 4"},
        {{"--slot", "5=serial", "--slot", "4=mockingboard"}, "mockingboard", "serial", 0, "slot 5 holds serial"},
        {{"--mockingboard", "--slot", "3=clock"}, "mockingboard", nullptr, 3, nullptr},
        {{"--slot", "4=none"}, nullptr, nullptr, 0, nullptr},
        {{"--mouse-card"}, "clock", "mouse", 4, nullptr},
        {{"--slot", "4=clock"}, "clock", nullptr, 4, nullptr},
    };
    // Turns an empty slot into the word none, so slots compare as text without reading through a
    // null card.
    auto name = [](const A2Card *c) { return c ? std::string(c->name) : std::string("none"); };
    for (const Case &c : cases) {
        // Parsing changes the global machine, so each row starts from the default one; otherwise a
        // clock moved by one row would still be in slot 5 for the next.
        a2_machine = a2_machine_default();
        A2CommonOptions o;
        Seen s;
        std::string err;
        const std::string what = std::string(c.args[0]) + " " + (c.args.size() > 1 ? c.args[1] : "");
        ASSERT_TRUE(parse(c.args, o, s, err)) << what << ": " << err;
        EXPECT_EQ(name(a2_machine.slot[4]), c.slot4 ? c.slot4 : "none") << what;
        EXPECT_EQ(name(a2_machine.slot[5]), c.slot5 ? c.slot5 : "none") << what;
        // The scan starts at slot 1, which leaves 0 free to mean that no clock card was found.
        int clock_in = 0;
        for (int slot = 1; slot < A2_SLOT_COUNT; slot++)
            if (name(a2_machine.slot[slot]) == "clock") clock_in = slot;
        EXPECT_EQ(clock_in, c.clock_in) << what;
        if (c.says == nullptr) {
            EXPECT_TRUE(o.notes.empty()) << what << ": " << (o.notes.empty() ? "" : o.notes[0]);
        } else {
            // Stops the test here unless there is exactly one note, since the lines below read
            // notes[0].
            ASSERT_EQ(o.notes.size(), 1u) << what;
            EXPECT_NE(o.notes[0].find(c.says), std::string::npos) << o.notes[0];
            EXPECT_EQ(o.notes[0].find('\n'), std::string::npos) << "one line";
        }
    }
    // Leaves the default machine behind for tests that run later in the same process.
    a2_machine = a2_machine_default();
}

// The whole text must be a number within the limits: 4x has a tail, a space leads 5, 101 is over
// 100, and the last one is too long for an unsigned long long. The -1 must fail as well, not wrap
// round to a huge value.
TEST(A2Options, WholeNumbers) {
    unsigned long long v = 0;
    EXPECT_TRUE(a2_option_number("42", 0, 100, v));
    EXPECT_EQ(v, 42u);
    for (const char *bad : {"", "-1", "4x", "101", " 5", "99999999999999999999999"})
        EXPECT_FALSE(a2_option_number(bad, 0, 100, v)) << bad;
}

}  // namespace

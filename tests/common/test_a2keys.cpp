// The front ends' typed keys: the --type escapes in both modes, and the
// feed that puts a key into the latch only once the program took the last.
#include <gtest/gtest.h>

#include <string>

#include "a2keys.h"
#include "a2machine.h"

namespace {

constexpr uint8_t KEY_WAITING = A2_KEY_STROBE;

TEST(A2Keys, EscapesDecodeTheSameInBothModes) {
    struct Case {
        const char *text;
        std::string keys;
    } cases[] = {
        {"300G\\r", "300G\r"},
        {"A\\nB", "A\rB"},  // \n is Return too, not a line feed
        {"\\e\\t\\\\", "\x1B\t\\"},
        {"\\x41\\x7f\\x00Z", std::string("A\x7F\0Z", 4)},
        {"\\xC1", "\xC1"},
        {"plain", "plain"},
        {"", ""},
    };
    for (const Case &c : cases)
        for (A2KeysEscapes mode : {A2KeysEscapes::strict, A2KeysEscapes::lenient}) {
            const A2KeysDecoded d = a2_keys_decode(c.text, mode);
            EXPECT_EQ(d.error, A2KeysError::none) << c.text;
            EXPECT_EQ(d.keys, c.keys) << c.text;
        }
}

TEST(A2Keys, StrictModeNamesTheFaultyEscape) {
    struct Case {
        const char *text;
        A2KeysError error;
        char escape;
    } cases[] = {
        {"ab\\q", A2KeysError::unknown, 'q'}, {"ab\\", A2KeysError::trailing, 0}, {"\\x4", A2KeysError::hex, 0},
        {"\\xg0", A2KeysError::hex, 0},       {"\\x", A2KeysError::hex, 0},
    };
    for (const Case &c : cases) {
        const A2KeysDecoded d = a2_keys_decode(c.text, A2KeysEscapes::strict);
        EXPECT_EQ(d.error, c.error) << c.text;
        EXPECT_EQ(d.escape, c.escape) << c.text;
    }
}

TEST(A2Keys, LenientModeKeepsWhatItCannotDecode) {
    struct Case {
        const char *text;
        const char *keys;
    } cases[] = {
        {"ab\\q", "abq"}, {"ab\\", "ab\\"}, {"\\x4", "x4"}, {"\\xg0", "xg0"}, {"\\\"", "\""},
    };
    for (const Case &c : cases) {
        const A2KeysDecoded d = a2_keys_decode(c.text, A2KeysEscapes::lenient);
        EXPECT_EQ(d.error, A2KeysError::none) << c.text;
        EXPECT_EQ(d.keys, c.keys) << c.text;
    }
}

// A program that reads the latch: the feed offers a key, it goes into the
// latch, the program takes it and clears the strobe.
TEST(A2Keys, FeedWaitsForTheLatchToBeTaken) {
    A2KeyFeed f;
    f.set("AB");
    EXPECT_EQ(f.pending(), 2u);
    EXPECT_EQ(f.next(0xC1, false), -1) << "the latch holds a key";
    EXPECT_EQ(f.next(0x00, false), 'A');
    EXPECT_EQ(f.pending(), 1u);
    EXPECT_EQ(f.next('A' | KEY_WAITING, false), -1);
    EXPECT_EQ(f.next('A' | KEY_WAITING, true), -1) << "read but not yet cleared";
    EXPECT_EQ(f.next('A', true), 'B');
    EXPECT_EQ(f.pending(), 0u);
    EXPECT_TRUE(f.busy()) << "B is in the latch, not yet taken";
    EXPECT_EQ(f.next('B', true), -1);
    EXPECT_FALSE(f.busy());
}

// The firmware clears the latch at start-up without reading it: the key
// cleared unread goes in again rather than being lost.
TEST(A2Keys, KeyClearedUnreadIsOfferedAgain) {
    A2KeyFeed f;
    f.set("XY");
    EXPECT_EQ(f.next(0x00, false), 'X');
    EXPECT_EQ(f.next('X', false), 'X');
    EXPECT_EQ(f.next('X', true), 'Y');
    EXPECT_EQ(f.next('Y', false), 'Y');
    EXPECT_EQ(f.next('Y', true), -1);
    EXPECT_FALSE(f.busy());
}

TEST(A2Keys, NewKeysReplaceTheRest) {
    A2KeyFeed f;
    f.set("ABC");
    EXPECT_EQ(f.next(0, true), 'A');
    f.set("Z");
    EXPECT_EQ(f.pending(), 1u);
    EXPECT_EQ(f.next(0, true), 'Z') << "a fresh text starts at its first key";
    f.clear();
    EXPECT_FALSE(f.busy());
    EXPECT_EQ(f.next(0, true), -1);
}

}  // namespace

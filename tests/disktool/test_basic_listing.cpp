// test_basic_listing.cpp - the disk tool's Applesoft against the project's
// BASIC itself: its keyword table against the one assembled into the
// system ROM; lines typed at the BASIC's prompt against the tool's crunch
// of the same listing, byte for byte; the BASIC's LIST on the screen
// against the tool's listing; and Integer BASIC's lines listed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "65c02.h"
#include "a2basic.h"
#include "a2main.h"
#include "a2test.h"
#include "a2vars.h"

namespace {

constexpr uint16_t KEYIN = 0xFD1B;  // the keyboard wait loop
constexpr uint32_t STEP_LIMIT = 40000000;
constexpr uint16_t COLD = 0xE000;
constexpr uint16_t TXTTAB = 0x67, PRGEND = 0xAF;

// The table as the BASIC keeps it: each keyword's characters, the last one
// with bit 7 set, a 0 after MID$. Found by its first two words, wherever
// the ROM's layout puts it.
TEST(BasicTable, TheToolsKeywordsAreTheRomsInTokenOrder) {
    const a2test::Bytes rom = a2test::read_file(std::string(A2_ROM_DIR) + "/" + a2test::SYSTEM_ROM);
    const unsigned char head[] = {'E', 'N', 'D' | 0x80, 'F', 'O', 'R' | 0x80};
    const auto at = std::search(rom.begin(), rom.end(), head, head + sizeof head);
    ASSERT_NE(at, rom.end()) << "no keyword table in " << a2test::SYSTEM_ROM;
    std::vector<std::string> words;
    std::string w;
    for (size_t i = static_cast<size_t>(at - rom.begin()); i < rom.size() && rom[i] != 0 && words.size() < 200; i++) {
        w += static_cast<char>(rom[i] & 0x7F);
        if (rom[i] & 0x80) {
            words.push_back(w);
            w.clear();
        }
    }
    ASSERT_EQ(words.size(), static_cast<size_t>(A2_APPLESOFT_TOKENS));
    for (int t = 0; t < A2_APPLESOFT_TOKENS; t++) EXPECT_EQ(words[t], a2_applesoft_keywords[t]) << "token " << 0x80 + t;
}

class Typed : public a2test::RomMachine {
protected:
    Typed() : RomMachine("a2disk-basic", {a2test::SYSTEM_ROM}) {}
    void SetUp() override {
        RomMachine::SetUp();
        ASSERT_TRUE(wait_for_key());
        C02_PC = COLD;
        ASSERT_TRUE(wait_for_key()) << a2test::dump();
    }
    ::testing::AssertionResult wait_for_key() {
        uint32_t steps = 0;
        const auto waiting = [&steps] { return (C02_PC == KEYIN && !(A2_KEYBOARD & 0x80)) || ++steps > STEP_LIMIT; };
        if (a2test::run_until(waiting, STEP_LIMIT) && steps <= STEP_LIMIT) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no key wait\n" << a2test::dump();
    }
    ::testing::AssertionResult line(const std::string &text) {
        return a2test::type(text + "\r", [this] { return wait_for_key(); });
    }
    a2test::Bytes program() const {
        const unsigned start = A2_MAIN[TXTTAB] | (A2_MAIN[TXTTAB + 1] << 8);
        const unsigned end = A2_MAIN[PRGEND] | (A2_MAIN[PRGEND + 1] << 8);
        return a2test::Bytes(A2_MAIN + start, A2_MAIN + end);
    }
};

// Lines that try the crunch's corners: keywords inside names, AT before N
// or O, spaces inside keywords, lowercase, ? for PRINT, strings, DATA up
// to its colon, REM to the end, a line replaced and one deleted.
const char *const LINES[] = {
    "10 FORMATION = 1 : PRINT FORMATION",
    "20 ? \"hello, world\";: print \"A:B\"",
    "30 IF A AT N THEN G O T O 10",
    "40 DATA  one, Two ,\"3:4\": READ X$",
    "50 REM  keep   THIS as typed: PRINT",
    "60 HGR2 : HCOLOR= 3 : HPLOT 0,0 TO 279,191",
    "70 X = ATN(1) + SCRN( 1,2) : Y=A TO B",
    "80 PRINT TAB(5);SPC(2); LEFT$(A$,1) <> \"x\"",
    "15 POKE 768,0",
    "90 GOTO 10",
    "15",
};

TEST_F(Typed, TheToolCrunchesAsTheBasicsLineEntryDoes) {
    std::string listing;
    for (const char *l : LINES) {
        ASSERT_TRUE(line(l));
        listing += std::string(l) + "\n";
    }
    a2test::Bytes crunched;
    std::string err;
    ASSERT_TRUE(a2_applesoft_crunch(listing, 0x0801, crunched, err)) << err;
    EXPECT_EQ(crunched, program());
}

TEST_F(Typed, TheToolListsAsTheBasicsList) {
    for (const char *l : LINES) ASSERT_TRUE(line(l));
    const std::string listed = a2_applesoft_list(program());
    ASSERT_TRUE(line("HOME"));
    ASSERT_TRUE(line("LIST"));
    // The tool's lines as the 40-column screen wraps them, after "]LIST".
    std::vector<std::string> want;
    for (size_t at = 0; at < listed.size();) {
        const size_t nl = listed.find('\n', at);
        std::string l = listed.substr(at, nl - at);
        at = nl + 1;
        do {
            std::string row = l.substr(0, a2test::TEXT_COLS);
            row.erase(row.find_last_not_of(' ') + 1);
            want.push_back(row);
            // A row filled to its end leaves the cursor on the next, and the
            // line's return then leaves that row empty.
            if (l.size() == a2test::TEXT_COLS) want.push_back("");
            l = l.size() > a2test::TEXT_COLS ? l.substr(a2test::TEXT_COLS) : "";
        } while (!l.empty());
    }
    const std::vector<std::string> rows = a2test::screen();
    ASSERT_EQ(rows[0], "]LIST");
    for (size_t i = 0; i < want.size(); i++) EXPECT_EQ(rows[1 + i], want[i]) << "row " << 1 + i;
}

TEST(BasicListing, CrunchRefusesWhatTheLineEntryWouldNot) {
    struct Case {
        const char *text;
        const char *says;
    } cases[] = {
        {"PRINT 1\n", "no line number"},
        {"64000 END\n", "past 63999"},
        {"10 PRINT \"\xC3\xA9\"\n", "7-bit ASCII"},
    };
    for (const Case &c : cases) {
        a2test::Bytes p;
        std::string err;
        EXPECT_FALSE(a2_applesoft_crunch(c.text, 0x0801, p, err)) << c.text;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
    }
    a2test::Bytes p;
    std::string err;
    ASSERT_TRUE(a2_applesoft_crunch("63999 END\n\n  \r\n", 0x0801, p, err)) << err;
    EXPECT_EQ(p, (a2test::Bytes{0x07, 0x08, 0xFF, 0xF9, 0x80, 0x00, 0x00, 0x00}));
    // A program cut short lists what it holds and stops.
    EXPECT_EQ(a2_applesoft_list(a2test::Bytes{0x07, 0x08, 0x0A, 0x00, 0xBA, 0x22}), "10  PRINT \"\n");
}

TEST(BasicListing, IntegerBasicLinesList) {
    // 10 PRINT "HI": 20 GOTO 10 : 30 REM X, as Integer BASIC stores them:
    // the line's length, its number, tokens, characters with bit 7 set,
    // numbers as $B0+ with their value, $01 at the end.
    const a2test::Bytes p = {
        0x0A, 0x0A, 0x00, 0x61, 0x28, 0xC8, 0xC9, 0x29, 0x01, 0x00,  // the 0 pads to the length
        0x08, 0x14, 0x00, 0x5F, 0xB1, 0x0A, 0x00, 0x01,
        0x08, 0x1E, 0x00, 0x5D, 0xA0, 0xD8, 0xD9, 0x01,
        0x0A, 0x28, 0x00, 0xC1, 0xB1, 0x71, 0xB2, 0x05, 0x00, 0x01,
    };
    EXPECT_EQ(a2_integer_list(p), "10 PRINT \"HI\"\n20 GOTO 10\n30 REM XY\n40 A1=5\n");
}

}  // namespace

// Paste pacing: each key waits until the program has read the previous one
// out of the latch, and the text arrives as the IIe would have typed it.
#include <gtest/gtest.h>

#include <string>

#include "a2e_paste.h"
#include "a2iou.h"
#include "a2vars.h"
#include "a2machine.h"

using namespace a2e;

namespace {

constexpr uint8_t STROBE = A2_KEY_STROBE;

// What a program reading the latch would receive: every key offered goes
// into the latch, then the program reads and clears it.
std::string drain(PasteQueue &q) {
  std::string got;
  uint8_t latch = 0;
  for (int k; (k = q.next(latch, true)) >= 0;) {
    latch = static_cast<uint8_t>(k | STROBE);
    got.push_back(static_cast<char>(latch & 0x7F));
    latch &= 0x7F;  // the program reads $C010
  }
  return got;
}

TEST(Paste, NoKeyWhileThePreviousOneIsUnread) {
  PasteQueue q;
  q.set_text("AB");
  EXPECT_EQ(q.next(0xC1, false), -1) << "a key of the user's still waits";
  EXPECT_EQ(q.next(0x41, true), 'A');
  EXPECT_EQ(q.next(0xC1, false), -1);
  EXPECT_EQ(q.next(0xC1, true), -1);
  EXPECT_EQ(q.pending(), 1u);
  EXPECT_EQ(q.next(0x41, true), 'B');
  EXPECT_TRUE(q.active()) << "B is in the latch, not read yet";
  EXPECT_EQ(q.next(0x42, true), -1);
  EXPECT_FALSE(q.active());
  EXPECT_EQ(q.next(0x00, true), -1);
}

// The same against the I/O unit's own latch: a2_key_down sets bit 7 and only
// an access to $C010 clears it.
TEST(Paste, PacedByTheIoUnitsLatch) {
  a2_iou_reset();
  PasteQueue q;
  q.set_text("HI");
  int k = q.next(A2_KEYBOARD, false);
  ASSERT_EQ(k, 'H');
  a2_key_down(static_cast<char>(k));
  EXPECT_EQ(a2_iou_peek(0xC000), 0xC8);
  EXPECT_EQ(q.next(A2_KEYBOARD, true), -1);
  EXPECT_EQ(a2_iou_peek(0xC000), 0xC8) << "reading $C000 leaves the strobe";
  EXPECT_EQ(q.next(A2_KEYBOARD, true), -1);
  a2_iou_peek(0xC010);
  k = q.next(A2_KEYBOARD, true);
  ASSERT_EQ(k, 'I');
  a2_key_down(static_cast<char>(k));
  EXPECT_EQ(a2_iou_peek(0xC000), 0xC9);
}

// The firmware clears the latch at start-up without reading it: the key it
// cleared is offered again, so the first key of --type is not lost.
TEST(Paste, AKeyClearedUnreadIsOfferedAgain) {
  PasteQueue q;
  q.set_keys("RUN");
  EXPECT_EQ(q.next(0x00, false), 'R');
  EXPECT_EQ(q.next(0x52, false), 'R') << "cleared through $C010, never read";
  EXPECT_EQ(q.next(0x52, true), 'U');
  EXPECT_EQ(q.next(0x55, true), 'N');
  EXPECT_EQ(q.next(0x4E, true), -1);
  EXPECT_FALSE(q.active());
}

TEST(Paste, LineEndsBecomeReturnAndOnlyTypableKeysStay) {
  struct Case {
    const char *text;
    const char *keys;
  } cases[] = {
      {"10 PRINT\n20 END\n", "10 PRINT\r20 END\r"},
      {"A\r\nB\rC", "A\rB\rC"},
      {"a\tb", "a\tb"},
      {"caf\xC3\xA9!", "caf!"},           // e-acute dropped whole
      {"\xE2\x82\xAC" "5", "5"},         // euro sign dropped whole
      {"x\x01y\x7Fz", "xyz"},            // control bytes and DEL are not pasted
      {"\xE2\x82", ""},                  // a cut sequence at the end
      {"", ""},
  };
  for (const Case &c : cases) {
    PasteQueue q;
    q.set_text(c.text);
    EXPECT_EQ(drain(q), c.keys) << c.text;
  }
}

// Keys from --type are IIe codes already: Escape and the other control
// codes go in as they are; only bytes past $7F are left out.
TEST(Paste, TypedKeysKeepTheirCodes) {
  struct Case {
    std::string codes;
    const char *keys;
  } cases[] = {
      {"\x1B" "A\x01\x7F", "\x1B" "A\x01\x7F"},
      {"caf\xC3\xA9!", "caf!"},
      {"A\nB\r\nC\r\r", "A\rB\rC\r\r"},
  };
  for (const Case &c : cases) {
    PasteQueue q;
    q.set_keys(c.codes);
    EXPECT_EQ(drain(q), c.keys) << c.codes;
  }
}

TEST(Paste, NewTextReplacesWhatWasLeft) {
  PasteQueue q;
  q.set_text("ABC");
  EXPECT_EQ(q.next(0, false), 'A');
  q.set_text("XY");
  EXPECT_EQ(drain(q), "XY");
  q.set_text("Q");
  q.clear();
  EXPECT_FALSE(q.active());
}

}  // namespace

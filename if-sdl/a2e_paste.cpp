// a2e_paste.cpp - paste pacing against the keyboard latch.
#include "a2e_paste.h"

namespace a2e {

namespace {
constexpr uint8_t LATCH_STROBE = 0x80;  // set while a key waits to be read
constexpr char CODE_RETURN = 0x0D;
constexpr char CODE_TAB = 0x09;

// Length of the UTF-8 sequence a lead byte starts; 1 for stray bytes.
size_t utf8_length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}
}  // namespace

void PasteQueue::set_text(const char *utf8) {
  keys_.clear();
  pos_ = 0;
  if (utf8 == nullptr) return;
  for (const char *p = utf8; *p != '\0';) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c >= 0x80) {
      // Skip the whole sequence, but never past the terminator.
      size_t n = utf8_length(c);
      while (n-- > 0 && *p != '\0') p++;
      continue;
    }
    p++;
    if (c == '\r') {
      keys_.push_back(CODE_RETURN);
      if (*p == '\n') p++;  // CR LF is one line end
    } else if (c == '\n') {
      keys_.push_back(CODE_RETURN);
    } else if (c == '\t') {
      keys_.push_back(CODE_TAB);
    } else if (c >= 0x20 && c < 0x7F) {
      keys_.push_back(static_cast<char>(c));
    }
  }
}

void PasteQueue::clear() {
  keys_.clear();
  pos_ = 0;
}

int PasteQueue::next(uint8_t latch) {
  if (!active() || (latch & LATCH_STROBE) != 0) return -1;
  return static_cast<unsigned char>(keys_[pos_++]);
}

}  // namespace a2e

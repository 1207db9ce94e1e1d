// a2e_paste.cpp - paste pacing against the keyboard latch.
#include "a2e_paste.h"

#include <utility>

namespace a2e {

namespace {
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
  std::string keys;
  if (utf8 == nullptr) {
    feed_.clear();
    return;
  }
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
      keys.push_back(CODE_RETURN);
      if (*p == '\n') p++;  // CR LF is one line end
    } else if (c == '\n') {
      keys.push_back(CODE_RETURN);
    } else if (c == '\t') {
      keys.push_back(CODE_TAB);
    } else if (c >= 0x20 && c < 0x7F) {
      keys.push_back(static_cast<char>(c));
    }
  }
  feed_.set(std::move(keys));
}

void PasteQueue::set_keys(const std::string &codes) {
  std::string keys;
  for (size_t i = 0; i < codes.size(); i++) {
    const unsigned char c = static_cast<unsigned char>(codes[i]);
    if (c >= 0x80) continue;
    if (c == '\r' && i + 1 < codes.size() && codes[i + 1] == '\n') i++;
    keys.push_back(c == '\n' ? CODE_RETURN : static_cast<char>(c));
  }
  feed_.set(std::move(keys));
}

int PasteQueue::next(uint8_t latch, bool taken) {
  if (!active()) return -1;
  return feed_.next(latch, taken);
}

}  // namespace a2e

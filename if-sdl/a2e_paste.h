// a2e_paste.h - typing the clipboard into the IIe's keyboard latch.
//
// The IIe has one latch and no buffer: a key that arrives before the
// program has read the last one (bit 7 of the latch, cleared through $C010)
// replaces it. So pasted text goes in one key at a time, each only once the
// latch reads clear. Line ends become Return; characters the IIe keyboard
// cannot type (anything outside printable ASCII, Tab and Return) are left out.
#pragma once

#include <cstdint>
#include <string>

namespace a2e {

class PasteQueue {
 public:
  // Replaces whatever was still waiting with the keys of a UTF-8 text.
  void set_text(const char *utf8);
  void clear();
  bool active() const { return pos_ < keys_.size(); }
  size_t pending() const { return keys_.size() - pos_; }

  // The key to put into the latch now, or -1: nothing waits, or the
  // program has not yet read the previous key (bit 7 of latch set).
  int next(uint8_t latch);

 private:
  std::string keys_;
  size_t pos_ = 0;
};

}  // namespace a2e

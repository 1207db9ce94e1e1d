// a2e_paste.h - typing the clipboard into the IIe's keyboard latch.
//
// Pasted text goes in one key at a time through the shared key feed
// (a2keys.h), each key once the latch reads clear: the desktop does not
// watch the program's reads, so a clear latch counts as the key taken.
// Line ends become Return; characters the IIe keyboard cannot type
// (anything outside printable ASCII, Tab and Return) are left out. Keys
// typed with --type are already IIe codes and go in as they are.
#pragma once

#include <cstdint>
#include <string>

#include "a2keys.h"

namespace a2e {

class PasteQueue {
 public:
  // Replaces whatever was still waiting with the keys of a UTF-8 text.
  void set_text(const char *utf8);
  // Replaces it with IIe key codes (--type): bytes past $7F are left out, a
  // line feed is Return and CR LF one Return, as in pasted text.
  void set_keys(const std::string &codes);
  void clear() { feed_.clear(); }
  bool active() const { return feed_.pending() > 0; }
  size_t pending() const { return feed_.pending(); }

  // The key to put into the latch now, or -1: nothing waits, or the
  // program has not yet read the previous key (bit 7 of latch set).
  int next(uint8_t latch);

 private:
  A2KeyFeed feed_;
};

}  // namespace a2e

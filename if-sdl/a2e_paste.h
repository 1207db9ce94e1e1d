// a2e_paste.h - typing the clipboard into the IIe's keyboard latch.
//
// Pasted text goes in one key at a time through the shared key feed
// (a2keys.h), each key once the program has read the last and the latch
// reads clear. A key the latch lost unread (the firmware clears it at
// start-up) is offered again, so --type never drops its first key.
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
  // Keys wait, or the last one put in has not been read yet.
  bool active() const { return feed_.busy(); }
  size_t pending() const { return feed_.pending(); }

  // The key to put into the latch now, or -1: nothing waits, or the
  // previous key is still in the latch (bit 7 set). taken says whether the
  // program read the latch since the last key went in.
  int next(uint8_t latch, bool taken);

 private:
  A2KeyFeed feed_;
};

}  // namespace a2e

// a2keys.h - keys a front end types into the IIe's keyboard on its own:
// the escapes of a --type text, and the pacing that puts one key at a time
// into the keyboard latch.
//
// The IIe has one latch and no buffer: a key that arrives before the
// program has read the last one (bit 7 of $C000, cleared through $C010)
// replaces it. So a typed text goes in one key at a time, the next only
// once the latch reads clear and the program took the last key. A front
// end that watches the program's reads of the latch says whether it took
// the key; one that does not counts a clear latch as taken.
//
// Leaves out: which host characters the IIe can type (the caller filters),
// and the latch itself (the caller puts the key in with a2_key_down).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// --type escapes: \r and \n Return, \e Escape, \t Tab, \\ a backslash,
// \xNN the code NN (two hex digits).
enum class A2KeysEscapes {
    strict,   // anything else is an error
    lenient,  // an unknown escape is its character, a lone '\' at the end stays
};

enum class A2KeysError {
    none,
    unknown,   // a backslash before a character with no meaning (`escape`)
    trailing,  // a backslash ends the text
    hex,       // \x without two hex digits
};

struct A2KeysDecoded {
    std::string keys;
    A2KeysError error = A2KeysError::none;
    char escape = 0;  // for unknown: the character after the backslash
};

// Decodes a --type text; in strict mode keys stops at the first error.
A2KeysDecoded a2_keys_decode(const char *text, A2KeysEscapes mode);

// Feeds a text into the keyboard latch a key at a time.
class A2KeyFeed {
public:
    // Replaces whatever was still waiting.
    void set(std::string keys);
    void clear() { set({}); }
    // Keys not yet put into the latch.
    size_t pending() const { return keys_.size() - pos_ - (placed_ ? 1 : 0); }
    // Pending keys, or a key put in that the program has not taken yet.
    bool busy() const { return pos_ < keys_.size(); }

    // The key to put into the latch now, or -1. latch is $C000's value; taken
    // says whether the program read the latch since the last key went in. A
    // key cleared from the latch unread (the firmware clears it at start-up)
    // is offered again.
    int next(uint8_t latch, bool taken);

private:
    std::string keys_;
    size_t pos_ = 0;
    bool placed_ = false;  // keys_[pos_] is in the latch
};

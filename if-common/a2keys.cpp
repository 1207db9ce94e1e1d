// a2keys.cpp - --type escapes and latch-paced typing for the front ends.
#include "a2keys.h"

#include <utility>
#include "a2machine.h"

namespace {

// Turns the text of --type into raw key codes, then hands them out one by one as the keyboard
// latch is read. a2_keys_decode makes a single pass and collects the codes in a string;
// A2KeyFeed::set takes such a string and repeated calls of next walk through it. Between calls the
// feed remembers its position and whether the key there was already handed out.
constexpr uint8_t KEY_WAITING = A2_KEY_STROBE;
constexpr char CODE_RETURN = 0x0D;
constexpr char CODE_ESCAPE = 0x1B;
constexpr char CODE_TAB = 0x09;

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

A2KeysDecoded a2_keys_decode(const char *text, A2KeysEscapes mode) {
    A2KeysDecoded d;
    const bool strict = mode == A2KeysEscapes::strict;
    for (const char *p = text; *p != '\0'; p++) {
        if (*p != '\\') {
            d.keys += *p;
            continue;
        }
        const char c = p[1];
        switch (c) {
        case 'r':
        case 'n':
            d.keys += CODE_RETURN;
            p++;
            continue;
        case 'e':
            d.keys += CODE_ESCAPE;
            p++;
            continue;
        case 't':
            d.keys += CODE_TAB;
            p++;
            continue;
        case '\\':
            d.keys += '\\';
            p++;
            continue;
        case 'x': {
            const int hi = hex_digit(p[2]);
            // The second digit is looked at only after a valid first one, so a text ending in \x
            // is not read past its terminator. \x1B gives 1 * 16 + 11 = 27.
            const int lo = hi < 0 ? -1 : hex_digit(p[3]);
            if (lo >= 0) {
                d.keys += static_cast<char>(hi * 16 + lo);
                p += 3;
                continue;
            }
            if (strict) {
                d.error = A2KeysError::hex;
                return d;
            }
            break;
        }
        case '\0':
            if (strict) {
                d.error = A2KeysError::trailing;
                return d;
            }
            d.keys += '\\';
            // p stays on the backslash, so the loop's own step lands on the terminator and ends
            // the pass.
            continue;
        default:
            if (strict) {
                d.error = A2KeysError::unknown;
                d.escape = c;
                return d;
            }
            break;
        }
        // Lenient: the escaped character stands for itself.
        d.keys += c;
        p++;
    }
    return d;
}

void A2KeyFeed::set(std::string keys) {
    keys_ = std::move(keys);
    pos_ = 0;
    placed_ = false;
}

int A2KeyFeed::next(uint8_t latch, bool taken) {
    if (latch & KEY_WAITING) return -1;
    // A key placed but not taken leaves pos_ alone, so the same key is returned again below.
    if (placed_ && taken) {
        pos_++;
        placed_ = false;
    }
    if (!busy()) return -1;
    placed_ = true;
    // Unsigned, so a code of 0xFF comes back as 255 and not as the -1 that means no key.
    return static_cast<unsigned char>(keys_[pos_]);
}

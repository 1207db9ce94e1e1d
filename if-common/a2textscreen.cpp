// a2textscreen.cpp - text pages as plain lines for the front ends.
#include "a2textscreen.h"

#include <cstdint>

#include "a2video.h"

// Turns text into plain characters: one function copies a text page out of the machine and strips
// each screen code, the other copies a C string without what cannot be printed. They share no
// state and do not call each other.
std::vector<std::string> a2_text_screen_lines(int page) {
    // On the heap: the page is too big for the iPod's stack.
    std::vector<unsigned char> buf(A2_SCREEN_TEXT_ROWS * A2_SCREEN_COLS80);
    const int cols = page == A2_PAGE_AUX ? A2_SCREEN_COLS80 : A2_SCREEN_COLS40;
    a2_memcpy_text_buffer(buf.data(), page);
    std::vector<std::string> lines(A2_SCREEN_TEXT_ROWS);
    for (int r = 0; r < A2_SCREEN_TEXT_ROWS; r++) {
        lines[r].resize(cols);
        for (int c = 0; c < cols; c++) lines[r][c] = a2_char_strip_fmt(buf[r * cols + c]);
    }
    return lines;
}

std::string a2_printable_text(const char *text) {
    std::string out;
    if (text == nullptr) return out;
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    while (*p) {
        const unsigned c = *p;
        if (c < 0x80) {
            if (c >= 0x20 && c != 0x7F) out += static_cast<char>(c);
            p++;
            continue;
        }
        // One UTF-8 sequence, shortest form, no surrogates, no C1 controls.
        const int n = c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : 0;
        // The lead byte's value bits; each later byte adds six. E2 82 AC goes 0x2, 0x82, 0x20AC.
        uint32_t cp = n == 1 ? c & 0x1F : n == 2 ? c & 0x0F : c & 0x07;
        bool good = n > 0;
        for (int i = 1; good && i <= n; i++) {
            // The closing zero byte fails this test too, so a sequence cut short never reads past
            // the string.
            if ((p[i] & 0xC0) != 0x80) good = false;
            else cp = (cp << 6) | (p[i] & 0x3F);
        }
        const uint32_t least = n == 1 ? 0x80 : n == 2 ? 0x800 : 0x10000;
        good = good && cp >= least && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF) && cp >= 0xA0 &&
               cp != 0x2028 && cp != 0x2029;
        if (good) {
            out.append(reinterpret_cast<const char *>(p), static_cast<size_t>(n) + 1);
            p += n + 1;
        } else {
            // Only the lead byte is dropped, so a good character right after a broken sequence is
            // still kept.
            p++;
        }
    }
    return out;
}

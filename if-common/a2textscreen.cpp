// a2textscreen.cpp - text pages as plain lines for the front ends.
#include "a2textscreen.h"

#include "a2video.h"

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

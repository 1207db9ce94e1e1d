// a2textscreen.cpp - text pages as plain lines for the front ends.
#include "a2textscreen.h"

#include "a2video.h"

namespace {
constexpr int PAGE_AUX = 2;  // the 80-column page code
constexpr int COLS_40 = 40, COLS_80 = 80;
}  // namespace

std::vector<std::string> a2_text_screen_lines(int page) {
    unsigned char buf[A2_TEXT_ROWS * COLS_80] = {};
    const int cols = page == PAGE_AUX ? COLS_80 : COLS_40;
    a2_memcpy_text_buffer(buf, page);
    std::vector<std::string> lines(A2_TEXT_ROWS);
    for (int r = 0; r < A2_TEXT_ROWS; r++) {
        lines[r].resize(cols);
        for (int c = 0; c < cols; c++) lines[r][c] = a2_char_strip_fmt(buf[r * cols + c]);
    }
    return lines;
}

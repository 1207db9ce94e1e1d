// fuzz_font.cpp - font files of any length and content.
//
// A font file replaces the glyph bytes it holds and no more; a missing file
// changes nothing. Every screen code then yields a glyph in either character
// set. AddressSanitizer watches the reads and the copy.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "a2font.h"
#include "a2vars.h"
#include "fuzz_util.h"

namespace {
constexpr size_t FONT_BYTES = sizeof A2_FONT;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    a2fuzz::ScratchDir &dir = a2fuzz::ScratchDir::get();
    if (!dir.ok()) return 0;
    const std::string path = dir.path("font.bin");
    a2_load_default_font();
    std::vector<uint8_t> before(FONT_BYTES);
    std::memcpy(before.data(), A2_FONT, FONT_BYTES);
    a2_load_font(dir.path("missing.bin").c_str());
    A2_FUZZ_CHECK(std::memcmp(before.data(), A2_FONT, FONT_BYTES) == 0);

    a2fuzz::write_file(path, std::vector<uint8_t>(data, data + size));
    a2_load_font(path.c_str());
    const size_t n = size < FONT_BYTES ? size : FONT_BYTES;
    const unsigned char *font = reinterpret_cast<const unsigned char *>(A2_FONT);
    A2_FUZZ_CHECK(std::memcmp(font, data, n) == 0);
    A2_FUZZ_CHECK(std::memcmp(font + n, before.data() + n, FONT_BYTES - n) == 0);
    for (int alt = 0; alt < 2; alt++) {
        A2_ALTCHAR = alt;
        for (int c = 0; c < 256; c++) {
            const A2_CHARACTER_BITMAP g = a2_get_font_char(static_cast<unsigned char>(c));
            const int code = (alt || c >= 0x80) ? c : (c & 0x3F);
            A2_FUZZ_CHECK(std::memcmp(g.row, A2_FONT[code].row, sizeof g.row) == 0);
        }
    }
    A2_ALTCHAR = 0;
    return 0;
}

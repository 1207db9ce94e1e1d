// font.h - the iPod's 4 x 5 tiny font, one glyph per Apple II screen code.
//
// A glyph holds five rows of four pixels in its low 20 bits, the top row in
// bits 19-16; within a row the bit of value 8 is the leftmost pixel, and a
// set bit is lit. Only the normal upper-case, normal lower-case and
// MouseText glyphs are written out; the rest follow from them when the
// program is compiled:
//   $80-$BF normal upper case, punctuation, digits
//   $C0-$DF the same glyphs as $80-$9F
//   $E0-$FF normal lower case
//   $00-$3F inverse: the 20-bit complement of the glyph at code + $80
//   $40-$5F MouseText
//   $60-$7F inverse lower case: the complement of the glyph at code + $80
// The flashing range needs no glyphs of its own: the lookup in video.cpp
// draws it through the inverse ones when the primary set is selected.
#pragma once

namespace a2_tinyfont {

constexpr long A2_TINYFONT_MASK = 0xFFFFF;  // five rows of four bits

constexpr long A2_TINYFONT_UPPER[64] = {
    // $80-$8F
    0x25430, 0x25750, 0x67560, 0x34430, 0x65560, 0x76470, 0x74640, 0x34530,
    0x57750, 0x72270, 0x72240, 0x56650, 0x44470, 0x77550, 0x57550, 0x25520,
    // $90-$9F
    0x65640, 0x25530, 0x65650, 0x36360, 0x72220, 0x55520, 0x55220, 0x55770,
    0x52250, 0x52220, 0x71470, 0x32230, 0x42210, 0x62260, 0x25000, 0x00070,
    // $A0-$AF
    0x00000, 0x22020, 0x55000, 0x57575, 0x23620, 0x51450, 0x23630, 0x22000,
    0x24420, 0x21120, 0x27272, 0x02720, 0x00024, 0x00700, 0x00020, 0x12240,
    // $B0-$BF
    0x25520, 0x26270, 0x61270, 0x63160, 0x57110, 0x76160, 0x36520, 0x71220,
    0x72520, 0x35310, 0x02020, 0x02024, 0x02420, 0x07070, 0x02120, 0x61020,
};
constexpr long A2_TINYFONT_LOWER[32] = {
    // $E0-$EF
    0x42000, 0x06330, 0x46560, 0x03430, 0x13530, 0x02630, 0x12720, 0x03536,
    0x46550, 0x20220, 0x20224, 0x45650, 0x22220, 0x06750, 0x06550, 0x02520,
    // $F0-$FF
    0x06564, 0x03531, 0x05640, 0x03260, 0x27210, 0x05530, 0x05720, 0x05770,
    0x05250, 0x05536, 0x07270, 0x16210, 0x22222, 0x43240, 0x63000, 0x52525,
};
constexpr long A2_TINYFONT_MOUSETEXT[32] = {
    // $40-$4F
    0x43630, 0x43630, 0x46740, 0x75257, 0x01A40, 0xFE5BF, 0xEA0BF, 0xF0F0F,
    0x04F40, 0x00050, 0x22720, 0x27220, 0xF0000, 0x15F40, 0xEEEEE, 0x04F40,
    // $50-$5F
    0x02F20, 0x22720, 0x27220, 0x00F00, 0x8888F, 0x02F20, 0x5A5A5, 0xA5A5A,
    0x698F0, 0x0E1F0, 0x11111, 0x27F72, 0xF000F, 0x5D0D5, 0xF151F, 0x88888,
};

struct table {
  long v[256];
};

constexpr table build() {
  table t{};
  for (int i = 0; i < 64; i++) {
    t.v[0x80 + i] = A2_TINYFONT_UPPER[i];
    t.v[0x00 + i] = ~A2_TINYFONT_UPPER[i] & A2_TINYFONT_MASK;
  }
  for (int i = 0; i < 32; i++) {
    t.v[0xC0 + i] = A2_TINYFONT_UPPER[i];
    t.v[0xE0 + i] = A2_TINYFONT_LOWER[i];
    t.v[0x60 + i] = ~A2_TINYFONT_LOWER[i] & A2_TINYFONT_MASK;
    t.v[0x40 + i] = A2_TINYFONT_MOUSETEXT[i];
  }
  return t;
}

inline constexpr table bitmaps = build();

}  // namespace a2_tinyfont

// The glyph table, indexed directly by screen code.
inline constexpr const long (&a2_tinyfont_bitmaps)[256] = a2_tinyfont::bitmaps.v;

static_assert(a2_tinyfont_bitmaps[0xC1] == 0x25750, "A is 0010 0101 0111 0101 0000");
static_assert(a2_tinyfont_bitmaps[0x01] == 0xDA8AF, "inverse A is its complement");

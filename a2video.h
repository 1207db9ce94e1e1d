// a2video.h - video mode resolution, frame extraction and graphics decoding.
//
// Page codes: 0 page 1 of main RAM, 1 page 2 of main RAM, 2 page 1 of
// auxiliary and main RAM interleaved (80-column text, double resolution).
// Colour indices are low-resolution colour numbers 0-15; a decoded frame is
// 192 lines of 70 bytes, two colour pixels a byte, the left one in the high
// nibble. Buffers belong to the caller.
#pragma once

// Display switches to codes. No side effects; 80STORE and ALTCHAR take no part.
int a2_video_mode(void);        // main area: 0 text40 1 text80 2 lores 3 double lores
                                // 4 lores with AN3 off 5 hires 6 double hires
int a2_video_page(void);        // page code of the main area
int a2_video_split_mode(void);  // mixed-mode text window: 0 none 1 text40 2 text80
int a2_video_split_page(void);  // page code of the text window
int a2_video_big_mode(void);    // the whole screen, codes 0-20

// Text or lores page in screen order: 24 rows of 40 bytes (960), or for
// page code 2 of 40 auxiliary/main pairs (1920).
void a2_memcpy_text_buffer(unsigned char *buf, int page);
// Hires page in screen order: 192 lines of 40 bytes (7680), or of 40
// auxiliary/main pairs for page code 2 (15360).
void a2_memcpy_hires_buffer(unsigned char *buf, int page);
// Double lores: rotates the colour nibbles of the auxiliary bytes of a
// 1920-byte page-code-2 text buffer, in place.
void a2_decode_dlr_buffer(unsigned char *buf);
// 7680 hires bytes to a 13440-byte frame; the buffers must not overlap.
void a2_decode_hgr_buffer(unsigned char *dbuf, const unsigned char *sbuf);
// 15360 interleaved double hires bytes to a 13440-byte frame; dbuf may equal sbuf.
void a2_decode_dhr_buffer(unsigned char *dbuf, const unsigned char *sbuf);

// Colour of a hires dot pair, bp = 2 x left dot + right dot, cg a colour group.
unsigned char __hgr_pxl(int bp, int cg);
// A pair straddling two bytes of groups cg1 (left) and cg2 (right).
unsigned char __hgr_wrd_pxl(int bp, int cg1, int cg2);
// The same from the three-bit field left dot, left group, right dot.
unsigned char __hgr_wrd_pxl2(int bp, int cg2);
unsigned char __bit_reverse(unsigned char b);

// Plain printable ASCII for a screen code under the current ALTCHAR.
char a2_char_strip_fmt(unsigned char ch);

// a2video.cpp - placeholder until video lands.
#include "a2video.h"

int a2_video_mode(void) { return 0; }
int a2_video_page(void) { return 0; }
int a2_video_split_mode(void) { return 0; }
int a2_video_split_page(void) { return 0; }
int a2_video_big_mode(void) { return 0; }
void a2_memcpy_text_buffer(unsigned char *, int) {}
void a2_memcpy_hires_buffer(unsigned char *, int) {}
void a2_decode_dlr_buffer(unsigned char *) {}
void a2_decode_hgr_buffer(unsigned char *, const unsigned char *) {}
void a2_decode_dhr_buffer(unsigned char *, const unsigned char *) {}
unsigned char __hgr_pxl(int, int) { return 0; }
unsigned char __hgr_wrd_pxl(int, int, int) { return 0; }
unsigned char __hgr_wrd_pxl2(int, int) { return 0; }
unsigned char __bit_reverse(unsigned char b) { return b; }
char a2_char_strip_fmt(unsigned char ch) { return static_cast<char>(ch & 0x7F); }

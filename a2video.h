// a2video.h - video mode resolution, frame extraction and graphics decoding.
#pragma once

int a2_video_mode(void);
int a2_video_page(void);
int a2_video_split_mode(void);
int a2_video_split_page(void);
int a2_video_big_mode(void);

void a2_memcpy_text_buffer(unsigned char *buf, int page);
void a2_memcpy_hires_buffer(unsigned char *buf, int page);
void a2_decode_dlr_buffer(unsigned char *buf);
void a2_decode_hgr_buffer(unsigned char *dbuf, const unsigned char *sbuf);
void a2_decode_dhr_buffer(unsigned char *dbuf, const unsigned char *sbuf);

unsigned char __hgr_pxl(int bp, int cg);
unsigned char __hgr_wrd_pxl(int bp, int cg1, int cg2);
unsigned char __hgr_wrd_pxl2(int bp, int cg2);
unsigned char __bit_reverse(unsigned char b);

char a2_char_strip_fmt(unsigned char ch);

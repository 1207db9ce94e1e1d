// video.h - drawing the Apple II screen on the iPod's 160 x 128 display.
#pragma once

#include "nano-X.h"

constexpr int A2_TEXT_BUFFER_SIZE = 1920;   // 24 rows of 80 characters
constexpr int A2_HGR_TEMP_SIZE = 7680;      // 192 lines of 40 bytes
constexpr int A2_HGR_BUFFER_SIZE = 15360;   // 192 lines of 80 bytes, decoded as 70

// 80-column text: zoomed (40 of the 80 columns at the 40-column glyph
// size, the window following the cursor: OURCH (or CH) plus WNDLFT, as
// the 80-column firmware keeps them) or the whole width at half-width
// glyphs.
enum a2_zoom_choice { A2_ZOOM_AUTO, A2_ZOOM_OFF, A2_ZOOM_CHOICES };
extern const char *const a2_zoom_names[A2_ZOOM_CHOICES];
extern int a2_zoom;
// The first of the 80 columns the zoomed view shows (0 to 40).
extern int a2_zoom_left;
// Moves the window so that column `cursor` is in sight, a few columns in
// from the edge it moves towards; returns the new first column.
int a2_zoom_follow(int cursor);

extern unsigned char a2_text_buffer[A2_TEXT_BUFFER_SIZE];
extern unsigned char a2_gr_buffer[A2_TEXT_BUFFER_SIZE];
extern unsigned char a2_hgr_temp[A2_HGR_TEMP_SIZE];
extern unsigned char a2_hgr_buffer[A2_HGR_BUFFER_SIZE];

void a2_do_draw(void);
// A timed frame: the same picture as a2_do_draw, but the pixmap is cleared
// only when the screen mode changed and the keyboard strip drawn into it
// only when what it shows changed since it was last drawn there.
void a2_do_frame(void);
// The next a2_do_frame redraws everything (the pixmap held something else).
void a2_frame_invalidate(void);
void a2_draw_video(GR_WINDOW_ID wid, GR_GC_ID gc);
void a2_draw_text_buffer(GR_WINDOW_ID wid, GR_GC_ID gc, int dblwidth, int mixed);
void a2_draw_gr_buffer(GR_WINDOW_ID wid, GR_GC_ID gc, int dblwidth, int mixed);
void a2_draw_hgr_buffer(GR_WINDOW_ID wid, GR_GC_ID gc, int mixed);
void a2_draw_lr(GR_WINDOW_ID wid, GR_GC_ID gc, unsigned char ch, int x, int y, int w);
void a2_draw_hr(GR_WINDOW_ID wid, GR_GC_ID gc, unsigned char ch, int x, int y, int stretch);
GR_COLOR a2_get_color(int i);
long a2_tinyfont_char(unsigned char ch);
void a2_draw_char_40(GR_WINDOW_ID wid, GR_GC_ID gc, unsigned char ch, int x, int y);
void a2_draw_char_80(GR_WINDOW_ID wid, GR_GC_ID gc, unsigned char ch, int x, int y);

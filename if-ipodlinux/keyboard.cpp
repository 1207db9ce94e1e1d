// keyboard.cpp - the iPod's five buttons and wheel as Apple II input.
//
// A strip along the bottom of the display (or a column on the right, an
// orientation nothing selects yet) shows the selected group of keys; the
// selected key is drawn inverted. Letters, digits, punctuation and lower
// case are one cell each; the special keys and the words carry labels and
// the strip scrolls to keep the selected one in sight. Every control sends
// one action code: a key for the IIe's keyboard latch, a push button press
// or release, a paddle step, a selection move, a group change, the media
// menu, pause, a processor reset or quit. By default the wheel moves the
// selection (faster when turned fast), action types it, fast forward and
// rewind change group, menu opens the media menu and play/pause pauses;
// reset and quit are entries of the menu.
//
// A word is typed one key at a time: each goes to the latch once the
// program has read the one before (the strobe is clear), so nothing is
// lost to a program that reads slowly. Control applies to the next key;
// the Apples are the push buttons, held down from the moment they are
// chosen until the program has read the next key.
#include "keyboard.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "65c02.h"
#include "a2main.h"
#include "a2iou.h"
#include "a2mmu.h"
#include "a2textscreen.h"
#include "a2vars.h"
#include "a2video.h"
#include "font.h"
#include "iipod.h"
#include "ifvars.h"
#include "media.h"
#include "menu.h"
#include "pace.h"
#include "pointer.h"
#include "video.h"
#include "a2mouse.h"

void (*a2_exit_hook)(int status) = std::exit;

int a2_keyboard_group;
int a2_group_pos[A2_GROUPS];
int a2_kbd_ctrl, a2_kbd_open_apple, a2_kbd_solid_apple;
unsigned a2_keyboard_serial;
int a2_kbd_pending;

const char *const a2_fixed_words[A2_FIXED_WORDS] = {"\r",    "CATALOG", "RUN",  "LIST",
                                                    "LOAD ", "SAVE ",   "PR#6", "CALL -151"};
const char *const a2_basic_words[A2_BASIC_WORDS] = {
    "PRINT ", "FOR ",  "TO ",    "NEXT ", "GOTO ", "IF ",   "THEN ",  "INPUT ",
    "GOSUB ", "RETURN", "HOME",  "END",   "REM ",  "STEP ", "DIM ",   "POKE ",
    "PEEK(",  "CHR$(",  "HTAB ", "VTAB ", "GR",    "HGR",   "COLOR=", "TEXT"};

namespace {

constexpr a2_key A2_LETTERS[] = {
    {' ', nullptr}, {'A', nullptr}, {'B', nullptr}, {'C', nullptr}, {'D', nullptr}, {'E', nullptr},
    {'F', nullptr}, {'G', nullptr}, {'H', nullptr}, {'I', nullptr}, {'J', nullptr}, {'K', nullptr},
    {'L', nullptr}, {'M', nullptr}, {'N', nullptr}, {'O', nullptr}, {'P', nullptr}, {'Q', nullptr},
    {'R', nullptr}, {'S', nullptr}, {'T', nullptr}, {'U', nullptr}, {'V', nullptr}, {'W', nullptr},
    {'X', nullptr}, {'Y', nullptr}, {'Z', nullptr}, {0x0D, "RET"}};
// The digits, then what BASIC lines are made of; the ring puts =, RET and
// the space just before the 0.
constexpr a2_key A2_DIGITS[] = {
    {'0', nullptr}, {'1', nullptr}, {'2', nullptr}, {'3', nullptr}, {'4', nullptr}, {'5', nullptr},
    {'6', nullptr}, {'7', nullptr}, {'8', nullptr}, {'9', nullptr}, {'+', nullptr}, {'-', nullptr},
    {'*', nullptr}, {'/', nullptr}, {'<', nullptr}, {'>', nullptr}, {'(', nullptr}, {')', nullptr},
    {'.', nullptr}, {',', nullptr}, {':', nullptr}, {';', nullptr}, {'"', nullptr}, {'$', nullptr},
    {' ', nullptr}, {0x0D, "RET"}, {'=', nullptr}};
constexpr a2_key A2_PUNCT[] = {
    {' ', nullptr}, {'!', nullptr}, {'@', nullptr}, {'#', nullptr}, {'%', nullptr}, {'^', nullptr},
    {'&', nullptr}, {'?', nullptr}, {'\'', nullptr}, {'[', nullptr}, {']', nullptr}, {'{', nullptr},
    {'}', nullptr}, {'_', nullptr}, {'~', nullptr}, {'`', nullptr}, {'\\', nullptr}, {'|', nullptr}};
constexpr a2_key A2_LOWER[] = {
    {' ', nullptr}, {'a', nullptr}, {'b', nullptr}, {'c', nullptr}, {'d', nullptr}, {'e', nullptr},
    {'f', nullptr}, {'g', nullptr}, {'h', nullptr}, {'i', nullptr}, {'j', nullptr}, {'k', nullptr},
    {'l', nullptr}, {'m', nullptr}, {'n', nullptr}, {'o', nullptr}, {'p', nullptr}, {'q', nullptr},
    {'r', nullptr}, {'s', nullptr}, {'t', nullptr}, {'u', nullptr}, {'v', nullptr}, {'w', nullptr},
    {'x', nullptr}, {'y', nullptr}, {'z', nullptr}};
constexpr a2_key A2_SPECIAL[] = {
    {0x0D, "RET"},  {0x7F, "DEL"},  {0x08, "LEFT"}, {0x15, "RIGHT"},
    {0x0B, "UP"},   {0x0A, "DOWN"}, {0x1B, "ESC"},  {0x09, "TAB"},
    {A2_KEY_CTRL, "CTRL"}, {A2_KEY_OPEN_APPLE, "OPEN-APPLE"}, {A2_KEY_SOLID_APPLE, "SOLID-APPLE"},
    {A2_KEY_MENU, "MENU"}};

template <size_t N>
constexpr int count_(const a2_key (&)[N]) {
  return static_cast<int>(N);
}

// The lines typed, newest first, and the line being typed.
char a2_history[A2_HISTORY_LINES][A2_WORD_MAX + 1];
int a2_history_count;
char a2_line[A2_WORD_MAX + 1];
int a2_line_len;
char a2_screen_words[A2_SCREEN_WORDS][A2_WORD_MAX + 1];
int a2_screen_word_count;

// Keys for the latch, oldest first.
constexpr int A2_QUEUE = 256;
unsigned char a2_queue[A2_QUEUE];
int a2_queue_head, a2_queue_count;
int a2_release_apples;   // the Apples go up once the program has read the key

// The wheel's last click: when, which way, how many fast ones in a row.
int64_t a2_wheel_us = INT64_MIN / 2;
int a2_wheel_dir;
int a2_wheel_run;

constexpr int A2_PADDLE_MAX = 255;
constexpr const char *A2_PAUSED_TEXT = "PAUSED - PLAY/PAUSE RESUMES";

int *const a2_paddles[4] = {&A2_PDL0_VALUE, &A2_PDL1_VALUE, &A2_PDL2_VALUE, &A2_PDL3_VALUE};

// Paddle n one step down or up; a step past 0 or 255 is refused.
void paddle_step_(int n, int up) {
  int v = *a2_paddles[n] + (up ? 1 : -1);
  if (v >= 0 && v <= A2_PADDLE_MAX) *a2_paddles[n] = v;
}

bool latch_free_(void) { return (A2_KEYBOARD & 0x80) == 0; }

void update_pending_(void) { a2_kbd_pending = a2_queue_count > 0 || a2_release_apples; }

// A key for the latch: at once when nothing waits before it.
void put_(unsigned char c) {
  if (a2_queue_count == 0) {
    a2_key_down(static_cast<char>(c));
    return;
  }
  if (a2_queue_count == A2_QUEUE) return;   // a person cannot get this far ahead
  a2_queue[(a2_queue_head + a2_queue_count) % A2_QUEUE] = c;
  a2_queue_count++;
}

// A word's keys: after what waits, each once the one before is read.
void put_text_(const char *s) {
  for (; *s; s++) {
    const unsigned char c = static_cast<unsigned char>(*s);
    if (a2_queue_count == 0 && latch_free_()) {
      a2_key_down(static_cast<char>(c));
    } else if (a2_queue_count < A2_QUEUE) {
      a2_queue[(a2_queue_head + a2_queue_count) % A2_QUEUE] = c;
      a2_queue_count++;
    }
  }
  update_pending_();
}

void remember_line_(void) {
  a2_line[a2_line_len] = '\0';
  if (a2_line_len == 0) return;
  // The newest first, each once.
  int keep = a2_history_count;
  for (int i = 0; i < a2_history_count; i++)
    if (std::strcmp(a2_history[i], a2_line) == 0) keep = i;
  if (keep == a2_history_count && keep < A2_HISTORY_LINES) a2_history_count++;
  if (keep == A2_HISTORY_LINES) keep = A2_HISTORY_LINES - 1;
  for (int i = keep; i > 0; i--) std::memcpy(a2_history[i], a2_history[i - 1], sizeof a2_history[i]);
  std::memcpy(a2_history[0], a2_line, sizeof a2_line);
  a2_line_len = 0;
  a2_line[0] = '\0';
  a2_keyboard_serial++;
}

// What a typed key does to the line being typed.
void track_(unsigned char c) {
  if (c == 0x0D) {
    remember_line_();
  } else if (c == 0x08 || c == 0x7F) {
    if (a2_line_len > 0) a2_line_len--;
  } else if (c >= 0x20 && c < 0x7F && a2_line_len < A2_WORD_MAX) {
    a2_line[a2_line_len++] = static_cast<char>(c);
  }
}

// The Apples chosen: pressed now, up once the next key has been read.
void apple_(int *armed, int button) {
  *armed = !*armed;
  if (*armed) a2_pb_down(button);
  else a2_pb_up(button);
  a2_keyboard_serial++;
}

void key_typed_(void) {
  if (a2_kbd_open_apple || a2_kbd_solid_apple) a2_release_apples = 1;
  if (a2_kbd_ctrl || a2_kbd_open_apple || a2_kbd_solid_apple) a2_keyboard_serial++;
  a2_kbd_ctrl = 0;
}

void type_selected_(void) {
  const int g = a2_keyboard_group;
  if (g == A2_GROUP_WORDS || g == A2_GROUP_BASIC) {
    const char *w = g == A2_GROUP_WORDS ? a2_word(a2_keyboard_pos) : a2_basic_words[a2_keyboard_pos];
    for (const char *p = w; *p; p++) track_(static_cast<unsigned char>(*p));
    put_text_(w);
    key_typed_();
    update_pending_();
    return;
  }
  int n = 0;
  const a2_key &k = a2_group_keys(g, &n)[a2_keyboard_pos];
  switch (k.code) {
    case A2_KEY_CTRL:
      a2_kbd_ctrl = !a2_kbd_ctrl;
      a2_keyboard_serial++;
      return;
    case A2_KEY_OPEN_APPLE: apple_(&a2_kbd_open_apple, 0); return;
    case A2_KEY_SOLID_APPLE: apple_(&a2_kbd_solid_apple, 1); return;
    case A2_KEY_MENU: a2_menu_show(); return;
    default: break;
  }
  unsigned char c = static_cast<unsigned char>(k.code);
  // Control: the letters and @ [ \ ] ^ _ to $00-$1F, the rest as they are.
  if (a2_kbd_ctrl && c >= 0x40) c &= 0x1F;
  else track_(c);
  put_(c);
  key_typed_();
  update_pending_();
}

// How far a click moves: further the longer the wheel turns fast one way.
int wheel_step_(int dir) {
  const int64_t now = a2_pace_clock();
  const bool fast = dir == a2_wheel_dir && now - a2_wheel_us < A2_WHEEL_FAST_US;
  a2_wheel_run = fast ? a2_wheel_run + 1 : 0;
  a2_wheel_dir = dir;
  a2_wheel_us = now;
  return a2_wheel_run >= A2_WHEEL_RUN4 ? 4 : a2_wheel_run >= A2_WHEEL_RUN2 ? 2 : 1;
}

void move_(int dir) {
  const int n = a2_group_size(a2_keyboard_group);
  const int step = wheel_step_(dir) % n;
  a2_keyboard_pos = ((a2_keyboard_pos + dir * step) % n + n) % n;
  a2_group_pos[a2_keyboard_group] = a2_keyboard_pos;
}

void group_(int dir) {
  a2_group_pos[a2_keyboard_group] = a2_keyboard_pos;
  a2_keyboard_group = (a2_keyboard_group + dir + A2_GROUPS) % A2_GROUPS;
  if (a2_keyboard_group == A2_GROUP_WORDS) a2_words_refresh();
  const int n = a2_group_size(a2_keyboard_group);
  if (a2_group_pos[a2_keyboard_group] >= n) a2_group_pos[a2_keyboard_group] = 0;
  a2_keyboard_pos = a2_group_pos[a2_keyboard_group];
  a2_wheel_run = 0;
  a2_keyboard_serial++;
}

bool is_word_char_(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '#' || c == '-' ||
         c == '/';
}

bool listed_(const char *w) {
  for (int i = 0; i < A2_FIXED_WORDS; i++) {
    std::string f = a2_fixed_words[i];
    while (!f.empty() && f.back() == ' ') f.pop_back();
    if (f == w) return true;
  }
  for (int i = 0; i < a2_history_count; i++)
    if (std::strcmp(a2_history[i], w) == 0) return true;
  for (int i = 0; i < a2_screen_word_count; i++)
    if (std::strcmp(a2_screen_words[i], w) == 0) return true;
  return false;
}

}  // namespace

const a2_key *a2_group_keys(int group, int *n) {
  switch (group) {
    case A2_GROUP_DIGITS: *n = count_(A2_DIGITS); return A2_DIGITS;
    case A2_GROUP_PUNCT: *n = count_(A2_PUNCT); return A2_PUNCT;
    case A2_GROUP_LOWER: *n = count_(A2_LOWER); return A2_LOWER;
    case A2_GROUP_SPECIAL: *n = count_(A2_SPECIAL); return A2_SPECIAL;
    default: *n = count_(A2_LETTERS); return A2_LETTERS;
  }
}

int a2_group_size(int group) {
  if (group == A2_GROUP_WORDS) return A2_FIXED_WORDS + a2_history_count + a2_screen_word_count;
  if (group == A2_GROUP_BASIC) return A2_BASIC_WORDS;
  int n = 0;
  a2_group_keys(group, &n);
  return n;
}

const char *a2_word(int i) {
  if (i < 0) return "";
  if (i < A2_FIXED_WORDS) return a2_fixed_words[i];
  i -= A2_FIXED_WORDS;
  if (i < a2_history_count) return a2_history[i];
  i -= a2_history_count;
  return i < a2_screen_word_count ? a2_screen_words[i] : "";
}

// Words of three or more characters that begin with a letter, from the
// bottom of the text the screen shows up (the prompt's neighbourhood).
void a2_words_refresh(void) {
  a2_screen_word_count = 0;
  const A2VideoLayout &l = a2_video_layout(a2_video_big_mode());
  if (l.text_cols != 0) {
    const std::vector<std::string> rows = a2_text_screen_lines(l.text_page);
    const int top = a2_video_layout_mixed(l) ? A2_MIXED_TEXT_ROW : 0;
    for (int r = static_cast<int>(rows.size()) - 1; r >= top; r--) {
      const std::string &row = rows[static_cast<size_t>(r)];
      for (size_t i = 0; i < row.size() && a2_screen_word_count < A2_SCREEN_WORDS;) {
        if (!is_word_char_(row[i])) {
          i++;
          continue;
        }
        size_t j = i;
        while (j < row.size() && is_word_char_(row[j])) j++;
        std::string w = row.substr(i, j - i);
        i = j;
        if (w.size() < 3 || w.size() > A2_WORD_MAX || !std::isalpha(static_cast<unsigned char>(w[0])))
          continue;
        if (listed_(w.c_str())) continue;
        std::memcpy(a2_screen_words[a2_screen_word_count], w.c_str(), w.size() + 1);
        a2_screen_word_count++;
      }
    }
  }
  a2_keyboard_serial++;
}

void a2_kbd_start(void) {
  a2_keyboard_group = A2_GROUP_LETTERS;
  for (int &p : a2_group_pos) p = 0;
  a2_kbd_ctrl = a2_kbd_open_apple = a2_kbd_solid_apple = 0;
  a2_queue_head = a2_queue_count = 0;
  a2_release_apples = 0;
  a2_history_count = 0;
  a2_line_len = 0;
  a2_screen_word_count = 0;
  a2_wheel_run = 0;
  a2_wheel_us = INT64_MIN / 2;
  update_pending_();
  a2_keyboard_serial++;
}

void a2_kbd_type(int code) {
  const unsigned char c = static_cast<unsigned char>(code);
  track_(c);
  put_(c);
  update_pending_();
}

void a2_kbd_feed(void) {
  if (!latch_free_()) return;
  if (a2_queue_count > 0) {
    a2_key_down(static_cast<char>(a2_queue[a2_queue_head]));
    a2_queue_head = (a2_queue_head + 1) % A2_QUEUE;
    a2_queue_count--;
  } else if (a2_release_apples) {
    a2_release_apples = 0;
    if (a2_kbd_open_apple) a2_pb_up(0);
    if (a2_kbd_solid_apple) a2_pb_up(1);
    a2_kbd_open_apple = a2_kbd_solid_apple = 0;
    a2_keyboard_serial++;
  }
  update_pending_();
}

void a2_ipl_keypress(unsigned char ch) {
  switch (ch) {
    case A2_IPOD_ACTION:
    case A2_IPOD_ACTION_LF: ch = a2_act_key; break;
    case A2_IPOD_PLAY: ch = a2_play_key; break;
    case A2_IPOD_FORWARD: ch = a2_ff_key; break;
    case A2_IPOD_WHEEL_LEFT: ch = a2_wl_key; break;
    case A2_IPOD_MENU: ch = a2_menu_key; break;
    case A2_IPOD_WHEEL_RIGHT: ch = a2_wr_key; break;
    case A2_IPOD_REWIND: ch = a2_rew_key; break;
    default: break;
  }
  a2_do_keypress(ch);
}

void a2_do_keypress(unsigned char ch) {
  if (ch != A2_ACT_QUIT) a2_media_disarm();
  switch (ch) {
    case A2_ACT_QUIT:
      // Saves what the machine wrote first; a failed save asks once more.
      a2_media_quit();
      break;
    case 0x80:
    case 0x81:
    case 0x82:
      a2_pb_down(ch & 3);
      break;
    case 0x84: case 0x85: case 0x86: case 0x87:
    case 0x88: case 0x89: case 0x8A: case 0x8B:
      paddle_step_((ch - A2_ACT_PDL0_DOWN) >> 1, ch & 1);
      break;
    case 0x8C:
    case 0x8D:
    case 0x8E:
      a2_pb_up(ch & 3);
      break;
    case A2_ACT_SEL_LEFT:
    case A2_ACT_SEL_RIGHT:
      move_(ch == A2_ACT_SEL_LEFT ? -1 : 1);
      a2_draw_keyboard(a2_wid, a2_gc);
      break;
    case A2_ACT_TYPE_SELECTED:
      type_selected_();
      if (!a2_menu_open) a2_draw_keyboard(a2_wid, a2_gc);
      break;
    case A2_ACT_GROUP_NEXT:
    case A2_ACT_GROUP_PREV:
      group_(ch == A2_ACT_GROUP_NEXT ? 1 : -1);
      a2_draw_keyboard(a2_wid, a2_gc);
      break;
    case A2_ACT_MENU:
      a2_menu_show();
      break;
    case A2_ACT_PAUSE:
      a2_paused = !a2_paused;
      a2_message_serial++;   // the frames redraw the strip
      a2_draw_keyboard(a2_wid, a2_gc);
      break;
    case A2_ACT_RESET:
      a2_reset();
      break;
    default:  // $01-$7F, $83, $8F, $97-$FE: a key for the latch
      a2_kbd_type(ch);
      break;
  }
}

namespace {

// Strip layouts: cells shown, first cell's corner, step between cells.
struct strip {
  int n, x, y, dx, dy;
};
constexpr strip A2_STRIP[2] = {
    {40, 0, A2_KEYBOARD_Y, 4, 0},    // horizontal, along the bottom
    {25, A2_LCD_WIDTH - 4, 0, 0, 5},  // vertical, along the right edge
};

// A glyph's 4 x 5 pixels, as a2_draw_char_40 paints them.
void draw_glyph_(GR_WINDOW_ID wid, GR_GC_ID gc, long g, int x, int y) {
  for (int row = 4; row >= 0; row--, g >>= 4)
    for (int col = 0; col < 4; col++) {
      GrSetGCForeground(gc, (g & (8 >> col)) ? A2_WHITE : A2_BLACK);
      GrPoint(wid, gc, x + col, y + row);
    }
}

long text_glyph_(unsigned char c, bool inv) {
  if (c < 0x20 || c >= 0x7F) c = ' ';
  long g = a2_tinyfont_bitmaps[c | 0x80];
  return inv ? ~g & 0xFFFFF : g;
}

// A message takes the strip's place until the next key: the normal glyphs
// of its characters.
void draw_message_(GR_WINDOW_ID wid, GR_GC_ID gc, const strip &k, const char *text) {
  bool ended = false;
  for (int i = 0; i < k.n; i++) {
    unsigned char c = ended ? 0 : static_cast<unsigned char>(text[i]);
    if (c == 0) ended = true;
    draw_glyph_(wid, gc, text_glyph_(c, false), k.x + i * k.dx, k.y + i * k.dy);
  }
}

// The wheel points: where the pointer is, the axis a turn moves inverted,
// and BUTTON while the action button holds the mouse button down.
void draw_pointer_(GR_WINDOW_ID wid, GR_GC_ID gc, const strip &k) {
  char line[48];
  const bool across = (a2_wheel_mode == A2_WHEEL_MOUSE_X) != (a2_pointer_held != 0);
  std::snprintf(line, sizeof line, "MOUSE X %-4d Y %-4d %s", a2_mouse.x, a2_mouse.y,
                a2_pointer_held ? "BUTTON" : "");
  const int x_at = 6, y_at = 13;   // the X and the Y
  for (int i = 0; i < k.n; i++) {
    const unsigned char c = i < static_cast<int>(std::strlen(line)) ? static_cast<unsigned char>(line[i]) : ' ';
    const bool inv = (across ? i == x_at : i == y_at) || (a2_pointer_held && i >= 20 && c != ' ');
    draw_glyph_(wid, gc, text_glyph_(c, inv), k.x + i * k.dx, k.y + i * k.dy);
  }
}

// The label of entry i of the current group, and whether it is one cell
// drawn with the key's own glyph.
const char *label_(int group, int i, int *code) {
  if (group == A2_GROUP_WORDS) {
    *code = -1;
    const char *w = a2_word(i);
    return std::strcmp(w, "\r") == 0 ? "RETURN" : w;
  }
  if (group == A2_GROUP_BASIC) {
    *code = -1;
    return a2_basic_words[i];
  }
  int n = 0;
  const a2_key &key = a2_group_keys(group, &n)[i];
  *code = key.code;
  return key.label;
}

int width_(const char *label) {
  int w = static_cast<int>(std::strlen(label));
  while (w > 1 && label[w - 1] == ' ') w--;   // "LOAD " shows as LOAD
  return w;
}

}  // namespace

void a2_draw_keyboard(GR_WINDOW_ID wid, GR_GC_ID gc) {
  const strip &k = A2_STRIP[a2_keyboard_orientation ? 1 : 0];
  if (a2_message[0] || a2_paused) {
    draw_message_(wid, gc, k, a2_message[0] ? a2_message + a2_message_offset : A2_PAUSED_TEXT);
    return;
  }
  if (a2_pointing()) {
    draw_pointer_(wid, gc, k);
    return;
  }
  const int g = a2_keyboard_group;
  const int n = a2_group_size(g);
  // Where the selected entry lies on the whole row, and the row's length.
  // A blank cell stands before an entry with a label (but the first) and
  // after one.
  int total = 0, sel_at = 0, sel_w = 1;
  bool after_label = false;
  for (int i = 0; i < n; i++) {
    int code;
    const char *label = label_(g, i, &code);
    const int w = label ? width_(label) : 1;
    if (i > 0 && (label || after_label)) total++;
    if (i == a2_keyboard_pos) sel_at = total, sel_w = w;
    total += w;
    after_label = label != nullptr;
  }
  // The window onto the row: the selection in the middle where it can be.
  int first = sel_at + sel_w / 2 - k.n / 2;
  if (first > total - k.n) first = total - k.n;
  if (first < 0) first = 0;
  int cell = -first;
  after_label = false;
  for (int i = 0; i < n && cell < k.n; i++) {
    int code;
    const char *label = label_(g, i, &code);
    const bool sel = i == a2_keyboard_pos;
    const int w = label ? width_(label) : 1;
    if (i > 0 && (label || after_label)) {
      if (cell >= 0) draw_glyph_(wid, gc, 0, k.x + cell * k.dx, k.y + cell * k.dy);
      cell++;
    }
    after_label = label != nullptr;
    for (int c = 0; c < w; c++, cell++) {
      if (cell < 0 || cell >= k.n) continue;
      const int x = k.x + cell * k.dx, y = k.y + cell * k.dy;
      if (!label) a2_draw_char_40(wid, gc, a2_kbd_vchar(static_cast<unsigned char>(code), sel), x, y);
      else draw_glyph_(wid, gc, text_glyph_(static_cast<unsigned char>(label[c]), sel), x, y);
    }
  }
  for (; cell < k.n; cell++) draw_glyph_(wid, gc, 0, k.x + cell * k.dx, k.y + cell * k.dy);
  // The armed modifiers at the far end.
  char mods[16] = "";
  if (a2_kbd_ctrl) std::strcat(mods, " CTRL");
  if (a2_kbd_open_apple) std::strcat(mods, " OA");
  if (a2_kbd_solid_apple) std::strcat(mods, " SA");
  const int m = static_cast<int>(std::strlen(mods));
  for (int i = 0; i < m && i < k.n; i++) {
    const int at = k.n - m + i;
    draw_glyph_(wid, gc, text_glyph_(static_cast<unsigned char>(mods[i]), i > 0 && mods[i] != ' '),
                 k.x + at * k.dx, k.y + at * k.dy);
  }
}

unsigned char a2_kbd_vchar(unsigned char ch, int inv) {
  // Not selected: the normal glyph of the key; selected: its inverse.
  if (ch < 0x20) return inv ? ch + 0xC0 : ch;
  if (ch < 0x40) return inv ? ch : ch + 0x80;
  if (ch < 0x60) return inv ? ch - 0x40 : ch + 0x80;
  if (ch < 0x80) return inv ? ch : ch + 0x80;
  return inv ? ch : ch - 0x80;
}

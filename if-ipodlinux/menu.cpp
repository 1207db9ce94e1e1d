// menu.cpp - the media menu.
//
// The main page shows what drives 1 and 2 hold and the actions; "insert"
// opens a list of the image files in the directory of drive 1's image (or
// the working directory when drive 1 is empty). Kinds go by name as on the
// command line: .dsk and .do in DOS order, .po in ProDOS order, .nib as
// nibbles, all into a floppy drive; .hdv into the hard disk unit of the
// same number. What leaves a drive is saved first when it was written to.
// Rows are 6 pixels apart, 40 cells of the tiny font wide; the bottom row
// holds the last message.
#include "menu.h"

#include <dirent.h>
#include <sys/stat.h>

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "65c02.h"
#include "a2main.h"
#include "a2colors.h"
#include "a2image.h"
#include "a2mmu.h"
#include "a2drives.h"
#include "a2image.h"
#include "font.h"
#include "ifvars.h"
#include "media.h"
#include "pace.h"
#include "video.h"

int a2_menu_open;
int a2_menu_page;
int a2_menu_sel;
int a2_menu_nfiles;
int a2_menu_reset_armed;
char a2_menu_files[A2_MENU_FILES_MAX][A2_MENU_PATH_MAX];

namespace {

constexpr int A2_MENU_ROW = 6;         // pixels from one row to the next
constexpr int A2_MENU_COLUMNS = 40;
constexpr int A2_MENU_LIST_ROWS = 19;  // file names shown at once, rows 1-19
constexpr int A2_MENU_MESSAGE_Y = A2_LCD_HEIGHT - 5;
constexpr int A2_PALETTES = A2_PALETTE_COUNT;

constexpr const char *A2_MENU_TEXT[A2_MENU_ITEMS] = {
    "INSERT IN DRIVE 1", "INSERT IN DRIVE 2", "EJECT DRIVE 1", "EJECT DRIVE 2",
    "SWAP DRIVES 1 AND 2", "SAVE NOW", "SPEED: ", "RESET...", "PALETTE", "QUIT"};
constexpr int A2_MENU_FIRST_ITEM_ROW = 3;   // rows 0 and 1 name the disks

// The kind of image a name says, as on the command line; 0 for none.
enum image_kind { NO_IMAGE, FLOPPY_IMAGE, HARD_IMAGE };
image_kind __kind(const char *name) {
  const char *dot = std::strrchr(name, '.');
  if (!dot) return NO_IMAGE;
  static constexpr const char *names[] = {".dsk", ".do", ".po", ".nib", ".hdv", ".woz", ".2mg", ".2img"};
  bool known = false;
  for (const char *k : names) known = known || strcasecmp(dot, k) == 0;
  if (!known) return NO_IMAGE;
  // The core's one detection: the content where the file can be read.
  A2ImageKind k = a2_image_kind(name);
  if (k.kind == A2_IMAGE_NONE) k = a2_image_kind_of(nullptr, 0, 0, name);
  return k.hard ? HARD_IMAGE : FLOPPY_IMAGE;
}

// One cell: the normal glyph of a printable character, or its complement.
void __cell(int x, int y, char c, bool inv) {
  unsigned char ch = static_cast<unsigned char>(c);
  if (ch < 0x20 || ch >= 0x7F) ch = '?';
  long g = a2_tinyfont_bitmaps[ch | 0x80];
  if (inv) g = ~g & 0xFFFFF;
  for (int row = 4; row >= 0; row--, g >>= 4)
    for (int col = 0; col < 4; col++) {
      GrSetGCForeground(a2_gc, (g & (8 >> col)) ? A2_WHITE : A2_BLACK);
      GrPoint(a2_bufwid, a2_gc, x + col, y + row);
    }
}

// A row of text from cell 0, the rest of the row blank (inverse blank for
// the selected row, so the bar runs across the display).
void __row(int y, const char *text, bool inv) {
  int i = 0;
  for (; text[i] && i < A2_MENU_COLUMNS; i++) __cell(4 * i, y, text[i], inv);
  for (; i < A2_MENU_COLUMNS; i++) __cell(4 * i, y, ' ', inv);
}

const char *__base(const char *path) {
  const char *slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

void __drive_line(char *line, size_t room, int unit, const char *label) {
  const char *p = a2_drive_path(unit);
  std::snprintf(line, room, "%s%s%s", label, a2_drive_loaded(unit) ? __base(p) : "(EMPTY)",
                a2_drive_loaded(unit) && a2_drive_dirty(unit) ? " *" : "");
}

// The directory the list is taken from: drive 1's image's, else ".".
void __list_dir(char *dir, size_t room) {
  const char *p = a2_drive_path(0);
  const char *slash = a2_drive_loaded(0) ? std::strrchr(p, '/') : nullptr;
  if (!slash) {
    std::snprintf(dir, room, ".");
    return;
  }
  size_t n = static_cast<size_t>(slash - p);
  if (n == 0) n = 1;   // an image in the root directory
  if (n >= room) n = room - 1;
  std::memcpy(dir, p, n);
  dir[n] = '\0';
}

int __by_name(const void *a, const void *b) {
  return std::strcmp(static_cast<const char *>(a), static_cast<const char *>(b));
}

void __choose_file(void) {
  if (a2_menu_sel >= a2_menu_nfiles) return;
  const char *path = a2_menu_files[a2_menu_sel];
  int unit = a2_menu_unit_for(path, a2_menu_page - 1);
  if (a2_media_insert(unit, path)) a2_menu_close();
  else a2_menu_page = 0;
}

void __choose(void) {
  char line[A2_MESSAGE_MAX + 1];
  switch (a2_menu_sel) {
    case A2_MENU_INSERT1:
    case A2_MENU_INSERT2: {
      char dir[A2_MENU_PATH_MAX];
      __list_dir(dir, sizeof dir);
      a2_menu_list(dir);
      if (a2_menu_nfiles == 0) {
        a2_media_message("NO DISK IMAGES HERE");
        return;
      }
      a2_menu_page = a2_menu_sel == A2_MENU_INSERT1 ? 1 : 2;
      a2_menu_sel = 0;
      return;
    }
    case A2_MENU_EJECT1:
    case A2_MENU_EJECT2:
      if (a2_media_eject(a2_menu_sel - A2_MENU_EJECT1)) a2_menu_close();
      return;
    case A2_MENU_SWAP:
      a2_media_swap();
      a2_menu_close();
      return;
    case A2_MENU_SAVE:
      if (a2_read_only) a2_media_message("READ-ONLY (-RO): NOTHING SAVED");
      else if (a2_media_save_all()) a2_media_message("SAVED");
      return;
    case A2_MENU_SPEED:
      a2_speed = (a2_speed + 1) % A2_SPEED_CHOICES;
      a2_pace_restart();
      return;
    case A2_MENU_RESET:
      // A reset loses what a program holds in memory: it asks first.
      if (!a2_menu_reset_armed) {
        a2_menu_reset_armed = 1;
        a2_media_message("RESET THE MACHINE? SELECT AGAIN");
        return;
      }
      a2_menu_reset_armed = 0;
      a2_reset();
      a2_menu_close();
      return;
    case A2_MENU_PALETTE:
      a2_selected_palette = (a2_selected_palette + 1) % A2_PALETTES;
      std::snprintf(line, sizeof line, "PALETTE %d", a2_selected_palette + 1);
      a2_media_message(line);
      return;
    case A2_MENU_QUIT:
      a2_media_quit();   // leaves, or asks once more through the message
      return;
    default:
      return;
  }
}

}  // namespace

int a2_menu_unit_for(const char *path, int drive2) {
  return __kind(path) == HARD_IMAGE ? A2_UNIT_HARD1 + drive2 : A2_UNIT_FLOPPY1 + drive2;
}

int a2_menu_list(const char *dir) {
  a2_menu_nfiles = 0;
  DIR *d = opendir(dir);
  if (!d) return 0;
  bool here = std::strcmp(dir, ".") == 0;
  while (dirent *e = readdir(d)) {
    if (a2_menu_nfiles == A2_MENU_FILES_MAX) break;
    if (e->d_name[0] == '.' || __kind(e->d_name) == NO_IMAGE) continue;
    char *out = a2_menu_files[a2_menu_nfiles];
    int n = here ? std::snprintf(out, A2_MENU_PATH_MAX, "%s", e->d_name)
                 : std::snprintf(out, A2_MENU_PATH_MAX, "%s%s%s", dir,
                                 dir[std::strlen(dir) - 1] == '/' ? "" : "/", e->d_name);
    struct stat st;
    if (n <= 0 || n >= A2_MENU_PATH_MAX || stat(out, &st) != 0 || !S_ISREG(st.st_mode)) continue;
    a2_menu_nfiles++;
  }
  closedir(d);
  std::qsort(a2_menu_files, static_cast<size_t>(a2_menu_nfiles), A2_MENU_PATH_MAX, __by_name);
  return a2_menu_nfiles;
}

void a2_menu_show(void) {
  a2_menu_open = 1;
  a2_menu_reset_armed = 0;
  a2_menu_page = 0;
  a2_menu_sel = 0;
  a2_media_clear_message();
  a2_menu_draw();
}

void a2_menu_close(void) {
  a2_menu_open = 0;
  a2_menu_page = 0;
  a2_frame_invalidate();
  a2_do_draw();
}

void a2_menu_input(int ch) {
  int n = a2_menu_page ? a2_menu_nfiles : A2_MENU_ITEMS;
  switch (ch) {
    case A2_IPOD_WHEEL_LEFT:
      a2_menu_reset_armed = 0;
      a2_menu_sel = a2_menu_sel == 0 ? n - 1 : a2_menu_sel - 1;
      break;
    case A2_IPOD_WHEEL_RIGHT:
      a2_menu_reset_armed = 0;
      a2_menu_sel = (a2_menu_sel + 1) % n;
      break;
    case A2_IPOD_ACTION:
    case A2_IPOD_ACTION_LF: {
      a2_media_clear_message();
      const bool on_reset = !a2_menu_page && a2_menu_sel == A2_MENU_RESET;
      if (!on_reset) a2_menu_reset_armed = 0;
      if (a2_menu_page) __choose_file();
      else __choose();
      if (a2_menu_page || a2_menu_sel != A2_MENU_QUIT) a2_media_disarm();
      break;
    }
    case A2_IPOD_MENU:
      a2_media_disarm();
      a2_menu_reset_armed = 0;
      if (a2_menu_page) {
        a2_menu_sel = a2_menu_page == 1 ? A2_MENU_INSERT1 : A2_MENU_INSERT2;
        a2_menu_page = 0;
      } else {
        a2_menu_close();
      }
      break;
    default:
      return;
  }
  if (a2_menu_open) a2_menu_draw();
}

void a2_menu_draw(void) {
  GrSetGCForeground(a2_gc, A2_BLACK);
  GrFillRect(a2_bufwid, a2_gc, 0, 0, A2_LCD_WIDTH, A2_LCD_HEIGHT);
  char line[A2_MENU_COLUMNS + 1];
  if (a2_menu_page == 0) {
    __drive_line(line, sizeof line, 0, "1: ");
    __row(0, line, false);
    __drive_line(line, sizeof line, 1, "2: ");
    __row(A2_MENU_ROW, line, false);
    for (int i = 0; i < A2_MENU_ITEMS; i++) {
      const char *text = A2_MENU_TEXT[i];
      if (i == A2_MENU_SPEED) {
        std::snprintf(line, sizeof line, "%s%s", text, a2_speed_names[a2_speed]);
        text = line;
      }
      __row((A2_MENU_FIRST_ITEM_ROW + i) * A2_MENU_ROW, text, i == a2_menu_sel);
    }
  } else {
    std::snprintf(line, sizeof line, "INTO DRIVE %d:", a2_menu_page);
    __row(0, line, false);
    int first = a2_menu_sel - A2_MENU_LIST_ROWS / 2;
    if (first > a2_menu_nfiles - A2_MENU_LIST_ROWS) first = a2_menu_nfiles - A2_MENU_LIST_ROWS;
    if (first < 0) first = 0;
    for (int i = 0; i < A2_MENU_LIST_ROWS && first + i < a2_menu_nfiles; i++)
      __row((1 + i) * A2_MENU_ROW, __base(a2_menu_files[first + i]), first + i == a2_menu_sel);
  }
  if (a2_message[0]) __row(A2_MENU_MESSAGE_Y, a2_message + a2_message_offset, false);
  GrCopyArea(a2_wid, a2_gc, 0, 0, A2_LCD_WIDTH, A2_LCD_HEIGHT, a2_bufwid, 0, 0, GR_MODE_COPY);
}

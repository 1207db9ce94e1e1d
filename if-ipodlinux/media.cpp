// media.cpp - saving, inserting, ejecting and swapping the iPod's images,
// over the core's drives and the drive bay every front end shares.
#include "media.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

#include "a2drivebay.h"
#include "a2drives.h"
#include "a2image.h"
#include "a2saves.h"
#include "keyboard.h"
#include "pace.h"

int a2_read_only;
char a2_message[A2_MESSAGE_MAX + 1];
unsigned a2_message_serial;

namespace {

// The pacer's clock, so one fake clock drives both in the tests.
int64_t pace_ms_(void) { return a2_pace_clock() / 1000; }

A2SavePolicy a2_saves;
int a2_quit_armed;   // a quit could not save everything; the next one leaves

static_assert(A2_SAVE_UNITS == A2_UNITS && A2_SAVE_HARD1 == A2_UNIT_HARD1,
              "the save policy numbers the units as the drives do");

// The file's own name, what fits of it and only what the font can draw.
void show_name_(char *out, size_t room, const char *path) {
  const char *slash = std::strrchr(path, '/');
  const char *name = slash ? slash + 1 : path;
  size_t n = 0;
  for (; name[n] && n + 1 < room; n++) {
    unsigned char c = static_cast<unsigned char>(name[n]);
    out[n] = c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
  }
  out[n] = '\0';
}

// Why a save failed, in a few words of the font: the reasons a person can
// act on by name, the system's own words for the rest.
std::string save_reason_(const A2DriveResult &r) {
  const A2FileStatus &f = r.file;
  switch (f.fault) {
    case A2FileFault::read_only: return "READ-ONLY";
    case A2FileFault::locked: return "IN USE ELSEWHERE";
    case A2FileFault::changed: return "CHANGED ON DISK";
    case A2FileFault::linked: return "HARD-LINKED";
    case A2FileFault::shorter: return "FILE IS LONGER";
    case A2FileFault::no_memory: return "NO MEMORY";
    case A2FileFault::write:
    case A2FileFault::system:
      if (f.err == ENOSPC) return "DISK FULL";
      if (f.err == EROFS || f.err == EACCES || f.err == EPERM) return "READ-ONLY";
      if (f.err == ENOENT) return "FOLDER GONE";
      break;
    case A2FileFault::none:
      if (!*a2_image_error()) return "FAILED";
      break;
    default: break;
  }
  std::string why = f.fault == A2FileFault::none ? a2_image_error() : a2_file_reason(f);
  for (char &c : why) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return why;
}

void message_with_name_(const char *what, const char *path) {
  char line[A2_MESSAGE_MAX + 1];
  size_t n = std::strlen(what);
  if (n > A2_MESSAGE_MAX) n = A2_MESSAGE_MAX;
  std::memcpy(line, what, n);
  show_name_(line + n, sizeof line - n, path);
  a2_media_message(line);
}

}  // namespace

int64_t (*a2_media_clock)(void) = pace_ms_;

namespace {
int64_t a2_message_ms;   // when the message was put up
}  // namespace

int a2_message_offset;

void a2_media_message(const char *text) {
  std::strncpy(a2_message, text, A2_MESSAGE_MAX);
  a2_message[A2_MESSAGE_MAX] = '\0';
  a2_message_offset = 0;
  a2_message_ms = a2_media_clock();
  a2_message_serial++;
}

void a2_media_message_add(const char *text) {
  if (!a2_message[0]) {
    a2_media_message(text);
    return;
  }
  std::string both = std::string(a2_message) + " / " + text;
  a2_media_message(both.c_str());
}

void a2_media_clear_message(void) {
  if (!a2_message[0]) return;
  a2_message[0] = '\0';
  a2_message_offset = 0;
  a2_message_serial++;
}

int a2_scroll_offset(int len, int columns, int64_t ms) {
  const int over = len - columns;
  if (over <= 0 || ms < 0) return 0;
  const int64_t period = 2 * A2_MESSAGE_HOLD_MS + over * A2_MESSAGE_STEP_MS;
  const int64_t t = ms % period - A2_MESSAGE_HOLD_MS;
  if (t <= 0) return 0;
  const int64_t step = t / A2_MESSAGE_STEP_MS;
  return step >= over ? over : static_cast<int>(step);
}

void a2_media_tick(void) {
  if (!a2_message[0]) return;
  const int len = static_cast<int>(std::strlen(a2_message));
  const int offset = a2_scroll_offset(len, A2_MESSAGE_COLUMNS, a2_media_clock() - a2_message_ms);
  if (offset == a2_message_offset) return;
  a2_message_offset = offset;
  a2_message_serial++;
}

bool a2_media_save(int unit) {
  if (a2_read_only || !a2_drive_loaded(unit) || !a2_drive_dirty(unit)) return true;
  a2_image_set_error("");
  const A2DriveResult r = a2_drive_save(unit);
  a2_saves.saved(unit, r.ok(), a2_media_clock());
  if (!r.ok()) {
    // The reason first: a long name is what gets cut.
    const std::string what = "NOT SAVED, " + save_reason_(r) + ": ";
    message_with_name_(what.c_str(), a2_drive_path(unit));
  }
  return r.ok();
}

bool a2_media_save_all(void) {
  bool ok = true;
  for (int u = 0; u < A2_UNITS; u++) ok = a2_media_save(u) && ok;
  return ok;
}

bool a2_media_eject(int unit) {
  if (!a2_media_save(unit)) return false;
  if (!a2_bay_eject(unit, true)) return false;   // saved above, when it may be
  a2_saves.forget(unit);
  return true;
}

bool a2_media_insert(int unit, const char *path) {
  // What leaves the drive is saved here, so a failure is named on screen.
  if (!a2_media_save(unit)) return false;
  std::string err;
  if (!a2_bay_insert(unit, path, true, err)) {
    // The bay's reason names the file and says what is wrong with it.
    a2_media_message(err.c_str());
    return false;
  }
  a2_saves.forget(unit);
  return true;
}

void a2_media_swap(void) {
  a2_drive_swap_floppies();
  a2_saves.forget(A2_UNIT_FLOPPY1);
  a2_saves.forget(A2_UNIT_FLOPPY2);
}

void a2_media_poll(void) {
  if (a2_read_only) return;
  int64_t now = a2_media_clock();
  for (int u = 0; u < A2_UNITS; u++) {
    if (!a2_drive_loaded(u)) continue;
    if (a2_saves.poll(u, a2_drive_activity(u), a2_drive_dirty(u), now)) a2_media_save(u);
  }
}

void a2_media_quit(void) {
  if (!a2_quit_armed && !a2_media_save_all()) {
    // The message names what failed; say what the next quit does.
    char line[A2_MESSAGE_MAX + 1] = "";
    for (int u = 0; u < A2_UNITS; u++)
      if (!a2_read_only && a2_drive_dirty(u)) {
        show_name_(line, 17, a2_drive_path(u));
        std::strcat(line, " UNSAVED. QUIT AGAIN?");
        break;
      }
    a2_media_message(line);
    a2_quit_armed = 1;
    return;
  }
  a2_media_leave();
}

void a2_media_leave(void) {
  a2_media_save_all();
  bool lost = false;
  for (int u = 0; u < A2_UNITS; u++) lost = lost || (!a2_read_only && a2_drive_dirty(u));
  GrClose();
  a2_exit_hook(lost ? A2_EXIT_UNSAVED : 0);
}

void a2_media_disarm(void) { a2_quit_armed = 0; }

void a2_media_start(void) {
  a2_quit_armed = 0;
  a2_message[0] = '\0';
  a2_message_serial++;
  a2_saves = A2SavePolicy{};
}

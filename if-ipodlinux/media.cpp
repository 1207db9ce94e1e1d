// media.cpp - saving, inserting, ejecting and swapping the iPod's images.
//
// The drive-level steps below (dirty flags, the sector still in the Disk
// II's nibble buffer, the stream restarted after its image changed) work on
// the core's drive state; everything else goes through them.
#include "media.h"

#include <chrono>
#include <cstring>
#include <utility>

#include "a2disk.h"
#include "a2file.h"
#include "a2hdisk.h"
#include "a2saves.h"
#include "a2vars.h"
#include "keyboard.h"

int a2_read_only;
char a2_message[A2_MESSAGE_MAX + 1];
unsigned a2_message_serial;

namespace {

int64_t __steady_ms(void) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

A2SavePolicy a2_saves;
int a2_quit_armed;   // a quit could not save everything; the next one leaves

constexpr int A2_UNIT_FLOPPY2 = A2_SAVE_FLOPPY1 + 1;

bool __is_floppy(int unit) { return unit == A2_SAVE_FLOPPY1 || unit == A2_UNIT_FLOPPY2; }
int __hard(int unit) { return unit - A2_SAVE_HARD1; }
bool __valid(int unit) { return unit >= 0 && unit < A2_SAVE_UNITS; }

// Drive-level steps -------------------------------------------------------

// The Disk II keeps a rewritten sector in the drive's nibble buffer until
// the stream leaves it; a swap must store it in the image it belongs to.
void __store_buffered_sector(int d) {
  if (!a2_disk_sector_dirty[d] || A2_DISK_PRODOS_ORDER[d] == A2_DISK_LAYOUT_NIB) {
    a2_disk_sector_dirty[d] = 0;
    return;
  }
  int selected = a2_disk_drive2;
  a2_disk_drive2 = d;
  a2_disk_unsetup_sector(a2_disk_track[d], a2_disk_sector[d]);
  a2_disk_drive2 = selected;
  a2_disk_sector_dirty[d] = 0;
}

// The drive's image changed: the next latch read builds a new sector.
void __restart_stream(int d) {
  a2_disk_sector_dirty[d] = 0;
  a2_disk_spt[d] = nullptr;
  if (a2_disk_drive2 == d) a2_disk_sptr = nullptr;
}

// Changes while the head works: half track, sector slot and the position
// in the slot for a floppy; block, address and buffer position for a unit.
uint64_t __activity(int unit) {
  if (__is_floppy(unit)) {
    const unsigned char *p = a2_disk_drive2 == unit ? a2_disk_sptr : a2_disk_spt[unit];
    uint64_t at = p ? static_cast<uint64_t>(p - a2_disk_buffer[unit]) + 1 : 0;
    return at | static_cast<uint64_t>(a2_disk_sector[unit]) << 16 |
           static_cast<uint64_t>(a2_disk_trackpos[unit]) << 24;
  }
  int h = __hard(unit);
  uint64_t at = a2_hdisk_ptr[h] ? static_cast<uint64_t>(a2_hdisk_ptr[h] - a2_hdisk_buffer[h]) + 1 : 0;
  return at | static_cast<uint64_t>(a2_hdisk_block[h] & 0xFFFF) << 16 |
         static_cast<uint64_t>(a2_hdisk_memloc[h] & 0xFFFF) << 32 |
         static_cast<uint64_t>(static_cast<uint32_t>(A2_HDISK_LEN[h])) << 48;
}

// --------------------------------------------------------------------------

// The file's own name, what fits of it and only what the font can draw.
void __show_name(char *out, size_t room, const char *path) {
  const char *slash = std::strrchr(path, '/');
  const char *name = slash ? slash + 1 : path;
  size_t n = 0;
  for (; name[n] && n + 1 < room; n++) {
    unsigned char c = static_cast<unsigned char>(name[n]);
    out[n] = c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
  }
  out[n] = '\0';
}

void __message_with_name(const char *what, const char *path) {
  char line[A2_MESSAGE_MAX + 1];
  size_t n = std::strlen(what);
  std::memcpy(line, what, n);
  __show_name(line + n, sizeof line - n, path);
  a2_media_message(line);
}

}  // namespace

int64_t (*a2_media_clock)(void) = __steady_ms;

void a2_media_message(const char *text) {
  std::strncpy(a2_message, text, A2_MESSAGE_MAX);
  a2_message[A2_MESSAGE_MAX] = '\0';
  a2_message_serial++;
}

void a2_media_clear_message(void) {
  if (!a2_message[0]) return;
  a2_message[0] = '\0';
  a2_message_serial++;
}

bool a2_unit_loaded(int unit) {
  if (!__valid(unit)) return false;
  if (__is_floppy(unit)) return A2_DISK[unit] && A2_DISK_PATH[unit][0];
  return A2_HDISK[__hard(unit)] && A2_HDISK_PATH[__hard(unit)][0];
}

bool a2_unit_dirty(int unit) {
  if (!__valid(unit)) return false;
  return __is_floppy(unit) ? A2_DISK_DIRTY[unit] != 0 : A2_HDISK_DIRTY[__hard(unit)] != 0;
}

const char *a2_unit_path(int unit) {
  if (!__valid(unit)) return "";
  return __is_floppy(unit) ? A2_DISK_PATH[unit] : A2_HDISK_PATH[__hard(unit)];
}

bool a2_media_save(int unit) {
  if (a2_read_only || !a2_unit_loaded(unit) || !a2_unit_dirty(unit)) return true;
  if (__is_floppy(unit))
    a2_write_disk(unit);
  else
    a2_write_hdisk(__hard(unit));
  bool ok = !a2_unit_dirty(unit);
  a2_saves.saved(unit, ok, a2_media_clock());
  if (!ok) __message_with_name("NOT SAVED: ", a2_unit_path(unit));
  return ok;
}

bool a2_media_save_all(void) {
  bool ok = true;
  for (int u = 0; u < A2_SAVE_UNITS; u++) ok = a2_media_save(u) && ok;
  return ok;
}

bool a2_media_eject(int unit) {
  if (!a2_media_save(unit)) return false;
  if (__is_floppy(unit)) {
    a2_eject_disk(unit);
    __restart_stream(unit);
  } else if (__valid(unit)) {
    a2_eject_hdisk(__hard(unit));
  }
  a2_saves.forget(unit);
  return true;
}

bool a2_media_insert(int unit, const char *path) {
  if (!__valid(unit) || !a2_path_fits(path)) return false;
  if (!a2_media_eject(unit)) return false;
  if (__is_floppy(unit)) {
    a2_load_disk(unit, -1, path);
    __restart_stream(unit);
  } else {
    a2_load_hdisk(__hard(unit), path);
  }
  if (!a2_unit_loaded(unit)) {
    __message_with_name("CANNOT LOAD ", path);
    return false;
  }
  return true;
}

void a2_media_swap(void) {
  for (int d = 0; d < 2; d++) __store_buffered_sector(d);
  std::swap(A2_DISK[0], A2_DISK[1]);
  std::swap(A2_DISK_PATH[0], A2_DISK_PATH[1]);
  std::swap(A2_DISK_WRPROTECT[0], A2_DISK_WRPROTECT[1]);
  std::swap(A2_DISK_PRODOS_ORDER[0], A2_DISK_PRODOS_ORDER[1]);
  std::swap(A2_DISK_DIRTY[0], A2_DISK_DIRTY[1]);
  for (int d = 0; d < 2; d++) {
    __restart_stream(d);
    a2_saves.forget(d);
  }
}

void a2_media_poll(void) {
  if (a2_read_only) return;
  int64_t now = a2_media_clock();
  for (int u = 0; u < A2_SAVE_UNITS; u++) {
    if (!a2_unit_loaded(u)) continue;
    if (a2_saves.poll(u, __activity(u), a2_unit_dirty(u), now)) a2_media_save(u);
  }
}

void a2_media_quit(void) {
  if (!a2_quit_armed && !a2_media_save_all()) {
    // The message names what failed; say what the next quit does.
    char line[A2_MESSAGE_MAX + 1];
    for (int u = 0; u < A2_SAVE_UNITS; u++)
      if (!a2_read_only && a2_unit_dirty(u)) {
        __show_name(line, 17, a2_unit_path(u));
        std::strcat(line, " UNSAVED. QUIT AGAIN?");
        break;
      }
    a2_media_message(line);
    a2_quit_armed = 1;
    return;
  }
  bool lost = false;
  for (int u = 0; u < A2_SAVE_UNITS; u++) lost = lost || (!a2_read_only && a2_unit_dirty(u));
  GrClose();
  a2_exit_hook(lost ? 1 : 0);
}

void a2_media_disarm(void) { a2_quit_armed = 0; }

void a2_media_start(void) {
  a2_quit_armed = 0;
  a2_message[0] = '\0';
  a2_message_serial++;
  a2_saves = A2SavePolicy{};
}

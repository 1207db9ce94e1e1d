// a2e_disks.cpp - insert, eject, swap and save for the desktop front end.
#include "a2e_disks.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "a2disk.h"
#include "a2file.h"
#include "a2hdisk.h"
#include "a2image.h"
#include "a2vars.h"
#include "a2e_save.h"

namespace a2e {

namespace {

struct FileCloser {
  void operator()(FILE *f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

bool is_floppy(int unit) { return unit == 0 || unit == 1; }
bool is_hard(int unit) { return unit == 2 || unit == 3; }
// Valid only after is_hard has accepted the unit, since nothing here checks the range.
int hard_index(int unit) { return unit - A2E_HARD1; }

// Forgets where drive d's stream stood, so the next latch read builds a
// sector of whatever image the drive now holds.
void restart_stream(int d) {
  // Clearing the flag drops a rewritten sector that is still in the nibble buffer, so a caller
  // that wants to keep it must store it first, as swap_floppies does.
  a2_disk_sector_dirty[d] = 0;
  // The selected drive's live position is in a2_disk_sptr, not in its a2_disk_spt slot, so both
  // must be cleared or the old position would survive.
  if (a2_disk_drive2 == d) a2_disk_sptr = nullptr;
  a2_disk_spt[d] = nullptr;
}

}  // namespace

bool unit_loaded(int unit) {
  // An image pointer alone is not enough: the path must be set too, and insert_unit relies on both
  // to judge a load.
  if (is_floppy(unit)) return A2_DISK[unit] != nullptr && A2_DISK_PATH[unit][0] != '\0';
  if (is_hard(unit)) {
    const int u = hard_index(unit);
    return A2_HDISK[u] != nullptr && A2_HDISK_PATH[u][0] != '\0';
  }
  return false;
}

bool unit_dirty(int unit) {
  if (is_floppy(unit)) return A2_DISK_DIRTY[unit] != 0;
  if (is_hard(unit)) return A2_HDISK_DIRTY[hard_index(unit)] != 0;
  return false;
}

const char *unit_path(int unit) {
  if (is_floppy(unit)) return A2_DISK_PATH[unit];
  if (is_hard(unit)) return A2_HDISK_PATH[hard_index(unit)];
  return "";
}

uint64_t unit_activity(int unit) {
  if (is_floppy(unit)) {
    const unsigned char *p = a2_disk_drive2 == unit ? a2_disk_sptr : a2_disk_spt[unit];
    // 0xFFFF marks a stream with no position yet, as restart_stream leaves it.
    const uint64_t pos = p == nullptr ? 0xFFFF : static_cast<uint64_t>(p - a2_disk_buffer[unit]);
    // Track position, sector and stream offset get separate bit fields so that a change in one
    // cannot cancel a change in another: 0x11, 5 and 0x20 give 0x1100050020.
    return (static_cast<uint64_t>(a2_disk_trackpos[unit] & 0xFF) << 32) |
           (static_cast<uint64_t>(a2_disk_sector[unit] & 0xFF) << 16) | (pos & 0xFFFF);
  }
  if (is_hard(unit)) {
    const int u = hard_index(unit);
    const unsigned char *p = a2_hdisk_ptr[u];
    const uint64_t pos = p == nullptr ? 0x3FF : static_cast<uint64_t>(p - a2_hdisk_buffer[u]) & 0x3FF;
    // Block in bits 48 to 63, address in 32 to 47, length in 10 to 31, buffer offset in 0 to 9.
    // The masks keep a large or negative value out of its neighbour's field.
    return (static_cast<uint64_t>(a2_hdisk_block[u] & 0xFFFF) << 48) |
           (static_cast<uint64_t>(a2_hdisk_memloc[u] & 0xFFFF) << 32) |
           (static_cast<uint64_t>(static_cast<uint32_t>(A2_HDISK_LEN[u]) & 0x3FFFFF) << 10) | pos;
  }
  return 0;
}

void flush_floppy(int drive2) {
  if (!is_floppy(drive2) || !a2_disk_sector_dirty[drive2]) return;
  if (A2_DISK_PRODOS_ORDER[drive2] == A2_DISK_LAYOUT_NIB) return;  // already in the image
  // The sector routines act on the selected drive.
  const int selected = a2_disk_drive2;
  // Borrow the selection for this one call and put it back afterwards, or the running program
  // would find the other drive selected.
  a2_disk_drive2 = drive2;
  a2_disk_unsetup_sector(a2_disk_track[drive2], a2_disk_sector[drive2]);
  a2_disk_drive2 = selected;
  a2_disk_sector_dirty[drive2] = 0;
}

bool save_unit(int unit) {
  if (is_floppy(unit)) {
    if (!A2_DISK_DIRTY[unit]) return true;
    a2_write_disk(unit);
    // The dirty flag is the only result looked at: still set after the write means the save
    // failed.
    return A2_DISK_DIRTY[unit] == 0;
  }
  if (is_hard(unit)) {
    const int u = hard_index(unit);
    if (!A2_HDISK_DIRTY[u]) return true;
    a2_write_hdisk(u);
    return A2_HDISK_DIRTY[u] == 0;
  }
  return true;
}

bool eject_unit(int unit, bool read_only) {
  // With read_only set the save is skipped and unsaved changes go with the image. Otherwise a
  // failed save returns before anything is ejected.
  if (!read_only && unit_loaded(unit) && !save_unit(unit)) return false;
  if (is_floppy(unit)) {
    a2_eject_disk(unit);
    restart_stream(unit);
  } else if (is_hard(unit)) {
    a2_eject_hdisk(hard_index(unit));
  }
  return true;
}

bool insert_unit(int unit, const char *path, bool read_only, std::string &err) {
  if (!is_floppy(unit) && !is_hard(unit)) return false;
  if (!a2_path_fits(path)) {
    err = std::string("path too long: ") + path;
    return false;
  }
  {
    // Probe the file before the eject below, so a mistyped path leaves the present image in place.
    // The block closes the file again before the loader opens it.
    FilePtr f(std::fopen(path, "rb"));
    if (!f) {
      err = std::string("cannot read ") + path + ": " + std::strerror(errno);
      return false;
    }
  }
  if (unit_loaded(unit) && !eject_unit(unit, read_only)) {
    err = std::string("could not save ") + unit_path(unit) + "; it stays in the drive";
    return false;
  }
  if (is_floppy(unit)) {
    // A 2MG image larger than a floppy belongs in the hard disk unit.
    const A2ImageKind kind = a2_image_kind(path);
    // The same drive number picks the hard disk unit, so floppy 1 maps to the second one. The call
    // recurses only once, because a hard disk unit takes the other branch.
    if (kind.kind == A2_IMAGE_2MG && kind.hard) return insert_unit(A2E_HARD1 + unit, path, read_only, err);
    a2_load_disk(unit, -1, path);
    restart_stream(unit);
  } else {
    a2_load_hdisk(hard_index(unit), path);
  }
  // The load calls' results are not used; the load counts as done only if the unit now holds
  // exactly the requested path.
  if (!unit_loaded(unit) || std::strcmp(unit_path(unit), path) != 0) {
    err = std::string("cannot load ") + path +
          (*a2_image_error() ? std::string(": ") + a2_image_error() : is_hard(unit) ? " (empty file?)" : "");
    return false;
  }
  return true;
}

void swap_floppies() {
  // Both flushes must come before any exchange, while each buffer, image and layout still belong
  // to the same drive.
  flush_floppy(0);
  flush_floppy(1);
  std::swap(A2_DISK[0], A2_DISK[1]);
  char tmp[A2_PATH_MAX];
  std::memcpy(tmp, A2_DISK_PATH[0], A2_PATH_MAX);
  std::memcpy(A2_DISK_PATH[0], A2_DISK_PATH[1], A2_PATH_MAX);
  std::memcpy(A2_DISK_PATH[1], tmp, A2_PATH_MAX);
  std::swap(A2_DISK_WRPROTECT[0], A2_DISK_WRPROTECT[1]);
  std::swap(A2_DISK_PRODOS_ORDER[0], A2_DISK_PRODOS_ORDER[1]);
  std::swap(A2_DISK_DIRTY[0], A2_DISK_DIRTY[1]);
  a2_disk_swap_images();
  restart_stream(0);
  restart_stream(1);
}

int drop_target(const char *path, uint64_t size, bool shift) {
  // By content when the file can be read, else by name and size.
  A2ImageKind kind = a2_image_kind(path);
  // With no content to examine, only the size and the name are left to decide.
  if (kind.kind == A2_IMAGE_NONE) kind = a2_image_kind_of(nullptr, 0, size, path);
  // Tested before shift, which therefore has no effect on a hard disk image.
  if (kind.hard) return A2E_HARD1;
  return shift ? A2E_FLOPPY1 + 1 : A2E_FLOPPY1;
}

}  // namespace a2e

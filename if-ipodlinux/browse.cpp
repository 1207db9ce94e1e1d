// browse.cpp - listing a folder for the media menu (see browse.h).
#include "browse.h"

#include <dirent.h>
#include <sys/stat.h>

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "a2drives.h"
#include "a2image.h"

// Lists one folder at a time and answers questions about its entries by index. a2_browse_open
// fills the shared folder and entry list that the index functions read, so an index holds only
// until the next open or forget. a2_browse_child gives the folder to open for a move up or down.
// a2_browse_unit_of compares against paths stored by a2_browse_note_units, which has to run again
// after the drives change.
std::string a2_browse_dir;
std::vector<a2_browse_entry> a2_browse_entries;

namespace {

std::string a2_kept_dir;   // where the last browse ended
// Empty for a unit with no image or a path that does not resolve; such a unit matches no entry.
std::string a2_unit_real[A2_UNITS];   // each unit's file, resolved

std::string join_(const std::string &dir, const std::string &name) {
  if (dir.empty() || dir == ".") return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// The system allocates the answer: a PATH_MAX buffer would not fit the
// iPod's stack budget.
std::string resolved_(const std::string &path) {
  char *real = ::realpath(path.c_str(), nullptr);
  if (!real) return std::string();
  std::string out = real;
  std::free(real);
  return out;
}

// Tests from the last dot and ignores case, so "game.v2.DSK" passes.
bool image_name_(const std::string &name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  static constexpr const char *names[] = {".dsk", ".do", ".po", ".nib", ".hdv", ".woz", ".2mg", ".2img"};
  for (const char *k : names)
    if (strcasecmp(name.c_str() + dot, k) == 0) return true;
  return false;
}

}  // namespace

// A folder that cannot be opened returns before any shared state changes, so the previous listing
// stays usable.
bool a2_browse_open(const std::string &dir, std::string &err) {
  DIR *d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) {
    err = std::strerror(errno);
    return false;
  }
  std::vector<a2_browse_entry> dirs, files;
  while (dirent *e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    a2_browse_entry en;
    en.name = name;
    struct stat st;
    // stat follows links: a link to a folder lists as a folder, and a dangling link is kept as an
    // unreadable entry.
    if (::stat(join_(dir, name).c_str(), &st) != 0) {
      en.unreadable = true;
      files.push_back(en);
      continue;
    }
    en.dir = S_ISDIR(st.st_mode);
    (en.dir ? dirs : files).push_back(en);
  }
  ::closedir(d);
  // Compares bytes, so "Zork" sorts before "apple".
  auto by_name = [](const a2_browse_entry &a, const a2_browse_entry &b) { return a.name < b.name; };
  std::sort(dirs.begin(), dirs.end(), by_name);
  std::sort(files.begin(), files.end(), by_name);
  a2_browse_entries.clear();
  const std::string real = resolved_(dir.empty() ? "." : dir);
  // Tests the resolved path because a relative one such as "../.." may also end at the root. If
  // resolving fails, ".." is still offered.
  if (real != "/") {
    a2_browse_entry up;
    up.name = "..";
    up.dir = true;
    a2_browse_entries.push_back(up);
  }
  a2_browse_entries.insert(a2_browse_entries.end(), dirs.begin(), dirs.end());
  a2_browse_entries.insert(a2_browse_entries.end(), files.begin(), files.end());
  a2_browse_dir = dir.empty() ? "." : dir;
  a2_kept_dir = a2_browse_dir;
  return true;
}

std::string a2_browse_start_dir(void) {
  if (!a2_kept_dir.empty()) return a2_kept_dir;
  const char *p = a2_drive_loaded(A2_UNIT_FLOPPY1) ? a2_drive_path(A2_UNIT_FLOPPY1) : "";
  const char *slash = std::strrchr(p, '/');
  if (!slash) return ".";
  // For "/a.dsk" the cut below would leave an empty string instead of the root.
  if (slash == p) return "/";
  return std::string(p, static_cast<size_t>(slash - p));
}

void a2_browse_forget(void) {
  a2_kept_dir.clear();
  a2_browse_entries.clear();
  a2_browse_dir = ".";
}

std::string a2_browse_path(int i) {
  if (i < 0 || i >= static_cast<int>(a2_browse_entries.size())) return "";
  return join_(a2_browse_dir, a2_browse_entries[static_cast<size_t>(i)].name);
}

// A bad index answers the current folder, so opening the result stays put.
std::string a2_browse_child(int i) {
  if (i < 0 || i >= static_cast<int>(a2_browse_entries.size())) return a2_browse_dir;
  const std::string &name = a2_browse_entries[static_cast<size_t>(i)].name;
  if (name != "..") return join_(a2_browse_dir, name);
  // Up: drop the last part of the path, unless it is itself a way up.
  const std::string &d = a2_browse_dir;
  const size_t slash = d.rfind('/');
  const std::string last = slash == std::string::npos ? d : d.substr(slash + 1);
  // Cutting ".." off "../.." would lead back down, so another ".." is added instead. Otherwise
  // "games/rpg" gives "games", "games" gives "." and "/games" gives "/".
  if (d == "." || last == "..") return join_(d, "..");
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : d.substr(0, slash);
}

const char *a2_browse_kind(int i) {
  if (i < 0 || i >= static_cast<int>(a2_browse_entries.size())) return "";
  a2_browse_entry &e = a2_browse_entries[static_cast<size_t>(i)];
  if (e.dir || e.unreadable) return "";
  // The file is examined on the first request only; the answer stays in the entry until the list
  // is rebuilt.
  if (e.kind < 0) {
    const std::string path = a2_browse_path(i);
    A2ImageKind k = a2_image_kind(path.c_str());
    // Content alone names a WOZ or 2MG file; the other kinds need a name
    // an image has (a text file is no disk).
    if (!image_name_(e.name) && k.kind != A2_IMAGE_WOZ && k.kind != A2_IMAGE_2MG) k = A2ImageKind{};
    // Content that tells nothing under an image's name is judged again by that name alone.
    if (image_name_(e.name) && k.kind == A2_IMAGE_NONE) k = a2_image_kind_of(nullptr, 0, 0, e.name.c_str());
    e.kind = k.kind;
    e.hard = k.hard;
  }
  // Comes before the switch so that a hard disk image shows as HD whatever its file format.
  if (e.hard) return "HD";
  switch (e.kind) {
    case A2_IMAGE_DSK: return "DSK";
    case A2_IMAGE_PO: return "PO";
    case A2_IMAGE_NIB: return "NIB";
    case A2_IMAGE_WOZ: return "WOZ";
    case A2_IMAGE_2MG: return "2MG";
    case A2_IMAGE_HDV: return "HD";
    default: return "";
  }
}

// Both sides are resolved paths, so links and relative spellings of one file match. The lowest
// matching unit wins.
int a2_browse_unit_of(int i) {
  if (i < 0 || i >= static_cast<int>(a2_browse_entries.size())) return -1;
  if (a2_browse_entries[static_cast<size_t>(i)].dir) return -1;
  const std::string mine = resolved_(a2_browse_path(i));
  if (mine.empty()) return -1;
  for (int u = 0; u < A2_UNITS; u++)
    if (!a2_unit_real[u].empty() && a2_unit_real[u] == mine) return u;
  return -1;
}

void a2_browse_note_units(void) {
  for (int u = 0; u < A2_UNITS; u++)
    a2_unit_real[u] = a2_drive_loaded(u) ? resolved_(a2_drive_path(u)) : std::string();
}

std::string a2_browse_shown_dir(void) {
  const std::string real = resolved_(a2_browse_dir);
  return real.empty() ? a2_browse_dir : real;
}

std::string a2_browse_printable(const std::string &name) {
  std::string out;
  for (size_t i = 0; i < name.size(); i++) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    // Only the lead byte leaves a mark, so a two-byte letter such as C3 A9 becomes one '?', not
    // two.
    if (c >= 0x80 && (c & 0xC0) == 0x80) continue;   // inside a UTF-8 sequence
    out += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
  }
  return out;
}

// browse.h - the media menu's file browser: one folder's entries, sorted,
// with the kind of each image and the unit it is in.
//
// A listing holds ".." (except at the root), then the folders, then every
// other file, each part sorted by name byte by byte (so UTF-8 names sort
// by code point). Entries that cannot be looked at (stat refused, a link
// to nothing) are listed as unreadable, not left out. The folder is kept
// from one opening of the menu to the next, also after an eject; the first
// is drive 1's image's folder, or the working directory. Kinds come from
// the content where the file can be read, else from the name, and only for
// names an image can have or content that says so; they are found when a
// row is first shown, so a folder of thousands lists at once.
#pragma once

#include <string>
#include <vector>

struct a2_browse_entry {
  std::string name;
  bool dir = false;
  bool unreadable = false;
  int kind = -1;   // an A2_IMAGE_ kind once looked at; -1 not yet
  bool hard = false;
};

extern std::string a2_browse_dir;   // the folder shown, as the paths are built from it
extern std::vector<a2_browse_entry> a2_browse_entries;

// Lists a folder; false, with the system's reason, when it cannot be read
// (the old listing stays).
bool a2_browse_open(const std::string &dir, std::string &err);
// The folder to show when the menu's browser opens: the kept one, else
// drive 1's image's, else ".".
std::string a2_browse_start_dir(void);
// Forgets the kept folder (start-up).
void a2_browse_forget(void);
// The path of entry i, as it would be given to a drive.
std::string a2_browse_path(int i);
// Entering a folder entry (".." leaves the folder).
std::string a2_browse_child(int i);
// "DSK", "PO", "NIB", "WOZ", "2MG" or "HD" (a hard disk image), or "" for
// no image.
const char *a2_browse_kind(int i);
// The unit (a2drives.h) that holds the file of entry i, or -1, from the
// units' files as a2_browse_note_units last found them.
int a2_browse_unit_of(int i);
void a2_browse_note_units(void);
// The folder as a person reads it: the absolute path when it can be had.
std::string a2_browse_shown_dir(void);
// A name as the tiny font can draw it: one '?' for each character beyond
// ASCII (a UTF-8 sequence), control characters as '?'.
std::string a2_browse_printable(const std::string &name);

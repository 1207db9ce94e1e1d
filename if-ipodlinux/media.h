// media.h - the iPod's disks: what the machine writes is kept, images go in
// and out without a command line, and a one-line message says what failed.
//
// Dirty floppy and hard disk images are saved (through the core's safe
// save) once their unit has been idle after writes, at most every 5 s while
// writes go on, by the policy every front end shares (a2saves.h), at eject
// and at quit. A failed save shows its reason (read-only, in use elsewhere,
// changed on disk, disk full ...) until the next key and leaves the image
// dirty; a quit that could not save everything asks once more:
// the next quit leaves anyway (status 2: something was lost). With -ro no
// image is ever written.
//
// Units as in a2drives.h: 0 and 1 floppy drives 1 and 2, 2 and 3 hard disk
// units 1 and 2.
#pragma once

#include <cstdint>

constexpr int A2_MESSAGE_MAX = 160;
// One row of the tiny font shows this much of a message; a longer one
// scrolls: it stands A2_MESSAGE_HOLD_MS at either end and moves a character
// every A2_MESSAGE_STEP_MS between.
constexpr int A2_MESSAGE_COLUMNS = 40;
constexpr int64_t A2_MESSAGE_HOLD_MS = 1500;
constexpr int64_t A2_MESSAGE_STEP_MS = 150;
// Exit status when an image could not be saved (1 is for no display).
constexpr int A2_EXIT_UNSAVED = 2;

// -ro on the command line: every image stays as it is on disk.
extern int a2_read_only;
// The millisecond clock of the saves: the pacer's (pace.h) unless a test
// puts another here.
extern int64_t (*a2_media_clock)(void);
// The message shown over the keyboard strip, empty when none; it changes
// a2_message_serial, so a frame knows to redraw the strip.
extern char a2_message[A2_MESSAGE_MAX + 1];
extern unsigned a2_message_serial;

void a2_media_message(const char *text);
// Adds to the message shown, after a separator (start-up has several).
void a2_media_message_add(const char *text);
void a2_media_clear_message(void);
// The first character of the message shown now; a2_media_tick moves it on
// (and changes a2_message_serial when it moved). The loop calls it once a
// frame and whenever it wakes with nothing running.
extern int a2_message_offset;
void a2_media_tick(void);
// Where a scrolling text of len characters in a window of `columns` starts
// ms after it first showed: the scroll rule above, shared with the file
// browser's long names.
int a2_scroll_offset(int len, int columns, int64_t ms);

// Saves a dirty image (no-op when clean or with -ro); false, with the
// message shown, when the save failed.
bool a2_media_save(int unit);
// Every dirty image; false when any stayed unsaved.
bool a2_media_save_all(void);
// Takes the image out of a unit, saving it first; false (and the image
// stays) when that save failed.
bool a2_media_eject(int unit);
// Puts an image file into a unit after taking out what was there; floppy
// layouts come from the name as on the command line. False with a message
// when the old image could not be saved or the new one not loaded.
bool a2_media_insert(int unit, const char *path);
// Exchanges the images of floppy drives 1 and 2.
void a2_media_swap(void);

// One look at every unit (once a frame): saves what has been idle long
// enough after writes.
void a2_media_poll(void);
// The quit action: saves every dirty image and leaves with status 0, or,
// when a save failed, shows it and leaves only at the next quit.
void a2_media_quit(void);
// The desktop window closed: saves what it can and leaves (status 2 when an
// image could not be saved); there is no screen left to ask on.
void a2_media_leave(void);
// Any other action: a quit after it asks again.
void a2_media_disarm(void);
// Back to the start: nothing armed, no message, the policy forgets.
void a2_media_start(void);

// a2media.h - the iPod front end's disk and serial options, as the desktop
// and headless front ends take them.
//
// "-d1"/"-d2" FILE load a floppy into drive 1 or 2 (its layout from the
// name), "-h1"/"-h2" FILE a hard disk image as unit 1 or 2 of slot 7,
// "-s1"/"-s2" FILE put a file behind serial card 1 or 2, and "-d1po" ...
// "-d2n" set a drive's sector order: ProDOS, DOS or nibbles. The options
// act in the order given, so an order option changes the image an earlier
// option loaded. A front end parses them into a list and applies it after
// start-up; how it loads an image and what it says when one fails is its
// own.
#pragma once

#include <string>

struct A2MediaOption {
    enum Kind { order, floppy, hard, serial } kind = order;
    int index = 0;     // drive, unit or card: 0 or 1
    int layout = 0;    // order: A2_DISK_LAYOUT_DOS, _PRODOS or _NIB
    std::string file;  // the others: the file as given
};

// The option arg names, without its file; false when arg is none of them.
// Every kind but order takes a file as the next argument.
bool a2_media_option(const char *arg, A2MediaOption &m);

// Applies an order option to its drive.
void a2_media_set_layout(const A2MediaOption &m);

// Serial card `card` appends to and reads from `path`, replacing the
// streams it had. Both are opened whatever becomes of the other; each
// errno is 0 when its stream opened.
struct A2SerialOpen {
    int out_errno;
    int in_errno;
};
A2SerialOpen a2_media_open_serial(int card, const char *path);

// The one media-apply step of the front ends: performs the option (an order
// option, an image into its drive or unit, a file behind a serial card). An
// image already in the unit is saved first unless read_only, and stays when
// that save fails. False with a one-line reason naming the option and the
// file; the unit is then left as it was, or empty when the file opened but
// gave no image.
bool a2_media_apply(const A2MediaOption &m, bool read_only, std::string &err);

// Closes serial card `card`'s streams.
void a2_media_close_serial(int card);

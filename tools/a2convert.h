// a2convert.h - the converter's work, for the a2conv tool and the tests
// that make their fixtures with it.
#pragma once

#include <string>

// Converts the image at in to the kind out's name gives (see a2convert.cpp),
// through floppy drive 2 or hard disk unit 2, which it leaves empty. An
// existing out is replaced only with force. True with one line in made
// saying what was written; false, with the reason in err, when it cannot
// or will not (out then as it was).
bool a2_convert(const char *in, const char *out, bool force, std::string &made, std::string &err);

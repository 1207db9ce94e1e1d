// a2convert.h - the converter's work, for the a2conv tool and the tests
// that make their fixtures with it.
#pragma once

#include <string>

// Converts the image at in to the kind out's name gives (see a2conv.cpp),
// through floppy drive 2 or hard disk unit 2, which it leaves empty. False,
// with the reason in err, when it cannot.
bool a2_convert(const char *in, const char *out, std::string &err);

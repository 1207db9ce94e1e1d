// a2conv - converts a disk image into another kind the emulator reads,
// exactly, or refuses (the work is in a2convert.cpp).
//
//   a2conv [--force] IN OUT
//
// Exits 0 when OUT was made, with one line on standard output saying what
// it is; 1 with a line on standard error when the conversion is refused or
// fails (OUT then as it was); 2 for a wrong command line.
#include <cstdio>
#include <cstring>
#include <string>

#include "a2convert.h"
#include "a2image.h"

namespace {

// The statuses are the tool's contract with scripts. --help also ends with EXIT_MADE although
// nothing is made, so 0 alone does not prove that an output exists.
constexpr int EXIT_MADE = 0;
constexpr int EXIT_REFUSED = 1;
constexpr int EXIT_USAGE = 2;

// The stream is the caller's choice: help sends the line to standard output as an answer, main
// sends it to standard error after a mistake.
void usage(std::FILE *to) { std::fprintf(to, "usage: a2conv [--force] IN OUT\n"); }

void help() {
    usage(stdout);
    // The %zu in the .2mg line is filled from A2_IMAGE_MAX_FILE, so the limit shown follows the
    // constant. Any literal percent sign added to this text must be doubled.
    std::printf(
        "Converts the disk image IN into the kind OUT's name gives, exactly, or refuses.\n"
        "\n"
        "Kinds (IN by its content, then its name; OUT by its name):\n"
        "  .dsk .do               floppy, DOS-order sectors (143360 bytes)\n"
        "  .po                    floppy in ProDOS order (143360 bytes), or a hard disk's blocks\n"
        "  .nib                   floppy, nibbles (35 tracks of 6656, 232960 bytes)\n"
        "  .woz                   floppy, WOZ bit streams (written as version 2)\n"
        "  .2mg .2img             2MG container of a floppy or a hard disk (at most %zu bytes)\n"
        "  .hdv                   hard disk, 512-byte blocks\n"
        "\n"
        "Made: a floppy into any floppy kind that holds it exactly (sectors only when\n"
        "every track reads as 16 sectors, and with volume 254 unless the kind keeps the\n"
        "volume: .nib, .woz, a DOS-order .2mg); a hard disk into .hdv, .po or .2mg; a\n"
        "ProDOS-order floppy also into .hdv. Refused with the reason: a hard disk into a\n"
        "floppy kind or the reverse, a floppy file of another size, a track that the\n"
        "kind cannot hold, a 2MG the emulator would not take.\n"
        "The output is loaded back through the emulator's own code and compared before\n"
        "it is put in place through a temporary file and a rename. An image another\n"
        "program holds (as the emulator holds every image it has loaded) is never\n"
        "replaced.\n"
        "\n"
        "Options:\n"
        "  --force                replace OUT when it exists (never a read-only file, one\n"
        "                         with other hard links, or one another program holds)\n"
        "  --help                 show this text\n"
        "\n"
        "Exit status: 0 made (a line on standard output says what), 1 refused or\n"
        "failed (OUT as it was), 2 a wrong command line.\n",
        A2_IMAGE_MAX_FILE);
}

}  // namespace

// Arguments are read in one pass, so options may stand before, between or after the two names. The
// first decisive one wins: --help ahead of an unknown option exits 0, behind it the exit is 2.
int main(int argc, char **argv) {
    bool force = false;
    const char *files[2] = {nullptr, nullptr};
    int n = 0;
    bool options = true;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (options && std::strcmp(a, "--") == 0) {
            // After "--" all that follows is a file name, so "a2conv -- -x.dsk y.po" can read a
            // file whose name starts with a dash.
            options = false;
        } else if (options && (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0)) {
            help();
            return EXIT_MADE;
        } else if (options && std::strcmp(a, "--force") == 0) {
            force = true;
        } else if (options && a[0] == '-' && a[1] != '\0') {
            // A lone "-" does not get here, because the test wants a second character; it counts
            // as a file name.
            std::fprintf(stderr, "a2conv: unknown option '%s'\n", a);
            usage(stderr);
            return EXIT_USAGE;
        } else if (n < 2) {
            // The n < 2 test keeps the index inside files. The pointers are argv's own, which last
            // as long as main.
            files[n++] = a;
        } else {
            std::fprintf(stderr, "a2conv: one input and one output, no more\n");
            usage(stderr);
            return EXIT_USAGE;
        }
    }
    // Too many names were refused in the loop, so this catches none or one.
    if (n != 2) {
        usage(stderr);
        return EXIT_USAGE;
    }
    std::string made, err;
    // files[0] is the input and files[1] the output, in the order typed. made is printed only on
    // true, err only on false.
    if (!a2_convert(files[0], files[1], force, made, err)) {
        std::fprintf(stderr, "a2conv: %s\n", err.c_str());
        return EXIT_REFUSED;
    }
    std::printf("a2conv: %s\n", made.c_str());
    return EXIT_MADE;
}

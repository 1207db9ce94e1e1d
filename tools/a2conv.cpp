// a2conv - converts disk images between the kinds the emulator reads.
//
//   a2conv IN OUT
//
// The kinds come from the files: IN by its content (WOZ and 2MG magic)
// and name, OUT by its name: .dsk/.do (DOS order), .po (ProDOS order),
// .nib (nibbles), .2mg/.2img, .woz, .hdv. Only exact conversions are made:
// DSK/PO/NIB <-> WOZ and DSK/PO <-> 2MG for floppies (a nibble or WOZ
// track that is not 16 readable sectors cannot become sectors), and hard
// disk blocks between .hdv/.po and 2MG. The image is loaded into the core's
// own drive or unit and saved from there, so what the converter writes is
// what the emulator itself would read and write.
//
// Exits 0 on success; 1 with a message on standard error otherwise.
#include <cstdio>
#include <string>

#include "a2convert.h"

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: a2conv IN OUT\n");
        return 1;
    }
    std::string err;
    if (!a2_convert(argv[1], argv[2], err)) {
        std::fprintf(stderr, "a2conv: %s\n", err.c_str());
        return 1;
    }
    return 0;
}

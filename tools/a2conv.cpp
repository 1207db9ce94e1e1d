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

#include "a2disk.h"
#include "a2hdisk.h"
#include "a2image.h"
#include "a2vars.h"

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: a2conv IN OUT\n");
        return 1;
    }
    const char *in = argv[1];
    const char *out = argv[2];
    const A2ImageKind kind = a2_image_kind(in);
    if (kind.kind == A2_IMAGE_NONE) {
        std::fprintf(stderr, "a2conv: cannot read %s\n", in);
        return 1;
    }
    a2_disk_reset();
    a2_hdisk_reset();
    // Blocks stay blocks: a hard disk image in or out makes it one.
    const bool hard = kind.hard || kind.kind == A2_IMAGE_HDV ||
                      a2_image_kind_of(nullptr, 0, 0, out).kind == A2_IMAGE_HDV;
    if (hard) {
        a2_load_hdisk(0, in);
        if (A2_HDISK[0] == nullptr) {
            std::fprintf(stderr, "a2conv: cannot load %s: %s\n", in, a2_image_error());
            return 1;
        }
        if (!a2_hdisk_save_as(0, out)) {
            std::fprintf(stderr, "a2conv: cannot write %s: %s\n", out, a2_image_error());
            return 1;
        }
        a2_eject_hdisk(0);
        return 0;
    }
    a2_load_disk(0, -1, in);
    if (A2_DISK[0] == nullptr || *a2_image_error()) {
        std::fprintf(stderr, "a2conv: cannot load %s: %s\n", in, a2_image_error());
        return 1;
    }
    const bool ok = a2_disk_save_as(0, out);
    if (!ok) std::fprintf(stderr, "a2conv: cannot write %s: %s\n", out, a2_image_error());
    a2_eject_disk(0);
    return ok ? 0 : 1;
}

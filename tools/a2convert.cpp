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
#include "a2convert.h"

#include "a2disk.h"
#include "a2hdisk.h"
#include "a2image.h"
#include "a2vars.h"

namespace {
constexpr int DRIVE = 1;  // the second drive and unit, so a test's first stays as it is
}

bool a2_convert(const char *in, const char *out, std::string &err) {
    const A2ImageKind kind = a2_image_kind(in);
    if (kind.kind == A2_IMAGE_NONE) {
        err = std::string("cannot read ") + in;
        return false;
    }
    a2_eject_disk(DRIVE);
    a2_eject_hdisk(DRIVE);
    // Blocks stay blocks: a hard disk image in or out makes it one.
    const bool hard = kind.hard || kind.kind == A2_IMAGE_HDV ||
                      a2_image_kind_of(nullptr, 0, 0, out).kind == A2_IMAGE_HDV;
    bool ok;
    if (hard) {
        a2_load_hdisk(DRIVE, in);
        if (A2_HDISK[DRIVE] == nullptr) {
            err = std::string("cannot load ") + in + ": " + a2_image_error();
            return false;
        }
        ok = a2_hdisk_save_as(DRIVE, out);
        a2_eject_hdisk(DRIVE);
    } else {
        a2_load_disk(DRIVE, -1, in);
        if (A2_DISK[DRIVE] == nullptr || *a2_image_error()) {
            err = std::string("cannot load ") + in + ": " + a2_image_error();
            a2_eject_disk(DRIVE);
            return false;
        }
        ok = a2_disk_save_as(DRIVE, out);
        a2_eject_disk(DRIVE);
    }
    if (!ok) err = std::string("cannot write ") + out + ": " + a2_image_error();
    return ok;
}

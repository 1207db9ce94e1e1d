// a2convert.cpp - converts disk images between the kinds the emulator reads,
// exactly or not at all.
//
// The kinds come from the files: IN by its content (WOZ and 2MG magic)
// and name, OUT by its name: .dsk/.do (DOS order), .po (ProDOS order),
// .nib (nibbles), .2mg/.2img, .woz, .hdv. A floppy (a 143360-byte DOS- or
// ProDOS-order image, a 232960-byte nibble image, a WOZ, a 2MG floppy)
// becomes any floppy kind that can hold it: sectors only where every track
// reads as 16 sectors, and only with volume 254 where the kind keeps no
// volume; a nibble image only where no track is longer than 6656 nibbles.
// A hard disk (.hdv, a .po larger than a floppy, a 2MG hard disk) becomes
// .hdv, .po or a 2MG the emulator takes (whole blocks, at most
// A2_IMAGE_MAX_FILE). A hard disk is never made a floppy, nor the reverse.
//
// The image is loaded into the core's own drive or unit, as the emulator
// loads it (with its lock), saved from there into a private directory
// beside OUT, loaded back through the same code and compared with what was
// loaded; only then is OUT written, through the file layer's temporary file
// and rename. An existing OUT is replaced only when asked, and never while
// another program holds it.
#include "a2convert.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "a2disk.h"
#include "a2file.h"
#include "a2hdisk.h"
#include "a2hostfile.h"
#include "a2image.h"
#include "a2nibble.h"
#include "a2vars.h"
#include "a2woz.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr int DRIVE = 1;  // the second drive and unit, so a test's first stays as it is
constexpr size_t BLOCK = 512;
constexpr int VOLUME_UNKNOWN = -1;  // no track read as sectors
constexpr int VOLUME_MIXED = -2;    // tracks of different volumes

std::string quoted(const std::string &path) { return "'" + a2_file_shown(path.c_str()) + "'"; }

// The name's extension with its dot, as the kind detection reads it.
std::string ext_of(const std::string &p) {
    const size_t slash = p.rfind('/');
    const size_t dot = p.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return p.substr(dot);
}

bool known_ext(const std::string &e) {
    std::string l;
    for (char c : e) l += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (const char *k : {".dsk", ".do", ".po", ".nib", ".2mg", ".2img", ".woz", ".hdv"})
        if (l == k) return true;
    return false;
}

// The reason a write in dir failed, in words a person acts on.
std::string write_reason(const A2FileStatus &f, const std::string &dir) {
    const int e = f.fault == A2FileFault::system || f.fault == A2FileFault::write ? f.err : 0;
    switch (e) {
    case ENOSPC: return "the disk is full (" + std::string(std::strerror(e)) + ")";
    case EDQUOT: return "the disk quota is used up (" + std::string(std::strerror(e)) + ")";
    case EACCES:
    case EPERM: return "permission denied: no right to create files in " + quoted(dir);
    case EROFS: return "the file system of " + quoted(dir) + " is read-only";
    case ENOENT: return "the directory " + quoted(dir) + " does not exist";
    case ENOTDIR: return "a part of " + quoted(dir) + " is not a directory";
    default: return a2_file_reason(f);
    }
}

std::string errno_reason(int e, const std::string &dir) {
    A2FileStatus f;
    f.fault = A2FileFault::system;
    f.err = e;
    return write_reason(f, dir);
}

// Why the last load gave no image: the image's own fault where it named
// one, else the file layer's.
std::string load_reason() {
    if (*a2_image_error()) return a2_image_error();
    const A2FileStatus &f = a2_file_last();
    if (f.fault == A2FileFault::none) return "no image came of it";
    if (f.fault == A2FileFault::too_large && f.size != 0)
        return std::to_string(f.size) + " bytes, more than the drive takes";
    return a2_file_reason(f);
}

// A floppy as the drive holds it: its sectors where every track reads as
// 16, the volume of its address fields, and every track's nibbles.
struct Floppy {
    int layout = A2_DISK_LAYOUT_DOS;
    bool has_sectors = false;
    Bytes sectors;
    int volume = VOLUME_UNKNOWN;
    std::vector<Bytes> tracks;
};

Bytes track_of(int t) {
    if (A2_DISK_PRODOS_ORDER[DRIVE] == A2_DISK_LAYOUT_WOZ) return a2_woz_track_nibbles(DRIVE, t);
    Bytes b(A2_DISK_TRACK_NIBBLES);
    if (!a2_disk_track_nibbles(DRIVE, t, b.data())) b.clear();
    return b;
}

Floppy floppy_in_drive() {
    Floppy f;
    f.layout = A2_DISK_PRODOS_ORDER[DRIVE];
    f.sectors.resize(A2_DISK_DSK_SIZE);
    f.has_sectors = a2_disk_sectors(DRIVE, f.sectors.data());
    for (int t = 0; t < A2_DISK_TRACKS; t++) f.tracks.push_back(track_of(t));
    if (f.layout == A2_DISK_LAYOUT_DOS || f.layout == A2_DISK_LAYOUT_PRODOS) {
        f.volume = a2_disk_volume[DRIVE];
        return f;
    }
    // Nibbles and bits carry the volume in their address fields.
    static unsigned char sec[16][256];
    for (int t = 0; t < A2_DISK_TRACKS; t++) {
        int v = VOLUME_UNKNOWN;
        const Bytes &n = f.tracks[t];
        if (n.empty() || a2_nib_decode_track(n.data(), n.size(), t, sec, &v) != 0xFFFF) continue;
        if (f.volume == VOLUME_UNKNOWN) f.volume = v;
        else if (f.volume != v) f.volume = VOLUME_MIXED;
    }
    return f;
}

// The same track: equal, or the one a nibble image padded with sync bytes.
bool same_track(const Bytes &a, const Bytes &b) {
    const Bytes &s = a.size() <= b.size() ? a : b;
    const Bytes &l = a.size() <= b.size() ? b : a;
    if (!std::equal(s.begin(), s.end(), l.begin())) return false;
    for (size_t i = s.size(); i < l.size(); i++)
        if (l[i] != a2_disk_gap) return false;
    return true;
}

const char *layout_words(int layout) {
    switch (layout) {
    case A2_DISK_LAYOUT_PRODOS: return "ProDOS order";
    case A2_DISK_LAYOUT_NIB: return "nibbles";
    case A2_DISK_LAYOUT_WOZ: return "WOZ bit streams";
    default: return "DOS order";
    }
}

// Kinds whose files keep a volume number: the address fields themselves,
// or a DOS-order 2MG header. layout is the drive's, which a 2MG follows.
bool keeps_volume(int kind, int layout) {
    if (kind == A2_IMAGE_NIB || kind == A2_IMAGE_WOZ) return true;
    return kind == A2_IMAGE_2MG && layout != A2_DISK_LAYOUT_PRODOS;
}

std::string floppy_words(int kind, int layout, int volume) {
    std::string w;
    switch (kind) {
    case A2_IMAGE_PO: w = "ProDOS-order floppy image"; break;
    case A2_IMAGE_NIB: w = "nibble floppy image (35 tracks of 6656 nibbles)"; break;
    case A2_IMAGE_WOZ: w = "WOZ 2 floppy image"; break;
    case A2_IMAGE_2MG:
        w = std::string("2MG floppy image in ") + (layout == A2_DISK_LAYOUT_NIB      ? "nibbles"
                                                   : layout == A2_DISK_LAYOUT_PRODOS ? "ProDOS order"
                                                                                     : "DOS order");
        break;
    default: w = "DOS-order floppy image"; break;
    }
    if (volume >= 0 && volume != A2_NIB_VOLUME && keeps_volume(kind, layout))
        w += ", volume " + std::to_string(volume);
    return w;
}

std::string hard_words(bool two_img, size_t bytes) {
    return std::string(two_img ? "2MG hard disk image" : "hard disk image") + " of " +
           std::to_string(bytes / BLOCK) + " blocks (" + std::to_string(bytes) + " bytes)";
}

// Puts the trial image's bytes at out: a new name only if it is still new,
// an existing file (with force) through the file layer's checks while its
// lock is held.
bool place(const std::string &trial, const char *out, bool existed, std::string &err) {
    Bytes data;
    struct stat st;
    if (::stat(trial.c_str(), &st) != 0 ||
        !a2_image_read_file(trial.c_str(), static_cast<size_t>(st.st_size) + 1, data) ||
        data.size() != static_cast<size_t>(st.st_size)) {
        err = "cannot read back the converted image: " + a2_file_reason(a2_file_last());
        return false;
    }
    const std::string shown = quoted(out);
    if (!existed) {
        if (a2_file_write_output(out, data.data(), data.size(), true)) return true;
        const A2FileStatus &f = a2_file_last();
        if (f.fault == A2FileFault::system && f.err == EEXIST)
            err = shown + " appeared while converting: not replaced (give --force to replace it)";
        else err = "cannot write " + shown + ": " + write_reason(f, a2_host_dir_of(out));
        return false;
    }
    if (a2_file_save(out, data.data(), data.size())) return true;
    err = "cannot write " + shown + ": " + write_reason(a2_file_last(), a2_host_dir_of(out));
    return false;
}

bool convert(const char *in, const char *out, bool force, std::string &made, std::string &err) {
    const std::string sin = quoted(in), sout = quoted(out);
    // The input: a regular file, judged by content and name.
    if (!a2_file_check_input(in, 0, UINT64_MAX)) {
        err = "cannot load " + sin + ": " + a2_file_reason(a2_file_last());
        return false;
    }
    struct stat ist;
    if (::stat(in, &ist) != 0) {
        err = "cannot load " + sin + ": " + std::strerror(errno);
        return false;
    }
    const uint64_t in_size = static_cast<uint64_t>(ist.st_size);
    const A2ImageKind ik = a2_image_kind(in);
    bool hard = ik.hard || ik.kind == A2_IMAGE_HDV;
    // The output: its name gives the kind.
    if (!a2_path_fits(out)) {
        err = "cannot write " + sout + ": " + a2_file_reason({A2FileFault::path});
        return false;
    }
    const std::string ext = ext_of(out);
    if (!known_ext(ext)) {
        err = "cannot write " + sout +
              ": its name gives no image kind: end it in .dsk, .do, .po, .nib, .woz, .2mg, .2img or .hdv";
        return false;
    }
    const int ok = a2_image_kind_of(nullptr, 0, 0, out).kind;
    // A ProDOS-order floppy is 280 blocks in block order: as a hard disk
    // image it is the same bytes.
    A2TwoImg two;
    if (ik.kind == A2_IMAGE_2MG) {
        Bytes peek;
        if (!a2_image_peek(in, peek) || !a2_2mg_parse(peek.data(), peek.size(), two)) {
            err = "cannot load " + sin + ": " + load_reason();
            return false;
        }
    }
    if (ok == A2_IMAGE_HDV && !hard &&
        ((ik.kind == A2_IMAGE_PO && in_size == A2_DISK_DSK_SIZE) ||
         (ik.kind == A2_IMAGE_2MG && two.format == A2_2MG_FORMAT_PRODOS && two.data_length == A2_DISK_DSK_SIZE)))
        hard = true;
    struct stat ost;
    const bool existed = ::stat(out, &ost) == 0;
    if (existed) {
        if (S_ISDIR(ost.st_mode)) {
            err = "cannot write " + sout + ": is a directory";
            return false;
        }
        if (ost.st_dev == ist.st_dev && ost.st_ino == ist.st_ino) {
            err = sin + " and " + sout + " are the same file: give another name for the output";
            return false;
        }
        if (!S_ISREG(ost.st_mode)) {
            err = "cannot write " + sout + ": " + a2_file_reason({A2FileFault::not_regular});
            return false;
        }
    } else if (errno != ENOENT) {
        err = "cannot write " + sout + ": " + errno_reason(errno, a2_host_dir_of(out));
        return false;
    }

    // Conversions that cannot be exact, refused before anything is read.
    const bool out_floppy = ok == A2_IMAGE_DSK || ok == A2_IMAGE_NIB || ok == A2_IMAGE_WOZ;
    if (hard && out_floppy) {
        err = "cannot convert " + sin + " to " + sout + ": a hard disk is not a floppy (" + sin + " is " +
              std::to_string(in_size) + " bytes" +
              (ik.kind == A2_IMAGE_PO && in_size > A2_DISK_DSK_SIZE
                   ? ", more than a " + std::to_string(A2_DISK_DSK_SIZE) + "-byte floppy, so a hard disk's blocks"
                   : std::string(", a hard disk image")) +
              "); give the output a .hdv, .po or .2mg name";
        return false;
    }
    if (!hard && ok == A2_IMAGE_HDV) {
        err = "cannot convert " + sin + " to " + sout +
              ": a floppy is not a hard disk (only a ProDOS-order one holds its blocks in order: convert it to .po "
              "first); give the output a .dsk, .do, .po, .nib, .woz or .2mg name";
        return false;
    }
    if (!hard && (ik.kind == A2_IMAGE_DSK || ik.kind == A2_IMAGE_PO) && in_size != A2_DISK_DSK_SIZE) {
        err = "cannot convert " + sin + ": " + std::to_string(in_size) + " bytes; a " +
              (ik.kind == A2_IMAGE_PO ? "ProDOS" : "DOS") + "-order floppy image is exactly " +
              std::to_string(A2_DISK_DSK_SIZE) + " bytes (35 tracks of 16 sectors)";
        return false;
    }
    if (!hard && ik.kind == A2_IMAGE_NIB && in_size != A2_DISK_NIB_SIZE) {
        err = "cannot convert " + sin + ": " + std::to_string(in_size) + " bytes; a nibble image is exactly " +
              std::to_string(A2_DISK_NIB_SIZE) + " bytes (35 tracks of 6656 nibbles)";
        return false;
    }
    if (ik.kind == A2_IMAGE_2MG && !hard) {
        const size_t want = two.format == A2_2MG_FORMAT_NIB ? A2_DISK_NIB_SIZE : A2_DISK_DSK_SIZE;
        if (two.data_length != want) {
            err = "cannot convert " + sin + ": its 2MG data is " + std::to_string(two.data_length) +
                  " bytes; a floppy's is exactly " + std::to_string(want);
            return false;
        }
    }

    if (existed && !force) {
        err = sout + " exists: not replaced (give --force to replace it)";
        return false;
    }

    // Loaded as the emulator loads it.
    a2_eject_disk(DRIVE);
    a2_eject_hdisk(DRIVE);
    std::string from;
    Floppy src;
    Bytes blocks;
    if (hard) {
        a2_load_hdisk(DRIVE, in);
        if (A2_HDISK[DRIVE] == nullptr || std::strcmp(A2_HDISK_PATH[DRIVE], in) != 0) {
            err = "cannot load " + sin + ": " + load_reason();
            a2_eject_hdisk(DRIVE);
            return false;
        }
        blocks.assign(A2_HDISK[DRIVE], A2_HDISK[DRIVE] + A2_HDISK_LEN[DRIVE]);
        from = hard_words(ik.kind == A2_IMAGE_2MG, blocks.size());
        if (ok == A2_IMAGE_2MG) {
            if (blocks.size() % BLOCK != 0) {
                err = "cannot convert " + sin + " to " + sout + ": " + std::to_string(blocks.size()) +
                      " bytes is not a whole number of 512-byte blocks, which a 2MG hard disk counts";
                a2_eject_hdisk(DRIVE);
                return false;
            }
            if (blocks.size() + A2_2MG_HEADER_SIZE > A2_IMAGE_MAX_FILE) {
                err = "cannot convert " + sin + " to " + sout + ": " + std::to_string(blocks.size()) +
                      " bytes; the emulator takes a 2MG file of at most " + std::to_string(A2_IMAGE_MAX_FILE) +
                      " bytes (a 32 MB disk and its chunks): keep it as .hdv";
                a2_eject_hdisk(DRIVE);
                return false;
            }
        }
    } else {
        a2_load_disk(DRIVE, -1, in);
        if (A2_DISK[DRIVE] == nullptr || std::strcmp(A2_DISK_PATH[DRIVE], in) != 0 || *a2_image_error()) {
            err = "cannot load " + sin + ": " + load_reason();
            a2_eject_disk(DRIVE);
            return false;
        }
        src = floppy_in_drive();
        from = std::string(ik.kind == A2_IMAGE_2MG ? "2MG floppy image in " : "floppy image in ") +
               layout_words(src.layout);
        const bool keeps = keeps_volume(ok, src.layout);
        if (src.has_sectors && !keeps && src.volume != A2_NIB_VOLUME) {
            err = "cannot convert " + sin + " to " + sout + ": its disk has " +
                  (src.volume == VOLUME_MIXED ? std::string("tracks of different volume numbers")
                                              : "volume " + std::to_string(src.volume)) +
                  ", which that kind cannot hold (it reads as 254); convert it to .nib, .woz or .2mg";
            a2_eject_disk(DRIVE);
            return false;
        }
        // A 2MG made from bit streams names the volume their fields carry.
        if (src.layout == A2_DISK_LAYOUT_WOZ && src.volume >= 0) a2_disk_volume[DRIVE] = src.volume;
    }

    // The trial image, beside the output so that a full disk or a missing
    // directory shows before anything is replaced.
    A2ScratchDir scratch;
    int serr = 0;
    if (!scratch.make(out, "a2conv", serr)) {
        err = "cannot write " + sout + ": " + errno_reason(serr, a2_host_dir_of(out));
        a2_eject_disk(DRIVE);
        a2_eject_hdisk(DRIVE);
        return false;
    }
    const std::string trial = scratch.file("image" + ext);
    const bool saved = hard ? a2_hdisk_save_as(DRIVE, trial.c_str()) : a2_disk_save_as(DRIVE, trial.c_str());
    const A2FileStatus save_status = a2_file_last();
    const std::string save_error = a2_image_error();
    a2_eject_disk(DRIVE);
    a2_eject_hdisk(DRIVE);
    if (!saved) {
        if (!save_status.ok()) err = "cannot write " + sout + ": " + write_reason(save_status, a2_host_dir_of(out));
        else err = "cannot convert " + sin + " to " + sout + ": " + save_error;
        return false;
    }

    // Read back as the emulator would read the output, and compared.
    std::string what;
    if (hard) {
        a2_load_hdisk(DRIVE, trial.c_str());
        const bool same = A2_HDISK[DRIVE] != nullptr && static_cast<size_t>(A2_HDISK_LEN[DRIVE]) == blocks.size() &&
                          std::memcmp(A2_HDISK[DRIVE], blocks.data(), blocks.size()) == 0;
        a2_eject_hdisk(DRIVE);
        if (!same) {
            err = "cannot convert " + sin + " to " + sout + ": the converted image does not read back the same; nothing written";
            return false;
        }
        what = hard_words(ok == A2_IMAGE_2MG, blocks.size());
    } else {
        a2_load_disk(DRIVE, -1, trial.c_str());
        bool same = A2_DISK[DRIVE] != nullptr && !*a2_image_error();
        int bad_track = -1;
        Floppy back;
        if (same) {
            back = floppy_in_drive();
            if (src.has_sectors) {
                same = back.has_sectors && back.sectors == src.sectors &&
                       (!keeps_volume(ok, src.layout) || back.volume == src.volume);
            } else {
                for (int t = 0; t < A2_DISK_TRACKS && same; t++)
                    if (!same_track(src.tracks[t], back.tracks[t])) bad_track = t, same = false;
            }
        }
        a2_eject_disk(DRIVE);
        if (!same) {
            err = "cannot convert " + sin + " to " + sout + ": the converted image does not read back the same" +
                  (bad_track >= 0 ? " (track " + std::to_string(bad_track) + ")" : std::string()) + "; nothing written";
            return false;
        }
        what = floppy_words(ok, back.layout, back.volume);
    }

    // In place, the lock of an existing output held meanwhile.
    A2HeldLock out_lock;
    if (existed && !a2_host_lock_free(out, &out_lock)) {
        err = "cannot write " + sout + ": in use by another program (an emulator holds it); not replaced";
        return false;
    }
    if (!place(trial, out, existed, err)) return false;
    made = "made " + sout + ", a " + what + ", from " + sin + ", a " + from;
    return true;
}

}  // namespace

bool a2_convert(const char *in, const char *out, bool force, std::string &made, std::string &err) {
    made.clear();
    err.clear();
    if (in == nullptr || out == nullptr) {
        err = "no file named";
        return false;
    }
    return convert(in, out, force, made, err);
}

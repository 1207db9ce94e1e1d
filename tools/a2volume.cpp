// a2volume.cpp - the disk tool's images through the emulator's own code.
//
// A floppy is loaded into drive 2 as the emulator loads it and read as 560
// DOS-order sectors (every track must read as 16 sectors). A change is
// written back only where a sector changed: into a sector image's bytes
// (DSK, PO, a sector 2MG), or into the data field of that sector on its
// track (NIB, a nibble 2MG, WOZ), the address fields, gaps and timing of
// the track left as they were; a data field whose nibbles do not lie one
// after the other (8 bits each) is not rewritten and the change is refused.
// The disk is then read back through the core and must give the new
// sectors before the file layer replaces the file (a2_write_disk or
// a2_image_save with the drive's lock: temporary file, flush, rename). A
// hard disk is loaded into unit 2 and saved the same way. New images are
// made through the converter, from a sector image in a private directory
// beside them.
#include "a2volume.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "a2convert.h"
#include "a2disk.h"
#include "a2file.h"
#include "a2hdisk.h"
#include "a2hostfile.h"
#include "a2image.h"
#include "a2nibble.h"
#include "a2vars.h"
#include "a2woz.h"

namespace {

constexpr int DRIVE = 1;
constexpr size_t SECTOR = 256, BLOCK = 512;
constexpr int DATA_NIBBLES = A2_DISK_DATA_NIBBLES;

std::string load_reason() {
    if (*a2_image_error()) return a2_image_error();
    const A2FileStatus &f = a2_file_last();
    if (f.fault == A2FileFault::none) return "no image came of it";
    return a2_file_reason(f);
}

std::string save_reason(const std::string &shown) {
    const A2FileStatus &f = a2_file_last();
    if (f.fault == A2FileFault::locked)
        return shown + " is in use by another program (a running emulator holds it): not changed";
    if (f.fault != A2FileFault::none) return "cannot write " + shown + ": " + a2_file_reason(f) + "; not changed";
    if (*a2_image_error()) return "cannot write " + shown + ": " + a2_image_error() + "; not changed";
    return "cannot write " + shown + "; not changed";
}

// ---------------------------------------------------------------------------
// Data fields on a track

// A track as nibbles: each with its first bit's position, counted from the
// track's start over three turns, so a field across the end reads whole.
struct Nib {
    unsigned char v;
    uint64_t at;  // bit (WOZ) or byte (NIB) from the start of the first turn
};

std::vector<Nib> nibbles_of(const unsigned char *t, uint32_t count, bool bits) {
    std::vector<Nib> out;
    if (count == 0) return out;
    if (!bits) {
        for (uint64_t i = 0; i < 3ull * count; i++) out.push_back({t[i % count], i});
        return out;
    }
    unsigned sr = 0;
    uint64_t start = 0;
    for (uint64_t i = 0; i < 3ull * count; i++) {
        const uint32_t p = static_cast<uint32_t>(i % count);
        const unsigned bit = (t[p >> 3] >> (7 - (p & 7))) & 1;
        if (sr & 0x80) sr = 0;
        if (sr == 0) start = i;
        sr = ((sr << 1) | bit) & 0xFF;
        if (sr & 0x80) out.push_back({static_cast<unsigned char>(sr), start});
    }
    return out;
}

unsigned odd_even(unsigned char a, unsigned char b) { return ((a << 1) | 1) & b; }

// Rewrites the data field of physical sector phys on track tr with the
// sector's 256 bytes, every copy of it round the track. False with err
// when none is found or one cannot be rewritten in place.
bool patch_track(unsigned char *t, uint32_t count, bool bits, int tr, int phys, const unsigned char *sector,
                 std::string &err) {
    const std::vector<Nib> n = nibbles_of(t, count, bits);
    const uint64_t unit = bits ? 8 : 1;
    unsigned char field[DATA_NIBBLES + 8];
    unsigned char *end = a2_nib_encode_data(sector, field);
    if (end - field != DATA_NIBBLES) {
        err = "internal: a data field is not 343 nibbles";
        return false;
    }
    int done = 0;
    for (size_t k = 0; k + 11 < n.size(); k++) {
        if (n[k].at < count || n[k].at >= 2ull * count) continue;  // the second turn's fields
        if (n[k].v != 0xD5 || n[k + 1].v != 0xAA || n[k + 2].v != 0x96) continue;
        if (static_cast<int>(odd_even(n[k + 5].v, n[k + 6].v)) != tr ||
            static_cast<int>(odd_even(n[k + 7].v, n[k + 8].v)) != phys)
            continue;
        size_t m = 0;
        for (size_t j = k + 11; j + 2 < n.size() && j < k + 11 + 48; j++)
            if (n[j].v == 0xD5 && n[j + 1].v == 0xAA && n[j + 2].v == 0xAD) {
                m = j + 3;
                break;
            }
        if (m == 0 || m + DATA_NIBBLES > n.size()) {
            err = "track " + std::to_string(tr) + " has no data field after the address field of sector " +
                  std::to_string(phys);
            return false;
        }
        for (int i = 1; i < DATA_NIBBLES; i++)
            if (n[m + i].at != n[m + i - 1].at + unit) {
                err = "the data field of track " + std::to_string(tr) + " sector " + std::to_string(phys) +
                      " is not laid out nibble after nibble, so it cannot be rewritten in place (convert the disk "
                      "to .dsk or .po with a2conv and change that)";
                return false;
            }
        for (int i = 0; i < DATA_NIBBLES; i++) {
            const uint64_t at = n[m + i].at;
            if (!bits) {
                t[at % count] = field[i];
                continue;
            }
            for (int b = 0; b < 8; b++) {
                const uint32_t p = static_cast<uint32_t>((at + static_cast<uint64_t>(b)) % count);
                const unsigned char mask = static_cast<unsigned char>(0x80 >> (p & 7));
                if ((field[i] >> (7 - b)) & 1) t[p >> 3] |= mask;
                else t[p >> 3] &= static_cast<unsigned char>(~mask);
            }
        }
        done++;
    }
    if (done == 0) {
        err = "track " + std::to_string(tr) + " has no address field for sector " + std::to_string(phys);
        return false;
    }
    return true;
}

uint32_t get32(const unsigned char *p) {
    return p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Where a WOZ file keeps track tr's bits.
bool woz_track(A2Bytes &f, int tr, unsigned char *&bits, uint32_t &count, std::string &err) {
    constexpr size_t HEAD = 12, V1_TRACK = 6656;
    const bool v1 = f.size() > 3 && f[3] == '1';
    const unsigned char *tmap = nullptr;
    size_t trks = 0, trks_size = 0;
    for (size_t off = HEAD; off + 8 <= f.size();) {
        const uint32_t size = get32(&f[off + 4]);
        if (size > f.size() - off - 8) break;
        if (std::memcmp(&f[off], "TMAP", 4) == 0 && size >= 160) tmap = &f[off + 8];
        if (std::memcmp(&f[off], "TRKS", 4) == 0) {
            trks = off + 8;
            trks_size = size;
        }
        off += 8 + size;
    }
    err = "the WOZ image has no track " + std::to_string(tr) + " to rewrite";
    if (tmap == nullptr || trks == 0 || tmap[4 * tr] == 0xFF) return false;
    const size_t idx = tmap[4 * tr];
    if (v1) {
        if ((idx + 1) * V1_TRACK > trks_size) return false;
        unsigned char *r = &f[trks + idx * V1_TRACK];
        count = r[6648] | (r[6649] << 8);
        bits = r;
        return count > 0 && count <= 6646u * 8;
    }
    if ((idx + 1) * 8 > trks_size) return false;
    const unsigned char *e = &f[trks + idx * 8];
    const size_t start = (e[0] | (e[1] << 8)) * BLOCK, blocks = e[2] | (e[3] << 8);
    count = get32(e + 4);
    if (start == 0 || count == 0 || start > f.size() || blocks * BLOCK > f.size() - start || count > blocks * BLOCK * 8)
        return false;
    bits = &f[start];
    return true;
}

// The slot of logical sector s of a track: its physical sector.
int physical(int s) { return a2_disk_sector_map[s]; }

bool reads_back(const A2Bytes &want) {
    A2Bytes back(A2_DISK_DSK_SIZE);
    return a2_disk_sectors(DRIVE, back.data()) && back == want;
}

}  // namespace

std::string a2_volume_shown(const std::string &path) { return "'" + a2_file_shown(path.c_str()) + "'"; }

bool a2_volume_open(const char *path, bool for_change, A2Volume &v, std::string &err) {
    v = A2Volume();
    v.path = path;
    const std::string shown = a2_volume_shown(path);
    a2_volume_close();
    if (!a2_file_check_input(path, 1, UINT64_MAX)) {
        err = "cannot load " + shown + ": " + a2_file_reason(a2_file_last());
        return false;
    }
    if (for_change && !a2_host_lock_free(path)) {
        err = shown + " is in use by another program (a running emulator holds it): not changed";
        return false;
    }
    const A2ImageKind k = a2_image_kind(path);
    v.hard = k.hard || k.kind == A2_IMAGE_HDV;
    if (v.hard) {
        a2_load_hdisk(DRIVE, path);
        if (A2_HDISK[DRIVE] == nullptr || std::strcmp(A2_HDISK_PATH[DRIVE], path) != 0) {
            err = "cannot load " + shown + ": " + load_reason();
            a2_volume_close();
            return false;
        }
        const size_t len = static_cast<size_t>(A2_HDISK_LEN[DRIVE]) / BLOCK * BLOCK;
        v.data.assign(A2_HDISK[DRIVE], A2_HDISK[DRIVE] + len);
        if (for_change && A2_HDISK_WRPROTECT[DRIVE]) {
            err = shown + " is write-protected: not changed";
            a2_volume_close();
            return false;
        }
        return true;
    }
    a2_load_disk(DRIVE, -1, path);
    if (A2_DISK[DRIVE] == nullptr || std::strcmp(A2_DISK_PATH[DRIVE], path) != 0 || *a2_image_error()) {
        err = "cannot load " + shown + ": " + load_reason();
        a2_volume_close();
        return false;
    }
    v.layout = A2_DISK_PRODOS_ORDER[DRIVE];
    v.data.assign(A2_DISK_DSK_SIZE, 0);
    if (!a2_disk_sectors(DRIVE, v.data.data())) {
        err = "cannot read " + shown + ": a track does not read as 16 sectors (a copy-protected or damaged disk)";
        a2_volume_close();
        return false;
    }
    if (for_change && A2_DISK_WRPROTECT[DRIVE]) {
        err = shown + " is write-protected (its WOZ flag or 2MG lock): not changed";
        a2_volume_close();
        return false;
    }
    return true;
}

void a2_volume_close() {
    a2_eject_disk(DRIVE);
    a2_eject_hdisk(DRIVE);
}

bool a2_volume_save(A2Volume &v, const A2Bytes &data, std::string &err) {
    const std::string shown = a2_volume_shown(v.path);
    if (data.size() != v.data.size()) {
        err = "internal: the volume changed size";
        return false;
    }
    if (data == v.data) return true;
    if (v.hard) {
        std::memcpy(A2_HDISK[DRIVE], data.data(), data.size());
        A2_HDISK_DIRTY[DRIVE] = 1;
        a2_write_hdisk(DRIVE);
        if (A2_HDISK_DIRTY[DRIVE]) {
            err = save_reason(shown);
            return false;
        }
        v.data = data;
        return true;
    }
    const int layout = A2_DISK_PRODOS_ORDER[DRIVE];
    A2Bytes woz;
    if (layout == A2_DISK_LAYOUT_WOZ && !a2_image_read_file(v.path.c_str(), A2_IMAGE_MAX_FILE, woz)) {
        err = "cannot read " + shown + " again to rewrite it: " + a2_file_reason(a2_file_last());
        return false;
    }
    for (int t = 0; t < A2_DISK_TRACKS; t++)
        for (int s = 0; s < A2_DISK_SECTORS; s++) {
            const size_t at = (static_cast<size_t>(t) * A2_DISK_SECTORS + s) * SECTOR;
            if (std::memcmp(&data[at], &v.data[at], SECTOR) == 0) continue;
            unsigned char *img = A2_DISK[DRIVE];
            if (layout == A2_DISK_LAYOUT_DOS || layout == A2_DISK_LAYOUT_PRODOS) {
                const int pos = layout == A2_DISK_LAYOUT_PRODOS ? a2_disk_sector_pmap[s] : s;
                std::memcpy(img + (t * A2_DISK_SECTORS + pos) * SECTOR, &data[at], SECTOR);
                continue;
            }
            unsigned char *bits = nullptr;
            uint32_t count = 0;
            bool as_bits = false;
            if (layout == A2_DISK_LAYOUT_NIB) {
                bits = img + t * A2_DISK_TRACK_NIBBLES;
                count = A2_DISK_TRACK_NIBBLES;
            } else if (!woz_track(woz, t, bits, count, err)) {
                err = "cannot rewrite " + shown + ": " + err;
                return false;
            } else {
                as_bits = true;
            }
            if (!patch_track(bits, count, as_bits, t, physical(s), &data[at], err)) {
                err = "cannot rewrite " + shown + ": " + err + "; not changed";
                return false;
            }
        }
    if (layout == A2_DISK_LAYOUT_WOZ) {
        if (get32(&woz[8]) != 0) {
            const uint32_t crc = a2_woz_crc32(woz.data() + 12, woz.size() - 12);
            for (int i = 0; i < 4; i++) woz[8 + i] = static_cast<unsigned char>(crc >> (8 * i));
        }
        if (!a2_woz_load(DRIVE, woz.data(), woz.size()) || !reads_back(data)) {
            err = "cannot rewrite " + shown + ": the rewritten disk does not read back the same; not changed";
            return false;
        }
        if (!a2_image_save(A2_FILE_FLOPPY1 + DRIVE, A2_DISK_PATH[DRIVE], woz.data(), woz.size())) {
            err = save_reason(shown);
            return false;
        }
        v.data = data;
        return true;
    }
    a2_disk_restart_stream(DRIVE);
    if (!reads_back(data)) {
        err = "cannot rewrite " + shown + ": the rewritten disk does not read back the same; not changed";
        return false;
    }
    A2_DISK_DIRTY[DRIVE] = 1;
    a2_image_set_error("");
    a2_write_disk(DRIVE);
    if (A2_DISK_DIRTY[DRIVE]) {
        err = save_reason(shown);
        return false;
    }
    v.data = data;
    return true;
}

A2Bytes a2_volume_blocks(const A2Bytes &dos) {
    A2Bytes po(dos.size());
    for (size_t t = 0; t < dos.size() / (16 * SECTOR); t++)
        for (int s = 0; s < 16; s++)
            std::memcpy(&po[(t * 16 + a2_disk_sector_pmap[s]) * SECTOR], &dos[(t * 16 + s) * SECTOR], SECTOR);
    return po;
}

A2Bytes a2_volume_sectors(const A2Bytes &po) {
    A2Bytes dos(po.size());
    for (size_t t = 0; t < po.size() / (16 * SECTOR); t++)
        for (int s = 0; s < 16; s++)
            std::memcpy(&dos[(t * 16 + s) * SECTOR], &po[(t * 16 + a2_disk_sector_pmap[s]) * SECTOR], SECTOR);
    return dos;
}

bool a2_volume_create(const char *path, bool hard, const A2Bytes &data, int volume, bool prodos_order, bool force,
                      std::string &err) {
    const std::string shown = a2_volume_shown(path);
    A2ScratchDir scratch;
    int serr = 0;
    if (!scratch.make(path, "a2disk", serr)) {
        err = "cannot write " + shown + ": cannot make a file beside it (" + std::strerror(serr) + ")";
        return false;
    }
    std::string from;
    A2Bytes file;
    if (hard) {
        from = scratch.file("image.hdv");
        file = data;
    } else if (prodos_order) {
        // A ProDOS volume's blocks in order: a 2MG made of it is a ProDOS-order one.
        from = scratch.file("image.po");
        file = a2_volume_blocks(data);
    } else if (volume != A2_NIB_VOLUME) {
        // A DOS-order 2MG carries the volume into the kinds that keep one.
        from = scratch.file("image.2mg");
        A2TwoImg c = a2_2mg_new(A2_2MG_FORMAT_DOS, data.size());
        c.head[16] = static_cast<unsigned char>(volume);
        c.head[17] |= 0x01;  // the volume byte counts
        file = a2_2mg_build(c, data.data(), data.size());
    } else {
        from = scratch.file("image.dsk");
        file = data;
    }
    if (!a2_file_write_output(from.c_str(), file.data(), file.size(), true)) {
        err = "cannot write " + shown + ": " + a2_file_reason(a2_file_last());
        return false;
    }
    std::string made;
    if (!a2_convert(from.c_str(), path, force, made, err)) {
        // The converter names its own input: say it for the new image, or
        // keep its words where they are about the image alone.
        if (err.rfind(shown + " ", 0) == 0) return false;
        const std::string tail = err.substr(err.find(": ") == std::string::npos ? 0 : err.find(": ") + 2);
        err = "cannot make " + shown + ": " + tail;
        return false;
    }
    return true;
}

// mkdisk - lays a boot program into disk images and converts floppy images.
//
//   mkdisk dsk <program> <out.dsk>   DOS-order floppy: page k of the program
//                                    in track 0, physical sector k, where the
//                                    Disk II PROM's boot loop reads it
//   mkdisk hdv <program> <out.hdv>   hard disk of 280 blocks: the program
//                                    from block 0 on
//   mkdisk po  <in.dsk> <out.po>     the same floppy in ProDOS order
//   mkdisk nib <in.dsk> <out.nib>    the same floppy as a nibble image, each
//                                    slot built by the emulator's own 6-and-2
//                                    encoder, stored at its physical sector
//
// Exits 0 on success; 1 with a message on standard error otherwise.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "a2disk.h"
#include "a2file.h"
#include "a2vars.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr int kBlockBytes = 512;
constexpr int kHdvBlocks = 280;
constexpr size_t kMaxProgram = static_cast<size_t>(A2_DISK_SECTORS) * A2_DISK_SECTOR_BYTES;

// The image sector (DOS logical sector) whose slot carries each physical
// sector number: the inverse of the interleave.
constexpr auto kLogicalOf = [] {
    struct { int s[A2_DISK_SECTORS]; } inv{};
    for (int s = 0; s < A2_DISK_SECTORS; ++s) inv.s[a2_disk_sector_map[s]] = s;
    return inv;
}();
static_assert(kLogicalOf.s[13] == 1 && kLogicalOf.s[15] == 15, "interleave inverse");

bool read_file(const char *path, Bytes &out) {
    FILE *f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    out.clear();
    unsigned char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.insert(out.end(), chunk, chunk + n);
    const bool ok = std::ferror(f) == 0;
    std::fclose(f);
    return ok;
}

bool save(const char *path, const Bytes &data) {
    if (a2_file_save(path, data.data(), data.size())) return true;
    std::fprintf(stderr, "mkdisk: cannot write %s\n", path);
    return false;
}

// Page k of the program goes to physical sector k of track 0.
Bytes make_dsk(const Bytes &prog) {
    Bytes img(A2_DISK_DSK_SIZE, 0);
    for (size_t off = 0; off < prog.size(); off += A2_DISK_SECTOR_BYTES) {
        const size_t page = off / A2_DISK_SECTOR_BYTES;
        const size_t n = std::min<size_t>(A2_DISK_SECTOR_BYTES, prog.size() - off);
        const size_t sector = static_cast<size_t>(kLogicalOf.s[page]);
        std::memcpy(&img[sector * A2_DISK_SECTOR_BYTES], &prog[off], n);
    }
    return img;
}

Bytes make_hdv(const Bytes &prog) {
    Bytes img(static_cast<size_t>(kHdvBlocks) * kBlockBytes, 0);
    std::memcpy(img.data(), prog.data(), prog.size());
    return img;
}

// A ProDOS-order image keeps DOS sector s of each track at position pmap[s].
Bytes make_po(const Bytes &dsk) {
    Bytes img(A2_DISK_DSK_SIZE, 0);
    for (int t = 0; t < A2_DISK_TRACKS; ++t)
        for (int s = 0; s < A2_DISK_SECTORS; ++s)
            std::memcpy(&img[static_cast<size_t>(t * A2_DISK_SECTORS + a2_disk_sector_pmap[s]) *
                             A2_DISK_SECTOR_BYTES],
                        &dsk[static_cast<size_t>(t * A2_DISK_SECTORS + s) * A2_DISK_SECTOR_BYTES],
                        A2_DISK_SECTOR_BYTES);
    return img;
}

// Streams every slot of the DOS-order image through drive 1's sector
// set-up and keeps its 416 nibbles at the slot of its physical sector.
bool make_nib(const char *dsk_path, Bytes &img) {
    a2_load_disk(0, A2_DISK_LAYOUT_DOS, dsk_path);
    if (A2_DISK[0] == nullptr || A2_DISK_PATH[0][0] == '\0') return false;
    a2_disk_drive2 = 0;
    img.assign(A2_DISK_NIB_SIZE, 0);
    for (int t = 0; t < A2_DISK_TRACKS; ++t)
        for (int s = 0; s < A2_DISK_SECTORS; ++s) {
            a2_disk_setup_sector(t, s);
            std::memcpy(&img[static_cast<size_t>(t * A2_DISK_TRACK_NIBBLES +
                                                 a2_disk_sector_map[s] * A2_DISK_SLOT_NIBBLES)],
                        a2_disk_buffer[0], A2_DISK_SLOT_NIBBLES);
        }
    a2_eject_disk(0);
    return true;
}

int usage() {
    std::fprintf(stderr,
                 "usage: mkdisk dsk|hdv <program> <image>\n"
                 "       mkdisk po|nib <in.dsk> <image>\n");
    return 1;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 4) return usage();
    const std::string what = argv[1];
    const char *in = argv[2];
    const char *out = argv[3];
    Bytes data;
    if (what == "nib") {
        Bytes dsk;
        if (!read_file(in, dsk) || dsk.size() != static_cast<size_t>(A2_DISK_DSK_SIZE)) {
            std::fprintf(stderr, "mkdisk: %s is not a %d-byte DOS-order image\n", in,
                         A2_DISK_DSK_SIZE);
            return 1;
        }
        if (!make_nib(in, data)) {
            std::fprintf(stderr, "mkdisk: cannot load %s\n", in);
            return 1;
        }
        return save(out, data) ? 0 : 1;
    }
    Bytes src;
    if (!read_file(in, src)) {
        std::fprintf(stderr, "mkdisk: cannot read %s\n", in);
        return 1;
    }
    if (what == "dsk" || what == "hdv") {
        if (src.empty() || src.size() > kMaxProgram) {
            std::fprintf(stderr, "mkdisk: %s: %zu bytes; a boot program is 1 to %zu bytes\n", in,
                         src.size(), kMaxProgram);
            return 1;
        }
        data = what == "dsk" ? make_dsk(src) : make_hdv(src);
    } else if (what == "po") {
        if (src.size() != static_cast<size_t>(A2_DISK_DSK_SIZE)) {
            std::fprintf(stderr, "mkdisk: %s is not a %d-byte DOS-order image\n", in,
                         A2_DISK_DSK_SIZE);
            return 1;
        }
        data = make_po(src);
    } else {
        return usage();
    }
    return save(out, data) ? 0 : 1;
}

// a2floppy.cpp - the floppy images behind the Disk II controller (a2disk):
// loading them in every layout (DOS and ProDOS order, nibbles, WOZ, 2MG),
// saving them back or as another kind, ejecting, and the sector slots the
// controller streams: built from an image's sectors by a2nibble, and a
// rewritten slot stored back into its sector, or a track written whole
// (a formatter's) kept as nibbles until it reads as 16 sectors again.
//
// Images come as DOS-order, ProDOS-order or nibble files, as WOZ files, or
// inside a 2MG container (a2image) whose header and chunks are written back
// around the disk on a save; a2_disk_save_as writes a copy in another kind.
//
// Driven by the controller as its stream passes slots and its heads change
// track, and by the front end and a2drives, which load and save images.
#include "a2floppy.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "a2disk.h"
#include "a2file.h"
#include "a2image.h"
#include "a2machine.h"
#include "a2main.h"
#include "a2nibble.h"
#include "a2vars.h"
#include "a2woz.h"

constexpr unsigned char A2_DISK_VOLUME = 254;
constexpr int A2_DISK_SLOT = A2_SLOT_DISK2;      // firmware at $C600


// A slot's layout is a2nibble's: 21 sync bytes, the address field, 17 sync
// bytes, the data field from offset 52, 15 sync bytes. The data prologue
// must end by this offset for a write-back to find it.
constexpr int A2_DISK_PROLOGUE_SEARCH_END = 71;

// The data field's prologue, D5 AA AD.
constexpr unsigned char A2_DISK_MARK_D5 = 0xD5;
constexpr unsigned char A2_DISK_MARK_AA = 0xAA;
constexpr unsigned char A2_DISK_MARK_DATA = 0xAD;

static_assert(A2_DISK_SLOT_NIBBLES < A2_DISK_BUFFER_SIZE, "room for the end marker");
static_assert(A2_DISK_DSK_SIZE <= A2_DISK_IMAGE_SIZE, "sector layouts fit the allocation");

namespace {
constexpr unsigned char swap2_(unsigned v) {
    return static_cast<unsigned char>(((v & 1) << 1) | ((v >> 1) & 1));
}
constexpr bool nibbletable1_ok_() {
    for (unsigned i = 0; i < 64; i++) {
        unsigned v = swap2_(i & 3) * 4 + swap2_((i >> 2) & 3) * 16 + swap2_((i >> 4) & 3) * 64;
        if (a2_disk_nibbletable1[i] != v) return false;
    }
    return true;
}
constexpr bool nibbletable2_ok_() {
    for (int i = 1; i < 64; i++)
        if (a2_disk_nibbletable2[i] <= a2_disk_nibbletable2[i - 1]) return false;
    return a2_disk_nibbletable2[0] == 0x96 && a2_disk_nibbletable2[63] == 0xFF;
}
static_assert(nibbletable1_ok_(), "auxiliary table follows the bit-swap rule");
static_assert(nibbletable2_ok_(), "write-translate table is ascending");
}  // namespace

int a2_disk_volume[2] = {A2_DISK_VOLUME, A2_DISK_VOLUME};


// The file each drive's image came in: a plain image, or the 2MG container
// whose header and chunks go back around it on a save.
static int disk_container[2];
static A2TwoImg disk_2mg[2];

static bool valid_drive_(int drive2) { return drive2 == 0 || drive2 == 1; }

static bool on_image_(int tr, int sec) {
    return tr >= 0 && tr < A2_DISK_TRACKS && sec >= 0 && sec < A2_DISK_SECTORS;
}

// The 256 bytes of image sector sec of track tr in the selected drive, or
// null where the image holds none (no disk, or a track past 34).
static unsigned char *image_sector_(int tr, int sec) {
    unsigned char *img = A2_DISK[a2_disk_drive2];
    if (img == nullptr || !on_image_(tr, sec)) return nullptr;
    return img + (tr * A2_DISK_SECTORS + sec) * A2_DISK_SECTOR_BYTES;
}

struct slot_table_ {
    unsigned char s[A2_DISK_SECTORS];
};
static constexpr slot_table_ slot_of = [] {
    slot_table_ inv{};
    for (int s = 0; s < A2_DISK_SECTORS; ++s) inv.s[a2_disk_sector_map[s]] = static_cast<unsigned char>(s);
    return inv;
}();
static_assert(slot_of.s[13] == 1 && slot_of.s[15] == 15, "interleave inverse");

// Tracks of a DOS- or ProDOS-order image that the machine wrote in a form
// the sector layout does not hold (a formatter's pass under way, a
// copy-protection format): kept as 6656 nibbles, slots at their physical
// sector as in a nibble image, until they decode into 16 sectors again.
static std::unique_ptr<unsigned char[]> nib_tracks[2][A2_DISK_TRACKS];

// The 6656 nibbles track tr of drive d streams from: its nibble image's
// track, or the track kept as nibbles; null for a track in sectors.
unsigned char *a2_floppy_nibble_track(int d, int tr) {
    unsigned char *img = A2_DISK[d];
    if (img == nullptr || tr < 0 || tr >= A2_DISK_TRACKS) return nullptr;
    if (A2_DISK_PRODOS_ORDER[d] == A2_DISK_LAYOUT_NIB) return img + tr * A2_DISK_TRACK_NIBBLES;
    return nib_tracks[d][tr].get();
}

// The 416 nibbles of physical slot p of track tr in the selected drive's
// nibble image or nibble track, or null.
unsigned char *a2_floppy_image_slot(int tr, int p) {
    if (!on_image_(tr, p)) return nullptr;
    unsigned char *t = a2_floppy_nibble_track(a2_disk_drive2, tr);
    return t ? t + p * A2_DISK_SLOT_NIBBLES : nullptr;
}

static void drop_nibble_tracks_(int d) {
    for (auto &t : nib_tracks[d]) t.reset();
}

static int image_position_(int sec) {
    return A2_DISK_PRODOS_ORDER[a2_disk_drive2] == A2_DISK_LAYOUT_PRODOS ? a2_disk_sector_pmap[sec]
                                                                          : sec;
}

static bool is_nibble_image_(int d) { return A2_DISK_PRODOS_ORDER[d] == A2_DISK_LAYOUT_NIB; }

// the buffer is replaced. Nibble images already hold every written nibble.
// A slot's data field can be stored back when the machine wrote it as
// RWTS does: inside the slot, its prologue where a sector's belongs.
static bool slot_holds_data_field_(int d) {
    const unsigned char *buf = a2_disk_buffer[d];
    for (int i = 3; i <= A2_DISK_PROLOGUE_SEARCH_END; i++)
        if (buf[i - 3] == A2_DISK_MARK_D5 && buf[i - 2] == A2_DISK_MARK_AA &&
            buf[i - 1] == A2_DISK_MARK_DATA)
            return true;
    return false;
}

// The selected drive's track in sectors becomes a track of nibbles: every
// slot as the image holds it, the slot under the head as the machine
// rewrote it.
static void track_to_nibbles_(int d, int tr) {
    if (tr < 0 || tr >= A2_DISK_TRACKS || nib_tracks[d][tr]) return;
    std::unique_ptr<unsigned char[]> t(new (std::nothrow) unsigned char[A2_DISK_TRACK_NIBBLES]);
    if (!t) return;  // no memory: the write is lost as before
    if (!a2_disk_track_nibbles(d, tr, t.get())) return;
    std::memcpy(t.get() + a2_disk_sector_map[a2_disk_sector[d]] * A2_DISK_SLOT_NIBBLES,
                a2_disk_buffer[d], A2_DISK_SLOT_NIBBLES);
    nib_tracks[d][tr] = std::move(t);
}

// Stores the selected drive's rewritten buffer back into its image before
// the buffer is replaced. Nibble images and nibble tracks already hold every
// written nibble. A write still going on past the slot's end, or one that
// left no data field where a sector's lies, is a track being formatted or a
// format of its own: the track goes over to nibbles.
void a2_floppy_flush_sector(int d) {
    if (!a2_disk_sector_dirty[d]) return;
    a2_disk_sector_dirty[d] = 0;
    const int tr = a2_disk_track[d];
    if (a2_floppy_nibble_track(d, tr) != nullptr) return;
    const bool burst = a2_disk_write && a2_disk_wr_reg != 0;
    if (on_image_(tr, 0) && (burst || !slot_holds_data_field_(d))) {
        track_to_nibbles_(d, tr);
        return;
    }
    a2_disk_unsetup_sector(tr, a2_disk_sector[d]);
}

// The volume of a track a2_floppy_settle_track found whole but of another volume
// than the drive's, for the save's message; -1 for none.
static int settled_other_volume = -1;

// A track kept as nibbles goes back into the image once it reads as 16
// sectors of its own track and the drive's volume, as the machine wrote
// them; otherwise it stays nibbles. True when the track is in sectors.
bool a2_floppy_settle_track(int d, int tr) {
    unsigned char *t = tr >= 0 && tr < A2_DISK_TRACKS ? nib_tracks[d][tr].get() : nullptr;
    if (t == nullptr) return true;
    // Round the track in the order the slots pass under the head. Both
    // buffers are static: 10 KB is too much for the iPod's stack.
    static unsigned char stream[A2_DISK_TRACK_NIBBLES];
    for (int k = 0; k < A2_DISK_SECTORS; k++)
        std::memcpy(stream + k * A2_DISK_SLOT_NIBBLES,
                    t + a2_disk_sector_map[A2_DISK_SECTORS - 1 - k] * A2_DISK_SLOT_NIBBLES,
                    A2_DISK_SLOT_NIBBLES);
    static unsigned char sectors[A2_DISK_SECTORS][A2_DISK_SECTOR_BYTES];
    int volume = -1;
    const unsigned found = a2_nib_decode_track(stream, sizeof stream, tr, sectors, &volume);
    if (found != 0xFFFF) return false;
    if (volume != a2_disk_volume[d]) {
        // Sectors of another volume (an INIT with its own V): the image
        // cannot carry that number, the save says so.
        settled_other_volume = volume;
        return false;
    }
    for (int p = 0; p < A2_DISK_SECTORS; p++) {
        const int slot = slot_of.s[p];
        const int sec = A2_DISK_PRODOS_ORDER[d] == A2_DISK_LAYOUT_PRODOS ? a2_disk_sector_pmap[slot] : slot;
        std::memcpy(A2_DISK[d] + (tr * A2_DISK_SECTORS + sec) * A2_DISK_SECTOR_BYTES, sectors[p],
                    A2_DISK_SECTOR_BYTES);
    }
    nib_tracks[d][tr].reset();
    return true;
}

// Every track of the drive back in sectors where it can be; true when all are.
static bool settle_all_(int d) {
    bool all = true;
    for (int tr = 0; tr < A2_DISK_TRACKS; tr++) all = a2_floppy_settle_track(d, tr) && all;
    return all;
}

// One access to the data latch ($C0EC) that moves the stream. In read mode
// it delivers the next nibble and leaves it held, so that the next read
// (answered in a2_disk_memacc) returns it with bit 7 clear and does not
// ---------------------------------------------------------------------------
// Images

// Layout from the file name: .nib is a nibble image, .po ProDOS order, any
// other name DOS order.
static int layout_for_(const char *fn) {
    auto ends_with = [fn](const char *suffix) {
        const size_t n = std::strlen(fn), k = std::strlen(suffix);
        if (n < k) return false;
        for (size_t i = 0; i < k; i++)
            if (std::tolower(static_cast<unsigned char>(fn[n - k + i])) != suffix[i]) return false;
        return true;
    };
    if (ends_with(".nib")) return A2_DISK_LAYOUT_NIB;
    if (ends_with(".po")) return A2_DISK_LAYOUT_PRODOS;
    return A2_DISK_LAYOUT_DOS;
}

// The drive's buffer and stream position belong to the disk that was in it:
// forget them, so the next latch read builds a sector of the disk now there,
// and a sector rewritten on the old disk is never stored into the new one.
static void restart_stream_(int d) {
    a2_disk_sector_dirty[d] = 0;
    a2_disk_spt[d] = nullptr;
    if (a2_disk_drive2 == d) a2_disk_sptr = nullptr;
}


// Every floppy image is held in an allocation of the largest layout.
static_assert(A2_FILE_FLOPPY_MAX == static_cast<uint64_t>(A2_DISK_IMAGE_SIZE), "a floppy file fits its image");
static unsigned char *disk_alloc_(size_t) { return new (std::nothrow) unsigned char[A2_DISK_IMAGE_SIZE](); }
static void disk_free_(unsigned char *img) { delete[] img; }

// What belonged to the drive's last disk, as an empty drive has it. Write
// protection is the disk's (a WOZ's flag, a 2MG's lock): a plain image after
// a protected one is writable.
static void forget_disk_(int drive2) {
    A2_DISK_DIRTY[drive2] = 0;
    A2_DISK_WRPROTECT[drive2] = 0;
    a2_disk_volume[drive2] = A2_DISK_VOLUME;
    disk_container[drive2] = A2_IMAGE_DSK;
    disk_2mg[drive2] = A2TwoImg();
    drop_nibble_tracks_(drive2);
    restart_stream_(drive2);
}

// The drive takes its new image.
static void install_image_(int drive2, unsigned char *img, const char *fn, int layout) {
    delete[] A2_DISK[drive2];
    A2_DISK[drive2] = img;
    // The name may be the drive's own path field (a reload).
    std::memmove(A2_DISK_PATH[drive2], fn, std::strlen(fn) + 1);
    A2_DISK_PRODOS_ORDER[drive2] = layout;
    if (layout != A2_DISK_LAYOUT_WOZ) a2_woz_eject(drive2);
    forget_disk_(drive2);
}

// Container files are read whole into a buffer of their own size.
static unsigned char *file_alloc_(size_t n) { return new (std::nothrow) unsigned char[n ? n : 1](); }

// The volume a DOS-order 2MG streams in its address fields. DOS 3.3's
// INIT writes the volume it formats with (V, 254 when none or 0 is given)
// into every address field and into the VTOC (track $11, sector 0, byte
// 6), and the DOS image it lays on tracks 0-2 reads the rest of itself at
// boot expecting that volume: RWTS answers any other with VOLUME MISMATCH,
// and the boot falls into DOS's unloaded cold start at $9D84. A real disk
// cannot disagree with itself, so where the sectors hold a DOS 3.3 VTOC
// its volume is the one the disk was formatted with and wins over the
// header's; without one the header's stands, and its 0 (no volume) reads
// as 254 as INIT V0 gives.
static int volume_of_2mg_(const unsigned char *dos_order, int header_volume) {
    const unsigned char *vtoc = dos_order + 17 * A2_DISK_SECTORS * A2_DISK_SECTOR_BYTES;
    const bool is_vtoc = vtoc[0x27] == 122 && vtoc[0x34] == A2_DISK_TRACKS && vtoc[0x35] == A2_DISK_SECTORS &&
                         vtoc[0x36] == 0 && vtoc[0x37] == 1 && vtoc[6] != 0 && vtoc[6] != 0xFF;
    if (is_vtoc) return vtoc[6];
    return header_volume >= 1 && header_volume <= 254 ? header_volume : A2_DISK_VOLUME;
}

// A 2MG floppy: its data in the order its header names. The file is
// checked before the drive's file slot takes it.
static void load_2mg_(int drive2, const char *fn) {
    std::vector<unsigned char> peek;
    A2TwoImg c;
    if (!a2_image_peek(fn, peek)) return;
    if (!a2_2mg_parse(peek.data(), peek.size(), c)) return;
    const size_t want = c.format == A2_2MG_FORMAT_NIB ? A2_DISK_NIB_SIZE : A2_DISK_DSK_SIZE;
    if (c.data_length > want) {
        a2_image_set_error("2MG image too large for a floppy drive: load it as a hard disk");
        return;
    }
    unsigned char *file = nullptr;
    size_t len = 0;
    if (!a2_image_load(A2_FILE_FLOPPY1 + drive2, fn, file_alloc_, disk_free_, &file, &len,
                       A2_IMAGE_MAX_FILE))
        return;
    std::unique_ptr<unsigned char[]> hold(file);
    unsigned char *img = disk_alloc_(A2_DISK_IMAGE_SIZE);
    // The file may have changed between the two reads: parse what the slot read.
    if (img == nullptr || !a2_2mg_parse(file, len, c) || c.data_length > want) {
        delete[] img;
        return;
    }
    std::memcpy(img, file + c.data_offset, c.data_length);
    static constexpr int layout_of[3] = {A2_DISK_LAYOUT_DOS, A2_DISK_LAYOUT_PRODOS,
                                         A2_DISK_LAYOUT_NIB};
    install_image_(drive2, img, fn, layout_of[c.format]);
    if (c.format == A2_2MG_FORMAT_DOS) a2_disk_volume[drive2] = volume_of_2mg_(img, c.volume);
    else if (c.volume > 0) a2_disk_volume[drive2] = c.volume;
    if (c.locked) A2_DISK_WRPROTECT[drive2] = 1;
    disk_container[drive2] = A2_IMAGE_2MG;
    disk_2mg[drive2] = std::move(c);
}

// A WOZ disk: the bit streams live in the WOZ unit; the drive's image is an
// empty allocation that marks the drive as holding a disk.
static void load_woz_(int drive2, const char *fn) {
    std::vector<unsigned char> peek;
    if (!a2_image_peek(fn, peek)) return;
    const int protect = A2_DISK_WRPROTECT[drive2];
    if (!a2_woz_load(drive2, peek.data(), peek.size())) {
        A2_DISK_WRPROTECT[drive2] = protect;
        return;
    }
    const int woz_protect = A2_DISK_WRPROTECT[drive2];
    unsigned char *file = nullptr;
    size_t len = 0;
    if (!a2_image_load(A2_FILE_FLOPPY1 + drive2, fn, file_alloc_, disk_free_, &file, &len,
                       A2_IMAGE_MAX_FILE)) {
        a2_woz_eject(drive2);
        A2_DISK_WRPROTECT[drive2] = protect;
        return;
    }
    delete[] file;
    unsigned char *img = disk_alloc_(A2_DISK_IMAGE_SIZE);
    if (img == nullptr) {
        a2_woz_eject(drive2);
        return;
    }
    install_image_(drive2, img, fn, A2_DISK_LAYOUT_WOZ);
    A2_DISK_WRPROTECT[drive2] = woz_protect;
    disk_container[drive2] = A2_IMAGE_WOZ;
}

// A file up to the size of a nibble image is read whole, whatever its
// layout, and saved whole: bytes past a sector layout's 143360 stay as they
// were. A longer file is no floppy image and is refused, never cut; the
// reason is in a2_file_last(), the drive then as it was.
void a2_load_disk(int drive2, int pdorder, const char *fn) {
    if (!valid_drive_(drive2)) return;
    // A cut path would later save over a different file.
    if (!a2_path_fits(fn)) return;
    a2_image_set_error("");
    // The content's magic decides over the name and the order asked for.
    const int kind = a2_image_kind(fn).kind;
    if (kind == A2_IMAGE_2MG) {
        load_2mg_(drive2, fn);
        return;
    }
    if (kind == A2_IMAGE_WOZ) {
        load_woz_(drive2, fn);
        return;
    }
    const bool by_name = pdorder < 0;
    if (by_name) pdorder = layout_for_(fn);
    unsigned char *img = nullptr;
    size_t len = 0;
    if (!a2_image_load(A2_FILE_FLOPPY1 + drive2, fn, disk_alloc_, disk_free_, &img, &len))
        return;
    // A sector image's content may say its order against its name.
    if (by_name && pdorder != A2_DISK_LAYOUT_NIB) {
        const int order = a2_image_sector_order(img, len);
        if (order == A2_IMAGE_PO) pdorder = A2_DISK_LAYOUT_PRODOS;
        if (order == A2_IMAGE_DSK) pdorder = A2_DISK_LAYOUT_DOS;
    }
    install_image_(drive2, img, fn, pdorder);
}

void a2_disk_flush(int drive2) {
    if (!valid_drive_(drive2) || A2_DISK[drive2] == nullptr) return;
    // The sector routines act on the selected drive.
    const int selected = a2_disk_drive2;
    a2_disk_drive2 = drive2;
    a2_floppy_flush_sector(drive2);
    a2_disk_drive2 = selected;
}

void a2_write_disk(int drive2) {
    if (!valid_drive_(drive2) || !A2_DISK_DIRTY[drive2] || A2_DISK[drive2] == nullptr) return;
    // The last sector the machine wrote may still sit in the drive's nibble
    // buffer, stored back only when the stream leaves it: store it now, or
    // the save would miss it.
    a2_disk_flush(drive2);
    size_t len = is_nibble_image_(drive2) ? A2_DISK_NIB_SIZE : A2_DISK_DSK_SIZE;
    // Never shorter than the file was.
    const uint64_t had = a2_image_size(A2_FILE_FLOPPY1 + drive2);
    if (had > len && had <= static_cast<uint64_t>(A2_DISK_IMAGE_SIZE)) len = static_cast<size_t>(had);
    const int layout = A2_DISK_PRODOS_ORDER[drive2];
    settled_other_volume = -1;
    if ((layout == A2_DISK_LAYOUT_DOS || layout == A2_DISK_LAYOUT_PRODOS) && !settle_all_(drive2)) {
        // A sector image cannot hold such a track: the disk stays dirty in
        // memory, to be saved as nibbles or WOZ.
        if (settled_other_volume >= 0) {
            char why[160];
            std::snprintf(why, sizeof why,
                          "the disk was formatted with volume %d, which this image cannot hold (it reads as volume %d): "
                          "save the disk as .nib or .woz",
                          settled_other_volume, a2_disk_volume[drive2]);
            a2_image_set_error(why);
        } else {
            a2_image_set_error("a track was written that is not 16 sectors: save the disk as .nib or .woz");
        }
        return;
    }
    bool saved;
    if (A2_DISK_PRODOS_ORDER[drive2] == A2_DISK_LAYOUT_WOZ && a2_woz_loaded(drive2)) {
        // Written back as version 2, whatever version it came in, and never
        // shorter than the file was.
        const size_t at_least = had <= A2_IMAGE_MAX_FILE ? static_cast<size_t>(had) : 0;
        const std::vector<unsigned char> file = a2_woz_file(drive2, at_least);
        saved = a2_image_save(A2_FILE_FLOPPY1 + drive2, A2_DISK_PATH[drive2], file.data(), file.size());
    } else if (disk_container[drive2] == A2_IMAGE_2MG) {
        // The header follows the order the drive now uses.
        A2TwoImg &c = disk_2mg[drive2];
        len = is_nibble_image_(drive2) ? A2_DISK_NIB_SIZE : A2_DISK_DSK_SIZE;
        c.format = A2_DISK_PRODOS_ORDER[drive2] == A2_DISK_LAYOUT_NIB      ? A2_2MG_FORMAT_NIB
                   : A2_DISK_PRODOS_ORDER[drive2] == A2_DISK_LAYOUT_PRODOS ? A2_2MG_FORMAT_PRODOS
                                                                           : A2_2MG_FORMAT_DOS;
        const std::vector<unsigned char> file = a2_2mg_build(c, A2_DISK[drive2], len);
        saved = a2_image_save(A2_FILE_FLOPPY1 + drive2, A2_DISK_PATH[drive2], file.data(), file.size());
    } else {
        saved = a2_image_save(A2_FILE_FLOPPY1 + drive2, A2_DISK_PATH[drive2], A2_DISK[drive2], len);
    }
    // The image stays dirty when the save fails, so the change is not lost.
    if (saved) A2_DISK_DIRTY[drive2] = 0;
}

// Image sector of drive d that slot sec (physical sector_map[sec]) carries.
static int image_position_of_(int d, int sec) {
    return A2_DISK_PRODOS_ORDER[d] == A2_DISK_LAYOUT_PRODOS ? a2_disk_sector_pmap[sec] : sec;
}

// The slot that carries physical sector p: the inverse of the interleave.

bool a2_disk_track_nibbles(int drive2, int tr, unsigned char *out) {
    if (!valid_drive_(drive2) || A2_DISK[drive2] == nullptr || tr < 0 || tr >= A2_DISK_TRACKS)
        return false;
    const unsigned char *img = A2_DISK[drive2];
    if (const unsigned char *t = a2_floppy_nibble_track(drive2, tr)) {
        std::memcpy(out, t, A2_DISK_TRACK_NIBBLES);
        return true;
    }
    if (A2_DISK_PRODOS_ORDER[drive2] == A2_DISK_LAYOUT_WOZ) {
        // Exact only for a track of at most 6656 nibbles; the rest is sync.
        const std::vector<unsigned char> nib = a2_woz_track_nibbles(drive2, tr);
        if (nib.empty() || nib.size() > static_cast<size_t>(A2_DISK_TRACK_NIBBLES)) return false;
        std::memset(out, a2_disk_gap, A2_DISK_TRACK_NIBBLES);
        std::memcpy(out, nib.data(), nib.size());
        return true;
    }
    // Slots in physical order, as a nibble image keeps them.
    for (int p = 0; p < A2_DISK_SECTORS; p++) {
        const int sec = image_position_of_(drive2, slot_of.s[p]);
        a2_nib_build_slot(img + (tr * A2_DISK_SECTORS + sec) * A2_DISK_SECTOR_BYTES,
                          static_cast<unsigned>(a2_disk_volume[drive2]), static_cast<unsigned>(tr),
                          static_cast<unsigned>(p), out + p * A2_DISK_SLOT_NIBBLES);
    }
    return true;
}

bool a2_disk_sectors(int drive2, unsigned char *dos_order) {
    if (!valid_drive_(drive2) || A2_DISK[drive2] == nullptr) return false;
    const unsigned char *img = A2_DISK[drive2];
    const int layout = A2_DISK_PRODOS_ORDER[drive2];
    if ((layout == A2_DISK_LAYOUT_DOS || layout == A2_DISK_LAYOUT_PRODOS) && !settle_all_(drive2))
        return false;
    if (layout == A2_DISK_LAYOUT_DOS) {
        std::memcpy(dos_order, img, A2_DISK_DSK_SIZE);
        return true;
    }
    if (layout == A2_DISK_LAYOUT_PRODOS) {
        for (int t = 0; t < A2_DISK_TRACKS; t++)
            for (int s = 0; s < A2_DISK_SECTORS; s++)
                std::memcpy(dos_order + (t * A2_DISK_SECTORS + s) * A2_DISK_SECTOR_BYTES,
                            img + (t * A2_DISK_SECTORS + a2_disk_sector_pmap[s]) * A2_DISK_SECTOR_BYTES,
                            A2_DISK_SECTOR_BYTES);
        return true;
    }
    // Nibbles: every track must decode into its 16 sectors. The 4 KB of
    // sectors are static: too much for the iPod's stack.
    static unsigned char sec[16][256];
    for (int t = 0; t < A2_DISK_TRACKS; t++) {
        if (layout == A2_DISK_LAYOUT_WOZ) {
            const std::vector<unsigned char> nib = a2_woz_track_nibbles(drive2, t);
            if (a2_nib_decode_track(nib.data(), nib.size(), t, sec, nullptr) != 0xFFFF) return false;
        } else if (a2_nib_decode_track(img + t * A2_DISK_TRACK_NIBBLES, A2_DISK_TRACK_NIBBLES, t,
                                       sec, nullptr) != 0xFFFF) {
            return false;
        }
        for (int p = 0; p < A2_DISK_SECTORS; p++)
            std::memcpy(dos_order + (t * A2_DISK_SECTORS + slot_of.s[p]) * A2_DISK_SECTOR_BYTES,
                        sec[p], A2_DISK_SECTOR_BYTES);
    }
    return true;
}

bool a2_disk_save_as(int drive2, const char *path) {
    a2_image_set_error("");
    if (!valid_drive_(drive2) || A2_DISK[drive2] == nullptr || !a2_path_fits(path)) {
        a2_image_set_error("no disk in the drive");
        return false;
    }
    a2_disk_flush(drive2);
    const int kind = a2_image_kind_of(nullptr, 0, 0, path).kind;
    std::vector<unsigned char> file;
    const int layout = A2_DISK_PRODOS_ORDER[drive2];
    auto sectors = [&](bool prodos) {
        std::vector<unsigned char> dos(A2_DISK_DSK_SIZE);
        settled_other_volume = -1;
        if (!a2_disk_sectors(drive2, dos.data())) {
            a2_image_set_error(settled_other_volume >= 0
                                   ? "the disk was formatted with another volume than its image holds: save it as .nib or .woz"
                                   : "the disk has tracks that are not 16 sectors: save it as .nib or .woz");
            return false;
        }
        file.resize(A2_DISK_DSK_SIZE);
        for (int t = 0; t < A2_DISK_TRACKS; t++)
            for (int s = 0; s < A2_DISK_SECTORS; s++)
                std::memcpy(&file[(t * A2_DISK_SECTORS + (prodos ? a2_disk_sector_pmap[s] : s)) *
                                  A2_DISK_SECTOR_BYTES],
                            &dos[(t * A2_DISK_SECTORS + s) * A2_DISK_SECTOR_BYTES], A2_DISK_SECTOR_BYTES);
        return true;
    };
    auto nibbles = [&]() {
        file.resize(A2_DISK_NIB_SIZE);
        for (int t = 0; t < A2_DISK_TRACKS; t++)
            if (!a2_disk_track_nibbles(drive2, t, &file[t * A2_DISK_TRACK_NIBBLES])) {
                a2_image_set_error("a track is longer than a nibble image holds: save it as .woz");
                return false;
            }
        return true;
    };
    bool ok = false;
    switch (kind) {
        case A2_IMAGE_PO: ok = sectors(true); break;
        case A2_IMAGE_NIB: ok = nibbles(); break;
        case A2_IMAGE_2MG: {
            // In the drive's own order; nibbles stay nibbles.
            const int format = layout == A2_DISK_LAYOUT_NIB      ? A2_2MG_FORMAT_NIB
                               : layout == A2_DISK_LAYOUT_PRODOS ? A2_2MG_FORMAT_PRODOS
                                                                 : A2_2MG_FORMAT_DOS;
            ok = format == A2_2MG_FORMAT_NIB ? nibbles() : sectors(format == A2_2MG_FORMAT_PRODOS);
            if (ok) {
                A2TwoImg c = a2_2mg_new(format, file.size());
                if (format == A2_2MG_FORMAT_DOS) c.head[16] = static_cast<unsigned char>(a2_disk_volume[drive2]);
                if (A2_DISK_WRPROTECT[drive2]) c.head[19] |= 0x80;
                file = a2_2mg_build(c, file.data(), file.size());
            }
            break;
        }
        case A2_IMAGE_WOZ: {
            if (layout == A2_DISK_LAYOUT_WOZ) {
                file = a2_woz_file(drive2);
                ok = true;
                break;
            }
            // Made from the drive's tracks, the WOZ unit's state lent for it.
            if (!nibbles()) return false;
            bool built = layout != A2_DISK_LAYOUT_NIB;  // every track a built slot layout
            for (const auto &t : nib_tracks[drive2]) built = built && !t;
            a2_woz_from_nibbles(drive2, file.data(), built);
            file = a2_woz_file(drive2);
            a2_woz_eject(drive2);
            ok = true;
            break;
        }
        case A2_IMAGE_HDV:
            a2_image_set_error("a floppy cannot be saved as a hard disk image");
            return false;
        default: ok = sectors(false); break;
    }
    if (!ok) return false;
    if (!a2_file_save(path, file.data(), file.size())) {
        a2_image_set_error(("the file could not be written: " + a2_file_reason(a2_file_last())).c_str());
        return false;
    }
    return true;
}

void a2_eject_disk(int drive2) {
    if (!valid_drive_(drive2)) return;
    delete[] A2_DISK[drive2];
    A2_DISK[drive2] = nullptr;
    a2_image_release(A2_FILE_FLOPPY1 + drive2);
    A2_DISK_PATH[drive2][0] = '\0';
    A2_DISK_PRODOS_ORDER[drive2] = A2_DISK_LAYOUT_DOS;
    a2_woz_eject(drive2);
    forget_disk_(drive2);
}

void a2_disk_restart_stream(int drive2) {
    if (valid_drive_(drive2)) restart_stream_(drive2);
}

void a2_disk_reset(void) {
    for (int d = 0; d < 2; d++) {
        A2_DISK[d] = nullptr;
        a2_image_release(A2_FILE_FLOPPY1 + d);
        A2_DISK_PATH[d][0] = '\0';
        A2_DISK_WRPROTECT[d] = 0;
        A2_DISK_PRODOS_ORDER[d] = A2_DISK_LAYOUT_DOS;
        A2_DISK_DIRTY[d] = 0;
        a2_disk_track[d] = 0;
        a2_disk_sector[d] = 0;
        a2_disk_spt[d] = nullptr;
        a2_disk_volume[d] = A2_DISK_VOLUME;
        disk_container[d] = A2_IMAGE_DSK;
        disk_2mg[d] = A2TwoImg();
    }
    a2_disk_drive2 = 0;
    a2_disk_sptr = nullptr;
    a2_disk_wr_reg = 0;
    a2_disk_write = 0;
    a2_disk_latch = 0;
    a2_disk_latch_held = 0;
    a2_woz_reset();
    drop_nibble_tracks_(0);
    drop_nibble_tracks_(1);
}

void a2_disk_swap_images(void) {
    std::swap(a2_disk_volume[0], a2_disk_volume[1]);
    std::swap(disk_container[0], disk_container[1]);
    std::swap(disk_2mg[0], disk_2mg[1]);
    a2_woz_swap();
    std::swap(nib_tracks[0], nib_tracks[1]);
}

void a2_read_disk_rom(const char *fn) {
    if (fn == nullptr) return;
    a2_read_periph_rom(fn, A2_DISK_SLOT);
}

// ---------------------------------------------------------------------------
// Sector nibblizing

// The slots are built and read by a2nibble, the one 6-and-2 coder.

void a2_disk_setup_sector(int tr, int sec) {
    const int d = a2_disk_drive2;
    unsigned char *buf = a2_disk_buffer[d];
    buf[A2_DISK_SLOT_NIBBLES] = 0;  // end marker
    a2_disk_sptr = buf;
    if (A2_DISK[d] == nullptr || !on_image_(tr, sec)) {
        // Past the image: an unformatted track of sync bytes, no address field.
        std::memset(buf, a2_disk_gap, A2_DISK_SLOT_NIBBLES);
        return;
    }
    const unsigned p = a2_disk_sector_map[sec];
    if (a2_floppy_nibble_track(d, tr) != nullptr) {
        std::memcpy(buf, a2_floppy_image_slot(tr, static_cast<int>(p)), A2_DISK_SLOT_NIBBLES);
        return;
    }
    static const unsigned char zero_sector[A2_DISK_SECTOR_BYTES] = {};
    const unsigned char *src = image_sector_(tr, image_position_(sec));
    a2_nib_build_slot(src ? src : zero_sector, static_cast<unsigned>(a2_disk_volume[d]), static_cast<unsigned>(tr), p,
                      buf);
}

void a2_disk_unsetup_sector(int tr, int sec) {
    const int d = a2_disk_drive2;
    if (!on_image_(tr, sec)) return;  // writes past track 34 are dropped
    if (a2_floppy_nibble_track(d, tr) != nullptr) {
        unsigned char *slot = a2_floppy_image_slot(tr, a2_disk_sector_map[sec]);
        if (slot != nullptr) std::memcpy(slot, a2_disk_buffer[d], A2_DISK_SLOT_NIBBLES);
        return;
    }
    a2_disk_decode(tr, image_position_(sec));
}

void a2_disk_encode(int tr, int sec) {
    static const unsigned char zero_sector[A2_DISK_SECTOR_BYTES] = {};
    if (a2_disk_sptr == nullptr) return;
    const unsigned char *src = image_sector_(tr, sec);
    if (src == nullptr) src = zero_sector;
    a2_disk_sptr = a2_nib_encode_data(src, a2_disk_sptr);
}

void a2_disk_decode(int tr, int sec) {
    unsigned char *dst = image_sector_(tr, sec);
    if (dst == nullptr) return;
    const unsigned char *buf = a2_disk_buffer[a2_disk_drive2];
    int i = 3;
    while (i <= A2_DISK_PROLOGUE_SEARCH_END &&
           !(buf[i - 3] == A2_DISK_MARK_D5 && buf[i - 2] == A2_DISK_MARK_AA &&
             buf[i - 1] == A2_DISK_MARK_DATA))
        i++;
    if (i > A2_DISK_PROLOGUE_SEARCH_END) return;  // no data field: nothing stored
    // Stored as decoded, checksum or not: the sector holds what was written.
    (void)a2_nib_decode_data(buf + i, dst);
}

unsigned char a2_disk_nibbletable1r(unsigned char ch) {
    const unsigned char key = ch & 0xFC;
    for (int i = 0; i < 64; i++)
        if (a2_disk_nibbletable1[i] == key) return static_cast<unsigned char>(i);
    return 0;
}

unsigned char a2_disk_nibbletable2r(unsigned char ch) {
    const unsigned char key = ch | 0x80;
    for (int i = 0; i < 64; i++)
        if (a2_disk_nibbletable2[i] >= key) return static_cast<unsigned char>(i);
    return 0;
}

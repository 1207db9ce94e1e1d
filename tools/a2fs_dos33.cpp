// a2fs_dos33.cpp - DOS 3.3 catalogs, track/sector lists and the VTOC's
// bitmap, read and changed over a 143360-byte DOS-order volume.
//
// The VTOC (track 17 sector 0) names the first catalog sector and holds the
// bitmap: 4 bytes a track from byte $38, the first two with a bit for each
// sector (sectors 15-8, then 7-0), set when the sector is free. A catalog
// sector links to the next (bytes 1-2) and holds 7 entries of 35 bytes
// from byte $0B: the first T/S list's track and sector (track 0: never
// used, $FF: deleted), the type with the lock in bit 7, 30 name bytes with
// bit 7 set, padded with spaces, and the sectors used. A T/S list links to
// the next and holds 122 track/sector pairs from byte $0C; a pair of track
// 0 is no sector (a hole in a random-access file, or the end).
// Files are laid out as DOS lays them: A and I files start with their
// length, B files with their load address and length.
#include "a2fs_dos33.h"

#include <algorithm>
#include <cstring>

namespace {

// Sizes and byte offsets of the on-disk layout. They fit a sector exactly: 7 entries of 35 bytes
// from byte $0B end at 11 + 245 = 256, and 122 pairs of 2 bytes from byte $0C end at 12 + 244 =
// 256.
constexpr int SECTOR = 256;
constexpr int VTOC_TRACK = 17;
constexpr int CAT_ENTRIES = 7;
constexpr int CAT_FIRST = 0x0B;
constexpr int CAT_ENTRY = 35;
constexpr int TS_PAIRS = 122;
constexpr int TS_FIRST = 0x0C;
constexpr int BITMAP = 0x38;
constexpr int CHAIN_MAX = A2_DOS_TRACKS * A2_DOS_SECTORS;  // no chain is longer than the volume
constexpr unsigned char DELETED = 0xFF;

// A track/sector address as read from the disk, so it may lie outside the volume until on_volume
// has passed it. In a file's data list, track 0 stands for a hole.
struct Ts {
    int t, s;
};

std::string where(int t, int s) { return "track " + std::to_string(t) + " sector " + std::to_string(s); }

// Has to pass before an address read from the disk goes to sec or indexes a table of CHAIN_MAX
// flags, since neither checks its range.
bool on_volume(int t, int s) { return t >= 0 && t < A2_DOS_TRACKS && s >= 0 && s < A2_DOS_SECTORS; }

// Sectors lie in track order, so track 17 sector 0 starts at (17 * 16 + 0) * 256 = 69632. There is
// no bounds check: the volume's size must have passed vtoc_ok and the address on_volume. The
// pointer goes straight into the vector, so it lasts only as long as the vector's storage.
const unsigned char *sec(const A2Bytes &d, int t, int s) { return d.data() + (t * A2_DOS_SECTORS + s) * SECTOR; }
unsigned char *sec(A2Bytes &d, int t, int s) { return d.data() + (t * A2_DOS_SECTORS + s) * SECTOR; }

// The gate for the whole file: the size is tested first, because everything after it reads at
// fixed offsets. The geometry bytes must match the constants used here, with $36-$37 holding the
// sector size 256, low byte first.
bool vtoc_ok(const A2Bytes &d, std::string &err) {
    if (d.size() != A2_DOS_SIZE) {
        err = "not a 140K floppy volume";
        return false;
    }
    const unsigned char *v = sec(d, VTOC_TRACK, 0);
    if (v[0x34] != A2_DOS_TRACKS || v[0x35] != A2_DOS_SECTORS || v[0x36] != 0 || v[0x37] != 1 ||
        v[0x27] != TS_PAIRS) {
        err = "no DOS 3.3 VTOC at track 17 sector 0";
        return false;
    }
    // Track 0 is on the volume but is refused as well, because catalog_chain takes it as the end
    // of the chain and would report an empty catalog.
    if (!on_volume(v[1], v[2]) || v[1] == 0) {
        err = "the VTOC is damaged: its catalog pointer (" + where(v[1], v[2]) + ") lies outside the volume";
        return false;
    }
    return true;
}

// For track 18 sector 13 the track's bytes start at $38 + 4 * 18 = $80, and bit 13 - 8 = 5 of the
// first one is tested. Sectors 0 to 7 are found in the second byte under their own number.
bool sector_free(const A2Bytes &d, int t, int s) {
    const unsigned char *m = sec(d, VTOC_TRACK, 0) + BITMAP + 4 * t;
    return s >= 8 ? (m[0] >> (s - 8)) & 1 : (m[1] >> s) & 1;
}

// Changes one bit and keeps its neighbours. It finds the same bit as sector_free: s & 7 gives 5
// for sector 13 in the first byte and 5 for sector 5 in the second.
void set_free(A2Bytes &d, int t, int s, bool free) {
    unsigned char *m = sec(d, VTOC_TRACK, 0) + BITMAP + 4 * t + (s >= 8 ? 0 : 1);
    const unsigned char bit = static_cast<unsigned char>(1u << (s & 7));
    *m = static_cast<unsigned char>(free ? *m | bit : *m & ~bit);
}

// The catalog's sectors in chain order.
bool catalog_chain(const A2Bytes &d, std::vector<Ts> &out, std::string &err) {
    // One flag for each sector of the volume. As no sector may come up twice, a chain ends after
    // at most CHAIN_MAX steps, whatever its links say.
    std::vector<bool> seen(CHAIN_MAX, false);
    const unsigned char *v = sec(d, VTOC_TRACK, 0);
    int t = v[1], s = v[2];
    while (t != 0) {
        // The range test has to come before the flag is looked up, as a link byte can be as high
        // as 255 and would index past the end of seen.
        if (!on_volume(t, s)) {
            err = "the catalog is damaged: it links to " + where(t, s) + ", outside the volume";
            return false;
        }
        if (seen[t * A2_DOS_SECTORS + s]) {
            err = "the catalog is damaged: its chain loops back to " + where(t, s);
            return false;
        }
        seen[t * A2_DOS_SECTORS + s] = true;
        out.push_back({t, s});
        const unsigned char *c = sec(d, t, s);
        t = c[1];
        s = c[2];
    }
    return true;
}

// Names a catalog entry by position, not by pointer, so the same slot can be used on a copy of the
// volume: a2_dos33_put finds it in the old bytes and writes it in the new ones.
struct Slot {
    Ts at;      // the catalog sector
    int index;  // entry 0-6
};

unsigned char *entry(A2Bytes &d, const Slot &e) { return sec(d, e.at.t, e.at.s) + CAT_FIRST + CAT_ENTRY * e.index; }
const unsigned char *entry(const A2Bytes &d, const Slot &e) {
    return sec(d, e.at.t, e.at.s) + CAT_FIRST + CAT_ENTRY * e.index;
}

// Tells live entries from those never used and those deleted. Call it before file_sectors, which
// would take a deleted entry's $FF for a track number and report damage.
bool in_use(const unsigned char *e) { return e[0] != 0 && e[0] != DELETED; }

// Strips the space padding, so a name compares equal to what the user typed. A name that really
// ended in a space could not be told from its padding, which is why a2_dos33_bad_name refuses one.
std::string entry_name(const unsigned char *e) {
    std::string n = a2_fs_plain(e + 3, A2_DOS_NAME_MAX);
    while (!n.empty() && n.back() == ' ') n.pop_back();
    return n;
}

// Looks at each entry of each catalog sector and does not stop at the first one never used. The
// slots come out in chain order, which is also the order of the listing.
bool live_entries(const A2Bytes &d, std::vector<Slot> &out, std::string &err) {
    std::vector<Ts> chain;
    if (!catalog_chain(d, chain, err)) return false;
    for (const Ts &c : chain)
        for (int i = 0; i < CAT_ENTRIES; i++)
            if (in_use(entry(d, Slot{c, i}))) out.push_back({c, i});
    return true;
}

// The wanted name is put in upper case before it is compared, so "hello" finds HELLO. The first
// match in catalog order wins. A false result means either no such file or a damaged chain; err
// tells which.
bool find(const A2Bytes &d, const std::string &name, Slot &found, std::string &err) {
    std::vector<Slot> all;
    if (!live_entries(d, all, err)) return false;
    const std::string want = a2_fs_upper(name);
    for (const Slot &e : all)
        if (entry_name(entry(d, e)) == want) {
            found = e;
            return true;
        }
    err = "no file called " + name + " on the volume";
    return false;
}

// A file's T/S list sectors and its data sectors (track 0: a hole).
bool file_sectors(const A2Bytes &d, const unsigned char *e, std::vector<Ts> &lists, std::vector<Ts> &data,
                  std::string &err) {
    const std::string name = entry_name(e);
    std::vector<bool> seen(CHAIN_MAX, false);
    int t = e[0], s = e[1];
    while (t != 0) {
        if (!on_volume(t, s)) {
            err = "the file " + name + " is damaged: its track/sector list lies at " + where(t, s) +
                  ", outside the volume";
            return false;
        }
        // The flags cover the list sectors only. A data sector named twice, or one that is also a
        // list, passes here and is caught by a2_dos33_check.
        if (seen[t * A2_DOS_SECTORS + s] || lists.size() >= static_cast<size_t>(CHAIN_MAX)) {
            err = "the file " + name + " is damaged: its track/sector lists loop back to " + where(t, s);
            return false;
        }
        seen[t * A2_DOS_SECTORS + s] = true;
        lists.push_back({t, s});
        const unsigned char *l = sec(d, t, s);
        for (int i = 0; i < TS_PAIRS; i++) {
            const int dt = l[TS_FIRST + 2 * i], ds = l[TS_FIRST + 2 * i + 1];
            if (dt != 0 && !on_volume(dt, ds)) {
                err = "the file " + name + " is damaged: it names " + where(dt, ds) + ", outside the volume";
                return false;
            }
            // Holes are kept in the list, so an index in data is also a position in the file:
            // data[5] holds bytes 1280 to 1535 whether or not earlier pairs are empty.
            data.push_back({dt, ds});
        }
        // The link is followed even when this list has empty pairs, since a random-access file can
        // have holes anywhere and still go on in the next list.
        t = l[1];
        s = l[2];
    }
    while (!data.empty() && data.back().t == 0) data.pop_back();
    return true;
}

// Only changes case; it does not cut or check the length. Names written to the catalog must have
// passed a2_dos33_bad_name first.
std::string fit_name(const std::string &name) { return a2_fs_upper(name); }

}  // namespace

// The lowest bit set decides: $04 gives B, while $06 gives A because bit 1 is met before bit 2.
// With none of bits 0 to 6 set it is a text file. Bit 7, the lock, is not looked at.
const char *a2_dos33_type_name(int type) {
    // The first type bit set names it, as CATALOG shows it.
    static const char *const names[] = {"I", "A", "B", "S", "R", "A", "B"};
    for (int b = 0; b < 7; b++)
        if (type & (1 << b)) return names[b];
    return "T";
}

// Returns the reason a name is refused, or an empty string for a good one. The empty name has to
// be refused first, because the later tests read the first and last characters.
std::string a2_dos33_bad_name(const std::string &name) {
    if (name.empty()) return "a DOS 3.3 file name cannot be empty";
    if (name.size() > static_cast<size_t>(A2_DOS_NAME_MAX)) return "a DOS 3.3 file name has at most 30 characters";
    // The letter test is made on the upper-case form, because that is what gets stored, so "hello"
    // is accepted.
    const char c0 = fit_name(name)[0];
    if (c0 < 'A' || c0 > 'Z') return "a DOS 3.3 file name starts with a letter";
    for (char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u > 0x7E) return "a DOS 3.3 file name holds printable ASCII characters only";
        if (c == ',') return "a DOS 3.3 file name cannot hold a comma";
    }
    if (name.back() == ' ') return "a DOS 3.3 file name cannot end in a space";
    return "";
}

// Looks at the size and the VTOC only, and drops the message. A volume with a damaged catalog or
// damaged files still counts as DOS 3.3, so the later calls can say what is wrong with it.
bool a2_dos33_probe(const A2Bytes &dsk) {
    std::string err;
    return vtoc_ok(dsk, err);
}

bool a2_dos33_catalog(const A2Bytes &dsk, A2FsCatalog &cat, std::string &err) {
    if (!vtoc_ok(dsk, err)) return false;
    std::vector<Slot> all;
    if (!live_entries(dsk, all, err)) return false;
    // Reset only once the catalog chain has been read, so a failed call leaves the caller's
    // catalog as it was.
    cat = A2FsCatalog();
    cat.prodos = false;
    cat.volume_number = sec(dsk, VTOC_TRACK, 0)[6];
    cat.total = A2_DOS_TRACKS * A2_DOS_SECTORS;
    for (int t = 0; t < A2_DOS_TRACKS; t++)
        for (int s = 0; s < A2_DOS_SECTORS; s++) cat.free += sector_free(dsk, t, s) ? 1 : 0;
    for (const Slot &sl : all) {
        const unsigned char *e = entry(dsk, sl);
        A2FsEntry f;
        f.name = f.path = entry_name(e);
        f.locked = (e[2] & 0x80) != 0;
        f.type = e[2] & 0x7F;
        f.type_name = a2_dos33_type_name(f.type);
        // The sector count is the one the entry claims, low byte first, not a count of the chain.
        f.blocks = e[0x21] | (e[0x22] << 8);
        // A, I and B files start with their length (B: after the address);
        // read where the first data sector is there to read.
        std::vector<Ts> lists, data;
        // A file with damaged lists must not stop the listing: its error is dropped and the entry
        // is still shown, with size and address left at 0.
        std::string ignored;
        if ((f.type & (A2_DOS_A | A2_DOS_I | A2_DOS_B)) && file_sectors(dsk, e, lists, data, ignored) &&
            !data.empty() && data[0].t != 0) {
            const unsigned char *p = sec(dsk, data[0].t, data[0].s);
            if (f.type & A2_DOS_B) {
                f.aux = p[0] | (p[1] << 8);
                f.size = p[2] | (p[3] << 8);
            } else {
                f.size = p[0] | (p[1] << 8);
            }
        }
        cat.entries.push_back(f);
    }
    return true;
}

// Joins the file's sectors into one buffer, then uses the type to drop the header and cut the data
// to length. It needs only this file's chain to be sound, not the whole volume, so intact files
// can still be read from a damaged disk.
bool a2_dos33_get(const A2Bytes &dsk, const std::string &name, A2FsFile &file, std::string &err) {
    Slot sl;
    if (!vtoc_ok(dsk, err) || !find(dsk, name, sl, err)) return false;
    const unsigned char *e = entry(dsk, sl);
    std::vector<Ts> lists, data;
    if (!file_sectors(dsk, e, lists, data, err)) return false;
    A2Bytes raw;
    raw.reserve(data.size() * SECTOR);
    for (const Ts &x : data) {
        // A hole reads as 256 zero bytes, which keeps all later sectors at their right offsets.
        if (x.t == 0) raw.insert(raw.end(), SECTOR, 0);
        else raw.insert(raw.end(), sec(dsk, x.t, x.s), sec(dsk, x.t, x.s) + SECTOR);
    }
    file = A2FsFile();
    file.type = e[2] & 0x7F;
    // Gives 0 when the buffer is too short for the word, so a file with no data sectors comes out
    // with length 0 and no read past the end.
    auto word = [&raw](size_t at) { return at + 1 < raw.size() ? raw[at] | (raw[at + 1] << 8) : 0; };
    // The header's length, cut to what the sectors hold.
    auto body = [&](size_t from, size_t len) {
        // Both the start and the length are cut to the buffer. A B file of one sector whose header
        // claims 1000 bytes gives 256 - 4 = 252.
        if (from > raw.size()) from = raw.size();
        len = std::min(len, raw.size() - from);
        file.data.assign(raw.begin() + static_cast<long>(from), raw.begin() + static_cast<long>(from + len));
    };
    if (file.type & A2_DOS_B) {
        file.has_addr = true;
        file.aux = static_cast<unsigned>(word(0));
        body(4, static_cast<size_t>(word(2)));
    } else if (file.type & (A2_DOS_A | A2_DOS_I)) {
        body(2, static_cast<size_t>(word(0)));
    } else if (file.type == A2_DOS_T) {
        // A sequential text file ends at its first zero.
        const auto z = std::find(raw.begin(), raw.end(), 0);
        file.data.assign(raw.begin(), z);
    } else {
        file.data = raw;
    }
    return true;
}

// Gives each sector in use a single owner, so a shared sector is found before a change can free or
// overwrite it. The test against the bitmap goes one way: a used sector marked free is an error,
// but one marked used with no owner passes, as the tracks a2_dos33_format keeps for DOS need.
bool a2_dos33_check(const A2Bytes &dsk, std::string &err) {
    if (!vtoc_ok(dsk, err)) return false;
    std::vector<std::string> owner(CHAIN_MAX);
    auto claim = [&](const Ts &x, const std::string &who) {
        std::string &o = owner[x.t * A2_DOS_SECTORS + x.s];
        // An empty string means unclaimed. A file that names the same sector twice fails here too,
        // with itself given as both owners.
        if (!o.empty()) {
            err = "the volume is damaged: " + where(x.t, x.s) + " belongs to " + o + " and to " + who;
            return false;
        }
        o = who;
        if (sector_free(dsk, x.t, x.s)) {
            err = "the bitmap is damaged: it marks " + where(x.t, x.s) + " free, but " + who + " uses it";
            return false;
        }
        return true;
    };
    if (!claim({VTOC_TRACK, 0}, "the VTOC")) return false;
    std::vector<Ts> chain;
    if (!catalog_chain(dsk, chain, err)) return false;
    for (const Ts &c : chain)
        if (!claim(c, "the catalog")) return false;
    for (const Ts &c : chain)
        for (int i = 0; i < CAT_ENTRIES; i++) {
            const unsigned char *e = entry(dsk, Slot{c, i});
            if (!in_use(e)) continue;
            std::vector<Ts> lists, data;
            if (!file_sectors(dsk, e, lists, data, err)) return false;
            const std::string who = "the file " + entry_name(e);
            for (const Ts &x : lists)
                if (!claim(x, who)) return false;
            for (const Ts &x : data)
                if (x.t != 0 && !claim(x, who)) return false;
        }
    return true;
}

// All refusals come before the copy of the volume is made, and the caller's bytes change only at
// the final swap. The steps are: check the name and the volume, build the body, collect free
// sectors, find a catalog entry, then write.
bool a2_dos33_put(A2Bytes &dsk, const std::string &name, const A2FsFile &file, std::string &err) {
    const std::string bad = a2_dos33_bad_name(name);
    if (!bad.empty()) {
        err = "cannot use the name " + name + ": " + bad;
        return false;
    }
    if (!a2_dos33_check(dsk, err)) return false;
    Slot old;
    std::string none;
    // The check above has already walked the catalog chain, so a false result here can only mean
    // the name is not taken. Its message is of no use and goes to none.
    if (find(dsk, name, old, none)) {
        err = "a file called " + fit_name(name) + " is already on the volume (remove or rename it first)";
        return false;
    }
    // The file as DOS keeps it: its header, then its bytes.
    A2Bytes body;
    // Drops the lock bit, so a new file always starts unlocked.
    const int type = file.type & 0x7F;
    if (type & A2_DOS_B) {
        if (file.data.size() > 0xFFFF) {
            err = "a B file holds at most 65535 bytes";
            return false;
        }
        body = {static_cast<unsigned char>(file.aux), static_cast<unsigned char>(file.aux >> 8),
                static_cast<unsigned char>(file.data.size()), static_cast<unsigned char>(file.data.size() >> 8)};
    } else if (type & (A2_DOS_A | A2_DOS_I)) {
        if (file.data.size() > 0xFFFF) {
            err = "a BASIC program file holds at most 65535 bytes";
            return false;
        }
        body = {static_cast<unsigned char>(file.data.size()), static_cast<unsigned char>(file.data.size() >> 8)};
    }
    body.insert(body.end(), file.data.begin(), file.data.end());
    // Both divisions round up. A B file of 300 bytes makes a body of 304, so 2 data sectors and 1
    // list, 3 in all. 123 data sectors need 2 lists. An empty text file still gets one list,
    // because its entry must point to something.
    const size_t ndata = (body.size() + SECTOR - 1) / SECTOR;
    const size_t nlists = std::max<size_t>(1, (ndata + TS_PAIRS - 1) / TS_PAIRS);
    const size_t need = ndata + nlists;
    // Free sectors, from the catalog track outwards as DOS takes them.
    std::vector<Ts> free;
    for (int k = 1; k < A2_DOS_TRACKS; k++) {
        // With 35 tracks, k from 1 to 17 gives tracks 18 to 34, and k from 18 on gives 16 down to
        // 0. Track 17 itself does not come up, so no file is put among the catalog sectors.
        const int t = k <= A2_DOS_TRACKS - 1 - VTOC_TRACK ? VTOC_TRACK + k : VTOC_TRACK - (k - (A2_DOS_TRACKS - 1 - VTOC_TRACK));
        if (t <= 0) continue;  // track 0 in a pair means no sector
        for (int s = A2_DOS_SECTORS - 1; s >= 0; s--)
            if (sector_free(dsk, t, s)) free.push_back({t, s});
    }
    if (free.size() < need) {
        err = "the disk is full: " + fit_name(name) + " needs " + std::to_string(need) +
              (need == 1 ? " sector, " : " sectors, ") + std::to_string(free.size()) + " free";
        return false;
    }
    // A catalog entry never used or deleted.
    std::vector<Ts> chain;
    if (!catalog_chain(dsk, chain, err)) return false;
    // Index -1 marks that no entry has been found yet. The first one in chain order is taken,
    // whether deleted or never used.
    Slot slot{{0, 0}, -1};
    for (const Ts &c : chain) {
        for (int i = 0; i < CAT_ENTRIES && slot.index < 0; i++)
            if (!in_use(entry(dsk, Slot{c, i}))) slot = Slot{c, i};
        if (slot.index >= 0) break;
    }
    if (slot.index < 0) {
        err = "the catalog is full: no entry is free for " + fit_name(name);
        return false;
    }
    A2Bytes out = dsk;
    size_t next = 0;
    // The first nlists free sectors become the lists, and next starts right after them, so no
    // sector is handed out twice. The count against need above keeps free[next++] within the
    // vector.
    std::vector<Ts> lists(free.begin(), free.begin() + static_cast<long>(nlists));
    next = nlists;
    for (size_t l = 0; l < nlists; l++) {
        unsigned char *ts = sec(out, lists[l].t, lists[l].s);
        // Clears what an earlier file left behind. The last list depends on it: its link and its
        // unused pairs must be 0 to mark the end.
        std::memset(ts, 0, SECTOR);
        if (l + 1 < nlists) {
            ts[1] = static_cast<unsigned char>(lists[l + 1].t);
            ts[2] = static_cast<unsigned char>(lists[l + 1].s);
        }
        // Bytes 5-6 hold the number of the first data sector this list describes, low byte first:
        // 0 for the first list, 122 for the second, 366 ($6E, $01) for the fourth.
        const size_t offset = l * TS_PAIRS;
        ts[5] = static_cast<unsigned char>(offset);
        ts[6] = static_cast<unsigned char>(offset >> 8);
        set_free(out, lists[l].t, lists[l].s, false);
        for (size_t i = 0; i < TS_PAIRS && offset + i < ndata; i++) {
            const Ts x = free[next++];
            ts[TS_FIRST + 2 * i] = static_cast<unsigned char>(x.t);
            ts[TS_FIRST + 2 * i + 1] = static_cast<unsigned char>(x.s);
            unsigned char *p = sec(out, x.t, x.s);
            std::memset(p, 0, SECTOR);
            const size_t from = (offset + i) * SECTOR;
            // The last sector takes only what is left of the body: with 304 bytes the second copy
            // is 48 long, and the rest stays zero from the memset.
            std::memcpy(p, body.data() + from, std::min<size_t>(SECTOR, body.size() - from));
            set_free(out, x.t, x.s, false);
        }
    }
    unsigned char *e = entry(out, slot);
    e[0] = static_cast<unsigned char>(lists[0].t);
    e[1] = static_cast<unsigned char>(lists[0].s);
    e[2] = static_cast<unsigned char>(type);
    const std::string n = fit_name(name);
    // Fills all 30 bytes, with spaces after the name, so nothing of a deleted entry's old name
    // shows through.
    for (int i = 0; i < A2_DOS_NAME_MAX; i++)
        e[3 + i] = static_cast<unsigned char>((i < static_cast<int>(n.size()) ? n[i] : ' ') | 0x80);
    e[0x21] = static_cast<unsigned char>(need);
    e[0x22] = static_cast<unsigned char>(need >> 8);
    dsk.swap(out);
    return true;
}

// Frees the sectors in the bitmap and marks the entry deleted; the data and the lists keep their
// bytes. It works on the volume directly, so each step that can fail has to come before the first
// set_free.
bool a2_dos33_remove(A2Bytes &dsk, const std::string &name, std::string &err) {
    Slot sl;
    if (!a2_dos33_check(dsk, err) || !find(dsk, name, sl, err)) return false;
    unsigned char *e = entry(dsk, sl);
    if (e[2] & 0x80) {
        err = "the file " + entry_name(e) + " is locked (unlock it first)";
        return false;
    }
    std::vector<Ts> lists, data;
    if (!file_sectors(dsk, e, lists, data, err)) return false;
    for (const Ts &x : lists) set_free(dsk, x.t, x.s, true);
    for (const Ts &x : data)
        if (x.t != 0) set_free(dsk, x.t, x.s, true);
    // DOS keeps the first list's track in the name's last byte.
    e[3 + A2_DOS_NAME_MAX - 1] = e[0];
    e[0] = DELETED;
    return true;
}

// Changes only the 30 name bytes of the entry; type, sectors and bitmap stay as they are.
bool a2_dos33_rename(A2Bytes &dsk, const std::string &from, const std::string &to, std::string &err) {
    const std::string bad = a2_dos33_bad_name(to);
    if (!bad.empty()) {
        err = "cannot use the name " + to + ": " + bad;
        return false;
    }
    Slot sl, other;
    if (!a2_dos33_check(dsk, err) || !find(dsk, from, sl, err)) return false;
    std::string none;
    // Finding the new name in the entry being renamed is no clash, so renaming a file to its own
    // name, or to the same name in another case, goes through.
    if (find(dsk, to, other, none) && !(other.at.t == sl.at.t && other.at.s == sl.at.s && other.index == sl.index)) {
        err = "a file called " + fit_name(to) + " is already on the volume";
        return false;
    }
    unsigned char *e = entry(dsk, sl);
    if (e[2] & 0x80) {
        err = "the file " + entry_name(e) + " is locked (unlock it first)";
        return false;
    }
    const std::string n = fit_name(to);
    for (int i = 0; i < A2_DOS_NAME_MAX; i++)
        e[3 + i] = static_cast<unsigned char>((i < static_cast<int>(n.size()) ? n[i] : ' ') | 0x80);
    return true;
}

// Sets or clears bit 7 of the type byte and keeps the type itself. Locking a locked file, or
// unlocking an unlocked one, succeeds and changes nothing.
bool a2_dos33_lock(A2Bytes &dsk, const std::string &name, bool lock, std::string &err) {
    Slot sl;
    if (!a2_dos33_check(dsk, err) || !find(dsk, name, sl, err)) return false;
    unsigned char *e = entry(dsk, sl);
    e[2] = static_cast<unsigned char>(lock ? e[2] | 0x80 : e[2] & 0x7F);
    return true;
}

// Builds an empty volume from zeroed bytes, in which the bitmap marks all sectors as used and the
// catalog entries read as never used. With dos given, its first three tracks, 3 * 16 * 256 = 12288
// bytes, are meant for tracks 0 to 2.
A2Bytes a2_dos33_format(int volume, const A2Bytes *dos) {
    A2Bytes d(A2_DOS_SIZE, 0);
    if (dos != nullptr && dos->size() >= 3 * A2_DOS_SECTORS * SECTOR)
        std::memcpy(d.data(), dos->data(), 3 * A2_DOS_SECTORS * SECTOR);
    unsigned char *v = sec(d, VTOC_TRACK, 0);
    v[1] = VTOC_TRACK;
    v[2] = A2_DOS_SECTORS - 1;
    v[3] = 3;  // DOS release
    v[6] = static_cast<unsigned char>(volume);
    v[0x27] = TS_PAIRS;
    v[0x30] = VTOC_TRACK;  // last track allocated, and outwards from it
    v[0x31] = 1;
    v[0x34] = A2_DOS_TRACKS;
    v[0x35] = A2_DOS_SECTORS;
    v[0x36] = 0;
    v[0x37] = 1;
    // Track 0 is never a file's (a pair of track 0 is no sector); tracks 1
    // and 2 are free unless DOS lives there.
    for (int t = 1; t < A2_DOS_TRACKS; t++) {
        // Track 17 stays marked used, as it holds the VTOC and the whole catalog.
        if (t == VTOC_TRACK || (dos != nullptr && t <= 2)) continue;
        for (int s = 0; s < A2_DOS_SECTORS; s++) set_free(d, t, s, true);
    }
    // Links sector 15 down to sector 1, starting where the VTOC points. Sector 1 keeps link track
    // 0, which ends the chain. That makes 15 sectors of 7 entries, room for 105 files.
    for (int s = A2_DOS_SECTORS - 1; s >= 1; s--) {
        unsigned char *c = sec(d, VTOC_TRACK, s);
        if (s > 1) {
            c[1] = VTOC_TRACK;
            c[2] = static_cast<unsigned char>(s - 1);
        }
    }
    return d;
}

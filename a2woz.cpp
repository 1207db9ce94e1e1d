// a2woz.cpp - WOZ images and the timed bit stream of the Disk II.
//
// Emulated: the WOZ container of versions 1 and 2 (header and CRC32, INFO,
// TMAP, TRKS, META; other chunks kept), the drive's motor with its
// spin-down, the head over the 160 quarter tracks of the map (the stepper
// reaches every one: two magnets on hold it between their half tracks),
// the shift logic of the data latch in read mode and the data register
// shifted out in write mode, both at the image's bit timing.
//
// Left out: flux tracks (FLUX chunks are kept, not read), the weak bits of
// a real MC3470 (only an empty quarter track reads random bits), the
// cross-talk of neighbouring tracks and the speed wobble of a real drive.
//
// Driven by the Disk II (a2disk), which passes every register access here
// first and lets this unit answer the data registers of a drive holding a
// WOZ disk. Time comes from A2_CLOCK: the stream catches up on each access.
#include "a2woz.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "a2disk.h"
#include "a2image.h"
#include "a2vars.h"

#if A2_HAVE_ZLIB
#include <zlib.h>
#endif

namespace {

constexpr size_t HEADER = 12;
constexpr size_t CHUNK_HEAD = 8;
constexpr size_t INFO_SIZE = 60;
constexpr int QUARTER_TRACKS = 160;
constexpr unsigned char NO_TRACK = 0xFF;
constexpr size_t V1_TRACK_RECORD = 6656;
constexpr size_t V1_TRACK_BITS_BYTES = 6646;
constexpr size_t BLOCK = 512;
constexpr size_t V2_TRACK_TABLE = QUARTER_TRACKS * 8;
constexpr uint32_t DEFAULT_TIMING = 32;    // 125 ns units: 4 us, 4 cycles a bit
constexpr uint32_t EMPTY_BITS = 51200;     // a track written where there was none
constexpr int INFO_VERSION = 0, INFO_DISK_TYPE = 1, INFO_WRITE_PROTECTED = 2;
constexpr int INFO_SIDES = 37, INFO_TIMING = 39, INFO_LARGEST = 44;
constexpr unsigned char DISK_525 = 1, DISK_35 = 2;  // INFO disk types

// Registers (address low four bits).
constexpr unsigned REG_PHASE_LAST = 0x7, REG_MOTOR_OFF = 0x8, REG_MOTOR_ON = 0x9;
constexpr unsigned REG_DRIVE1 = 0xA, REG_DRIVE2 = 0xB, REG_Q6L = 0xC, REG_Q6H = 0xD;
constexpr unsigned REG_Q7L = 0xE;

uint32_t chunk_id(const char *s) {
    return static_cast<uint32_t>(static_cast<unsigned char>(s[0])) |
           (static_cast<uint32_t>(static_cast<unsigned char>(s[1])) << 8) |
           (static_cast<uint32_t>(static_cast<unsigned char>(s[2])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(s[3])) << 24);
}
uint32_t get32(const unsigned char *p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
unsigned get16(const unsigned char *p) { return p[0] | (static_cast<unsigned>(p[1]) << 8); }
void put32(std::vector<unsigned char> &v, uint32_t x) {
    for (int i = 0; i < 4; i++) v.push_back(static_cast<unsigned char>(x >> (8 * i)));
}
void put16(std::vector<unsigned char> &v, unsigned x) {
    v.push_back(static_cast<unsigned char>(x));
    v.push_back(static_cast<unsigned char>(x >> 8));
}

struct Track {
    std::vector<unsigned char> bits;  // most significant bit first
    uint32_t count = 0;
    size_t blocks = 0;  // the 512-byte blocks the file gave it (version 2)
};

struct Disk {
    unsigned char info[INFO_SIZE] = {};
    unsigned char tmap[QUARTER_TRACKS];
    std::vector<Track> tracks;
    bool has_meta = false;
    std::vector<unsigned char> meta;
    std::vector<std::pair<uint32_t, std::vector<unsigned char>>> extra;
    std::string title;
    uint32_t timing = DEFAULT_TIMING;

    // The head and the shift logic.
    int quarter = 0;       // quarter track the position belongs to
    uint32_t pos = 0;      // bit under the head
    uint32_t frac = 0;     // eighths of a cycle towards the next bit
    int32_t last = 0;      // A2_CLOCK the stream stands at
    unsigned char sr = 0;  // shift register
    unsigned char latch = 0;
    int hold = 0;          // bit times a complete byte stays in the latch
    uint32_t noise = 0x2545F491u;

    Disk() { std::memset(tmap, NO_TRACK, sizeof tmap); }
};

std::unique_ptr<Disk> woz[2];
bool motor_on;
int32_t motor_off_at;
bool motor_stopping;

// Cycles from then to now on the wrapping counter.
int32_t since(int32_t now, int32_t then) {
    return static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(then));
}

Track *track_at(Disk &w, int quarter) {
    if (quarter < 0 || quarter >= QUARTER_TRACKS) return nullptr;
    const unsigned t = w.tmap[quarter];
    if (t == NO_TRACK || t >= w.tracks.size() || w.tracks[t].count == 0) return nullptr;
    return &w.tracks[t];
}

uint32_t noise_bit(Disk &w) {
    // xorshift32; about one bit in four a one, as an unformatted area gives.
    uint32_t x = w.noise;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    w.noise = x;
    return (x & 3) == 0 ? 1 : 0;
}

// The quarter track under drive d's head, an entry of the map.
int head_quarter(int d) { return a2_disk_qtrack[d]; }

// Moves the position to the track now under the head, at the same angle.
void follow_head(int d, Disk &w) {
    const int q = head_quarter(d);
    if (q == w.quarter) return;
    const Track *from = track_at(w, w.quarter);
    const Track *to = track_at(w, q);
    const uint64_t old_len = from ? from->count : EMPTY_BITS;
    const uint64_t new_len = to ? to->count : EMPTY_BITS;
    w.pos = static_cast<uint32_t>((static_cast<uint64_t>(w.pos) * new_len / old_len) % new_len);
    w.quarter = q;
}

// Track under the head for a write, made where the map has none: the
// head's quarter track and, where the map has none either, the quarter
// tracks beside it (the width a head writes), as a converter maps a track.
// It takes the first place in the track list no map entry uses.
Track *writable_track(Disk &w) {
    Track *t = track_at(w, w.quarter);
    if (t != nullptr || w.quarter < 0 || w.quarter >= QUARTER_TRACKS) return t;
    bool used[NO_TRACK] = {};
    for (unsigned char m : w.tmap)
        if (m != NO_TRACK) used[m] = true;
    size_t at = 0;
    while (at < w.tracks.size() && (used[at] || w.tracks[at].count != 0)) at++;
    if (at >= NO_TRACK) return nullptr;
    if (at == w.tracks.size()) w.tracks.emplace_back();
    Track &fresh = w.tracks[at];
    fresh.count = EMPTY_BITS;
    fresh.bits.assign(EMPTY_BITS / 8, 0);
    for (int q = w.quarter - 1; q <= w.quarter + 1; q++)
        if (q == w.quarter || (q >= 0 && q < QUARTER_TRACKS && track_at(w, q) == nullptr))
            w.tmap[q] = static_cast<unsigned char>(at);
    return &fresh;
}

void shift_in(Disk &w, unsigned bit) {
    if (w.sr & 0x80) w.sr = 0;  // the byte was complete: a new one starts
    w.sr = static_cast<unsigned char>((w.sr << 1) | bit);
    if (w.sr & 0x80) {
        w.latch = w.sr;
        w.hold = 1;
    } else if (w.hold > 0) {
        w.hold--;
    } else {
        w.latch = w.sr;
    }
}

void run_bits(int d, Disk &w, uint64_t nbits) {
    follow_head(d, w);
    const bool writing = a2_disk_write != 0;
    Track *t = writing && !A2_DISK_WRPROTECT[d] ? writable_track(w) : track_at(w, w.quarter);
    const uint32_t len = t ? t->count : EMPTY_BITS;
    if (w.pos >= len) w.pos %= len;
    // Long idle stretches: only the last bits can still show in the latch.
    if (!writing && nbits > 64) {
        w.pos = static_cast<uint32_t>((w.pos + (nbits - 64)) % len);
        nbits = 64;
    } else if (writing && nbits > len) {
        nbits = len;  // a full turn writes every bit once
    }
    for (uint64_t i = 0; i < nbits; i++) {
        const uint32_t byte = w.pos >> 3;
        const unsigned char mask = static_cast<unsigned char>(0x80 >> (w.pos & 7));
        if (writing) {
            const bool one = (a2_disk_wr_reg & 0x80) != 0;
            a2_disk_wr_reg = static_cast<unsigned char>(a2_disk_wr_reg << 1);
            if (t != nullptr && !A2_DISK_WRPROTECT[d]) {
                if (one) t->bits[byte] |= mask;
                else t->bits[byte] &= static_cast<unsigned char>(~mask);
                A2_DISK_DIRTY[d] = 1;
            }
        } else {
            shift_in(w, t ? ((t->bits[byte] & mask) ? 1 : 0) : noise_bit(w));
        }
        if (++w.pos >= len) w.pos = 0;
    }
}

// Brings the selected drive's stream up to the present.
void catch_up(int d, Disk &w) {
    const int32_t now = A2_CLOCK;
    int32_t end = now;
    if (!motor_on) {
        if (!motor_stopping || since(motor_off_at, w.last) <= 0) {
            w.last = now;
            return;
        }
        if (since(motor_off_at, now) < 0) end = motor_off_at;
    }
    const int32_t delta = since(end, w.last);
    w.last = now;
    if (delta <= 0) return;
    const uint64_t eighths = static_cast<uint64_t>(delta) * 8 + w.frac;
    const uint32_t timing = w.timing ? w.timing : DEFAULT_TIMING;
    w.frac = static_cast<uint32_t>(eighths % timing);
    run_bits(d, w, eighths / timing);
}

}  // namespace

uint32_t a2_woz_crc32(const unsigned char *p, size_t n) {
#if A2_HAVE_ZLIB
    uLong c = crc32(0L, Z_NULL, 0);
    while (n > 0) {
        const uInt part = n > 0x40000000u ? 0x40000000u : static_cast<uInt>(n);
        c = crc32(c, p, part);
        p += part;
        n -= part;
    }
    return static_cast<uint32_t>(c);
#else
    // Targets built without zlib (the cross builds): the same CRC-32, bit
    // by bit.
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; i++) {
        c ^= p[i];
        for (int k = 0; k < 8; k++) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
#endif
}

bool a2_woz_load(int drive2, const unsigned char *file, size_t n) {
    auto fail = [](const char *why) {
        a2_image_set_error(why);
        return false;
    };
    if (drive2 < 0 || drive2 > 1) return false;
    if (n < HEADER || std::memcmp(file, "WOZ", 3) != 0 || (file[3] != '1' && file[3] != '2') ||
        file[4] != 0xFF || file[5] != 0x0A || file[6] != 0x0D || file[7] != 0x0A)
        return fail("not a WOZ image: bad header");
    const int version = file[3] - '0';
    const uint32_t crc = get32(file + 8);
    if (crc != 0 && crc != a2_woz_crc32(file + HEADER, n - HEADER))
        return fail("WOZ image damaged: its CRC32 does not match");
    std::unique_ptr<Disk> w(new (std::nothrow) Disk());
    if (!w) return fail("no memory");
    bool info = false, tmap = false, trks = false;
    size_t off = HEADER;
    while (off < n) {
        if (n - off < CHUNK_HEAD) return fail("WOZ image truncated: a chunk header is cut");
        const uint32_t id = get32(file + off);
        const uint32_t size = get32(file + off + 4);
        const size_t body = off + CHUNK_HEAD;
        if (size > n - body) return fail("WOZ image truncated: a chunk runs past the end");
        const unsigned char *p = file + body;
        if (id == chunk_id("INFO")) {
            if (size < INFO_SIZE) return fail("WOZ image: INFO chunk too short");
            std::memcpy(w->info, p, INFO_SIZE);
            info = true;
        } else if (id == chunk_id("TMAP")) {
            if (size < QUARTER_TRACKS) return fail("WOZ image: TMAP chunk too short");
            std::memcpy(w->tmap, p, QUARTER_TRACKS);
            tmap = true;
        } else if (id == chunk_id("TRKS")) {
            trks = true;
            if (version == 1) {
                for (size_t t = 0; t + V1_TRACK_RECORD <= size && t / V1_TRACK_RECORD < NO_TRACK;
                     t += V1_TRACK_RECORD) {
                    Track tr;
                    const unsigned bits = get16(p + t + V1_TRACK_BITS_BYTES + 2);
                    if (bits > V1_TRACK_BITS_BYTES * 8) return fail("WOZ image: a track's bit count is too large");
                    tr.count = bits;
                    tr.bits.assign(p + t, p + t + (bits + 7) / 8);
                    w->tracks.push_back(std::move(tr));
                }
            } else {
                if (size < V2_TRACK_TABLE) return fail("WOZ image: TRKS track table cut");
                for (int t = 0; t < QUARTER_TRACKS; t++) {
                    const unsigned char *e = p + t * 8;
                    const size_t start = get16(e) * BLOCK, blocks = get16(e + 2);
                    const uint32_t bits = get32(e + 4);
                    Track tr;
                    if (start != 0 && bits != 0) {
                        if (start < HEADER || start > n || blocks * BLOCK > n - start)
                            return fail("WOZ image: a track lies outside the file");
                        if (bits > blocks * BLOCK * 8) return fail("WOZ image: a track's bit count exceeds its blocks");
                        tr.count = bits;
                        tr.bits.assign(file + start, file + start + (bits + 7) / 8);
                        tr.blocks = blocks;
                    }
                    w->tracks.push_back(std::move(tr));
                }
            }
        } else if (id == chunk_id("META")) {
            w->has_meta = true;
            w->meta.assign(p, p + size);
        } else {
            w->extra.emplace_back(id, std::vector<unsigned char>(p, p + size));
        }
        off = body + size;
    }
    if (!info || !tmap || !trks) return fail("WOZ image: INFO, TMAP or TRKS missing");
    if (w->info[INFO_DISK_TYPE] != DISK_525) {
        char why[120];
        if (w->info[INFO_DISK_TYPE] == DISK_35)
            return fail("WOZ image of a 3.5\" disk (disk type 2): a Disk II takes 5.25\" disks (type 1) only");
        std::snprintf(why, sizeof why, "WOZ image of unknown disk type %u: a Disk II takes 5.25\" disks (type 1) only",
                      static_cast<unsigned>(w->info[INFO_DISK_TYPE]));
        return fail(why);
    }
    if (version >= 2 && w->info[INFO_VERSION] >= 2 && w->info[INFO_TIMING] != 0)
        w->timing = w->info[INFO_TIMING];
    // Title: the "title" line of the tab-separated META text.
    const std::string meta(w->meta.begin(), w->meta.end());
    for (size_t at = 0; at < meta.size();) {
        size_t end = meta.find('\n', at);
        if (end == std::string::npos) end = meta.size();
        const std::string line = meta.substr(at, end - at);
        if (line.compare(0, 6, "title\t") == 0) w->title = line.substr(6, 200);
        at = end + 1;
    }
    A2_DISK_WRPROTECT[drive2] = w->info[INFO_WRITE_PROTECTED] ? 1 : 0;
    w->quarter = head_quarter(drive2);
    w->last = A2_CLOCK;
    woz[drive2] = std::move(w);
    return true;
}

void a2_woz_from_nibbles(int drive2, const unsigned char *tracks, bool from_sectors) {
    if (drive2 < 0 || drive2 > 1) return;
    std::unique_ptr<Disk> w(new (std::nothrow) Disk());
    if (!w) return;
    w->info[INFO_VERSION] = 2;
    w->info[INFO_DISK_TYPE] = DISK_525;
    std::memset(w->info + 5, ' ', 32);
    std::memcpy(w->info + 5, "a2e", 3);
    w->info[INFO_SIDES] = 1;
    w->info[INFO_TIMING] = DEFAULT_TIMING;
    for (int t = 0; t < A2_DISK_TRACKS; t++) {
        const unsigned char *nib = tracks + t * A2_DISK_TRACK_NIBBLES;
        Track tr;
        uint32_t bit = 0;
        auto put = [&tr, &bit](unsigned v, int n) {
            for (int k = n - 1; k >= 0; k--) {
                if ((bit >> 3) >= tr.bits.size()) tr.bits.push_back(0);
                if ((v >> k) & 1) tr.bits[bit >> 3] |= static_cast<unsigned char>(0x80 >> (bit & 7));
                bit++;
            }
        };
        for (int i = 0; i < A2_DISK_TRACK_NIBBLES; i++) {
            bool sync;
            if (from_sectors) {
                // The gaps of a built slot: before the address field, between
                // the fields, after the data field.
                const int o = i % A2_DISK_SLOT_NIBBLES;
                sync = o < 21 || (o >= 35 && o < 52) || o >= 401;
            } else {
                int run = 0;
                for (int k = i - 4; k <= i + 4; k++) {
                    const int j = (k + A2_DISK_TRACK_NIBBLES) % A2_DISK_TRACK_NIBBLES;
                    run = nib[j] == a2_disk_gap ? run + 1 : (k < i ? 0 : run);
                    if (k >= i && nib[j] != a2_disk_gap) break;
                }
                sync = nib[i] == a2_disk_gap && run >= 5;
            }
            put(nib[i], 8);
            if (sync) put(0, 2);
        }
        tr.count = bit;
        w->tracks.push_back(std::move(tr));
        // The track and the quarter tracks beside it.
        for (int q = t * 4 - 1; q <= t * 4 + 1; q++)
            if (q >= 0 && q < QUARTER_TRACKS) w->tmap[q] = static_cast<unsigned char>(t);
    }
    w->quarter = head_quarter(drive2);
    w->last = A2_CLOCK;
    woz[drive2] = std::move(w);
}

bool a2_woz_loaded(int drive2) { return drive2 >= 0 && drive2 <= 1 && woz[drive2] != nullptr; }

void a2_woz_eject(int drive2) {
    if (drive2 >= 0 && drive2 <= 1) woz[drive2].reset();
}

void a2_woz_swap(void) { std::swap(woz[0], woz[1]); }

void a2_woz_reset(void) {
    motor_on = false;
    motor_stopping = false;
    motor_off_at = 0;
    woz[0].reset();
    woz[1].reset();
}

const char *a2_woz_title(int drive2) {
    return a2_woz_loaded(drive2) ? woz[drive2]->title.c_str() : "";
}

std::vector<unsigned char> a2_woz_file(int drive2, size_t at_least) {
    std::vector<unsigned char> f;
    if (!a2_woz_loaded(drive2)) return f;
    const Disk &w = *woz[drive2];
    const unsigned char magic[8] = {'W', 'O', 'Z', '2', 0xFF, 0x0A, 0x0D, 0x0A};
    f.assign(magic, magic + 8);
    put32(f, 0);  // CRC, filled in last
    // The tracks the map uses, in their order, renumbered from 0: version 2
    // has room for 160 (a version 1 file or tracks written since may number
    // them past that).
    unsigned char number[NO_TRACK];
    std::memset(number, NO_TRACK, sizeof number);
    std::vector<const Track *> kept;
    for (size_t t = 0; t < w.tracks.size() && t < NO_TRACK; t++) {
        bool mapped = false;
        for (unsigned char m : w.tmap) mapped = mapped || m == t;
        if (!mapped || w.tracks[t].count == 0 || kept.size() >= static_cast<size_t>(QUARTER_TRACKS)) continue;
        number[t] = static_cast<unsigned char>(kept.size());
        kept.push_back(&w.tracks[t]);
    }
    // A track keeps the blocks the file gave it: a save then never comes
    // out shorter than the file it replaces.
    auto blocks_of = [](const Track &t) { return std::max(t.blocks, (t.bits.size() + BLOCK - 1) / BLOCK); };
    // INFO, TMAP and TRKS in this order put the tracks' blocks from block 3.
    unsigned char info[INFO_SIZE];
    std::memcpy(info, w.info, INFO_SIZE);
    if (info[INFO_VERSION] < 2) {
        std::memset(info + INFO_SIDES, 0, INFO_SIZE - INFO_SIDES);
        info[INFO_SIDES] = 1;
        info[INFO_TIMING] = static_cast<unsigned char>(w.timing);
    }
    info[INFO_VERSION] = 2;
    info[INFO_WRITE_PROTECTED] = A2_DISK_WRPROTECT[drive2] ? 1 : 0;
    size_t largest = 0;
    for (const Track *t : kept) largest = std::max(largest, blocks_of(*t));
    info[INFO_LARGEST] = static_cast<unsigned char>(largest);
    info[INFO_LARGEST + 1] = static_cast<unsigned char>(largest >> 8);
    put32(f, chunk_id("INFO"));
    put32(f, INFO_SIZE);
    f.insert(f.end(), info, info + INFO_SIZE);
    put32(f, chunk_id("TMAP"));
    put32(f, QUARTER_TRACKS);
    for (unsigned char m : w.tmap) f.push_back(m == NO_TRACK ? NO_TRACK : number[m]);
    std::vector<unsigned char> data;
    std::vector<unsigned char> table;
    size_t block = 3;
    for (int t = 0; t < QUARTER_TRACKS; t++) {
        if (static_cast<size_t>(t) < kept.size()) {
            const Track &tr = *kept[t];
            const size_t blocks = blocks_of(tr);
            put16(table, static_cast<unsigned>(block));
            put16(table, static_cast<unsigned>(blocks));
            put32(table, tr.count);
            data.insert(data.end(), tr.bits.begin(), tr.bits.end());
            data.resize(data.size() + blocks * BLOCK - tr.bits.size(), 0);
            block += blocks;
        } else {
            put16(table, 0);
            put16(table, 0);
            put32(table, 0);
        }
    }
    std::vector<unsigned char> tail;
    if (w.has_meta) {
        put32(tail, chunk_id("META"));
        put32(tail, static_cast<uint32_t>(w.meta.size()));
        tail.insert(tail.end(), w.meta.begin(), w.meta.end());
    }
    for (const auto &c : w.extra) {
        put32(tail, c.first);
        put32(tail, static_cast<uint32_t>(c.second.size()));
        tail.insert(tail.end(), c.second.begin(), c.second.end());
    }
    // Still shorter than asked (a file laid out with room to spare): the
    // track area takes the rest, after the last track's blocks.
    const size_t total = f.size() + CHUNK_HEAD + table.size() + data.size() + tail.size();
    if (total < at_least) data.resize(data.size() + (at_least - total), 0);
    put32(f, chunk_id("TRKS"));
    put32(f, static_cast<uint32_t>(table.size() + data.size()));
    f.insert(f.end(), table.begin(), table.end());
    f.insert(f.end(), data.begin(), data.end());
    f.insert(f.end(), tail.begin(), tail.end());
    const uint32_t crc = a2_woz_crc32(f.data() + HEADER, f.size() - HEADER);
    for (int i = 0; i < 4; i++) f[8 + i] = static_cast<unsigned char>(crc >> (8 * i));
    return f;
}

std::vector<unsigned char> a2_woz_track_nibbles(int drive2, int tr) {
    std::vector<unsigned char> out;
    if (!a2_woz_loaded(drive2)) return out;
    Disk &w = *woz[drive2];
    const Track *t = track_at(w, tr * 4);
    if (t == nullptr) return out;
    // The shift logic over two turns: the first brings it into step, the
    // second gives the nibbles of one turn.
    unsigned char sr = 0;
    for (uint32_t i = 0; i < 2 * t->count; i++) {
        const uint32_t p = i % t->count;
        const unsigned bit = (t->bits[p >> 3] >> (7 - (p & 7))) & 1;
        if (sr & 0x80) sr = 0;
        sr = static_cast<unsigned char>((sr << 1) | bit);
        if ((sr & 0x80) && i >= t->count) out.push_back(sr);
    }
    return out;
}

bool a2_woz_io(unsigned reg, unsigned char ch, unsigned char *out) {
    const int d = a2_disk_drive2;
    Disk *w = (d == 0 || d == 1) && A2_DISK_PRODOS_ORDER[d] == A2_DISK_LAYOUT_WOZ ? woz[d].get() : nullptr;
    if (w != nullptr) catch_up(d, *w);
    if (reg == REG_MOTOR_ON) {
        motor_on = true;
        motor_stopping = false;
    } else if (reg == REG_MOTOR_OFF) {
        if (motor_on) {
            motor_on = false;
            motor_stopping = true;
            motor_off_at = static_cast<int32_t>(static_cast<uint32_t>(A2_CLOCK) + A2_WOZ_SPINDOWN_CYCLES);
        }
    } else if (reg == REG_DRIVE1 || reg == REG_DRIVE2) {
        // The drive now selected starts turning from here.
        const int nd = reg == REG_DRIVE2 ? 1 : 0;
        if (woz[nd]) woz[nd]->last = A2_CLOCK;
    }
    if (w == nullptr || reg <= REG_PHASE_LAST || reg < REG_Q6L) return false;
    switch (reg) {
        case REG_Q6L:
            *out = w->latch;
            break;
        case REG_Q6H:
            if (a2_disk_write) a2_disk_wr_reg = ch;  // the data register loads
            *out = w->latch;
            break;
        case REG_Q7L:
            a2_disk_write = 0;
            *out = A2_DISK_WRPROTECT[d] ? 0xFF : 0;
            break;
        default:  // Q7H: write mode, the register loads
            a2_disk_write = 1;
            a2_disk_wr_reg = ch;
            *out = 0;
            break;
    }
    return true;
}

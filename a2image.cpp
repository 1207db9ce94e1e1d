// a2image.cpp - image kind detection, load messages and the 2MG container.
#include "a2image.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "a2disk.h"
#include "a2file.h"

namespace {

// These four bytes must follow WOZ1 or WOZ2 in full; a file that has only the letters is judged by
// its name instead.
constexpr unsigned char WOZ_TAIL[4] = {0xFF, 0x0A, 0x0D, 0x0A};
constexpr size_t WOZ_MAGIC_LEN = 8;

// 2MG header offsets, all little-endian.
constexpr size_t H_MAGIC = 0;
constexpr size_t H_HEADER_SIZE = 8;
constexpr size_t H_VERSION = 10;
constexpr size_t H_FORMAT = 12;
constexpr size_t H_FLAGS = 16;
constexpr size_t H_BLOCKS = 20;
constexpr size_t H_DATA_OFFSET = 24;
constexpr size_t H_DATA_LENGTH = 28;
constexpr size_t H_COMMENT_OFFSET = 32;
constexpr size_t H_CREATOR_OFFSET = 40;
constexpr uint32_t FLAG_LOCKED = 0x80000000u;
constexpr uint32_t FLAG_VOLUME = 0x100u;   // the low byte holds the volume
constexpr uint32_t BLOCK_BYTES = 512;
constexpr char CREATOR[4] = {'A', '2', 'E', '!'};

// One message for the whole program: a new one overwrites the last, and a pointer from
// a2_image_error shows whatever was set most recently.
char image_error[160];

// Built byte by byte, so neither the host's byte order nor the alignment of p matters. The casts
// come before the shifts because a top byte of 0x80 or more would not fit a signed int.
uint32_t get32(const unsigned char *p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
unsigned get16(const unsigned char *p) { return p[0] | (static_cast<unsigned>(p[1]) << 8); }
void put32(unsigned char *p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void put16(unsigned char *p, unsigned v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

// Only the name's characters are lowered, so suffix must be given in lower case: GAME.PO matches
// ".po". A null name matches nothing.
bool ends_with(const char *s, const char *suffix) {
    if (s == nullptr) return false;
    const size_t n = std::strlen(s), k = std::strlen(suffix);
    if (n < k) return false;
    for (size_t i = 0; i < k; i++)
        if (std::tolower(static_cast<unsigned char>(s[n - k + i])) != suffix[i]) return false;
    return true;
}

}  // namespace

const char *a2_image_error(void) { return image_error; }

// Text beyond 159 characters is cut; null clears the message just as "" does.
void a2_image_set_error(const char *msg) {
    std::snprintf(image_error, sizeof image_error, "%s", msg ? msg : "");
}

// Content outranks the name: a renamed WOZ or 2MG file is still recognised by its first bytes.
// With n 0 head is never touched, so it may be null, which is how a2_hdisk_save_as picks a format
// from the name alone.
A2ImageKind a2_image_kind_of(const unsigned char *head, size_t n, uint64_t size, const char *name) {
    A2ImageKind k;
    if (n >= WOZ_MAGIC_LEN && head[0] == 'W' && head[1] == 'O' && head[2] == 'Z' &&
        (head[3] == '1' || head[3] == '2') && std::memcmp(head + 4, WOZ_TAIL, 4) == 0) {
        k.kind = A2_IMAGE_WOZ;
        return k;
    }
    if (n >= A2_2MG_HEADER_SIZE && std::memcmp(head, "2IMG", 4) == 0) {
        k.kind = A2_IMAGE_2MG;
        const uint32_t format = get32(head + H_FORMAT);
        uint32_t len = get32(head + H_DATA_LENGTH);
        // A ProDOS header may leave the length at zero and give only blocks: 1600 blocks count as
        // 819200 bytes.
        if (len == 0 && format == A2_2MG_FORMAT_PRODOS) len = get32(head + H_BLOCKS) * BLOCK_BYTES;
        // Exactly the floppy size still counts as a floppy, and nibble data is never a hard disk
        // whatever its length.
        k.hard = format != A2_2MG_FORMAT_NIB && len > static_cast<uint32_t>(A2_DISK_DSK_SIZE);
        return k;
    }
    if (ends_with(name, ".woz")) k.kind = A2_IMAGE_WOZ;
    else if (ends_with(name, ".2mg") || ends_with(name, ".2img")) k.kind = A2_IMAGE_2MG;
    else if (ends_with(name, ".nib")) k.kind = A2_IMAGE_NIB;
    else if (ends_with(name, ".hdv")) k.kind = A2_IMAGE_HDV;
    else if (ends_with(name, ".po")) k.kind = A2_IMAGE_PO;
    else k.kind = A2_IMAGE_DSK;
    // A sector image larger than a floppy is a hard disk's, unless its name
    // says floppy.
    if (k.kind == A2_IMAGE_HDV ||
        (k.kind == A2_IMAGE_PO && size > static_cast<uint64_t>(A2_DISK_DSK_SIZE)) ||
        (k.kind == A2_IMAGE_DSK && size > static_cast<uint64_t>(A2_DISK_DSK_SIZE) &&
         !ends_with(name, ".dsk") && !ends_with(name, ".do")))
        k.hard = true;
    return k;
}

namespace {

constexpr bool AS_PRODOS = true, AS_DOS = false;

// Sector s (DOS numbering) of track t as the image holds it in either
// order, or none past the file's end.
const unsigned char *sector_(const unsigned char *img, size_t n, int t, int s, bool prodos) {
    if (t < 0 || t >= A2_DISK_TRACKS || s < 0 || s >= A2_DISK_SECTORS) return nullptr;
    const size_t at = static_cast<size_t>(t * A2_DISK_SECTORS + (prodos ? a2_disk_sector_pmap[s] : s)) *
                      A2_DISK_SECTOR_BYTES;
    return at + A2_DISK_SECTOR_BYTES <= n ? img + at : nullptr;
}

// The first half of ProDOS block b: its ProDOS sector 2b is the DOS
// sector that ProDOS order puts there (the map is its own inverse).
const unsigned char *block_(const unsigned char *img, size_t n, int b, bool prodos) {
    return sector_(img, n, b / 8, a2_disk_sector_pmap[(b % 8) * 2], prodos);
}

unsigned word_(const unsigned char *p) { return p[0] | (static_cast<unsigned>(p[1]) << 8); }

// A volume directory at block 2: the key block's header (storage type $F,
// a ProDOS name, entries of $27 bytes, 13 a block) and a chain of
// directory blocks whose back links agree.
bool prodos_directory_(const unsigned char *img, size_t n, bool prodos) {
    constexpr int KEY = 2, MAX_BLOCKS = 280;
    const unsigned char *key = block_(img, n, KEY, prodos);
    if (key == nullptr || word_(key) != 0 || (key[4] >> 4) != 0xF) return false;
    const int len = key[4] & 0x0F;
    if (len == 0 || key[5] < 'A' || key[5] > 'Z') return false;
    for (int i = 1; i < len; i++) {
        const unsigned char c = key[5 + i];
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.')) return false;
    }
    if (key[0x23] != 0x27 || key[0x24] != 0x0D) return false;
    // At most a floppy's worth of directory blocks, each pointing back.
    int prev = KEY;
    unsigned next = word_(key + 2);
    for (int hops = 0; next != 0; hops++) {
        if (next >= static_cast<unsigned>(MAX_BLOCKS) || hops >= 16) return false;
        const unsigned char *b = block_(img, n, static_cast<int>(next), prodos);
        if (b == nullptr || word_(b) != static_cast<unsigned>(prev)) return false;
        prev = static_cast<int>(next);
        next = word_(b + 2);
    }
    return true;
}

// DOS 3.3's VTOC at track 17 sector 0 (the same place in both orders):
// the catalog's first sector on track 17, 122 pairs a list sector, 16
// sectors of 256 bytes a track.
bool dos_vtoc_(const unsigned char *img, size_t n) {
    constexpr int VTOC_TRACK = 17;
    const unsigned char *v = sector_(img, n, VTOC_TRACK, 0, AS_DOS);
    return v != nullptr && v[1] == VTOC_TRACK && v[2] >= 1 && v[2] < A2_DISK_SECTORS && v[0x27] == 122 &&
           v[0x35] == A2_DISK_SECTORS && word_(v + 0x36) == A2_DISK_SECTOR_BYTES;
}

// How many catalog sectors the chain from the VTOC runs through in one
// order before it ends (track 0) or leaves track 17: in the wrong order
// the links lead to other sectors of the track, and the chain is cut short.
int catalog_length_(const unsigned char *img, size_t n, bool prodos) {
    constexpr int CATALOG_TRACK = 17;
    const unsigned char *v = sector_(img, n, CATALOG_TRACK, 0, AS_DOS);
    int t = v[1], s = v[2], length = 0;
    unsigned seen = 0;
    while (t == CATALOG_TRACK && s >= 1 && s < A2_DISK_SECTORS && !(seen & (1u << s))) {
        seen |= 1u << s;
        const unsigned char *c = sector_(img, n, t, s, prodos);
        if (c == nullptr) break;
        length++;
        t = c[1];
        s = c[2];
    }
    return length;
}

}  // namespace

int a2_image_sector_order(const unsigned char *img, size_t n) {
    if (img == nullptr) return A2_IMAGE_NONE;
    int prodos_says = A2_IMAGE_NONE, dos_says = A2_IMAGE_NONE;
    const bool dir_po = prodos_directory_(img, n, AS_PRODOS), dir_do = prodos_directory_(img, n, AS_DOS);
    if (dir_po != dir_do) prodos_says = dir_po ? A2_IMAGE_PO : A2_IMAGE_DSK;
    if (dos_vtoc_(img, n)) {
        const int po = catalog_length_(img, n, AS_PRODOS), dos = catalog_length_(img, n, AS_DOS);
        if (po != dos) dos_says = po > dos ? A2_IMAGE_PO : A2_IMAGE_DSK;
    }
    if (prodos_says == A2_IMAGE_NONE) return dos_says;
    if (dos_says == A2_IMAGE_NONE || dos_says == prodos_says) return prodos_says;
    return A2_IMAGE_NONE;  // the two disagree
}

// A null, empty, absent or unopenable path gives the default kind and sets no message; the load
// that follows reports the reason.
A2ImageKind a2_image_kind(const char *path) {
    A2ImageKind k;
    if (path == nullptr || path[0] == '\0') return k;
    // Only a regular file is opened: the open of a pipe could block. Any
    // other name is judged by the name alone.
    struct stat st;
    if (stat(path, &st) != 0) return k;
    if (!S_ISREG(st.st_mode)) return a2_image_kind_of(nullptr, 0, 0, path);
    a2_file_ptr f(std::fopen(path, "rb"));
    if (!f) return k;
    unsigned char head[A2_2MG_HEADER_SIZE];
    // A file shorter than the header gives a smaller n, which makes the content tests fall through
    // to the name.
    const size_t n = std::fread(head, 1, sizeof head, f.get());
    return a2_image_kind_of(head, n, static_cast<uint64_t>(st.st_size), path);
}

// Reads at most max bytes; a longer file yields its first max bytes and still succeeds. After a
// read error the result is false, but out keeps what had arrived.
bool a2_image_read_file(const char *path, size_t max, std::vector<unsigned char> &out) {
    out.clear();
    // Through the file layer: a name that is no regular file is never opened.
    a2_file_ptr f(a2_file_open_input(path, 0, UINT64_MAX));
    if (!f) return false;
    // Straight into the buffer: the iPod's stack has no room for a chunk.
    constexpr size_t CHUNK = 65536;
    while (out.size() < max) {
        const size_t at = out.size();
        const size_t want = max - at < CHUNK ? max - at : CHUNK;
        // Grown before the read and trimmed to what arrived: with max 100000 a large file comes in
        // as 65536 and then 34464 bytes.
        out.resize(at + want);
        const size_t got = std::fread(out.data() + at, 1, want, f.get());
        out.resize(at + got);
        // A short read means end of file or an error; the ferror test below tells them apart.
        if (got < want) break;
    }
    return !std::ferror(f.get());
}

bool a2_image_peek(const char *path, std::vector<unsigned char> &out) {
    // One byte past the limit tells a file that is too large from one that
    // is not: it is refused, never read cut.
    if (a2_image_read_file(path, A2_IMAGE_MAX_FILE + 1, out)) {
        if (out.size() <= A2_IMAGE_MAX_FILE) return true;
        out.clear();
        const A2ImageKind k = a2_image_kind(path);
        char msg[160];
        std::snprintf(msg, sizeof msg, "%s image too large: more than the %zu bytes the emulator reads of it (a 32 MB disk and its chunks)",
                      k.kind == A2_IMAGE_WOZ ? "WOZ" : k.kind == A2_IMAGE_2MG ? "2MG" : "disk", A2_IMAGE_MAX_FILE);
        a2_image_set_error(msg);
        return false;
    }
    a2_image_set_error("cannot be read");
    return false;
}

// Every check comes before the first write to out, so a refused file leaves out as it was. The
// disk data itself is not copied: out only records where it lies, and the caller must take it from
// file.
bool a2_2mg_parse(const unsigned char *file, size_t n, A2TwoImg &out) {
    if (n < A2_2MG_HEADER_SIZE || std::memcmp(file + H_MAGIC, "2IMG", 4) != 0) {
        a2_image_set_error("not a 2MG image: no 2IMG header");
        return false;
    }
    const unsigned hsize = get16(file + H_HEADER_SIZE);
    const unsigned version = get16(file + H_VERSION);
    const uint32_t format = get32(file + H_FORMAT);
    const uint32_t flags = get32(file + H_FLAGS);
    uint32_t off = get32(file + H_DATA_OFFSET);
    uint32_t len = get32(file + H_DATA_LENGTH);
    if (hsize < A2_2MG_HEADER_SIZE || version > 1) {
        a2_image_set_error("2MG image: unknown header size or version");
        return false;
    }
    if (format > static_cast<uint32_t>(A2_2MG_FORMAT_NIB)) {
        a2_image_set_error("2MG image: unknown image format");
        return false;
    }
    if (len == 0 && format == A2_2MG_FORMAT_PRODOS) {
        // Multiplied in 64 bits, since 8388608 blocks already make 2^32 bytes, which would wrap to
        // zero in 32.
        const uint64_t b = static_cast<uint64_t>(get32(file + H_BLOCKS)) * BLOCK_BYTES;
        if (b > UINT32_MAX) {
            a2_image_set_error("2MG image: block count too large");
            return false;
        }
        len = static_cast<uint32_t>(b);
    }
    // An offset that points inside the header, zero included, cannot be real; the data is then
    // taken to start right after the header.
    if (off < A2_2MG_HEADER_SIZE) off = static_cast<uint32_t>(hsize);
    // The sum is 64-bit so that a huge length cannot wrap past the test. The copies into head and
    // tail below rely on this bound.
    if (static_cast<uint64_t>(off) + len > n || len == 0) {
        a2_image_set_error("2MG image: the data lies outside the file (truncated?)");
        return false;
    }
    out.format = static_cast<int>(format);
    out.locked = (flags & FLAG_LOCKED) != 0;
    // Flags of 0x1FE give volume 254; without the volume bit the low byte is ignored and -1 stands
    // for none.
    out.volume = (flags & FLAG_VOLUME) ? static_cast<int>(flags & 0xFF) : -1;
    out.data_offset = off;
    out.data_length = len;
    // Everything before the data is kept, including bytes between header and data, so a rebuilt
    // file has its data at the same offset.
    out.head.assign(file, file + off);
    out.tail.assign(file + off + len, file + n);
    return true;
}

// Joins head, data and tail again, patching only the fields that depend on the data's length.
// c.data_length must still be the length the head and tail were taken with, as the chunk offsets
// are moved by the difference.
std::vector<unsigned char> a2_2mg_build(const A2TwoImg &c, const unsigned char *data,
                                        size_t data_len) {
    std::vector<unsigned char> f(c.head);
    if (f.size() < A2_2MG_HEADER_SIZE) f.resize(A2_2MG_HEADER_SIZE, 0);
    const uint32_t len = static_cast<uint32_t>(data_len);
    // Signed, because the data may also have become shorter.
    const int64_t grow = static_cast<int64_t>(len) - static_cast<int64_t>(c.data_length);
    put32(&f[H_FORMAT], static_cast<uint32_t>(c.format));
    put32(&f[H_DATA_LENGTH], len);
    if (c.format == A2_2MG_FORMAT_PRODOS) put32(&f[H_BLOCKS], len / BLOCK_BYTES);
    // Chunks behind the data move with its end.
    for (size_t at : {H_COMMENT_OFFSET, H_CREATOR_OFFSET}) {
        const uint32_t o = get32(&f[at]);
        // Zero means no chunk, and a chunk in front of the data stays put. With data at 64 growing
        // from 819200 to 819712 bytes, a comment at 819264 moves to 819776.
        if (o != 0 && o >= c.data_offset + c.data_length)
            put32(&f[at], static_cast<uint32_t>(static_cast<int64_t>(o) + grow));
    }
    f.insert(f.end(), data, data + data_len);
    f.insert(f.end(), c.tail.begin(), c.tail.end());
    return f;
}

// Makes only the header: the length and block fields stay zero until a2_2mg_build fills them in,
// so the result must go through it before it is written.
A2TwoImg a2_2mg_new(int format, size_t data_len) {
    A2TwoImg c;
    c.format = format;
    c.data_offset = A2_2MG_HEADER_SIZE;
    c.data_length = static_cast<uint32_t>(data_len);
    c.head.assign(A2_2MG_HEADER_SIZE, 0);
    std::memcpy(&c.head[H_MAGIC], "2IMG", 4);
    std::memcpy(&c.head[4], CREATOR, 4);
    put16(&c.head[H_HEADER_SIZE], A2_2MG_HEADER_SIZE);
    put16(&c.head[H_VERSION], 1);
    put32(&c.head[H_FORMAT], static_cast<uint32_t>(format));
    if (format == A2_2MG_FORMAT_DOS) put32(&c.head[H_FLAGS], FLAG_VOLUME | 254);
    put32(&c.head[H_DATA_OFFSET], A2_2MG_HEADER_SIZE);
    return c;
}

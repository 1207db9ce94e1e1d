// a2fs_prodos.cpp - ProDOS directories, index blocks and the volume
// bitmap, read and changed over a volume of 512-byte blocks.
//
// A directory is a chain of blocks (previous and next pointers in bytes
// 0-3) of 13 entries of 39 bytes from byte 4; the key block's first entry
// is the directory's header (the volume's: its name, file count, bitmap
// block and total blocks; a subdirectory's: its parent's block and entry).
// A file entry holds the storage type and name length, the name, file
// type, key block, blocks used, end of file (3 bytes), creation date,
// access, aux type, modification date and its directory's key block. A
// seedling's key block is its data; a sapling's an index block (256 block
// numbers, low bytes then high bytes); a tree's a master index of up to
// 128 index blocks. Block 0 in an index is a hole that reads as zeros. The
// bitmap has a bit per block, most significant first, set when it is free.
#include "a2fs_prodos.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

constexpr size_t BLOCK = 512;
constexpr int VOLDIR = 2;
constexpr int ENTRY = 0x27;
constexpr int PER_BLOCK = 0x0D;
constexpr int DEPTH_MAX = 64;  // directories inside directories, as far as a reader follows
constexpr int ST_SEEDLING = 1, ST_SAPLING = 2, ST_TREE = 3, ST_EXTENDED = 5, ST_DIR = 0xD, ST_SUBHEAD = 0xE,
              ST_VOLHEAD = 0xF;
// The bits, highest first: 0x80 destroy, 0x40 rename, 0x20 backup, 0x02 write, 0x01 read. Together
// they make 0xE3.
constexpr unsigned char ACCESS_NEW = 0xE3;   // destroy, rename, backup, write, read
// Locking clears these three bits together. A listing shows an entry as locked when even one of
// them is clear, while remove looks at 0x80 alone and rename at 0x40 alone.
constexpr unsigned char ACCESS_LOCK = 0xC2;  // destroy, rename, write
constexpr uint32_t EOF_MAX = 0xFFFFFF;

// Numbers on disk are little-endian: the bytes 0x34 0x12 read as 0x1234. Going byte by byte keeps
// this independent of the host's byte order and of alignment.
unsigned w16(const unsigned char *p) { return p[0] | (p[1] << 8); }
void put16(unsigned char *p, unsigned v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
uint32_t w24(const unsigned char *p) { return p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16); }

// A read-only view that refers to the caller's bytes and does not copy them. open_vol fills in
// total and bitmap, and until it has succeeded blk and free have no valid bounds. A change keeps
// its Vol on the unchanged volume while it writes to a separate copy, so lookups made through v
// during a change still see the old state.
struct Vol {
    const A2Bytes &b;
    unsigned total = 0;   // blocks, by the header, within the image
    unsigned bitmap = 0;  // first bitmap block
    // No bounds check here: callers compare n with total first, and open_vol has made sure that
    // total does not exceed the image.
    const unsigned char *blk(unsigned n) const { return b.data() + n * BLOCK; }
    // One bitmap block covers 512 * 8 = 4096 blocks. Block 10 is in byte 1 at shift 7 - 2 = 5, the
    // third bit from the top; block 4096 starts the second bitmap block.
    bool free(unsigned n) const { return (blk(bitmap + n / 4096)[(n % 4096) / 8] >> (7 - n % 8)) & 1; }
};

std::string bnum(unsigned n) { return "block " + std::to_string(n); }
std::string count_of(size_t n, const char *what) { return std::to_string(n) + " " + what + (n == 1 ? "" : "s"); }

// Every public function but format and the type and name helpers starts here, directly or through
// begin_change. It checks just enough for the other readers to index the image: the header's
// shape, the block count and the bitmap's place. Chains and files are checked as they are walked.
bool open_vol(const A2Bytes &b, Vol &v, std::string &err) {
    // Seven blocks are the least that format's layout needs: two in front, four of directory and
    // one of bitmap. This also keeps the read of block 2 below inside the image.
    if (b.size() < 7 * BLOCK || b.size() % BLOCK != 0) {
        err = "not a ProDOS volume: too small";
        return false;
    }
    const unsigned char *k = b.data() + VOLDIR * BLOCK;
    // k points at the block, not at the header, so these offsets are 4 higher than those used from
    // an entry pointer: k[0x23] is the entry length found elsewhere at h[0x1F].
    if (w16(k) != 0 || (k[4] >> 4) != ST_VOLHEAD || (k[4] & 15) == 0 || k[0x23] != ENTRY || k[0x24] != PER_BLOCK) {
        err = "no ProDOS volume directory at block 2";
        return false;
    }
    v.total = w16(k + 0x29);
    v.bitmap = w16(k + 0x27);
    const unsigned have = static_cast<unsigned>(b.size() / BLOCK);
    // An image may hold more blocks than the volume counts, and the surplus is ignored. It may not
    // hold fewer, because blk relies on total as its limit.
    if (v.total < 7 || v.total > have) {
        err = "the volume directory is damaged: it counts " + std::to_string(v.total) + " blocks, the image holds " +
              std::to_string(have);
        return false;
    }
    // Rounded up to whole bitmap blocks: 280 blocks need 1, 4096 need 1, 4097 need 2.
    const unsigned maps = (v.total + 4095) / 4096;
    if (v.bitmap < 3 || v.bitmap + maps > v.total) {
        err = "the volume directory is damaged: its bitmap (" + bnum(v.bitmap) + ") lies outside the volume";
        return false;
    }
    return true;
}

struct Ent {
    unsigned block;  // the directory block holding it
    int index;       // 0-12 in that block
};

// A directory's blocks in chain order, from its key block.
bool dir_chain(const Vol &v, unsigned key, std::vector<unsigned> &out, std::string &err, const std::string &what) {
    // One flag per block stops a chain that links back to itself. Without it a damaged next
    // pointer would keep the loop running and out growing for good.
    std::vector<bool> seen(v.total, false);
    for (unsigned n = key; n != 0;) {
        if (n >= v.total) {
            err = what + " is damaged: it links to " + bnum(n) + ", outside the volume";
            return false;
        }
        if (seen[n]) {
            err = what + " is damaged: its chain of blocks loops back to " + bnum(n);
            return false;
        }
        seen[n] = true;
        out.push_back(n);
        // Only the next pointer is followed. The previous pointer in bytes 0-1 is not compared
        // with the block the walk came from.
        n = w16(v.blk(n) + 2);
    }
    return true;
}

std::string entry_name(const unsigned char *e) { return a2_fs_plain(e + 1, e[0] & 15); }
int storage(const unsigned char *e) { return e[0] >> 4; }

// The date word is yyyyyyymmmmddddd: 7 bits of year, 4 of month, 5 of day. Minutes are in byte 2
// and hours in byte 3. A zero date means none was set and gives an empty string.
std::string date_of(const unsigned char *p) {
    const unsigned d = w16(p);
    if (d == 0) return "";
    int year = static_cast<int>(d >> 9);
    // Two-digit years below 40 belong to the 2000s: 24 gives 2024, 99 gives 1999, 40 gives 1940.
    year += year < 40 ? 2000 : 1900;
    char s[32];
    std::snprintf(s, sizeof s, "%04d-%02u-%02u %02u:%02u", year, (d >> 5) & 15, d & 31, p[3] & 31u, p[2] & 63u);
    return s;
}

// Writes the four bytes that date_of reads, in local time. A when of 0 asks for the current time,
// so the epoch itself cannot be stamped.
void stamp(unsigned char *p, std::time_t when) {
    if (when == 0) when = std::time(nullptr);
    std::tm tm{};
    localtime_r(&when, &tm);
    // tm_year counts from 1900, so 2024 is 124 and is stored as 24, which date_of turns back into
    // 2024. tm_mon counts from 0, hence the + 1.
    const unsigned d = static_cast<unsigned>(((tm.tm_year % 100) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    put16(p, d);
    p[2] = static_cast<unsigned char>(tm.tm_min);
    p[3] = static_cast<unsigned char>(tm.tm_hour);
}

// The path's parts, the volume's own name in front taken off.
std::vector<std::string> split(const Vol &v, const std::string &path) {
    // Empty parts are dropped, so doubled and trailing slashes do no harm, and parts are
    // upper-cased to match the names on disk.
    std::vector<std::string> parts;
    std::string cur;
    for (char c : path) {
        if (c == '/') {
            if (!cur.empty()) parts.push_back(a2_fs_upper(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(a2_fs_upper(cur));
    // The volume name is taken off only after a leading slash. On a volume called WORK, /WORK/A
    // gives A, but WORK/A still looks for a directory WORK. A path of just /WORK gives no parts,
    // which stands for the volume directory.
    if (!path.empty() && path[0] == '/' && !parts.empty() && parts[0] == entry_name(v.blk(VOLDIR) + 4))
        parts.erase(parts.begin());
    return parts;
}

// Finds name among the entries of the directory at key.
bool find_in(const Vol &v, unsigned key, const std::string &name, Ent &found, std::string &err,
             const std::string &what) {
    // The whole chain is walked before any entry is compared, so damage in a later block fails the
    // search even if the name is in the first one.
    std::vector<unsigned> chain;
    if (!dir_chain(v, key, chain, err, what)) return false;
    for (size_t i = 0; i < chain.size(); i++)
        for (int e = i == 0 ? 1 : 0; e < PER_BLOCK; e++) {
            const unsigned char *p = v.blk(chain[i]) + 4 + ENTRY * e;
            // A storage type of 0 marks a free slot. It must be tested before the name, because a
            // slot may still hold other bytes of a removed entry.
            if (storage(p) != 0 && entry_name(p) == name) {
                found = {chain[i], e};
                return true;
            }
        }
    err = "no " + name + " in " + what;
    return false;
}

const unsigned char *at(const Vol &v, const Ent &e) { return v.blk(e.block) + 4 + ENTRY * e.index; }

// Walks path: dir_key receives the key block of the directory that holds
// the last part (the volume directory for a path of one part).
bool resolve(const Vol &v, const std::vector<std::string> &parts, unsigned &dir_key, Ent *last, std::string &err) {
    // With no parts this returns true with the volume directory's key and leaves last untouched.
    // Callers that go on to use last therefore turn away an empty path first.
    dir_key = VOLDIR;
    std::string what = "the volume directory";
    for (size_t i = 0; i < parts.size(); i++) {
        Ent e;
        if (!find_in(v, dir_key, parts[i], e, err, what)) return false;
        if (i + 1 == parts.size()) {
            // The last part may be a file or a directory; the caller decides which it accepts.
            // Only the parts before it have to be directories.
            if (last) *last = e;
            return true;
        }
        const unsigned char *p = at(v, e);
        if (storage(p) != ST_DIR) {
            err = parts[i] + " is not a directory";
            return false;
        }
        dir_key = w16(p + 0x11);
        what = "the directory " + parts[i];
    }
    return true;
}

// Every block of a file (key, index and data blocks), through fn; false
// with err when one lies outside the volume. Holes are not given.
bool file_blocks(const Vol &v, const unsigned char *e, const std::function<bool(unsigned, bool)> &fn, std::string &err) {
    const std::string name = entry_name(e);
    auto out_of = [&](unsigned n) {
        err = "the file " + name + " is damaged: it names " + bnum(n) + ", outside the volume";
        return false;
    };
    // count is how many of the index's slots are looked at. The low byte of slot i is at i and the
    // high byte at 256 + i, so 0x2C at x[3] and 0x01 at x[259] name block 300.
    auto index = [&](unsigned ib, unsigned count) {
        if (ib >= v.total) return out_of(ib);
        if (!fn(ib, true)) return false;
        const unsigned char *x = v.blk(ib);
        for (unsigned i = 0; i < count; i++) {
            const unsigned n = x[i] | (x[256 + i] << 8);
            if (n == 0) continue;
            if (n >= v.total) return out_of(n);
            if (!fn(n, false)) return false;
        }
        return true;
    };
    auto fork = [&](int st, unsigned key) {
        // A zero in an index is a hole, but a zero key is refused: each file owns at least its key
        // block, even when it is empty.
        if (key == 0 || key >= v.total) return out_of(key);
        switch (st) {
        case ST_SEEDLING: return fn(key, false);
        case ST_SAPLING: return index(key, 256);
        case ST_TREE: {
            if (!fn(key, true)) return false;
            const unsigned char *m = v.blk(key);
            // Only 128 slots are read, since 128 * 256 * 512 bytes is 16 MB and already covers the
            // largest 3-byte end of file.
            for (unsigned i = 0; i < 128; i++) {
                const unsigned n = m[i] | (m[256 + i] << 8);
                if (n != 0 && !index(n, 256)) return false;
            }
            return true;
        }
        default:
            err = "the file " + name + " has a storage type this tool does not read (" + std::to_string(st) + ")";
            return false;
        }
    };
    const int st = storage(e);
    const unsigned key = w16(e + 0x11);
    // An extended file's key block describes two forks, one at byte 0 and one at byte 256, each
    // starting with a storage type and a key block. Both are walked, so check and remove also
    // cover the blocks of the second fork.
    if (st == ST_EXTENDED) {
        if (key == 0 || key >= v.total) return out_of(key);
        if (!fn(key, true)) return false;
        const unsigned char *x = v.blk(key);
        return fork(x[0], w16(x + 1)) && fork(x[256], w16(x + 257));
    }
    return fork(st, key);
}

// The bytes of a fork: storage type st at key, eof long.
bool fork_bytes(const Vol &v, int st, unsigned key, uint32_t eof, const std::string &name, A2Bytes &out,
                std::string &err) {
    // Zeros come first, so a hole needs no work: its blocks are simply never copied over.
    out.assign(eof, 0);
    auto data = [&](unsigned n, size_t at) {
        // Blocks that start at or after eof are skipped before their number is checked, so a bad
        // number beyond the end of the file does not stop it from being read.
        if (n == 0 || at >= eof) return true;
        if (n >= v.total) {
            err = "the file " + name + " is damaged: it names " + bnum(n) + ", outside the volume";
            return false;
        }
        // The last block is cut at eof. For an eof of 700 the block at 512 gives 188 bytes;
        // copying all 512 would run past the end of out.
        std::memcpy(out.data() + at, v.blk(n), std::min<size_t>(BLOCK, eof - at));
        return true;
    };
    auto index = [&](unsigned ib, size_t from) {
        // A missing index block is a hole of 256 blocks, 131072 bytes, that stays zero.
        if (ib == 0) return true;
        // Borrowed for its error message: data refuses the number because it lies outside the
        // volume. When eof is 0 it succeeds instead, as there is nothing to read.
        if (ib >= v.total) return data(ib, 0);
        const unsigned char *x = v.blk(ib);
        for (unsigned i = 0; i < 256; i++)
            if (!data(x[i] | (x[256 + i] << 8), from + i * BLOCK)) return false;
        return true;
    };
    if (key >= v.total) return data(key, 0);
    switch (st) {
    case ST_SEEDLING: return data(key, 0);
    case ST_SAPLING: return index(key, 0);
    case ST_TREE: {
        const unsigned char *m = v.blk(key);
        for (unsigned i = 0; i < 128; i++)
            if (!index(m[i] | (m[256 + i] << 8), i * 256 * BLOCK)) return false;
        return true;
    }
    default: err = "the file " + name + " is not a plain file (storage type " + std::to_string(st) + ")"; return false;
    }
}

void fill_entry(const unsigned char *p, A2FsEntry &f) {
    f.name = entry_name(p);
    f.storage = storage(p);
    f.dir = f.storage == ST_DIR;
    f.type = p[0x10];
    f.type_name = a2_prodos_type_name(f.type);
    f.blocks = w16(p + 0x13);
    f.size = w24(p + 0x15);
    f.created = date_of(p + 0x18);
    f.aux = w16(p + 0x1F);
    f.modified = date_of(p + 0x21);
    // Locked means at least one of destroy, rename and write is missing. An access byte of 0xE3 or
    // 0xC3 counts as unlocked, 0x21 as locked.
    f.locked = (p[0x1E] & ACCESS_LOCK) != ACCESS_LOCK;
}

bool list_dir(const Vol &v, unsigned key, const std::string &prefix, int depth, A2FsCatalog &cat, std::string &err,
              const std::string &what, std::vector<bool> &seen) {
    // seen is shared by the whole listing and its flags are never cleared, so the walk ends when a
    // directory's key block turns up a second time anywhere in the tree. A key outside the volume
    // is left for dir_chain to report.
    if (key < v.total && seen[key]) {
        err = what + " is damaged: it leads back to a directory above it (" + bnum(key) + ")";
        return false;
    }
    if (key < v.total) seen[key] = true;
    if (depth > DEPTH_MAX) {
        err = what + " lies deeper than " + std::to_string(DEPTH_MAX) + " directories: the tree loops";
        return false;
    }
    std::vector<unsigned> chain;
    if (!dir_chain(v, key, chain, err, what)) return false;
    for (size_t i = 0; i < chain.size(); i++)
        for (int e = i == 0 ? 1 : 0; e < PER_BLOCK; e++) {
            const unsigned char *p = v.blk(chain[i]) + 4 + ENTRY * e;
            if (storage(p) == 0) continue;
            A2FsEntry f;
            fill_entry(p, f);
            f.path = prefix + f.name;
            f.depth = depth;
            // A directory goes in before its contents, so entries come out in tree order, with
            // depth telling how far to indent.
            cat.entries.push_back(f);
            if (f.dir) {
                const unsigned sub = w16(p + 0x11);
                if (!list_dir(v, sub, f.path + "/", depth + 1, cat, err, "the directory " + f.path, seen))
                    return false;
            }
        }
    return true;
}

// The checked volume's claims: every block a directory, index or data block
// uses, once each, and marked used in the bitmap.
bool check(const Vol &v, std::string &err) {
    std::vector<std::string> owner(v.total);
    auto claim = [&](unsigned n, const std::string &who) {
        if (n >= v.total) {
            err = who + " is damaged: it names " + bnum(n) + ", outside the volume";
            return false;
        }
        // An empty owner means not yet claimed. Keeping the name rather than a flag lets the
        // message tell both users of a shared block.
        if (!owner[n].empty()) {
            err = "the volume is damaged: " + bnum(n) + " belongs to " + owner[n] + " and to " + who;
            return false;
        }
        owner[n] = who;
        if (v.free(n)) {
            err = "the bitmap is damaged: it marks " + bnum(n) + " free, but " + who + " uses it";
            return false;
        }
        return true;
    };
    // The bitmap claims its own blocks first, so a file or directory that reaches into it is found
    // as a conflict.
    for (unsigned i = 0; i < (v.total + 4095) / 4096; i++)
        if (!claim(v.bitmap + i, "the bitmap")) return false;
    // Held in a std::function because the lambda calls itself. It receives the block and index of
    // the entry that led to it, to compare with what the subdirectory's header says.
    std::function<bool(unsigned, const std::string &, int, unsigned, int)> dir;
    dir = [&](unsigned key, const std::string &what, int depth, unsigned parent_block, int parent_index) {
        if (depth > DEPTH_MAX) {
            err = what + " lies deeper than " + std::to_string(DEPTH_MAX) + " directories";
            return false;
        }
        std::vector<unsigned> chain;
        if (!dir_chain(v, key, chain, err, what)) return false;
        const unsigned char *h = v.blk(key) + 4;
        // The volume directory has no parent and open_vol has tested its header, so depth 0 is
        // left out. The header counts entries from 1 and Ent counts from 0: a directory in slot 3
        // must have 4 in its header. add_entry later follows this link back to the parent's entry.
        if (depth > 0 && ((h[0] >> 4) != ST_SUBHEAD || h[0x1F] != ENTRY || h[0x20] != PER_BLOCK ||
                          w16(h + 0x23) != parent_block || h[0x25] != parent_index + 1)) {
            err = what + " is damaged: its key block (" + bnum(key) + ") holds no header that names its parent";
            return false;
        }
        unsigned count = 0;
        for (size_t i = 0; i < chain.size(); i++) {
            // A block is claimed before its entries are followed, so a subdirectory that leads
            // back to it meets a block already taken.
            if (!claim(chain[i], what)) return false;
            for (int e = i == 0 ? 1 : 0; e < PER_BLOCK; e++) {
                const unsigned char *p = v.blk(chain[i]) + 4 + ENTRY * e;
                const int st = storage(p);
                if (st == 0) continue;
                // Files and subdirectories both count and the header does not. remove trusts this
                // total to tell whether a directory is empty.
                count++;
                const std::string name = entry_name(p);
                if (st == ST_DIR) {
                    if (!dir(w16(p + 0x11), "the directory " + name, depth + 1, chain[i], e)) return false;
                    continue;
                }
                const std::string who = "the file " + name;
                if (!file_blocks(v, p, [&](unsigned n, bool) { return claim(n, who); }, err)) return false;
            }
        }
        if (count != w16(h + 0x21)) {
            err = what + " is damaged: its header counts " + std::to_string(w16(h + 0x21)) + " entries, it holds " +
                  std::to_string(count);
            return false;
        }
        return true;
    };
    return dir(VOLDIR, "the volume directory", 0, 0, 0);
}

// Free blocks, lowest first, as ProDOS takes them.
std::vector<unsigned> free_blocks(const Vol &v, size_t want) {
    std::vector<unsigned> out;
    for (unsigned n = 0; n < v.total && out.size() < want; n++)
        if (v.free(n)) out.push_back(n);
    return out;
}

// Writes the bit in b and uses v just for the bitmap's place. b must be a copy of the volume that
// v was opened on.
void set_free(A2Bytes &b, const Vol &v, unsigned n, bool free) {
    unsigned char *m = b.data() + (v.bitmap + n / 4096) * BLOCK + (n % 4096) / 8;
    const unsigned char bit = static_cast<unsigned char>(0x80 >> (n % 8));
    *m = static_cast<unsigned char>(free ? *m | bit : *m & ~bit);
}

// The writable counterpart of Vol::blk, just as unchecked. The pointer goes into b's storage and
// is not to be used after b is resized or swapped.
unsigned char *mut(A2Bytes &b, unsigned n) { return b.data() + n * BLOCK; }

// A change's start: the volume checked, the path's parent found, the name.
struct Target {
    unsigned dir_key = VOLDIR;
    std::string name;
    std::string parent_words = "the volume directory";
};

// Only the parent has to exist. The last part is returned as typed, upper-cased but not yet tested
// as a name, which new_entry_target does next.
bool target_of(const Vol &v, const std::string &path, Target &t, std::string &err) {
    std::vector<std::string> parts = split(v, path);
    if (parts.empty()) {
        err = "no file name in " + path;
        return false;
    }
    t.name = parts.back();
    parts.pop_back();
    if (!parts.empty()) {
        Ent e;
        unsigned k;
        // k would be the directory holding the parent, which is not needed here; the parent's own
        // key block is read from its entry below.
        if (!resolve(v, parts, k, &e, err)) return false;
        const unsigned char *p = at(v, e);
        if (storage(p) != ST_DIR) {
            err = parts.back() + " is not a directory";
            return false;
        }
        t.dir_key = w16(p + 0x11);
        t.parent_words = "the directory " + parts.back();
    }
    return true;
}

// Adds an entry to the directory at key: a free one, or one in a block
// added to a subdirectory. extra: the blocks the caller takes after it.
bool add_entry(A2Bytes &b, const Vol &v, unsigned key, size_t extra, Ent &slot, std::string &err,
               const std::string &what, std::vector<unsigned> &blocks) {
    std::vector<unsigned> chain;
    if (!dir_chain(v, key, chain, err, what)) return false;
    for (size_t i = 0; i < chain.size(); i++)
        for (int e = i == 0 ? 1 : 0; e < PER_BLOCK; e++)
            if (storage(v.blk(chain[i]) + 4 + ENTRY * e) == 0) {
                slot = {chain[i], e};
                // The slot is settled first, because only then is it known whether the directory
                // needs a block of its own on top of extra.
                blocks = free_blocks(v, extra);
                if (blocks.size() < extra) {
                    err = "the disk is full: " + count_of(extra, "block") + " needed, " +
                          std::to_string(blocks.size()) + " free";
                    return false;
                }
                return true;
            }
    if (key == VOLDIR) {
        err = "the volume directory is full (it has no room to grow): put the file in a subdirectory";
        return false;
    }
    blocks = free_blocks(v, extra + 1);
    if (blocks.size() < extra + 1) {
        err = "the disk is full: " + count_of(extra + 1, "block") + " needed, " + std::to_string(blocks.size()) +
              " free";
        return false;
    }
    // A new directory block at the end of the chain; the directory's entry
    // in its parent grows by it.
    const unsigned nb = blocks.front();
    // The lowest block goes to the directory and is removed from the list, leaving the extra
    // blocks the caller asked for.
    blocks.erase(blocks.begin());
    unsigned char *nbp = mut(b, nb);
    // Zeros make all 13 slots free and the next pointer 0, which ends the chain. Old contents
    // would otherwise read as entries.
    std::memset(nbp, 0, BLOCK);
    put16(nbp, chain.back());
    put16(mut(b, chain.back()) + 2, nb);
    // Marked here because the caller marks only what is left in blocks.
    set_free(b, v, nb, false);
    const unsigned char *h = v.blk(key) + 4;
    // The header names its parent's entry by block and by a number from 1, hence the - 1. That
    // entry must grow with the chain: one more block used and 512 more bytes, so a directory of
    // one block goes from 512 to 1024.
    unsigned char *pe = mut(b, w16(h + 0x23)) + 4 + ENTRY * (h[0x25] - 1);
    put16(pe + 0x13, w16(pe + 0x13) + 1);
    const uint32_t eof = w24(pe + 0x15) + BLOCK;
    pe[0x15] = static_cast<unsigned char>(eof);
    pe[0x16] = static_cast<unsigned char>(eof >> 8);
    pe[0x17] = static_cast<unsigned char>(eof >> 16);
    // Slot 0 is usable here, since only the key block holds a header.
    slot = {nb, 0};
    return true;
}

// Keeps the header's count in step with the entries. Every added or removed entry needs one call,
// or the next check refuses the volume.
void count_entry(A2Bytes &b, unsigned key, int delta) {
    unsigned char *h = mut(b, key) + 4;
    put16(h + 0x21, static_cast<unsigned>(static_cast<int>(w16(h + 0x21)) + delta));
}

// The length shares its byte with the storage type, so a name longer than 15 would spill into the
// type. Callers test names with a2_prodos_bad_name first. Clearing the field removes the tail of a
// longer old name; the bytes after it are left alone, so rename keeps the rest of the entry.
void write_name(unsigned char *e, int st, const std::string &name) {
    e[0] = static_cast<unsigned char>((st << 4) | name.size());
    std::memset(e + 1, 0, A2_PRODOS_NAME_MAX);
    std::memcpy(e + 1, name.data(), name.size());
}

bool begin_change(const A2Bytes &b, Vol &v, std::string &err) { return open_vol(b, v, err) && check(v, err); }

// Where a new file or directory at path goes: the volume sound for a
// change, the name one ProDOS takes and not yet used in its directory.
bool new_entry_target(const A2Bytes &blocks, Vol &v, const std::string &path, Target &t, std::string &err) {
    if (!begin_change(blocks, v, err)) return false;
    if (!target_of(v, path, t, err)) return false;
    const std::string bad = a2_prodos_bad_name(t.name);
    if (!bad.empty()) {
        err = "cannot use the name " + t.name + ": " + bad;
        return false;
    }
    Ent old;
    std::string none;
    // Here the search is meant to fail, so its message goes into none, which is dropped.
    if (find_in(v, t.dir_key, t.name, old, none, t.parent_words)) {
        err = "a file called " + t.name + " is already in " + t.parent_words + " (remove or rename it first)";
        return false;
    }
    return true;
}

}  // namespace

std::string a2_prodos_type_name(int type) {
    static const struct {
        int t;
        const char *n;
    } names[] = {{0x00, "NON"}, {0x01, "BAD"}, {0x04, "TXT"}, {0x06, "BIN"}, {0x08, "FOT"}, {0x0F, "DIR"},
                 {0x19, "ADB"}, {0x1A, "AWP"}, {0x1B, "ASP"}, {0xEF, "PAS"}, {0xF0, "CMD"}, {0xFA, "INT"},
                 {0xFB, "IVR"}, {0xFC, "BAS"}, {0xFD, "VAR"}, {0xFE, "REL"}, {0xFF, "SYS"}};
    for (const auto &n : names)
        if (n.t == type) return n.n;
    char s[8];
    std::snprintf(s, sizeof s, "$%02X", type & 0xFF);
    return s;
}

int a2_prodos_type_of(const std::string &name) {
    const std::string u = a2_fs_upper(name);
    // Names come first, so BIN gives 0x06. Types without a name print as $XX, and those are left
    // to the number parser below.
    for (int t = 0; t < 256; t++)
        if (a2_prodos_type_name(t) == u && u[0] != '$') return t;
    const char *s = u.c_str();
    // Numbers are hexadecimal and need a prefix: $06 and 0x06 both give 6, while a bare 06 gives
    // -1. The X is a capital because u is upper-cased.
    if (u.size() > 1 && s[0] == '$') s++;
    else if (u.size() > 2 && s[0] == '0' && s[1] == 'X') s += 2;
    else return -1;
    char *end = nullptr;
    const long v = std::strtol(s, &end, 16);
    // The whole text has to be a number from 0 to 255: $, $6G and $100 all give -1.
    if (*s == '\0' || *end != '\0' || v < 0 || v > 255) return -1;
    return static_cast<int>(v);
}

std::string a2_prodos_bad_name(const std::string &name) {
    if (name.empty()) return "a ProDOS name cannot be empty";
    if (name.size() > static_cast<size_t>(A2_PRODOS_NAME_MAX)) return "a ProDOS name has at most 15 characters";
    // Lower case is accepted because names are stored in upper case.
    const std::string u = a2_fs_upper(name);
    if (u[0] < 'A' || u[0] > 'Z') return "a ProDOS name starts with a letter";
    for (char c : u)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.'))
            return "a ProDOS name holds letters, digits and periods only";
    return "";
}

bool a2_prodos_probe(const A2Bytes &blocks) {
    Vol v{blocks};
    std::string err;
    return open_vol(blocks, v, err);
}

bool a2_prodos_catalog(const A2Bytes &blocks, const std::string &path, A2FsCatalog &cat, std::string &err) {
    Vol v{blocks};
    // Only the header is checked, not the whole volume, so a damaged disk can still be listed as
    // long as the directories on the way are readable.
    if (!open_vol(blocks, v, err)) return false;
    cat = A2FsCatalog();
    cat.prodos = true;
    cat.volume_name = entry_name(v.blk(VOLDIR) + 4);
    cat.total = v.total;
    for (unsigned n = 0; n < v.total; n++) cat.free += v.free(n) ? 1 : 0;
    const std::vector<std::string> parts = split(v, path);
    std::vector<bool> seen(v.total, false);
    // An empty path, or just the volume's name, lists everything. Otherwise the path leads to a
    // directory, listed from depth 0 with its full path in front, or to one file, which becomes
    // the only entry.
    if (parts.empty()) return list_dir(v, VOLDIR, "", 0, cat, err, "the volume directory", seen);
    unsigned dk;
    Ent e;
    if (!resolve(v, parts, dk, &e, err)) return false;
    const unsigned char *p = at(v, e);
    std::string prefix;
    for (const std::string &s : parts) prefix += s + "/";
    if (storage(p) == ST_DIR)
        return list_dir(v, w16(p + 0x11), prefix, 0, cat, err, "the directory " + parts.back(), seen);
    A2FsEntry f;
    fill_entry(p, f);
    // Drops the slash that the loop above put after the last part.
    f.path = prefix.substr(0, prefix.size() - 1);
    cat.entries.push_back(f);
    return true;
}

bool a2_prodos_get(const A2Bytes &blocks, const std::string &path, A2FsFile &file, std::string &err) {
    Vol v{blocks};
    if (!open_vol(blocks, v, err)) return false;
    const std::vector<std::string> parts = split(v, path);
    unsigned dk;
    Ent e;
    if (parts.empty()) {
        err = "no file named";
        return false;
    }
    if (!resolve(v, parts, dk, &e, err)) return false;
    const unsigned char *p = at(v, e);
    const int st = storage(p);
    const std::string name = entry_name(p);
    if (st == ST_DIR) {
        err = name + " is a directory";
        return false;
    }
    file = A2FsFile();
    file.type = p[0x10];
    file.aux = w16(p + 0x1F);
    // For these types the aux value is treated as a load address.
    file.has_addr = file.type == A2_PRODOS_BIN || file.type == A2_PRODOS_BAS || file.type == A2_PRODOS_SYS;
    const unsigned key = w16(p + 0x11);
    if (st == ST_EXTENDED) {
        if (key == 0 || key >= v.total) {
            err = "the file " + name + " is damaged: it names " + bnum(key) + ", outside the volume";
            return false;
        }
        const unsigned char *x = v.blk(key);
        // Of an extended file only the first fork is returned. Its storage type is at byte 0, its
        // key at 1 and its 3-byte length at 5, and the length comes from here rather than from the
        // directory entry.
        return fork_bytes(v, x[0], w16(x + 1), w24(x + 5), name, file.data, err);
    }
    return fork_bytes(v, st, key, w24(p + 0x15), name, file.data, err);
}

bool a2_prodos_check(const A2Bytes &blocks, std::string &err) {
    Vol v{blocks};
    return begin_change(blocks, v, err);
}

bool a2_prodos_put(A2Bytes &blocks, const std::string &path, const A2FsFile &file, std::string &err, std::time_t when) {
    Vol v{blocks};
    Target t;
    if (!new_entry_target(blocks, v, path, t, err)) return false;
    if (file.data.size() > EOF_MAX) {
        err = "a ProDOS file holds at most 16777215 bytes";
        return false;
    }
    // An empty file still takes one block, because its key must name one. 1000 bytes take 2.
    const size_t n = file.data.empty() ? 1 : (file.data.size() + BLOCK - 1) / BLOCK;
    // One block is its own key, up to 256 fit a single index, and more need a master. 131072 bytes
    // are 256 blocks and a sapling; one byte more makes 257 and a tree with 1 + 2 = 3 index
    // blocks, 260 in all. The size limit above keeps this within 128 index blocks.
    const int st = n == 1 ? ST_SEEDLING : n <= 256 ? ST_SAPLING : ST_TREE;
    const size_t indexes = st == ST_SEEDLING ? 0 : st == ST_SAPLING ? 1 : 1 + (n + 255) / 256;
    // All writing goes to this copy, and swapping it in at the end is what makes the change
    // complete or not happen at all. v and the block lists still refer to blocks.
    A2Bytes out = blocks;
    Ent slot;
    std::vector<unsigned> got;
    if (!add_entry(out, v, t.dir_key, n + indexes, slot, err, t.parent_words, got)) return false;
    for (unsigned g : got) set_free(out, v, g, false);
    // Index blocks first, then the data, in the order they were handed out.
    std::vector<unsigned> idx(got.begin(), got.begin() + static_cast<long>(indexes));
    std::vector<unsigned> data(got.begin() + static_cast<long>(indexes), got.end());
    for (size_t i = 0; i < data.size(); i++) {
        unsigned char *d = mut(out, data[i]);
        // Clears what an earlier file left, so the part of the last block after the end of file is
        // zero.
        std::memset(d, 0, BLOCK);
        const size_t from = i * BLOCK;
        if (from < file.data.size()) std::memcpy(d, file.data.data() + from, std::min(BLOCK, file.data.size() - from));
    }
    unsigned key = data[0];
    // Fills one index block with up to 256 data blocks from position first on. Slots past the end
    // of the file stay 0.
    auto fill_index = [&](unsigned ib, size_t first) {
        unsigned char *x = mut(out, ib);
        std::memset(x, 0, BLOCK);
        for (size_t i = 0; i < 256 && first + i < data.size(); i++) {
            x[i] = static_cast<unsigned char>(data[first + i]);
            x[256 + i] = static_cast<unsigned char>(data[first + i] >> 8);
        }
    };
    if (st == ST_SAPLING) {
        fill_index(idx[0], 0);
        key = idx[0];
    } else if (st == ST_TREE) {
        unsigned char *m = mut(out, idx[0]);
        std::memset(m, 0, BLOCK);
        // idx[0] is the master, so index block i belongs in the master's slot i - 1 and covers the
        // data from (i - 1) * 256.
        for (size_t i = 1; i < idx.size(); i++) {
            fill_index(idx[i], (i - 1) * 256);
            m[i - 1] = static_cast<unsigned char>(idx[i]);
            m[256 + i - 1] = static_cast<unsigned char>(idx[i] >> 8);
        }
        key = idx[0];
    }
    unsigned char *e = mut(out, slot.block) + 4 + ENTRY * slot.index;
    std::memset(e, 0, ENTRY);
    write_name(e, st, t.name);
    e[0x10] = static_cast<unsigned char>(file.type);
    put16(e + 0x11, key);
    // Blocks used includes the index blocks, not just the data.
    put16(e + 0x13, static_cast<unsigned>(n + indexes));
    e[0x15] = static_cast<unsigned char>(file.data.size());
    e[0x16] = static_cast<unsigned char>(file.data.size() >> 8);
    e[0x17] = static_cast<unsigned char>(file.data.size() >> 16);
    stamp(e + 0x18, when);
    e[0x1E] = ACCESS_NEW;
    put16(e + 0x1F, file.aux);
    stamp(e + 0x21, when);
    put16(e + 0x25, t.dir_key);
    // After the entry is written and before the swap, so that the count and the entry appear
    // together.
    count_entry(out, t.dir_key, 1);
    blocks.swap(out);
    return true;
}

bool a2_prodos_mkdir(A2Bytes &blocks, const std::string &path, std::string &err, std::time_t when) {
    Vol v{blocks};
    Target t;
    if (!new_entry_target(blocks, v, path, t, err)) return false;
    A2Bytes out = blocks;
    Ent slot;
    std::vector<unsigned> got;
    if (!add_entry(out, v, t.dir_key, 1, slot, err, t.parent_words, got)) return false;
    // add_entry was asked for one block, which becomes the key block. If the parent had to grow,
    // that took another block, already out of got.
    const unsigned key = got[0];
    set_free(out, v, key, false);
    unsigned char *k = mut(out, key);
    std::memset(k, 0, BLOCK);
    unsigned char *h = k + 4;
    write_name(h, ST_SUBHEAD, t.name);
    h[0x10] = 0x75;  // as ProDOS writes it
    stamp(h + 0x18, when);
    h[0x1E] = ACCESS_NEW;
    h[0x1F] = ENTRY;
    h[0x20] = PER_BLOCK;
    // The link back to the parent's entry that check demands and add_entry follows when this
    // directory grows. slot has to be known before the header can be written.
    put16(h + 0x23, slot.block);
    h[0x25] = static_cast<unsigned char>(slot.index + 1);
    h[0x26] = ENTRY;
    unsigned char *e = mut(out, slot.block) + 4 + ENTRY * slot.index;
    std::memset(e, 0, ENTRY);
    write_name(e, ST_DIR, t.name);
    e[0x10] = A2_PRODOS_DIR;
    put16(e + 0x11, key);
    put16(e + 0x13, 1);
    // The middle byte of the 3-byte length: 2 here means 2 * 256 = 512, the one block the
    // directory starts with.
    e[0x16] = BLOCK >> 8;
    stamp(e + 0x18, when);
    e[0x1E] = ACCESS_NEW;
    stamp(e + 0x21, when);
    put16(e + 0x25, t.dir_key);
    count_entry(out, t.dir_key, 1);
    blocks.swap(out);
    return true;
}

bool a2_prodos_remove(A2Bytes &blocks, const std::string &path, std::string &err) {
    Vol v{blocks};
    if (!begin_change(blocks, v, err)) return false;
    const std::vector<std::string> parts = split(v, path);
    if (parts.empty()) {
        err = "the volume directory cannot be removed";
        return false;
    }
    unsigned dk;
    Ent e;
    if (!resolve(v, parts, dk, &e, err)) return false;
    const unsigned char *p = at(v, e);
    const std::string name = entry_name(p);
    // Only the destroy bit decides, for files and for directories.
    if ((p[0x1E] & 0x80) == 0) {
        err = name + " is locked (unlock it first)";
        return false;
    }
    // p and v still point into blocks, so the entry and its index blocks can be read while their
    // bits are being set free in out.
    A2Bytes out = blocks;
    if (storage(p) == ST_DIR) {
        const unsigned key = w16(p + 0x11);
        // begin_change has compared this count with the entries really there, so 0 means that no
        // file or subdirectory would be lost.
        if (w16(v.blk(key) + 4 + 0x21) != 0) {
            err = "the directory " + name + " is not empty";
            return false;
        }
        std::vector<unsigned> chain;
        if (!dir_chain(v, key, chain, err, "the directory " + name)) return false;
        // The whole chain is freed, as an emptied directory keeps the blocks it grew by.
        for (unsigned n : chain) set_free(out, v, n, true);
    } else if (!file_blocks(v, p, [&](unsigned n, bool) { set_free(out, v, n, true); return true; }, err)) {
        return false;
    }
    // Only the first byte is cleared: storage type 0 makes the slot free for add_entry, and the
    // other bytes stay until it is used again.
    mut(out, e.block)[4 + ENTRY * e.index] = 0;
    count_entry(out, dk, -1);
    blocks.swap(out);
    return true;
}

bool a2_prodos_rename(A2Bytes &blocks, const std::string &path, const std::string &to, std::string &err) {
    Vol v{blocks};
    if (!begin_change(blocks, v, err)) return false;
    const std::vector<std::string> parts = split(v, path);
    if (parts.empty()) {
        err = "give the path of a file or directory to rename";
        return false;
    }
    // The new name, or a path to the same directory with a new last part.
    std::vector<std::string> dest = split(v, to);
    if (dest.empty()) {
        err = "no new name given";
        return false;
    }
    // A destination with directories is accepted only if they are the source's own, as entries are
    // never moved: A/B to A/C works, A/B to C/D is refused, and a bare C is taken as a name in A.
    if (dest.size() > 1) {
        std::vector<std::string> a(parts.begin(), parts.end() - 1), b(dest.begin(), dest.end() - 1);
        if (a != b) {
            err = "rename keeps a file in its directory: give the new name alone";
            return false;
        }
    }
    const std::string nn = dest.back();
    const std::string bad = a2_prodos_bad_name(nn);
    if (!bad.empty()) {
        err = "cannot use the name " + nn + ": " + bad;
        return false;
    }
    unsigned dk;
    Ent e, other;
    if (!resolve(v, parts, dk, &e, err)) return false;
    std::string none;
    // Finding the entry itself is no clash, so renaming a file to its present name succeeds.
    if (find_in(v, dk, nn, other, none, "") && !(other.block == e.block && other.index == e.index)) {
        err = "a file called " + nn + " is already there";
        return false;
    }
    const unsigned char *p = at(v, e);
    if ((p[0x1E] & 0x40) == 0) {
        err = entry_name(p) + " is locked (unlock it first)";
        return false;
    }
    A2Bytes out = blocks;
    unsigned char *m = mut(out, e.block) + 4 + ENTRY * e.index;
    // The storage type is passed through because it shares a byte with the name's length. p points
    // into blocks, not out, so it still shows the old entry on the next line.
    write_name(m, storage(p), nn);
    // A subdirectory's name is also in its own header, and both copies have to change together.
    if (storage(p) == ST_DIR) write_name(mut(out, w16(p + 0x11)) + 4, ST_SUBHEAD, nn);
    blocks.swap(out);
    return true;
}

bool a2_prodos_lock(A2Bytes &blocks, const std::string &path, bool lock, std::string &err) {
    Vol v{blocks};
    if (!begin_change(blocks, v, err)) return false;
    const std::vector<std::string> parts = split(v, path);
    unsigned dk;
    Ent e;
    if (parts.empty()) {
        err = "give the path of a file or directory";
        return false;
    }
    if (!resolve(v, parts, dk, &e, err)) return false;
    // Written directly to blocks without a copy: every check is done by now and one byte is all
    // that changes.
    unsigned char *a = mut(blocks, e.block) + 4 + ENTRY * e.index + 0x1E;
    *a = static_cast<unsigned char>(lock ? *a & ~ACCESS_LOCK : *a | ACCESS_LOCK | 0x01);
    return true;
}

// Builds the volume in zeroed memory, so only what differs from zero is written: the links, the
// header and the bits of free blocks. The file count starts at 0 that way. The name is not tested
// here, and write_name's limit of 15 characters applies.
A2Bytes a2_prodos_format(const std::string &name, unsigned total, std::time_t when) {
    A2Bytes b(static_cast<size_t>(total) * BLOCK, 0);
    const unsigned maps = (total + 4095) / 4096;
    // Blocks 0 and 1, the directory in 2-5 and the bitmap from 6 on are in use. With 280 blocks
    // the bitmap takes one and the first free block is 7.
    const unsigned first_free = 6 + maps;
    // Four linked blocks with 0 at both ends. They give 4 * 13 - 1 = 51 entries, a fixed number
    // because add_entry never extends the volume directory.
    for (unsigned d = 2; d <= 5; d++) {
        unsigned char *p = mut(b, d);
        put16(p, d == 2 ? 0 : d - 1);
        put16(p + 2, d == 5 ? 0 : d + 1);
    }
    unsigned char *h = mut(b, VOLDIR) + 4;
    write_name(h, ST_VOLHEAD, a2_fs_upper(name));
    stamp(h + 0x18, when);
    h[0x1E] = 0xC3;
    h[0x1F] = ENTRY;
    h[0x20] = PER_BLOCK;
    put16(h + 0x23, 6);
    put16(h + 0x25, total);
    // Set bits mean free, so the blocks before first_free stay 0 and count as used, as do the
    // spare bits after the volume's end.
    for (unsigned n = first_free; n < total; n++) b[(6 + n / 4096) * BLOCK + (n % 4096) / 8] |= 0x80 >> (n % 8);
    return b;
}

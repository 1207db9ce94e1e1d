// a2state.h - save states: the whole machine in one file, and back.
//
// The file: the magic "A2ESTATE", a format version (A2_STATE_VERSION), then
// sections, each a four-character tag, a 32-bit length and that many bytes
// (little-endian throughout):
//   CPU   registers and the cycle counter
//   SWCH  every soft switch, latch and game-port field, the video frame's
//         phase
//   MEM   main and auxiliary RAM, both language cards
//   ROMS  a hash of the ROM images the machine runs (they stay in their
//         files and are not saved)
//   SLOT  the card kind in each slot, by name
//   CARD  one per card with state of its own, through its save handler
//   DRIV  each floppy drive's and hard disk unit's image, by path and the
//         hash of the file's bytes (the images stay in their files), and
//         its layout
//   DSK2  the Disk II controller: selected drive, heads, phases, mode
//   HDSK  the hard disk card's registers and buffers
// A load checks everything before it changes anything: a file of another
// format version, another machine (other ROMs, other cards), or an image
// that is missing or has changed since the save is refused with the reason
// and the machine stays as it was. The page tables are rebuilt from the
// loaded switches. A floppy's nibble stream starts again at a sector slot
// of the track its head is on, as after a drive is selected; what an
// image's drive had written and not yet saved is not in the state (the
// image is read again from its file).
//
// Written through the file layer's safe save (a temporary file and a
// rename).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t A2_STATE_VERSION = 1;

// What a card writes into and reads from its section.
struct A2StateOut {
    std::vector<unsigned char> bytes;
    void u8(unsigned v) { bytes.push_back(static_cast<unsigned char>(v)); }
    void u16(unsigned v) {
        u8(v & 0xFF);
        u8((v >> 8) & 0xFF);
    }
    void u32(uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void raw(const void *p, size_t n) {
        const unsigned char *b = static_cast<const unsigned char *>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    void str(const std::string &s) {
        u32(static_cast<uint32_t>(s.size()));
        raw(s.data(), s.size());
    }
};

// Reads past the end give zeros and clear ok.
struct A2StateIn {
    const unsigned char *p = nullptr;
    size_t n = 0, at = 0;
    bool ok = true;
    unsigned u8() {
        if (at >= n) {
            ok = false;
            return 0;
        }
        return p[at++];
    }
    unsigned u16() {
        const unsigned lo = u8();
        return lo | u8() << 8;
    }
    uint32_t u32() {
        const uint32_t lo = u16();
        return lo | static_cast<uint32_t>(u16()) << 16;
    }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    void raw(void *dst, size_t len) {
        if (len > n - at || at > n) {
            ok = false;
            at = n;
            return;
        }
        const unsigned char *src = p + at;
        unsigned char *d = static_cast<unsigned char *>(dst);
        for (size_t i = 0; i < len; i++) d[i] = src[i];
        at += len;
    }
    std::string str() {
        const uint32_t len = u32();
        if (!ok || len > n - at) {
            ok = false;
            return {};
        }
        std::string s(reinterpret_cast<const char *>(p + at), len);
        at += len;
        return s;
    }
    bool done() const { return ok && at == n; }
};

// False, with the reason in a2_state_error(), when the file could not be
// written whole or read back into the machine.
bool a2_state_save(const char *path);
bool a2_state_load(const char *path);
const char *a2_state_error(void);

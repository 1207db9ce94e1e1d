// a2nibble.cpp - 6-and-2 data fields and whole tracks of nibbles.
#include "a2nibble.h"

#include <cstring>

#include "a2disk.h"

namespace {

constexpr int AUX = 86;    // data bytes k, k+86, k+172 share an auxiliary value
constexpr int WORK = 344;  // auxiliary values, data, two spare
constexpr int GAP1 = 21, GAP2 = 17, GAP3 = 15;
constexpr unsigned char D5 = 0xD5, AA = 0xAA, ADDR = 0x96, DATA = 0xAD, DE = 0xDE, EB = 0xEB;
constexpr int ADDR_FIELD = 3 + 8;  // prologue and four 4-and-4 bytes
static_assert(GAP1 + 3 + 8 + 3 + GAP2 + 3 + A2_DISK_DATA_NIBBLES + 3 + GAP3 == A2_DISK_SLOT_NIBBLES,
              "a slot is 416 nibbles");

// 6-bit value of each disk byte, or 0xFF for bytes that are none.
struct ReadTable {
    unsigned char v[256];
};
constexpr ReadTable make_read_table() {
    ReadTable t{};
    for (int i = 0; i < 256; i++) t.v[i] = 0xFF;
    for (int i = 0; i < 64; i++) t.v[a2_disk_nibbletable2[i]] = static_cast<unsigned char>(i);
    return t;
}
constexpr ReadTable READ = make_read_table();
static_assert(READ.v[0x96] == 0 && READ.v[0xFF] == 63 && READ.v[0xD5] == 0xFF, "read table");

unsigned char *put_44(unsigned char *p, unsigned v) {
    *p++ = static_cast<unsigned char>((v >> 1) | 0xAA);
    *p++ = static_cast<unsigned char>(v | 0xAA);
    return p;
}
unsigned get_44(const unsigned char *p) { return ((p[0] << 1) | 1) & p[1] & 0xFF; }

}  // namespace

unsigned char *a2_nib_encode_data(const unsigned char *sector, unsigned char *out) {
    unsigned char work[WORK];
    std::memcpy(work + AUX, sector, A2_DISK_SECTOR_BYTES);
    work[WORK - 2] = 0;
    work[WORK - 1] = 0;
    const unsigned char *data = work + AUX;
    // Auxiliary values: the low two bits of three data bytes, 86 apart.
    for (int k = 0; k < AUX; k++)
        work[k] = a2_disk_nibbletable1[(data[k] & 3) + (data[k + AUX] & 3) * 4 +
                                       (data[k + 2 * AUX] & 3) * 16];
    // Each nibble carries its value XORed with the one before; the last is
    // the checksum.
    unsigned char prev = 0;
    for (int i = 0; i < A2_DISK_DATA_NIBBLES; i++) {
        *out++ = a2_disk_nibbletable2[(prev ^ work[i]) >> 2];
        prev = work[i];
    }
    return out;
}

bool a2_nib_decode_data(const unsigned char *in, unsigned char *sector) {
    unsigned char work[WORK] = {};
    bool valid = true;
    unsigned char chain = 0;
    for (int j = 0; j < A2_DISK_DATA_NIBBLES; j++) {
        const unsigned char v = READ.v[in[j]];
        if (v == 0xFF) valid = false;
        chain = static_cast<unsigned char>(chain ^ ((v & 0x3F) << 2));
        work[j] = chain;
    }
    // The checksum nibble brings the chain back to the last value: the
    // chain over all 343 is zero when it holds.
    valid = valid && work[A2_DISK_DATA_NIBBLES - 1] == 0;
    unsigned char *data = work + AUX;
    for (int k = AUX - 1; k >= 0; k--) {
        const unsigned v = a2_disk_nibbletable1r(work[k]);
        data[k] = static_cast<unsigned char>(data[k] | (v & 3));
        data[k + AUX] = static_cast<unsigned char>(data[k + AUX] | ((v >> 2) & 3));
        if (k + 2 * AUX < A2_DISK_SECTOR_BYTES)
            data[k + 2 * AUX] = static_cast<unsigned char>(data[k + 2 * AUX] | ((v >> 4) & 3));
    }
    std::memcpy(sector, data, A2_DISK_SECTOR_BYTES);
    return valid;
}

void a2_nib_build_slot(const unsigned char *sector, unsigned volume, unsigned track,
                       unsigned phys, unsigned char *out) {
    unsigned char *q = out;
    std::memset(q, a2_disk_gap, GAP1);
    q += GAP1;
    *q++ = D5; *q++ = AA; *q++ = ADDR;
    volume &= 0xFF;
    q = put_44(q, volume);
    q = put_44(q, track);
    q = put_44(q, phys);
    q = put_44(q, volume ^ track ^ phys);
    *q++ = DE; *q++ = AA; *q++ = EB;
    std::memset(q, a2_disk_gap, GAP2);
    q += GAP2;
    *q++ = D5; *q++ = AA; *q++ = DATA;
    q = a2_nib_encode_data(sector, q);
    *q++ = DE; *q++ = AA; *q++ = EB;
    std::memset(q, a2_disk_gap, GAP3);
}

unsigned a2_nib_decode_track(const unsigned char *nibs, size_t n, int track,
                             unsigned char sectors[16][256], int *volume) {
    unsigned found = 0;
    if (n < static_cast<size_t>(ADDR_FIELD)) return 0;
    // Fields may straddle the end of the track: read it round once more.
    auto at = [nibs, n](size_t i) { return nibs[i % n]; };
    unsigned char field[A2_DISK_DATA_NIBBLES];
    for (size_t i = 0; i < n; i++) {
        if (at(i) != D5 || at(i + 1) != AA || at(i + 2) != ADDR) continue;
        unsigned char a[8];
        for (int k = 0; k < 8; k++) a[k] = at(i + 3 + k);
        const unsigned vol = get_44(a), trk = get_44(a + 2), sec = get_44(a + 4), sum = get_44(a + 6);
        if ((vol ^ trk ^ sec) != sum || static_cast<int>(trk) != track || sec > 15) continue;
        // The data field follows within a gap's length.
        size_t j = i + ADDR_FIELD;
        const size_t limit = j + 64;
        while (j < limit && !(at(j) == D5 && at(j + 1) == AA && at(j + 2) == DATA)) j++;
        if (j == limit) continue;
        for (int k = 0; k < A2_DISK_DATA_NIBBLES; k++) field[k] = at(j + 3 + k);
        unsigned char data[A2_DISK_SECTOR_BYTES];
        if (!a2_nib_decode_data(field, data)) continue;
        std::memcpy(sectors[sec], data, A2_DISK_SECTOR_BYTES);
        found |= 1u << sec;
        if (volume) *volume = static_cast<int>(vol);
    }
    return found;
}

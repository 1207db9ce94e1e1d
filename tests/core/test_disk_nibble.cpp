// test_disk_nibble.cpp - sector slots built from images, the 6-and-2 data
// field and its decoding, the translate tables and the self-test's output.
#include "test_disk_fixture.h"

#include <sstream>

using namespace disktest;

namespace {

// These tests skip the latch and the stream: they mount an image, call a2_disk_setup_sector or
// a2_disk_unsetup_sector directly, and compare the nibble buffer or the image. The set-up calls
// name no drive, so the tests rely on the clean state having drive 1 (index 0) selected.
class DiskNibble : public DiskTest {
   protected:
    // A DOS-order (or other layout) image with the given contents in drive 1.
    void mount_image(const Bytes &data, int layout) {
        // The layout is passed on explicitly and overrides the extension; the name just matches
        // it. A non-zero layout other than NIB gets d.po.
        const char *name = layout == A2_DISK_LAYOUT_NIB ? "d.nib" : layout ? "d.po" : "d.dsk";
        mount(0, data, name, layout);
    }
    // Copies the 416 nibbles only; the zero that follows them is checked separately.
    static Bytes buffer(int drive2) {
        return Bytes(a2_disk_buffer[drive2], a2_disk_buffer[drive2] + A2_DISK_SLOT_NIBBLES);
    }
    // The data field starts at 55: 21 sync nibbles, 14 of address field, 17 of gap and 3 of data
    // prologue come before it.
    static Bytes data_field() {
        return Bytes(a2_disk_buffer[0] + 55, a2_disk_buffer[0] + 55 + A2_DISK_DATA_NIBBLES);
    }
};

TEST(DiskTables, ReverseLookups) {
    // Each entry is the index with the bits of every pair swapped, shifted left by two: 1 is
    // 000001, becomes 000010, and gives 0x08.
    const uint8_t first16[16] = {0x00, 0x08, 0x04, 0x0C, 0x20, 0x28, 0x24, 0x2C,
                                 0x10, 0x18, 0x14, 0x1C, 0x30, 0x38, 0x34, 0x3C};
    for (int i = 0; i < 16; i++) EXPECT_EQ(a2_disk_nibbletable1[i], first16[i]) << i;
    EXPECT_EQ(a2_disk_nibbletable1[63], 0xFC);
    for (int i = 0; i < 64; i++) {
        EXPECT_EQ(a2_disk_nibbletable1r(a2_disk_nibbletable1[i]), i) << i;
        // The low two bits are ignored.
        EXPECT_EQ(a2_disk_nibbletable1r(a2_disk_nibbletable1[i] | 3), i) << i;
        EXPECT_EQ(a2_disk_nibbletable2r(a2_disk_nibbletable2[i]), i) << i;
    }
    // Bytes that are no valid disk nibble still decode, to the index of the next higher valid one:
    // 0x98 gives 2, the index of 0x9A, and 0xE0 gives 41, that of 0xE5.
    struct Case { uint8_t in, out; } cases[] = {
        {0x16, 0}, {0x98, 2}, {0x96, 0}, {0x00, 0}, {0xFF, 63}, {0xFA, 58}, {0xE0, 41}};
    for (auto c : cases) EXPECT_EQ(a2_disk_nibbletable2r(c.in), c.out) << std::hex << int(c.in);
}

// All 6-bit values are 0, and so are their running XOR and the checksum, so each nibble is the
// code for 0.
TEST_F(DiskNibble, ZeroSectorIsAllNinetySix) {
    mount_image(Bytes(A2_DISK_DSK_SIZE, 0), A2_DISK_LAYOUT_DOS);
    a2_disk_setup_sector(0, 0);
    EXPECT_EQ(data_field(), Bytes(A2_DISK_DATA_NIBBLES, 0x96));
}

TEST_F(DiskNibble, CountingSectorField) {
    Bytes img(A2_DISK_DSK_SIZE, 0);
    for (int i = 0; i < 256; i++) img[i] = static_cast<uint8_t>(i);
    mount_image(img, A2_DISK_LAYOUT_DOS);
    a2_disk_setup_sector(0, 0);
    const Bytes f = data_field();
    // The low bit pairs come first, three bytes to a value, each pair bit-swapped. Bytes 172, 86
    // and 0 give 00 01 00 = 4, coded 0x9D. Bytes 173, 87 and 1 give 46, and 46 XOR 4 = 42 is coded
    // 0xE6.
    EXPECT_EQ(Bytes(f.begin(), f.begin() + 4), (Bytes{0x9D, 0xE6, 0xFF, 0xE6}));
    // The checksum is the last value unchained: byte 255 shifted right by two is 63, coded 0xFF.
    EXPECT_EQ(f.back(), 0xFF);  // checksum
}

// Every slot built from a sector image has the same frame around its fields.
TEST_F(DiskNibble, SlotFrame) {
    mount_image(random_bytes(A2_DISK_DSK_SIZE, 7), A2_DISK_LAYOUT_DOS);
    for (int tr : {0, 17, 34}) {
        for (int s = 0; s < 16; s++) {
            a2_disk_setup_sector(tr, s);
            const Bytes b = buffer(0);
            SCOPED_TRACE(::testing::Message() << "track " << tr << " slot " << s);
            EXPECT_EQ(a2_disk_sptr, a2_disk_buffer[0]);
            EXPECT_EQ(a2_disk_buffer[0][416], 0);
            // No nibble may be zero, so the zero at 416 is the first one a scan of the buffer
            // meets.
            for (int i = 0; i < 416; i++) EXPECT_NE(b[i], 0) << i;
            EXPECT_EQ(Bytes(b.begin(), b.begin() + 21), Bytes(21, 0xFF));
            EXPECT_EQ(Bytes(b.begin() + 21, b.begin() + 24), (Bytes{0xD5, 0xAA, 0x96}));
            EXPECT_EQ(Bytes(b.begin() + 32, b.begin() + 52),
                      ([] { Bytes e{0xDE, 0xAA, 0xEB}; e.resize(20, 0xFF); return e; }()));
            EXPECT_EQ(Bytes(b.begin() + 52, b.begin() + 55), (Bytes{0xD5, 0xAA, 0xAD}));
            EXPECT_EQ(Bytes(b.begin() + 398, b.begin() + 401), (Bytes{0xDE, 0xAA, 0xEB}));
            EXPECT_EQ(Bytes(b.begin() + 401, b.end()), Bytes(15, 0xFF));
        }
    }
}

TEST_F(DiskNibble, AddressFields) {
    // After the prologue come volume, track, sector and their XOR, each as (v >> 1) | 0xAA, then v
    // | 0xAA. Track 17 gives AA BB. Slot 1 carries sector 13, giving AE AF, and 254 ^ 17 ^ 13 =
    // 0xE2 gives FB EA.
    struct Case { int tr, slot; Bytes field; } cases[] = {
        {17, 1, {0xD5, 0xAA, 0x96, 0xFF, 0xFE, 0xAA, 0xBB, 0xAE, 0xAF, 0xFB, 0xEA, 0xDE, 0xAA, 0xEB}},
        {0, 15, {0xD5, 0xAA, 0x96, 0xFF, 0xFE, 0xAA, 0xAA, 0xAF, 0xAF, 0xFA, 0xFB, 0xDE, 0xAA, 0xEB}},
    };
    mount_image(Bytes(A2_DISK_DSK_SIZE, 0), A2_DISK_LAYOUT_DOS);
    for (const auto &c : cases) {
        a2_disk_setup_sector(c.tr, c.slot);
        EXPECT_EQ(Bytes(a2_disk_buffer[0] + 21, a2_disk_buffer[0] + 35), c.field)
            << "track " << c.tr << " slot " << c.slot;
    }
}

// Encoding a slot and decoding it again gives back the image sector it came
// from, in both sector orders, and touches no other sector.
TEST_F(DiskNibble, RoundTripBothOrders) {
    // ProDOS order maps slots 1 to 14 to image sector 15 - slot, as 9 to 6, while 0 and 15 stay
    // put.
    struct Case { int layout, tr, slot, image_sector; } cases[] = {
        {A2_DISK_LAYOUT_DOS, 0, 0, 0},     {A2_DISK_LAYOUT_DOS, 0, 1, 1},
        {A2_DISK_LAYOUT_DOS, 17, 9, 9},    {A2_DISK_LAYOUT_DOS, 34, 15, 15},
        {A2_DISK_LAYOUT_PRODOS, 0, 0, 0},  {A2_DISK_LAYOUT_PRODOS, 0, 1, 14},
        {A2_DISK_LAYOUT_PRODOS, 17, 9, 6}, {A2_DISK_LAYOUT_PRODOS, 34, 15, 15},
        {A2_DISK_LAYOUT_PRODOS, 5, 7, 8},
    };
    uint32_t seed = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "layout " << c.layout << " track " << c.tr
                                          << " slot " << c.slot);
        const Bytes img = random_bytes(A2_DISK_DSK_SIZE, seed++);
        mount_image(img, c.layout);
        const Bytes want = sector(0, c.tr, c.image_sector);
        a2_disk_setup_sector(c.tr, c.slot);
        // Wiping the source sector first means a decode that stores nothing cannot pass.
        std::memset(A2_DISK[0] + (c.tr * 16 + c.image_sector) * 256, 0, 256);
        a2_disk_unsetup_sector(c.tr, c.slot);
        EXPECT_EQ(sector(0, c.tr, c.image_sector), want);
        EXPECT_EQ(image(0, 0, A2_DISK_DSK_SIZE), img);
    }
}

// Slot 1 carries physical sector 13: DOS order streams image sector 1 there,
// ProDOS order image sector 14.
TEST_F(DiskNibble, SlotToImageSector) {
    const Bytes pattern = random_bytes(256, 99);
    Bytes img(A2_DISK_DSK_SIZE, 0);
    std::memcpy(img.data() + 14 * 256, pattern.data(), 256);
    mount_image(img, A2_DISK_LAYOUT_PRODOS);
    a2_disk_setup_sector(0, 1);
    EXPECT_EQ(a2_disk_buffer[0][28], 0xAE);  // physical 13 in 4-and-4 code
    EXPECT_EQ(a2_disk_buffer[0][29], 0xAF);
    // Store the same slot back as DOS order: it lands in image sector 1.
    A2_DISK_PRODOS_ORDER[0] = A2_DISK_LAYOUT_DOS;
    // The layout is looked up at the time of the store, so the same nibbles go elsewhere without
    // being rebuilt.
    a2_disk_unsetup_sector(0, 1);
    EXPECT_EQ(sector(0, 0, 1), pattern);
}

// A rewritten slot is stored only when a data prologue starts within its
// first 69 bytes; once found, it is stored as decoded.
TEST_F(DiskNibble, DecodeFindsPrologueOnlyEarly) {
    const Bytes pattern = random_bytes(256, 5);
    const Bytes slot = built_slot(pattern, 0, 0);
    // Prologue and data nibbles only: decoding needs neither the address field nor the epilogue.
    const Bytes field(slot.begin() + 52, slot.begin() + 52 + 3 + 343);
    // At 69 the field would end at 415 and still fit in the slot, so it is the search limit that
    // rejects it, not lack of room.
    struct Case { int start; bool stored; } cases[] = {{0, true}, {52, true}, {68, true},
                                                       {69, false}, {100, false}};
    for (auto c : cases) {
        mount_image(Bytes(A2_DISK_DSK_SIZE, 0), A2_DISK_LAYOUT_DOS);
        std::memset(a2_disk_buffer[0], 0xFF, 416);
        std::memcpy(a2_disk_buffer[0] + c.start, field.data(), field.size());
        // The nibbles were built for track 0, slot 0; the arguments alone decide where they are
        // stored.
        a2_disk_unsetup_sector(3, 4);
        EXPECT_EQ(sector(0, 3, 4), c.stored ? pattern : Bytes(256, 0)) << "prologue at " << c.start;
    }
}

TEST_F(DiskNibble, NibbleImageSlotsCopiedRaw) {
    Bytes img = random_bytes(A2_DISK_NIB_SIZE, 3);
    // Setting bit 7 keeps zero bytes out of the image, as on a real disk.
    for (auto &b : img) b |= 0x80;
    mount_image(img, A2_DISK_LAYOUT_NIB);
    struct Case { int tr, slot; } cases[] = {{0, 0}, {0, 1}, {12, 15}, {34, 8}};
    for (auto c : cases) {
        a2_disk_setup_sector(c.tr, c.slot);
        // A track is 16 slots of 416 nibbles, 6656 in all, and the map gives the slot's place
        // within it; track 12 starts at 79872.
        const size_t off = static_cast<size_t>(c.tr * 6656 + a2_disk_sector_map[c.slot] * 416);
        EXPECT_EQ(buffer(0), Bytes(img.begin() + off, img.begin() + off + 416))
            << "track " << c.tr << " slot " << c.slot;
        EXPECT_EQ(a2_disk_buffer[0][416], 0);
    }
}

}  // namespace

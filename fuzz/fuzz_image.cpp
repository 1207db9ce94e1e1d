// fuzz_image.cpp - WOZ and 2MG files through their loaders, the timed bit
// stream and the saves.
//
// The input names a container and gives its pieces: for WOZ the version,
// whether the CRC is made to match, and chunks of any size and content
// (INFO, TMAP, TRKS with track tables that point anywhere, META, unknown
// ones); for 2MG a header whose fields come from the input. The file is
// loaded into a floppy drive (and a 2MG also into a hard disk unit); then a
// run of register accesses with time passing between them (motor, phases,
// reads, timed writes), saves and saves in other kinds follow, and a saved
// WOZ or 2MG must load again; a WOZ disk saved as WOZ must come back the
// same (every track's bits, the map, META and the other chunks).
// AddressSanitizer watches every read of the file: none may fall outside it.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "a2disk.h"
#include "a2hdisk.h"
#include "a2image.h"
#include "a2vars.h"
#include "a2woz.h"
#include "fuzz_util.h"
#include "tests/disk_power_on.h"

namespace {

using a2fuzz::Input;
using Bytes = std::vector<uint8_t>;

void put32(Bytes &b, uint32_t v) {
    for (int i = 0; i < 4; i++) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A WOZ file of the input's chunks.
Bytes make_woz(Input &in) {
    const unsigned cfg = in.u8();
    Bytes f = {'W', 'O', 'Z', static_cast<uint8_t>((cfg & 1) ? '1' : '2'), 0xFF, 0x0A, 0x0D, 0x0A};
    put32(f, 0);
    static const char *const ids[] = {"INFO", "TMAP", "TRKS", "META", "XTRA", "FLUX"};
    const unsigned chunks = (cfg >> 1) & 7;
    for (unsigned c = 0; c <= chunks; c++) {
        const unsigned pick = in.u8();
        const char *id = ids[pick % 6];
        Bytes body;
        if (id[0] == 'I') {
            body = in.bytes(60);
            body.resize(60, 0);
            body[1] = (pick & 0x80) ? body[1] : 1;  // mostly 5.25"
        } else if (id[1] == 'M') {
            body = in.bytes(160);
            body.resize(160, 0xFF);
        } else if (id[1] == 'R') {
            // A track table whose entries come from the input, then a few
            // blocks of bits.
            const size_t table = (cfg & 1) ? 0 : 1280;
            body = in.bytes(table + in.u16() % 4096);
            if (body.size() < table) body.resize(table, 0);
        } else {
            body = in.bytes(in.u8());
        }
        f.insert(f.end(), id, id + 4);
        uint32_t size = static_cast<uint32_t>(body.size());
        if (pick & 0x40) size ^= in.u8();  // a chunk size that lies
        put32(f, size);
        f.insert(f.end(), body.begin(), body.end());
    }
    if (cfg & 0x10) f.resize(f.size() - in.u8() % (f.size() - 11));  // cut short
    if (!(cfg & 0x20)) {
        const uint32_t crc = a2_woz_crc32(f.data() + 12, f.size() - 12);
        for (int i = 0; i < 4; i++) f[8 + i] = static_cast<uint8_t>(crc >> (8 * i));
    }
    return f;
}

// A 2MG file: the header's fields from the input, then data and chunks.
Bytes make_2mg(Input &in) {
    Bytes f(64, 0);
    std::memcpy(f.data(), "2IMG", 4);
    // The input may end here: no bytes, and no pointer to copy from.
    const Bytes h = in.bytes(60);
    if (!h.empty()) std::memcpy(f.data() + 4, h.data(), h.size());
    const unsigned cfg = in.u8();
    if (cfg & 1) {
        f[8] = 64;
        f[9] = 0;
        f[10] = 1;
        f[11] = 0;
        f[12] = static_cast<uint8_t>(cfg % 3);
        for (int i = 13; i < 16; i++) f[i] = 0;
        const uint32_t len = (cfg & 2) ? 143360u : 232960u;
        for (int i = 0; i < 4; i++) f[24 + i] = static_cast<uint8_t>(64u >> (8 * i));
        for (int i = 0; i < 4; i++) f[28 + i] = static_cast<uint8_t>(len >> (8 * i));
        f.resize(64 + len, 0);
    }
    const Bytes rest = in.bytes(in.u16());
    f.insert(f.end(), rest.begin(), rest.end());
    return f;
}

void check() {
    for (int d = 0; d < 2; d++) {
        A2_FUZZ_CHECK(a2_disk_qtrack[d] >= 0 && a2_disk_qtrack[d] <= A2_DISK_MAX_QTRACK);
        A2_FUZZ_CHECK(A2_DISK_PRODOS_ORDER[d] != A2_DISK_LAYOUT_WOZ || a2_woz_loaded(d));
    }
}

void run_stream(Input &in) {
    static const unsigned short regs[] = {0xC0E9, 0xC0E8, 0xC0EC, 0xC0ED, 0xC0EE, 0xC0EF,
                                          0xC0E1, 0xC0E3, 0xC0E5, 0xC0E7, 0xC0E0, 0xC0EA};
    for (int steps = 0; steps < 400 && !in.empty(); steps++) {
        const unsigned op = in.u8();
        const uint32_t pass = (op & 0xF0) == 0xF0 ? in.u16() * 64u : in.u8();
        A2_CLOCK = static_cast<int32_t>(static_cast<uint32_t>(A2_CLOCK) + pass);
        a2_disk_memacc(regs[op % 12], in.u8());
        check();
    }
    a2_disk_memacc(0xC0EE, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    a2fuzz::ScratchDir &dir = a2fuzz::ScratchDir::get();
    if (!dir.ok()) return 0;
    a2_disk_power_on_state();
    a2_hdisk_reset();
    Input in(data, size);
    const bool woz = (in.u8() & 1) == 0;
    const Bytes file = woz ? make_woz(in) : make_2mg(in);
    const std::string path = dir.path(woz ? "in.woz" : "in.2mg");
    a2fuzz::write_file(path, file);
    a2_load_disk(0, -1, path.c_str());
    check();
    if (!woz) {
        a2_load_hdisk(0, path.c_str());
        A2_FUZZ_CHECK(A2_HDISK[0] == nullptr || A2_HDISK_LEN[0] > 0);
    }
    if (A2_DISK[0] != nullptr && std::strcmp(A2_DISK_PATH[0], path.c_str()) == 0) {
        run_stream(in);
        static const char *const kinds[] = {"o.dsk", "o.po", "o.nib", "o.woz", "o.2mg"};
        const std::string out = dir.path(kinds[in.u8() % 5]);
        const bool is_woz = A2_DISK_PRODOS_ORDER[0] == A2_DISK_LAYOUT_WOZ;
        // The disk as a WOZ file holds every track's bits, the map, META and
        // the chunks kept: a save loaded again must give the same file.
        const Bytes before = is_woz ? a2_woz_file(0) : Bytes();
        const std::string title = a2_woz_title(0);
        if (a2_disk_save_as(0, out.c_str())) {
            // What the emulator wrote, it reads.
            a2_load_disk(1, -1, out.c_str());
            A2_FUZZ_CHECK(A2_DISK[1] != nullptr);
            A2_FUZZ_CHECK(*a2_image_error() == '\0');
            if (is_woz && A2_DISK_PRODOS_ORDER[1] == A2_DISK_LAYOUT_WOZ) {
                A2_FUZZ_CHECK(a2_woz_file(1) == before);
                A2_FUZZ_CHECK(title == a2_woz_title(1));
            }
            a2_eject_disk(1);
        }
        A2_DISK_DIRTY[0] = 1;
        a2_write_disk(0);
        if (A2_DISK_DIRTY[0] == 0) {
            a2_load_disk(0, -1, path.c_str());
            A2_FUZZ_CHECK(std::strcmp(A2_DISK_PATH[0], path.c_str()) == 0);
            if (is_woz) A2_FUZZ_CHECK(a2_woz_file(0) == before);
        }
        check();
    }
    a2_disk_power_on_state();
    a2_hdisk_reset();
    return 0;
}

// a2state.cpp - save states (see a2state.h for the file).
//
// Emulates: nothing; it gathers the machine's state from the units that own
// it (the registers, the memory arrays, the switches, the I/O unit's frame
// phase, each card through the slot table, the drives and the two disk
// cards' registers) into sections, and puts it back after checking that
// the file belongs to this machine.
//
// Driven by: the front ends (a2run --save-state/--load-state, a2e's F11 and
// F12).
#include "a2state.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "65c02.h"
#include "a2disk.h"
#include "a2drives.h"
#include "a2file.h"
#include "a2hdisk.h"
#include "a2iou.h"
#include "a2mmu.h"
#include "a2slots.h"
#include "a2vars.h"

namespace {

constexpr char MAGIC[8] = {'A', '2', 'E', 'S', 'T', 'A', 'T', 'E'};
// 4 MiB (4 << 20 = 4194304 bytes). The RAM blocks, by far the largest part, come to 131072 bytes.
constexpr size_t STATE_MAX = 4u << 20;  // far above a whole state
constexpr size_t READ_CHUNK = 65536;

// One reason is shared by save and load. Both clear it on entry, and fail() fills it in.
std::string state_error;

// FNV-1a, 64 bits: the identity of ROMs and image files.
struct Fnv {
    uint64_t h = 1469598103934665603ull;
    // h carries over from call to call, so a file hashed in chunks gives the same result as one
    // hashed in a single piece. The product wraps modulo 2^64.
    void add(const unsigned char *p, size_t n) {
        for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 1099511628211ull;
    }
};

// The three arrays are hashed as one run of bytes, whole, including the pages of empty slots.
// Changing their order or sizes changes the hash, and states saved earlier would then be refused.
uint64_t roms_hash() {
    Fnv f;
    f.add(A2_ROM, sizeof A2_ROM);
    f.add(A2_PERIPH_ROM, sizeof A2_PERIPH_ROM);
    f.add(A2_PERIPH_XROM, sizeof A2_PERIPH_XROM);
    return f.h;
}

// The hash of a file's bytes; false when it cannot be read.
bool file_hash(const char *path, uint64_t &out) {
    a2_file_ptr fp(a2_file_open_input(path, 0, UINT64_MAX));
    if (!fp) return false;
    Fnv f;
    std::vector<unsigned char> buf(READ_CHUNK);  // on the heap: the iPod's stack is small
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), fp.get())) > 0) f.add(buf.data(), n);
    // fread returns 0 at the end of the file and on an error alike; only ferror tells them apart.
    // On failure out is left untouched, so a partial hash never gets out.
    if (std::ferror(fp.get())) return false;
    out = f.h;
    return true;
}

// Low word first, which keeps the eight bytes little-endian: 0x0102030405060708 goes out as 08 07
// 06 05 04 03 02 01.
void put_u64(A2StateOut &o, uint64_t v) {
    o.u32(static_cast<uint32_t>(v));
    o.u32(static_cast<uint32_t>(v >> 32));
}
// The low word is read in a statement of its own because C++ does not fix the order in which the
// two operands of | are evaluated, and each read moves the cursor.
uint64_t get_u64(A2StateIn &in) {
    const uint64_t lo = in.u32();
    return lo | static_cast<uint64_t>(in.u32()) << 32;
}

// Every int the switches, latches and game port keep.
int *const SWITCHES[] = {
    &A2_CASSETTE_OUT, &A2_CASSETTE_IN, &A2_SPEAKER,    &A2_STROBE,      &A2_ANN0,        &A2_ANN1,
    &A2_ANN2,         &A2_ANN3,        &A2_PB0,        &A2_PB1,         &A2_PB2,         &A2_PDL0_VALUE,
    &A2_PDL1_VALUE,   &A2_PDL2_VALUE,  &A2_PDL3_VALUE, &A2_PDL0_TIMER,  &A2_PDL1_TIMER,  &A2_PDL2_TIMER,
    &A2_PDL3_TIMER,   &A2_PDL_CLOCKSTART, &A2_VBL,     &A2_80VIDEO,     &A2_ALTCHAR,     &A2_GRAPHICS,
    &A2_MIXED,        &A2_HIRES,       &A2_PAGE2,      &A2_80STORE,     &A2_RDAUXRAM,    &A2_WRAUXRAM,
    &A2_INTROM,       &A2_AUXZP,       &A2_SLOT3ROM,   &A2_RDBSRAM,     &A2_WRBSRAM,     &A2_RWB2RAM,
    &A2_IOUDIS,       &A2_IOSELECT,    &A2_INTC8ROM,   &A2_LCPREWRITE,  &A2_C069CNT,     &A2_LASTRW,
    &A2_DBLREAD,
};
// 43 entries. The file holds bare values in the order of SWITCHES with no names, so adding,
// removing or moving an entry changes the format and calls for a new A2_STATE_VERSION.
constexpr size_t SWITCH_COUNT = sizeof SWITCHES / sizeof SWITCHES[0];

struct Block {
    unsigned char *data;
    size_t size;
};
// Save and load both walk this list, and the blocks follow each other without lengths, so the
// order here is the file's order.
const Block MEMORY[] = {
    {A2_MAIN, sizeof A2_MAIN}, {A2_AUX, sizeof A2_AUX}, {A2_BS_RAM, sizeof A2_BS_RAM}, {A2_ABS_RAM, sizeof A2_ABS_RAM}};

// Appends the tag without a terminator, then the length of the body alone, then the body. The CPU
// section has an 11-byte body, so its length reads 0B 00 00 00 and it takes 19 bytes in all.
void section(std::vector<unsigned char> &file, const char tag[4], const A2StateOut &body) {
    file.insert(file.end(), tag, tag + 4);
    A2StateOut len;
    len.u32(static_cast<uint32_t>(body.bytes.size()));
    file.insert(file.end(), len.bytes.begin(), len.bytes.end());
    file.insert(file.end(), body.bytes.begin(), body.bytes.end());
}

// The drives' images as the state names them.
struct Unit {
    bool loaded = false;
    std::string path;
    uint64_t hash = 0;
    int layout = -1;
};

// Returns false so that a caller can record the reason and leave in one statement.
bool fail(const std::string &why) {
    state_error = why;
    return false;
}

}  // namespace

// The pointer goes into state_error's own storage, so it holds only until the next save or load;
// copy the text to keep it longer.
const char *a2_state_error(void) { return state_error.c_str(); }

// The whole state is built in memory and written by one call at the end, so a card or an image
// that fails on the way leaves any earlier file at path alone.
bool a2_state_save(const char *path) {
    state_error.clear();
    std::vector<unsigned char> file(MAGIC, MAGIC + sizeof MAGIC);
    {
        A2StateOut v;
        v.u32(A2_STATE_VERSION);
        file.insert(file.end(), v.bytes.begin(), v.bytes.end());
    }
    A2StateOut cpu;
    cpu.u8(C02_A);
    cpu.u8(C02_X);
    cpu.u8(C02_Y);
    cpu.u8(C02_S);
    cpu.u8(C02_P);
    cpu.u16(C02_PC);
    cpu.i32(A2_CLOCK);
    section(file, "CPU ", cpu);

    A2StateOut sw;
    sw.u8(A2_KEYBOARD);
    sw.u32(static_cast<uint32_t>(SWITCH_COUNT));
    for (int *v : SWITCHES) sw.i32(*v);
    sw.u32(a2_iou_frame_start());
    section(file, "SWCH", sw);

    A2StateOut mem;
    for (const Block &b : MEMORY) mem.raw(b.data, b.size);
    section(file, "MEM ", mem);

    A2StateOut roms;
    put_u64(roms, roms_hash());
    section(file, "ROMS", roms);

    A2StateOut slots;
    // Slot 0 is listed too, and an empty slot gives an empty name, so load can compare the table
    // position by position.
    for (int s = 0; s < A2_SLOT_COUNT; s++) slots.str(A2_SLOT_CARD[s] ? A2_SLOT_CARD[s]->name : "");
    section(file, "SLOT", slots);
    for (int s = 1; s < A2_SLOT_COUNT; s++) {
        const A2Card *c = A2_SLOT_CARD[s];
        // A card without a save handler gets no section; its name in SLOT is all the state says of
        // it.
        if (!c || !c->save) continue;
        A2StateOut card;
        // The slot number leads the body. Load takes it off again before the card's own handler
        // reads the rest.
        card.u8(static_cast<unsigned>(s));
        if (!c->save(s, card)) return fail(std::string("the card in slot ") + std::to_string(s) + " cannot be saved");
        section(file, "CARD", card);
    }

    A2StateOut drives;
    for (int u = 0; u < A2_UNITS; u++) {
        const bool loaded = a2_drive_loaded(u);
        drives.u8(loaded);
        if (!loaded) continue;
        const char *p = a2_drive_path(u);
        uint64_t h = 0;
        // The hash covers the file on disk, not the drive's copy in memory, since the file is what
        // load will compare and insert.
        if (!file_hash(p, h)) return fail(std::string("cannot read the image ") + a2_file_shown(p));
        drives.str(p);
        put_u64(drives, h);
        drives.i32(a2_drive_layout(u));
    }
    section(file, "DRIV", drives);

    A2StateOut dsk;
    dsk.u8(static_cast<unsigned>(a2_disk_drive2));
    for (int d = 0; d < 2; d++) {
        dsk.i32(a2_disk_qtrack[d]);
        dsk.i32(a2_disk_track[d]);
        for (int m = 0; m < 4; m++) dsk.u8(static_cast<unsigned>(a2_disk_mag[d][m]));
    }
    dsk.u8(static_cast<unsigned>(a2_disk_write));
    dsk.u8(a2_disk_wr_reg);
    section(file, "DSK2", dsk);

    A2StateOut hd;
    hd.u8(static_cast<unsigned>(a2_hdisk_drive2));
    hd.i32(a2_hdisk_command);
    hd.i32(a2_hdisk_error);
    for (int u = 0; u < 2; u++) {
        hd.i32(a2_hdisk_block[u]);
        hd.i32(a2_hdisk_memloc[u]);
        hd.raw(a2_hdisk_buffer[u], A2_HDISK_BUFFER_SIZE);
        // An address means nothing in another run, so the pointer is stored as an offset into its
        // own unit's buffer: buffer + 5 is saved as 5, and null as -1.
        hd.i32(a2_hdisk_ptr[u] ? static_cast<int32_t>(a2_hdisk_ptr[u] - a2_hdisk_buffer[u]) : -1);
    }
    section(file, "HDSK", hd);

    if (!a2_file_write_output(path, file.data(), file.size()))
        return fail(std::string("cannot write ") + a2_file_shown(path) + ": " + a2_file_reason(a2_file_last()));
    return true;
}

bool a2_state_load(const char *path) {
    state_error.clear();
    std::vector<unsigned char> file;
    {
        a2_file_ptr fp(a2_file_open_input(path, 1, STATE_MAX));
        if (!fp) return fail(std::string("cannot read ") + a2_file_shown(path) + ": " + a2_file_reason(a2_file_last()));
        std::vector<unsigned char> buf(READ_CHUNK);
        size_t n;
        while ((n = std::fread(buf.data(), 1, buf.size(), fp.get())) > 0)
            file.insert(file.end(), buf.data(), buf.data() + n);
    }
    // 12 bytes are the least that hold the magic and the version. The size is tested first, so
    // that neither memcmp nor the version read runs past the end.
    if (file.size() < sizeof MAGIC + 4 || std::memcmp(file.data(), MAGIC, sizeof MAGIC) != 0)
        return fail(a2_file_shown(path) + " is no save state");
    A2StateIn head{file.data() + sizeof MAGIC, 4};
    const uint32_t version = head.u32();
    if (version != A2_STATE_VERSION)
        return fail("the state is of format version " + std::to_string(version) + "; this program reads version " +
                    std::to_string(A2_STATE_VERSION));

    // The sections, each once (a card's by its slot).
    std::map<std::string, A2StateIn> sec;
    // Both maps hold views into file's bytes, not copies, so file must not grow or go away while
    // they are in use.
    std::map<int, A2StateIn> cards;
    for (size_t at = sizeof MAGIC + 4; at < file.size();) {
        if (file.size() - at < 8) return fail("the state is cut short");
        const std::string tag(reinterpret_cast<const char *>(&file[at]), 4);
        A2StateIn len{&file[at + 4], 4};
        const uint32_t n = len.u32();
        at += 8;
        // n is compared with what remains rather than adding it to at, a sum that could wrap where
        // size_t has 32 bits.
        if (n > file.size() - at) return fail("the state is cut short");
        A2StateIn body{&file[at], n};
        at += n;
        if (tag == "CARD") {
            A2StateIn c = body;
            const int slot = static_cast<int>(c.u8());
            if (!c.ok || slot < 1 || slot >= A2_SLOT_COUNT || cards.count(slot)) return fail("the state is damaged");
            // c has already moved past the slot byte, so the handler starts at its own first byte.
            cards[slot] = c;
        } else if (sec.count(tag)) {
            return fail("the state is damaged");
        } else {
            // A tag this program does not know is kept here too, and then simply not used.
            sec[tag] = body;
        }
    }
    // Needed because sec[...] below would otherwise quietly create an empty view for a missing
    // tag.
    for (const char *t : {"CPU ", "SWCH", "MEM ", "ROMS", "SLOT", "DRIV", "DSK2", "HDSK"})
        if (!sec.count(t)) return fail(std::string("the state has no ") + t + "section");

    // Everything checked before anything changes.
    A2StateIn roms = sec["ROMS"];
    if (get_u64(roms) != roms_hash()) return fail("the machine runs other ROM images than the saved one");
    A2StateIn slots = sec["SLOT"];
    for (int s = 0; s < A2_SLOT_COUNT; s++) {
        const std::string name = slots.str();
        const std::string now = A2_SLOT_CARD[s] ? A2_SLOT_CARD[s]->name : "";
        // Tested before the names are compared: a failed str() returns an empty string, which
        // would pass for an empty slot.
        if (!slots.ok) return fail("the state is damaged");
        if (name != now)
            return fail("slot " + std::to_string(s) + " holds " + (now.empty() ? "no card" : now) +
                        ", the saved machine " + (name.empty() ? "none" : name));
    }
    // This lets the loop at the end call each load handler without testing for null.
    for (auto &c : cards)
        if (!A2_SLOT_CARD[c.first] || !A2_SLOT_CARD[c.first]->load)
            return fail("the state has a card's section for slot " + std::to_string(c.first));
    Unit units[A2_UNITS];
    A2StateIn drives = sec["DRIV"];
    for (Unit &u : units) {
        u.loaded = drives.u8() != 0;
        if (!u.loaded) continue;
        u.path = drives.str();
        u.hash = get_u64(drives);
        u.layout = drives.i32();
        if (!drives.ok) return fail("the state is damaged");
        uint64_t h = 0;
        if (!file_hash(u.path.c_str(), h)) return fail("the image " + a2_file_shown(u.path.c_str()) + " is missing");
        if (h != u.hash) return fail("the image " + a2_file_shown(u.path.c_str()) + " has changed since the save");
    }
    A2StateIn cpu = sec["CPU "], sw = sec["SWCH"], mem = sec["MEM "], dsk = sec["DSK2"], hd = sec["HDSK"];
    size_t mem_size = 0;
    for (const Block &b : MEMORY) mem_size += b.size;
    // Five registers, a 16-bit PC and a 32-bit clock make 11 bytes; the switches make 1 + 4 + 4 *
    // 43 + 4 = 181. With exact sizes, the unchecked reads of these three sections below cannot run
    // short.
    if (cpu.n != 11 || mem.n != mem_size || sw.n != 1 + 4 + 4 * SWITCH_COUNT + 4)
        return fail("the state's sections do not fit this machine");

    // The images first: an insert resets its drive's stream.
    for (int u = 0; u < A2_UNITS; u++) {
        const Unit &s = units[u];
        if (!s.loaded) {
            if (a2_drive_loaded(u)) a2_drive_eject(u);
            continue;
        }
        // An image stays in place only if it is unmodified and has the same path and layout. A
        // dirty one is ejected and read again, because the state refers to the file's bytes.
        if (a2_drive_loaded(u) && !a2_drive_dirty(u) && s.path == a2_drive_path(u) &&
            a2_drive_layout(u) == s.layout)
            continue;
        if (a2_drive_loaded(u)) a2_drive_eject(u);
        // The saved layout matters only to floppies; a hard disk unit is always given -1.
        const A2DriveResult r = a2_drive_insert(u, s.path.c_str(), a2_unit_is_floppy(u) ? s.layout : -1);
        if (!r.ok())
            return fail("the image " + a2_file_shown(s.path.c_str()) + " cannot be loaded: " +
                        a2_file_reason(r.file));
    }

    // From here on the reads must follow the order of the writes in a2_state_save, as the fields
    // carry no labels.
    C02_A = static_cast<uint8_t>(cpu.u8());
    C02_X = static_cast<uint8_t>(cpu.u8());
    C02_Y = static_cast<uint8_t>(cpu.u8());
    C02_S = static_cast<uint8_t>(cpu.u8());
    C02_P = static_cast<uint8_t>(cpu.u8());
    C02_PC = static_cast<uint16_t>(cpu.u16());
    A2_CLOCK = cpu.i32();

    A2_KEYBOARD = static_cast<unsigned char>(sw.u8());
    (void)sw.u32();
    for (int *v : SWITCHES) *v = sw.i32();
    a2_iou_set_frame_start(sw.u32());

    for (const Block &b : MEMORY) mem.raw(b.data, b.size);

    // The mask keeps the value at 0 or 1 whatever byte the file holds.
    a2_disk_drive2 = static_cast<int>(dsk.u8()) & 1;
    for (int d = 0; d < 2; d++) {
        a2_disk_qtrack[d] = dsk.i32();
        a2_disk_track[d] = dsk.i32();
        for (int m = 0; m < 4; m++) a2_disk_mag[d][m] = static_cast<int>(dsk.u8());
    }
    a2_disk_write = static_cast<int>(dsk.u8());
    a2_disk_wr_reg = static_cast<unsigned char>(dsk.u8());
    // The stream's position is not in the state, so it is restarted, after the loop above has put
    // the head positions back.
    for (int d = 0; d < 2; d++) a2_disk_restart_stream(d);

    a2_hdisk_drive2 = static_cast<int>(hd.u8()) & 1;
    a2_hdisk_command = hd.i32();
    a2_hdisk_error = hd.i32();
    for (int u = 0; u < 2; u++) {
        a2_hdisk_block[u] = hd.i32();
        a2_hdisk_memloc[u] = hd.i32();
        hd.raw(a2_hdisk_buffer[u], A2_HDISK_BUFFER_SIZE);
        const int32_t at = hd.i32();
        // An offset equal to the buffer size is kept as the pointer one past the last byte. The
        // saved -1 and anything else out of range become null.
        a2_hdisk_ptr[u] = at >= 0 && at <= A2_HDISK_BUFFER_SIZE ? a2_hdisk_buffer[u] + at : nullptr;
    }

    a2_irq_lines = 0;  // a card holding the line raises it again as it loads
    for (auto &c : cards) {
        A2StateIn in = c.second;
        // A card that refuses its section does not fail the load: the result is still true and
        // only the text is set, so a caller should look at a2_state_error() after a success as
        // well.
        if (!A2_SLOT_CARD[c.first]->load(c.first, in)) state_error = "a card's state did not fit; it starts afresh";
    }

    // The page tables and the batch's flags follow the loaded switches.
    a2_slot_roms_version++;
    // The switches were stored straight through their pointers, without the bus accesses that
    // normally move them, so the units that derive tables and timers from them must be told once
    // all values are in place.
    a2_mmu_switches_moved();
    a2_iou_sync_timers();
    return true;
}

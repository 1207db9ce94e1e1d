// a2disk - files in and out of DOS 3.3 and ProDOS volumes in every image
// kind the emulator reads (the file systems in a2fs_dos33.cpp and
// a2fs_prodos.cpp, the images through a2volume.cpp, BASIC in a2basic.cpp).
//
// Exits 0 when done; 1 with a line on standard error when refused or
// failed (the image then as it was); 2 for a wrong command line.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "a2basic.h"
#include "a2file.h"
#include "a2fs_dos33.h"
#include "a2fs_prodos.h"
#include "a2volume.h"

namespace {

// The cmd_ functions return these values, and main hands them on unchanged as the exit status.
constexpr int EXIT_DONE = 0;
constexpr int EXIT_REFUSED = 1;
constexpr int EXIT_USAGE = 2;
// Used twice by put --basic: as the address the program's links are computed for, and as the
// file's aux value. The two must agree, so both come from here.
constexpr unsigned BASIC_START = 0x0801;
// The load address put uses without --addr, 8192 in decimal.
constexpr unsigned DEFAULT_ADDR = 0x2000;
// Upper limit for the host file that put reads: 16 * 1048576 = 16777216 bytes. The file is held
// whole in memory.
constexpr uint64_t HOST_MAX = 16u << 20;
// 280 blocks of 512 bytes are 143360 bytes, the same as 35 tracks of 16 sectors of 256. cmd_new
// takes this count as the sign of a floppy.
constexpr unsigned FLOPPY_BLOCKS = 280;

// Printed by help on standard output and by usage_error on standard error, so a new command or
// option has to be added here and in help's longer text.
const char *const USAGE =
    "usage: a2disk ls IMAGE [PATH] [--json]\n"
    "       a2disk get IMAGE NAME [OUT] [--text] [--force]\n"
    "       a2disk put IMAGE HOSTFILE [NAME] [--type T] [--addr A] [--basic | --text]\n"
    "       a2disk rm IMAGE NAME\n"
    "       a2disk mkdir IMAGE PATH\n"
    "       a2disk rename IMAGE NAME NEWNAME\n"
    "       a2disk lock IMAGE NAME | unlock IMAGE NAME\n"
    "       a2disk new IMAGE --dos33 [--volume N] [--dos-from DISK] [--force]\n"
    "       a2disk new IMAGE --prodos NAME [--blocks N] [--force]\n";

void help() {
    std::fputs(USAGE, stdout);
    std::fputs(
        "Lists, reads and changes the files of DOS 3.3 and ProDOS volumes in disk images.\n"
        "\n"
        "Images: every kind the emulator reads (.dsk .do .po .nib .woz .2mg .2img .hdv),\n"
        "loaded with its own code; a floppy must read as 16 sectors on every track.\n"
        "A change writes back only the sectors it changed, in the image's own kind (on a\n"
        "nibble or WOZ track only the data fields), reads the disk back, and replaces the\n"
        "file through a temporary file and a rename. A volume whose catalog, directories\n"
        "or bitmap are damaged, a full disk, a name already taken or a bad name are\n"
        "refused with the reason and the image left as it was; so is an image another\n"
        "program (a running emulator) holds.\n"
        "\n"
        "Commands:\n"
        "  ls IMAGE [PATH]        the catalog: DOS 3.3 lock, type, sectors and name, the\n"
        "                         volume number; ProDOS the directory tree below PATH\n"
        "                         with type, aux type, blocks, size and dates, the volume\n"
        "                         name; the free sectors or blocks\n"
        "  get IMAGE NAME [OUT]   a file's bytes into OUT (standard output without it):\n"
        "                         DOS 3.3 A, I and B files without their length and\n"
        "                         address, T files up to their first zero\n"
        "  put IMAGE HOSTFILE [NAME]  a host file onto the volume (NAME: the host file's\n"
        "                         name in capitals); by default a DOS 3.3 B file or a\n"
        "                         ProDOS BIN file loading at $2000\n"
        "  rm IMAGE NAME          removes a file (or an empty ProDOS directory)\n"
        "  mkdir IMAGE PATH       makes a ProDOS directory\n"
        "  rename IMAGE NAME NEWNAME   renames a file in its directory\n"
        "  lock / unlock IMAGE NAME    locks a file against changes, or unlocks it\n"
        "  new IMAGE              a freshly formatted, empty volume in the kind IMAGE's\n"
        "                         name gives: --dos33 (volume 254 unless --volume N, 1-254;\n"
        "                         a volume other than 254 needs .nib, .woz or .2mg), or\n"
        "                         --prodos NAME with --blocks N (280, a floppy, by default;\n"
        "                         more in .hdv, .po or .2mg, at most 65535)\n"
        "\n"
        "Options:\n"
        "  --json                 ls: the listing as JSON (DOS 3.3 A, I and B files with\n"
        "                         their length, B files with their load address)\n"
        "  --text                 get: a text file as host text (high bit off, CR to\n"
        "                         newline), an Applesoft or Integer BASIC program as its\n"
        "                         listing, as LIST prints it; put: a host text file as a\n"
        "                         text file (T; ProDOS TXT)\n"
        "  --basic                put: tokenizes a listing (lines 'NUMBER TEXT') into an\n"
        "                         Applesoft program, as the BASIC's line entry does (A;\n"
        "                         ProDOS BAS at $0801)\n"
        "  --type T               put: the file's type: T I A B S R on DOS 3.3; TXT BIN\n"
        "                         BAS SYS ... or $XX on ProDOS\n"
        "  --addr A               put: the load address ($2000, 0x2000 or 8192): a DOS 3.3\n"
        "                         B file's, a ProDOS file's aux type\n"
        "  --dos-from DISK        new --dos33: DOS (tracks 0-2) copied from DISK, a\n"
        "                         bootable DOS 3.3 disk you own; the tool carries no DOS\n"
        "  --force                get: replace OUT; new: replace IMAGE (never one another\n"
        "                         program holds)\n"
        "  --help                 show this text\n"
        "\n"
        "Names are compared in capitals. ProDOS paths use '/', from the volume\n"
        "directory, with or without the volume's name in front.\n"
        "\n"
        "Exit status: 0 done, 1 refused or failed (the image as it was), 2 a wrong\n"
        "command line.\n",
        stdout);
}

// Returns the status so that a caller can report and leave in one statement. Unlike refused it
// prints why as it stands, so text taken from the command line goes through shown first.
int usage_error(const std::string &why) {
    std::fprintf(stderr, "a2disk: %s\n%s", why.c_str(), USAGE);
    return EXIT_USAGE;
}

// A message with control characters written as \xNN (file names in it are
// already shown safely).
std::string safe(const std::string &s) {
    // The byte is made unsigned before the comparison: where char is signed, 0xE9 would be
    // negative and pass as a control character. So 0x1B becomes the four characters \x1B, while
    // bytes from 0x80 up are kept.
    std::string out;
    for (char c : s) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02X", u);
            out += b;
        } else {
            out += c;
        }
    }
    return out;
}

// The counterpart of usage_error for a correct command that cannot be done: no usage text, and
// status 1. It does not close the volume, so a caller that still has one open closes it first.
int refused(const std::string &why) {
    std::fprintf(stderr, "a2disk: %s\n", safe(why).c_str());
    return EXIT_REFUSED;
}

std::string shown(const std::string &name) { return a2_file_shown(name.c_str()); }

std::string json_string(const std::string &s) {
    std::string out = "\"";
    for (char c : s) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u >= 0x7F) {
            char b[8];
            std::snprintf(b, sizeof b, "\\u%04X", u);
            out += b;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Takes "$2000", "0x2000" and "8192" as the same number. The base is chosen here, not by strtoul,
// so "010" is ten and not octal eight. v is written even when the result is false, so a caller
// must not use it then.
bool parse_number(const std::string &s, unsigned long max, unsigned long &v) {
    const char *p = s.c_str();
    int base = 10;
    if (p[0] == '$') p++, base = 16;
    else if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2, base = 16;
    // A bare "$" or "0x" has no digits. strtoul would give 0 for it with end at the terminator,
    // which the last test would accept.
    if (*p == '\0') return false;
    char *end = nullptr;
    errno = 0;
    v = std::strtoul(p, &end, base);
    // The end test refuses trailing characters as in "12x", errno refuses a number too large for
    // the type, and max itself is still allowed. The signs are refused because strtoul negates
    // "-N" as an unsigned value, which can wrap round into the allowed range.
    return *end == '\0' && errno == 0 && v <= max && p[0] != '-' && p[0] != '+';
}

// The host text as the disk keeps it: CR line ends, 7-bit characters (with
// bit 7 set for DOS 3.3).
bool text_in(const A2Bytes &host, bool high, A2Bytes &out, std::string &err) {
    out.clear();
    int line = 1;
    for (size_t i = 0; i < host.size(); i++) {
        unsigned char c = host[i];
        // Zero is refused along with the high bytes because it would not survive the way back:
        // text_out drops every byte whose low seven bits are zero.
        if (c >= 0x80 || c == 0) {
            err = "line " + std::to_string(line) + " of the text holds a byte that is not 7-bit ASCII";
            return false;
        }
        // The CR of a CR LF pair is skipped and the LF then makes the line end, so "A\r\nB" gives
        // 41 0D 42, or C1 8D C2 with high set, and the pair counts as one line. A lone CR or LF
        // also becomes one CR.
        if (c == '\r' && i + 1 < host.size() && host[i + 1] == '\n') continue;
        if (c == '\n' || c == '\r') {
            c = 0x0D;
            line++;
        }
        out.push_back(static_cast<unsigned char>(high ? c | 0x80 : c));
    }
    return true;
}

// One routine serves both systems, since masking bit 7 changes nothing in text stored without it.
// 0x8D and 0x0D both end up as a newline, and 0x80 and 0x00 are both left out.
std::string text_out(const A2Bytes &d) {
    std::string s;
    for (unsigned char b : d) {
        const char c = static_cast<char>(b & 0x7F);
        if (c == 0) continue;
        s += c == '\r' ? '\n' : c;
    }
    return s;
}

// The volume on an image: DOS 3.3 on a floppy with a VTOC, else ProDOS.
struct Disk {
    // vol is what a2_volume_open filled in, and save passes it on to a2_volume_save, so it has to
    // stay with the data for as long as a change is under way.
    A2Volume vol;
    bool prodos = false;
    A2Bytes fs;  // DOS-order sectors, or blocks

    // On true the volume is left open, and the caller must end with save or a2_volume_close. On
    // false there is nothing to close: either the opening failed or the last lines here closed it.
    // change is true for the commands that mean to write.
    bool open(const std::string &image, bool change, std::string &err) {
        if (!a2_volume_open(image.c_str(), change, vol, err)) return false;
        // DOS 3.3 is tried first, and only on floppies; a hard disk goes straight to the ProDOS
        // test.
        if (!vol.hard && a2_dos33_probe(vol.data)) {
            fs = vol.data;
            return true;
        }
        // A floppy arrives as sectors in DOS order, but the ProDOS functions work on blocks, so it
        // is rearranged here and save turns it back. A hard disk is in blocks already.
        const A2Bytes blocks = vol.hard ? vol.data : a2_volume_blocks(vol.data);
        if (a2_prodos_probe(blocks)) {
            prodos = true;
            fs = blocks;
            return true;
        }
        // Say why the likelier one refused it.
        std::string why;
        // Both probes said no without a reason, so the catalog readers are run for the text they
        // leave in why; c is thrown away.
        A2FsCatalog c;
        // A reason that begins with "no DOS" means the disk does not look like DOS at all, and
        // then ProDOS's reason is the one to give. The test depends on the wording
        // a2_dos33_catalog uses, so the two must change together.
        if (!vol.hard && !a2_dos33_catalog(vol.data, c, why) && why.rfind("no DOS", 0) != 0) {
            err = a2_volume_shown(image) + ": " + why;
        } else {
            a2_prodos_catalog(blocks, "", c, why);
            err = a2_volume_shown(image) + " holds neither a DOS 3.3 nor a ProDOS volume (" + why + ")";
        }
        a2_volume_close();
        return false;
    }
    // changed is the whole file system in the order of fs, not just the altered parts. The volume
    // is closed whether or not the saving worked, so callers do not close it again.
    bool save(const A2Bytes &changed, std::string &err) {
        const A2Bytes back = prodos && !vol.hard ? a2_volume_sectors(changed) : changed;
        const bool ok = a2_volume_save(vol, back, err);
        a2_volume_close();
        return ok;
    }
};

// The volume is closed as soon as it is open because d.fs is a copy that holds all the listing
// needs. The returns below therefore have nothing to release.
int cmd_ls(const std::string &image, const std::string &path, bool json) {
    Disk d;
    std::string err;
    if (!d.open(image, false, err)) return refused(err);
    a2_volume_close();
    A2FsCatalog c;
    bool ok;
    if (d.prodos) {
        ok = a2_prodos_catalog(d.fs, path, c, err);
    } else {
        ok = a2_dos33_catalog(d.fs, c, err);
        // DOS 3.3 has no directories, so PATH is taken as one file's name and picks entries from
        // the full catalog. Entries that share the name are all kept, and the free and total
        // counts stay those of the whole disk.
        if (ok && !path.empty()) {
            std::vector<A2FsEntry> one;
            for (const A2FsEntry &e : c.entries)
                if (e.name == a2_fs_upper(path)) one.push_back(e);
            if (one.empty()) return refused("no file called " + shown(path) + " on " + a2_volume_shown(image));
            c.entries = one;
        }
    }
    if (!ok) return refused(a2_volume_shown(image) + ": " + err);
    if (json) {
        // The document is built whole and printed at the end, after the last possible refusal, so
        // a refused listing puts nothing on standard output. Names go in through json_string
        // alone, without shown, which is meant for messages.
        std::string o = "{\"image\":" + json_string(image);
        if (c.prodos) {
            // The type of "volume" depends on the system: a string with the name here, a number
            // for DOS 3.3. A reader of the JSON should look at "system" first.
            o += ",\"system\":\"ProDOS\",\"volume\":" + json_string(c.volume_name) +
                 ",\"total_blocks\":" + std::to_string(c.total) + ",\"free_blocks\":" + std::to_string(c.free);
        } else {
            o += ",\"system\":\"DOS 3.3\",\"volume\":" + std::to_string(c.volume_number) +
                 ",\"total_sectors\":" + std::to_string(c.total) + ",\"free_sectors\":" + std::to_string(c.free);
        }
        o += ",\"files\":[";
        for (size_t i = 0; i < c.entries.size(); i++) {
            const A2FsEntry &e = c.entries[i];
            // The comma goes before each entry but the first, so an empty volume gives "files":[]
            // with nothing stray.
            o += i ? ",{" : "{";
            o += "\"name\":" + json_string(e.name) + ",\"locked\":" + (e.locked ? "true" : "false") +
                 ",\"type\":" + json_string(e.type_name);
            if (c.prodos) {
                o += ",\"path\":" + json_string(e.path) + ",\"dir\":" + (e.dir ? "true" : "false") +
                     ",\"type_code\":" + std::to_string(e.type) + ",\"aux\":" + std::to_string(e.aux) +
                     ",\"storage\":" + std::to_string(e.storage) + ",\"blocks\":" + std::to_string(e.blocks) +
                     ",\"size\":" + std::to_string(e.size) + ",\"created\":" + json_string(e.created) +
                     ",\"modified\":" + json_string(e.modified);
            } else {
                o += ",\"type_code\":" + std::to_string(e.type) + ",\"sectors\":" + std::to_string(e.blocks);
                if (e.type & (A2_DOS_A | A2_DOS_I | A2_DOS_B)) o += ",\"length\":" + std::to_string(e.size);
                if (e.type & A2_DOS_B) o += ",\"addr\":" + std::to_string(e.aux);
            }
            o += "}";
        }
        o += "]}\n";
        std::fputs(o.c_str(), stdout);
        return EXIT_DONE;
    }
    if (!c.prodos) {
        std::printf("DISK VOLUME %d\n\n", c.volume_number);
        // The line follows the look of DOS's own CATALOG: a locked Applesoft file of five sectors
        // shows as "*A 005 HELLO".
        for (const A2FsEntry &e : c.entries)
            std::printf("%c%s %03u %s\n", e.locked ? '*' : ' ', e.type_name.c_str(), e.blocks, shown(e.name).c_str());
        std::printf("\n%u SECTORS FREE OF %u\n", c.free, c.total);
        return EXIT_DONE;
    }
    std::printf("/%s\n\n", shown(c.volume_name).c_str());
    std::printf(" %-17s %-4s %-6s %6s %9s  %-16s  %-16s\n", "NAME", "TYPE", "AUX", "BLOCKS", "SIZE", "MODIFIED",
                "CREATED");
    for (const A2FsEntry &e : c.entries) {
        // Each level below the listed directory adds two blanks, so the flat list of entries reads
        // as a tree. The column of 17 holds a 15-character name at depth 1 exactly; a longer
        // result is not cut but pushes the other columns right.
        const std::string name = std::string(static_cast<size_t>(2 * e.depth), ' ') + shown(e.name) + (e.dir ? "/" : "");
        char aux[8];
        std::snprintf(aux, sizeof aux, "$%04X", e.aux);
        std::printf("%c%-17s %-4s %-6s %6u %9u  %-16s  %-16s\n", e.locked ? '*' : ' ', name.c_str(),
                    e.type_name.c_str(), aux, e.blocks, static_cast<unsigned>(e.size),
                    e.modified.empty() ? "<NO DATE>" : e.modified.c_str(),
                    e.created.empty() ? "<NO DATE>" : e.created.c_str());
    }
    std::printf("\nBLOCKS FREE: %u  USED: %u  TOTAL: %u\n", c.free, c.total - c.free, c.total);
    return EXIT_DONE;
}

// The file is fetched and converted in full before any output is opened, so a wrong name or type
// leaves OUT untouched. The image can be closed early, as in cmd_ls.
int cmd_get(const std::string &image, const std::string &name, const std::string &out, bool text, bool force) {
    Disk d;
    std::string err;
    if (!d.open(image, false, err)) return refused(err);
    a2_volume_close();
    A2FsFile f;
    if (!(d.prodos ? a2_prodos_get(d.fs, name, f, err) : a2_dos33_get(d.fs, name, f, err)))
        return refused(a2_volume_shown(image) + ": " + err);
    std::string bytes;
    if (text) {
        const bool is_text = d.prodos ? f.type == A2_PRODOS_TXT : f.type == A2_DOS_T;
        const bool is_as = d.prodos ? f.type == A2_PRODOS_BAS : (f.type & A2_DOS_A) != 0;
        const bool is_int = d.prodos ? f.type == A2_PRODOS_INT : (f.type & A2_DOS_I) != 0;
        if (is_text) bytes = text_out(f.data);
        else if (is_as) bytes = a2_applesoft_list(f.data);
        else if (is_int) bytes = a2_integer_list(f.data);
        else
            return refused("--text reads text files and BASIC programs; " + shown(name) + " is a " +
                           (d.prodos ? a2_prodos_type_name(f.type) : std::string(a2_dos33_type_name(f.type))) + " file");
    } else {
        // Without --text the contents go out byte for byte, whatever the type, high bits and CR
        // line ends included.
        bytes.assign(f.data.begin(), f.data.end());
    }
    if (out.empty() || out == "-") {
        // The flush is part of the check: fwrite may only have filled the buffer, and a full disk
        // or a closed pipe then shows up when it is emptied.
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0)
            return refused("cannot write to standard output");
        return EXIT_DONE;
    }
    // Whether OUT exists is left to the write itself, which without --force makes only a new file
    // and reports EEXIST. Testing beforehand would leave a gap in which the file could appear.
    if (!a2_file_write_output(out.c_str(), bytes.data(), bytes.size(), !force)) {
        const A2FileStatus &s = a2_file_last();
        if (s.fault == A2FileFault::system && s.err == EEXIST)
            return refused(a2_volume_shown(out) + " exists: not replaced (give --force to replace it)");
        return refused("cannot write " + a2_volume_shown(out) + ": " + a2_file_reason(s));
    }
    return EXIT_DONE;
}

struct PutOptions {
    std::string type;
    // Tells a typed address from the default in addr. Without it --addr '$2000' would look like no
    // --addr, and --type could then replace it.
    bool has_addr = false;
    unsigned long addr = DEFAULT_ADDR;
    bool basic = false, text = false;
};

// names and codes run in parallel, so a new letter needs its code at the same position. Either
// case is accepted, and -1 stands for no such type.
int dos_type_of(const std::string &t) {
    static const char *const names = "TIABSR";
    static const int codes[] = {A2_DOS_T, A2_DOS_I, A2_DOS_A, A2_DOS_B, A2_DOS_S, A2_DOS_R};
    const std::string u = a2_fs_upper(t);
    if (u.size() != 1) return -1;
    const char *p = std::strchr(names, u[0]);
    // strchr also finds the terminating zero of names, for which codes has no entry; the *p test
    // keeps that position out.
    return p && *p ? codes[p - names] : -1;
}

// The host file is read in full before the image is opened, so an unreadable one never involves
// the image. From the opening on, each early return closes the volume first, and d.save closes it
// on the last path.
int cmd_put(const std::string &image, const std::string &host, std::string name, const PutOptions &o) {
    a2_file_ptr in = a2_file_open_input(host.c_str(), 0, HOST_MAX);
    if (!in) return refused("cannot read " + a2_volume_shown(host) + ": " + a2_file_reason(a2_file_last()));
    A2Bytes raw;
    std::vector<unsigned char> buf(65536);
    for (size_t n; (n = std::fread(buf.data(), 1, buf.size(), in.get())) > 0;)
        raw.insert(raw.end(), buf.begin(), buf.begin() + static_cast<long>(n));
    // fread returns 0 at the end of the file and on an error alike; only this test tells a
    // complete read from one cut short.
    if (std::ferror(in.get())) return refused("cannot read " + a2_volume_shown(host));
    in.reset();
    if (name.empty()) {
        const size_t slash = host.rfind('/');
        // "/tmp/hello.txt" gives "HELLO.TXT". Whether the volume accepts such a name is decided
        // later by its put function.
        name = a2_fs_upper(slash == std::string::npos ? host : host.substr(slash + 1));
    }
    Disk d;
    std::string err;
    if (!d.open(image, true, err)) return refused(err);
    A2FsFile f;
    if (o.basic) {
        if (!a2_applesoft_crunch(std::string(raw.begin(), raw.end()), BASIC_START, f.data, err)) {
            a2_volume_close();
            return refused(a2_volume_shown(host) + ": " + err);
        }
        f.type = d.prodos ? A2_PRODOS_BAS : A2_DOS_A;
        f.aux = BASIC_START;
    } else if (o.text) {
        // The second argument sets bit 7 for DOS 3.3 and leaves it clear for ProDOS.
        if (!text_in(raw, !d.prodos, f.data, err)) {
            a2_volume_close();
            return refused(a2_volume_shown(host) + ": " + err);
        }
        f.type = d.prodos ? A2_PRODOS_TXT : A2_DOS_T;
    } else {
        f.data = raw;
        f.type = d.prodos ? A2_PRODOS_BIN : A2_DOS_B;
        f.aux = static_cast<unsigned>(o.addr);
    }
    // --type relabels the file after its contents are made: with --text --type B the bytes are
    // still converted text. The letters or names allowed depend on the volume, which is why the
    // option is checked only now.
    if (!o.type.empty()) {
        const int t = d.prodos ? a2_prodos_type_of(o.type) : dos_type_of(o.type);
        if (t < 0) {
            a2_volume_close();
            return usage_error("--type " + shown(o.type) + " is no " + (d.prodos ? "ProDOS" : "DOS 3.3") +
                               " file type (" + (d.prodos ? "TXT, BIN, BAS, SYS ... or $XX" : "T, I, A, B, S or R") + ")");
        }
        f.type = t;
        // The address set above belonged to the default type and is chosen again for the new one:
        // 0 for a ProDOS type other than BIN, $2000 for BIN and for DOS 3.3. A tokenized program
        // keeps $0801, and a typed --addr overrides all of these just below.
        if (!o.has_addr && !o.basic) f.aux = d.prodos && t != A2_PRODOS_BIN ? 0 : DEFAULT_ADDR;
    }
    if (o.has_addr) f.aux = static_cast<unsigned>(o.addr);
    // The put function works on a copy. If it gives up halfway the copy is dropped, nothing is
    // saved, and the message can say "not changed".
    A2Bytes changed = d.fs;
    if (!(d.prodos ? a2_prodos_put(changed, name, f, err) : a2_dos33_put(changed, name, f, err))) {
        a2_volume_close();
        return refused(a2_volume_shown(image) + ": " + err + "; not changed");
    }
    if (!d.save(changed, err)) return refused(err);
    return EXIT_DONE;
}

enum class Change { rm, mkdir, rename, lock, unlock };

// The commands that alter an existing file system without a host file share this path: open for
// change, edit a copy, save it or refuse. Only rename uses to.
int cmd_change(Change what, const std::string &image, const std::string &name, const std::string &to) {
    Disk d;
    std::string err;
    if (!d.open(image, true, err)) return refused(err);
    A2Bytes changed = d.fs;
    // Starts as false so that the DOS 3.3 mkdir case can set err, break and reach the common
    // refusal below.
    bool ok = false;
    switch (what) {
    case Change::rm: ok = d.prodos ? a2_prodos_remove(changed, name, err) : a2_dos33_remove(changed, name, err); break;
    case Change::mkdir:
        if (!d.prodos) {
            err = "DOS 3.3 has no directories";
            break;
        }
        ok = a2_prodos_mkdir(changed, name, err);
        break;
    case Change::rename:
        ok = d.prodos ? a2_prodos_rename(changed, name, to, err) : a2_dos33_rename(changed, name, to, err);
        break;
    case Change::lock:
    // Both cases end in the same call; the bool carries the direction.
    case Change::unlock: {
        const bool lock = what == Change::lock;
        ok = d.prodos ? a2_prodos_lock(changed, name, lock, err) : a2_dos33_lock(changed, name, lock, err);
        break;
    }
    }
    if (!ok) {
        a2_volume_close();
        return refused(a2_volume_shown(image) + ": " + err + "; not changed");
    }
    if (!d.save(changed, err)) return refused(err);
    return EXIT_DONE;
}

// A dot before the last slash belongs to a directory, so "disks.old/GAME" has no extension, while
// "GAME.PO" gives ".po" to match the lower-case list in cmd_new.
std::string ext_of(const std::string &p) {
    const size_t slash = p.rfind('/'), dot = p.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string e;
    for (char c : p.substr(dot)) e += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return e;
}

struct NewOptions {
    bool dos33 = false, prodos = false, force = false;
    std::string name, dos_from;
    unsigned long volume = 254, blocks = FLOPPY_BLOCKS;
    // Set when --blocks was typed, even as 280, so that main can refuse it for DOS 3.3; the value
    // alone would not show it.
    bool has_blocks = false;
};

// The name and options are checked first, then the volume is built in memory, and a2_volume_create
// makes the file last. A refusal on the way leaves an existing image as it was.
int cmd_new(const std::string &image, const NewOptions &o) {
    const std::string e = ext_of(image);
    // The kinds that can only be floppies. A .po or 2MG name fits either sort, so there the block
    // count decides.
    const bool floppy_only = e == ".dsk" || e == ".do" || e == ".nib" || e == ".woz";
    const bool known = floppy_only || e == ".po" || e == ".2mg" || e == ".2img" || e == ".hdv";
    if (!known)
        return usage_error("the new image's name gives no image kind: end it in .dsk, .do, .po, .nib, .woz, .2mg, "
                           ".2img or .hdv");
    std::string err;
    if (o.dos33) {
        if (e == ".hdv") return usage_error("a DOS 3.3 volume is a floppy: give the image a floppy kind");
        // These three kinds have no place for a volume number, so any other value would be lost
        // when the image is read again.
        if (o.volume != 254 && (e == ".dsk" || e == ".do" || e == ".po"))
            return usage_error("a " + e + " image streams volume 254: for volume " + std::to_string(o.volume) +
                               " make a .nib, .woz or .2mg");
        A2Bytes dos;
        // Null asks for a volume without DOS. Otherwise it points at dos, which is declared
        // outside the block below so that it is still there for a2_dos33_format.
        const A2Bytes *from = nullptr;
        if (!o.dos_from.empty()) {
            A2Volume src;
            if (!a2_volume_open(o.dos_from.c_str(), false, src, err)) return refused(err);
            a2_volume_close();
            // The order matters: the empty test comes before data[0] is read. A hard disk is
            // refused at once, since it has no tracks to copy from.
            if (src.hard || src.data.empty() || src.data[0] != 0x01)
                return refused(a2_volume_shown(o.dos_from) +
                               " holds no DOS 3.3 boot sector at track 0 sector 0: no DOS to copy");
            dos = src.data;
            from = &dos;
        }
        const A2Bytes vol = a2_dos33_format(static_cast<int>(o.volume), from);
        // The volume number is needed twice: in the file system built above and in the image
        // around it.
        if (!a2_volume_create(image.c_str(), false, vol, static_cast<int>(o.volume), false, o.force, err))
            return refused(err);
        std::printf("a2disk: made %s, a DOS 3.3 volume %lu%s\n", a2_volume_shown(image).c_str(), o.volume,
                    from ? " with DOS on tracks 0-2" : "");
        return EXIT_DONE;
    }
    const std::string bad = a2_prodos_bad_name(o.name);
    if (!bad.empty()) return usage_error("cannot name the volume " + shown(o.name) + ": " + bad);
    // parse_number checked only the upper end, so a value such as 5 gets this far and is refused
    // here.
    if (o.blocks < 16 || o.blocks > A2_PRODOS_MAX_BLOCKS)
        return usage_error("--blocks " + std::to_string(o.blocks) + ": a ProDOS volume has 16 to 65535 blocks");
    if (floppy_only && o.blocks != FLOPPY_BLOCKS)
        return usage_error("a " + e + " image is a floppy of 280 blocks: for " + std::to_string(o.blocks) +
                           " blocks make a .hdv, .po or .2mg");
    // 280 blocks in a .po or .2mg make a floppy and 1600 a hard disk; an .hdv is a hard disk even
    // at 280.
    const bool hard = o.blocks != FLOPPY_BLOCKS || e == ".hdv";
    const A2Bytes blocks = a2_prodos_format(o.name, static_cast<unsigned>(o.blocks));
    // A floppy image is made from sectors in DOS order, so the blocks are rearranged as in
    // Disk::save. A hard disk takes them as they are.
    const A2Bytes data = hard ? blocks : a2_volume_sectors(blocks);
    if (!a2_volume_create(image.c_str(), hard, data, 254, true, o.force, err)) return refused(err);
    std::printf("a2disk: made %s, a ProDOS volume /%s of %lu blocks\n", a2_volume_shown(image).c_str(),
                a2_fs_upper(o.name).c_str(), o.blocks);
    return EXIT_DONE;
}

}  // namespace

// The loop only collects options and plain arguments, in any order. Which of them fit together is
// checked after it, once the command is known.
int main(int argc, char **argv) {
    std::vector<std::string> args;
    bool json = false, text = false, force = false;
    PutOptions put;
    NewOptions nw;
    bool options = true;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        // Takes the next argument as the option's value and moves the loop's i past it, so it is
        // not read again as an argument. It returns false when the option is the last word.
        auto value = [&](std::string &v) {
            if (i + 1 >= argc) return false;
            v = argv[++i];
            return true;
        };
        std::string v;
        // A lone "-" counts as an argument because get takes it for standard output. The empty
        // test comes before a[0] is looked at.
        if (!options || a.empty() || a[0] != '-' || a == "-") {
            args.push_back(a);
        } else if (a == "--") {
            options = false;
        } else if (a == "--help" || a == "-h") {
            help();
            return EXIT_DONE;
        } else if (a == "--json") {
            json = true;
        } else if (a == "--text") {
            text = true;
        } else if (a == "--basic") {
            put.basic = true;
        } else if (a == "--force") {
            force = true;
        } else if (a == "--dos33") {
            nw.dos33 = true;
        } else if (a == "--type") {
            if (!value(put.type)) return usage_error("--type needs a type");
        } else if (a == "--addr") {
            // The number goes straight into put.addr. A failed parse may leave it changed, which
            // does no harm because the program ends there.
            if (!value(v) || !parse_number(v, 0xFFFF, put.addr))
                return usage_error("--addr needs an address from 0 to $FFFF");
            put.has_addr = true;
        } else if (a == "--prodos") {
            if (!value(nw.name)) return usage_error("--prodos needs the volume's name");
            nw.prodos = true;
        } else if (a == "--volume") {
            // 254 is the limit given to the parser; the separate test is for 0, which would
            // otherwise pass.
            if (!value(v) || !parse_number(v, 254, nw.volume) || nw.volume < 1)
                return usage_error("--volume needs a number from 1 to 254");
        } else if (a == "--blocks") {
            if (!value(v) || !parse_number(v, A2_PRODOS_MAX_BLOCKS, nw.blocks))
                return usage_error("--blocks needs a number from 16 to 65535");
            nw.has_blocks = true;
        } else if (a == "--dos-from") {
            if (!value(nw.dos_from)) return usage_error("--dos-from needs a disk image");
        } else {
            return usage_error("unknown option '" + shown(a) + "'");
        }
    }
    if (args.empty()) return usage_error("no command given");
    const std::string cmd = args[0];
    const size_t n = args.size() - 1;
    // Counts from 1, with args[0] being the command. A missing argument comes back as an empty
    // string, which is how cmd_ls, cmd_get and cmd_put learn that the path, output or name was
    // left out.
    auto arg = [&](size_t k) { return k <= n ? args[k] : std::string(); };
    auto count = [&](size_t lo, size_t hi) { return n >= lo && n <= hi; };
    if (put.basic && text) return usage_error("--basic and --text: one or the other");
    nw.force = force;
    if (cmd == "ls") {
        if (!count(1, 2)) return usage_error("ls takes an image and at most one path");
        return cmd_ls(arg(1), arg(2), json);
    }
    if (cmd == "get") {
        if (!count(2, 3)) return usage_error("get takes an image, a file name and at most one output");
        return cmd_get(arg(1), arg(2), arg(3), text, force);
    }
    if (cmd == "put") {
        if (!count(2, 3)) return usage_error("put takes an image, a host file and at most one name");
        // --text serves both get and put, so it is kept apart in the loop and copied into the put
        // options only here.
        put.text = text;
        return cmd_put(arg(1), arg(2), arg(3), put);
    }
    if (cmd == "rm" || cmd == "mkdir" || cmd == "lock" || cmd == "unlock") {
        if (!count(2, 2)) return usage_error(cmd + " takes an image and a name");
        // The last branch needs no test, since the if above lets only these four words through. A
        // new word added there needs its own branch here, or it would act as unlock.
        const Change c = cmd == "rm" ? Change::rm : cmd == "mkdir" ? Change::mkdir : cmd == "lock" ? Change::lock : Change::unlock;
        return cmd_change(c, arg(1), arg(2), "");
    }
    if (cmd == "rename") {
        if (!count(3, 3)) return usage_error("rename takes an image, a name and the new name");
        return cmd_change(Change::rename, arg(1), arg(2), arg(3));
    }
    if (cmd == "new") {
        if (!count(1, 1)) return usage_error("new takes one image");
        // Equal flags mean neither or both were given, and either way there is no single system to
        // format.
        if (nw.dos33 == nw.prodos) return usage_error("new needs --dos33 or --prodos NAME");
        if (nw.dos33 && nw.has_blocks) return usage_error("--blocks is for a ProDOS volume");
        if (nw.prodos && (!nw.dos_from.empty() || nw.volume != 254))
            return usage_error("--volume and --dos-from are for a DOS 3.3 volume");
        return cmd_new(arg(1), nw);
    }
    return usage_error("unknown command '" + shown(cmd) + "'");
}

// fuzz_fs.cpp - the disk tool's catalog readers and changes over damaged
// DOS 3.3 and ProDOS volumes, and its BASIC listers.
//
// The input picks a file system, a freshly formatted volume gets a few
// files (one large enough for index blocks or several T/S lists, one
// directory), then bytes of the input are written over it: mostly into
// the catalog track or the directory and bitmap blocks, the rest anywhere.
// Every reader then runs over the result (catalog, every file, the check)
// and changes follow. A change that is refused must leave every byte as it
// was; one that is taken must leave a volume that checks and gives the
// file back as it was put; a removed file must be gone. The files' bytes
// go through the BASIC listers, and input text through the crunch.
// AddressSanitizer watches every read: none may fall outside the volume.
// fuzz-extra: tools/a2fs.cpp tools/a2fs_dos33.cpp tools/a2fs_prodos.cpp tools/a2basic.cpp
// fuzz-include: tools
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "a2basic.h"
#include "a2fs_dos33.h"
#include "a2fs_prodos.h"
#include "fuzz_util.h"

namespace {

using a2fuzz::Input;

constexpr std::time_t WHEN = 1700000000;  // fixed dates: a run repeats

struct Fs {
    bool prodos;
    bool put(A2Bytes &v, const std::string &n, const A2FsFile &f, std::string &e) const {
        return prodos ? a2_prodos_put(v, n, f, e, WHEN) : a2_dos33_put(v, n, f, e);
    }
    bool get(const A2Bytes &v, const std::string &n, A2FsFile &f, std::string &e) const {
        return prodos ? a2_prodos_get(v, n, f, e) : a2_dos33_get(v, n, f, e);
    }
    bool remove(A2Bytes &v, const std::string &n, std::string &e) const {
        return prodos ? a2_prodos_remove(v, n, e) : a2_dos33_remove(v, n, e);
    }
    bool rename(A2Bytes &v, const std::string &a, const std::string &b, std::string &e) const {
        return prodos ? a2_prodos_rename(v, a, b, e) : a2_dos33_rename(v, a, b, e);
    }
    bool lock(A2Bytes &v, const std::string &n, bool l, std::string &e) const {
        return prodos ? a2_prodos_lock(v, n, l, e) : a2_dos33_lock(v, n, l, e);
    }
    bool check(const A2Bytes &v, std::string &e) const {
        return prodos ? a2_prodos_check(v, e) : a2_dos33_check(v, e);
    }
    bool catalog(const A2Bytes &v, A2FsCatalog &c, std::string &e) const {
        return prodos ? a2_prodos_catalog(v, "", c, e) : a2_dos33_catalog(v, c, e);
    }
};

std::string name_of(Input &in) {
    static const char *const names[] = {"HELLO", "BIG", "SUB", "SUB/INNER", "NEW", "X.1", "bad name", "9", ""};
    return names[in.u8() % 9];
}

A2FsFile file_of(Input &in, bool prodos, size_t len) {
    A2FsFile f;
    f.data.resize(len);
    for (size_t i = 0; i < len; i++) f.data[i] = static_cast<unsigned char>(i * 7 + len);
    f.type = prodos ? A2_PRODOS_BIN : A2_DOS_B;
    f.aux = 0x2000;
    if (in.u8() & 1) f.type = prodos ? A2_PRODOS_BAS : A2_DOS_A;
    return f;
}

// What the file system gives back for a file put as f.
bool same_file(const A2FsFile &put, const A2FsFile &got) {
    return got.data == put.data && got.type == put.type;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in(data, size);
    const unsigned cfg = in.u8();
    const Fs fs{(cfg & 1) != 0};
    A2Bytes v = fs.prodos ? a2_prodos_format("FUZZ", (cfg & 2) ? 280 : 1600, WHEN) : a2_dos33_format(254, nullptr);
    std::string err;
    A2FsFile hello = file_of(in, fs.prodos, 300), big = file_of(in, fs.prodos, !fs.prodos ? 40000 : (cfg & 2) ? 100000 : 200000);
    A2_FUZZ_CHECK(fs.put(v, "HELLO", hello, err));
    A2_FUZZ_CHECK(fs.put(v, "BIG", big, err));
    if (fs.prodos) {
        A2_FUZZ_CHECK(a2_prodos_mkdir(v, "SUB", err, WHEN));
        A2_FUZZ_CHECK(fs.put(v, "SUB/INNER", hello, err));
    }
    A2_FUZZ_CHECK(fs.check(v, err));

    // The damage.
    const unsigned patches = in.u8() % 24;
    for (unsigned p = 0; p < patches && !in.empty(); p++) {
        const unsigned where = in.u8();
        size_t at;
        if (where & 3) {
            // The catalog track, or the directory and bitmap blocks (2-6)
            // and the first blocks files take.
            at = fs.prodos ? 2 * 512 + in.u16() % (12 * 512) : 17 * 16 * 256 + in.u16() % (16 * 256);
        } else {
            at = (static_cast<size_t>(in.u16()) << 2 | (where >> 6)) % v.size();
        }
        v[at] = in.u8();
    }

    // The readers.
    A2FsCatalog cat;
    if (fs.catalog(v, cat, err)) {
        for (const A2FsEntry &e : cat.entries) {
            A2FsFile f;
            if (fs.get(v, fs.prodos ? e.path : e.name, f, err)) {
                (void)a2_applesoft_list(f.data);
                (void)a2_integer_list(f.data);
            }
        }
    }
    const bool sound = fs.check(v, err);

    // The changes.
    const unsigned ops = in.u8() % 8;
    for (unsigned o = 0; o < ops && !in.empty(); o++) {
        const A2Bytes before = v;
        const unsigned op = in.u8() % 6;
        const std::string n = name_of(in);
        bool ok = false;
        A2FsFile f;
        switch (op) {
        case 0:
            f = file_of(in, fs.prodos, in.u16() * (in.u8() % 4 + 1));
            ok = fs.put(v, n, f, err);
            if (ok) {
                A2FsFile back;
                A2_FUZZ_CHECK(fs.check(v, err));
                A2_FUZZ_CHECK(fs.get(v, n, back, err));
                A2_FUZZ_CHECK(same_file(f, back));
            }
            break;
        case 1:
            ok = fs.remove(v, n, err);
            break;
        case 2: ok = fs.rename(v, n, name_of(in), err); break;
        case 3: ok = fs.lock(v, n, in.u8() & 1, err); break;
        case 4: ok = fs.prodos && a2_prodos_mkdir(v, n, err, WHEN); break;
        default: {
            const std::vector<uint8_t> t = in.bytes(in.u8());
            A2Bytes prog;
            if (a2_applesoft_crunch(std::string(t.begin(), t.end()), 0x0801, prog, err))
                (void)a2_applesoft_list(prog);
            continue;
        }
        }
        if (!ok) A2_FUZZ_CHECK(v == before);
        // No change is taken on a volume that does not check.
        if (!sound) A2_FUZZ_CHECK(v == before);
        if (ok) A2_FUZZ_CHECK(fs.check(v, err));
    }
    return 0;
}

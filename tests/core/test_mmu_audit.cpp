// The memory unit checked against a second bus written straight from the
// memory map: random reads and writes, biased to the I/O page, the language
// card switches, the slot and expansion ROM space and the display pages,
// with 80STORE, HIRES and TEXT flipped now and then. After every access the
// byte returned, the switches and every RAM byte the access could reach must
// agree. I/O-page addresses the unit does not answer go to the real I/O unit
// from both sides, with no disks in the drives.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "a2disk.h"
#include "a2hdisk.h"
#include "a2iou.h"
#include "a2mmu.h"
#include "a2vars.h"

namespace {

unsigned char status(int flag) { return flag ? 0x80 : 0x00; }

void record(unsigned a) {
    A2_DBLREAD = A2_LASTRW == static_cast<int>(a);
    A2_LASTRW = static_cast<int>(a);
}

bool store80(unsigned a) {
    return A2_80STORE && ((a >= 0x0400 && a <= 0x07FF) || (A2_HIRES && A2_GRAPHICS && a >= 0x2000 && a <= 0x3FFF));
}

unsigned char *bank_ram() { return A2_AUXZP ? A2_ABS_RAM : A2_BS_RAM; }

// $C080-$C08F with bit 2 ignored: bank, read source, write enable
// (-1: enabled only by a repeated access).
void language_card(unsigned a) {
    static const int rows[8][3] = {
        {1, 1, 0}, {1, 0, -1}, {1, 0, 0}, {1, 1, -1}, {0, 1, 0}, {0, 0, -1}, {0, 0, 0}, {0, 1, -1},
    };
    const unsigned n = ((a & 0x08) >> 1) | (a & 0x03);
    A2_RWB2RAM = rows[n][0];
    A2_RDBSRAM = rows[n][1];
    A2_WRBSRAM = rows[n][2] < 0 ? A2_DBLREAD : 0;
}

unsigned char second_peek(unsigned a) {
    if (a < 0x0200) return A2_AUXZP ? A2_AUX[a] : A2_MAIN[a];
    if (a < 0xC000) {
        if (store80(a)) return A2_PAGE2 ? A2_AUX[a] : A2_MAIN[a];
        return A2_RDAUXRAM ? A2_AUX[a] : A2_MAIN[a];
    }
    if (a < 0xC100) {
        record(a);
        switch (a) {
        case 0xC011: return status(A2_RWB2RAM);
        case 0xC012: return status(A2_RDBSRAM);
        case 0xC013: return status(A2_RDAUXRAM);
        case 0xC014: return status(A2_WRAUXRAM);
        case 0xC015: return status(A2_INTROM);
        case 0xC016: return status(A2_AUXZP);
        case 0xC017: return status(A2_SLOT3ROM);
        case 0xC018: return status(A2_80STORE);
        case 0xC01C: return status(A2_PAGE2);
        case 0xC04F:
        case 0xC069: {
            static const unsigned char answer[4] = {0x00, 0x5D, 0x10, 0x6A};
            static const int next[4] = {0, 2, 3, 0};
            const int c = A2_C069CNT;
            A2_C069CNT = next[c];
            return answer[c];
        }
        case 0xC054: A2_PAGE2 = 0; return 0;
        case 0xC055: A2_PAGE2 = 1; return 0;
        case 0xC07E: return status(A2_IOUDIS);
        default: break;
        }
        if (a >= 0xC080 && a <= 0xC08F) {
            language_card(a);
            return 0;
        }
        return a2_iou_peek(static_cast<unsigned short>(a));
    }
    if (a < 0xC800) {
        A2_IOSELECT = (a >> 8) & 7;
        if (A2_INTROM || (!A2_SLOT3ROM && a >= 0xC300 && a <= 0xC3FF)) return A2_ROM[a - 0xC000];
        return A2_PERIPH_ROM[a - 0xC000];
    }
    if (a < 0xD000) {
        if (a == 0xCFFF) A2_IOSELECT = 0;
        if (!A2_INTROM && A2_IOSELECT != 0 && A2_IOSELECT != 3)
            return A2_PERIPH_XROM[A2_IOSELECT * 2048 + (a - 0xC800)];
        return A2_ROM[a - 0xC000];
    }
    if (!A2_RDBSRAM) return A2_ROM[a - 0xC000];
    if (a < 0xE000 && !A2_RWB2RAM) return bank_ram()[a - 0xD000];
    return bank_ram()[a - 0xC000];
}

void second_poke(unsigned a, unsigned char ch) {
    record(a);
    if (a < 0x0200) {
        (A2_AUXZP ? A2_AUX : A2_MAIN)[a] = ch;
        return;
    }
    if (a < 0xC000) {
        const int aux = store80(a) ? A2_PAGE2 : A2_WRAUXRAM;
        (aux ? A2_AUX : A2_MAIN)[a] = ch;
        return;
    }
    if (a < 0xC100) {
        record(a);
        int *const memory_switch[6] = {&A2_80STORE, &A2_RDAUXRAM, &A2_WRAUXRAM, &A2_INTROM, &A2_AUXZP, &A2_SLOT3ROM};
        if (a <= 0xC00B) {
            *memory_switch[(a - 0xC000) / 2] = a & 1;
            return;
        }
        switch (a) {
        case 0xC04F:
        case 0xC069: A2_C069CNT = 1; return;
        case 0xC054: A2_PAGE2 = 0; return;
        case 0xC055: A2_PAGE2 = 1; return;
        case 0xC07E: A2_IOUDIS = 1; return;
        case 0xC07F: A2_IOUDIS = 0; return;
        default: break;
        }
        if (a >= 0xC080 && a <= 0xC08F) {
            language_card(a);
            return;
        }
        a2_iou_poke(static_cast<unsigned short>(a), ch);
        return;
    }
    if (a < 0xD000) {
        if (a == 0xCFFF) A2_IOSELECT = 0;
        return;
    }
    if (!A2_WRBSRAM) return;
    if (a < 0xE000 && !A2_RWB2RAM) bank_ram()[a - 0xD000] = ch;
    else bank_ram()[a - 0xC000] = ch;
}

// Every flag either side may change, the I/O unit's included.
struct Switches {
    static constexpr int kCount = 33;
    int v[kCount];
};
int *const kSwitches[Switches::kCount] = {
    &A2_80STORE, &A2_RDAUXRAM, &A2_WRAUXRAM, &A2_INTROM,      &A2_AUXZP,        &A2_SLOT3ROM,   &A2_RDBSRAM,
    &A2_WRBSRAM, &A2_RWB2RAM,  &A2_IOUDIS,   &A2_IOSELECT,    &A2_C069CNT,      &A2_LASTRW,     &A2_DBLREAD,
    &A2_PAGE2,   &A2_HIRES,    &A2_GRAPHICS, &A2_MIXED,       &A2_80VIDEO,      &A2_ALTCHAR,    &A2_SPEAKER,
    &A2_CASSETTE_OUT, &A2_STROBE, &A2_ANN0,  &A2_ANN1,        &A2_ANN2,         &A2_ANN3,       &A2_PDL0_TIMER,
    &A2_PDL1_TIMER, &A2_PDL2_TIMER, &A2_PDL3_TIMER, &A2_PDL_CLOCKSTART, &A2_VBL,
};
const char *const kSwitchNames[Switches::kCount] = {
    "80STORE", "RDAUXRAM", "WRAUXRAM", "INTROM", "AUXZP", "SLOT3ROM", "RDBSRAM", "WRBSRAM", "RWB2RAM",
    "IOUDIS", "IOSELECT", "C069CNT", "LASTRW", "DBLREAD", "PAGE2", "HIRES", "GRAPHICS", "MIXED",
    "80VIDEO", "ALTCHAR", "SPEAKER", "CASSETTE_OUT", "STROBE", "ANN0", "ANN1", "ANN2", "ANN3",
    "PDL0_TIMER", "PDL1_TIMER", "PDL2_TIMER", "PDL3_TIMER", "PDL_CLOCKSTART", "VBL",
};

Switches take_switches() {
    Switches s{};
    for (int i = 0; i < Switches::kCount; i++) s.v[i] = *kSwitches[i];
    return s;
}
void put_switches(const Switches &s) {
    for (int i = 0; i < Switches::kCount; i++) *kSwitches[i] = s.v[i];
}

// The RAM bytes an access of address a can reach, on either side.
std::vector<unsigned char *> reachable(unsigned a) {
    std::vector<unsigned char *> p;
    if (a < 0xC000) {
        p.push_back(&A2_MAIN[a]);
        p.push_back(&A2_AUX[a]);
    } else if (a >= 0xD000) {
        p.push_back(&A2_BS_RAM[a - 0xC000]);
        p.push_back(&A2_ABS_RAM[a - 0xC000]);
        if (a < 0xE000) {
            p.push_back(&A2_BS_RAM[a - 0xD000]);
            p.push_back(&A2_ABS_RAM[a - 0xD000]);
        }
    }
    return p;
}

class SecondBus : public ::testing::Test {
protected:
    std::mt19937 rng{1222};
    void SetUp() override {
        a2_disk_reset();
        a2_hdisk_reset();
        a2_iou_reset();
        a2_mmu_reset();
        for (auto &b : A2_MAIN) b = static_cast<unsigned char>(rng());
        for (auto &b : A2_AUX) b = static_cast<unsigned char>(rng());
        for (auto &b : A2_BS_RAM) b = static_cast<unsigned char>(rng());
        for (auto &b : A2_ABS_RAM) b = static_cast<unsigned char>(rng());
        for (auto &b : A2_ROM) b = static_cast<unsigned char>(rng());
        for (auto &b : A2_PERIPH_ROM) b = static_cast<unsigned char>(rng());
        for (auto &b : A2_PERIPH_XROM) b = static_cast<unsigned char>(rng());
    }
    void TearDown() override { a2_hdisk_reset(); }
    unsigned address() {
        switch (rng() % 10) {
        case 0: return 0xC000 + rng() % 0x100;
        case 1: return 0xC080 + rng() % 0x10;
        case 2: return 0xC000 + rng() % 0x20;
        case 3: return 0xC100 + rng() % 0xF00;
        case 4: return 0xCFF8 + rng() % 8;
        case 5: return 0xD000 + rng() % 0x3000;
        case 6: return rng() % 0x0400;
        case 7: return 0x0400 + rng() % 0x0400;
        case 8: return 0x2000 + rng() % 0x2000;
        default: return rng() & 0xFFFF;
        }
    }
};

TEST_F(SecondBus, EveryAccessAgrees) {
    int failures = 0;
    for (int i = 0; i < 200000 && failures < 5; i++) {
        const unsigned a = address();
        const bool write = rng() & 1;
        const unsigned char ch = static_cast<unsigned char>(rng());
        if (rng() % 16 == 0) {
            A2_HIRES = rng() & 1;
            A2_GRAPHICS = rng() & 1;
        }
        const Switches before = take_switches();
        const std::vector<unsigned char *> bytes = reachable(a);
        std::vector<unsigned char> saved;
        for (unsigned char *p : bytes) saved.push_back(*p);

        unsigned char got = 0;
        if (write) a2_mmu_poke(static_cast<unsigned short>(a), ch);
        else got = a2_mmu_peek(static_cast<unsigned short>(a));
        const Switches got_sw = take_switches();
        std::vector<unsigned char> got_bytes;
        for (unsigned char *p : bytes) got_bytes.push_back(*p);

        put_switches(before);
        for (size_t k = 0; k < bytes.size(); k++) *bytes[k] = saved[k];
        unsigned char want = 0;
        if (write) second_poke(a, ch);
        else want = second_peek(a);
        const Switches want_sw = take_switches();
        std::vector<unsigned char> want_bytes;
        for (unsigned char *p : bytes) want_bytes.push_back(*p);

        std::string diff;
        if (got != want) diff += " byte";
        for (int k = 0; k < Switches::kCount; k++)
            if (got_sw.v[k] != want_sw.v[k]) diff += std::string(" ") + kSwitchNames[k];
        if (got_bytes != want_bytes) diff += " ram";
        if (!diff.empty()) {
            ++failures;
            char buf[48];
            std::snprintf(buf, sizeof buf, "%s $%04X ($%02X): got $%02X want $%02X", write ? "write" : "read", a,
                          ch, got, want);
            ADD_FAILURE() << buf << ", differ:" << diff;
        }
    }
}

}  // namespace

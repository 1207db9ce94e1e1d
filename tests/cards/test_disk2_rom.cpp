// The Disk II boot PROM on the whole machine: it turns the motor on before
// the head moves; a small disk boots in DOS order, ProDOS order, as a
// nibble image and as a WOZ image (timed bits, turning only with the
// motor); the $C65C loop loads exactly
// the sectors that byte 0 of the boot sector names, and a boot program's
// own call back into $C65C reads the physical sector it asks for; a copy
// of the PROM with an RTS at $EF reads one sector per call; the real
// ProDOS 2.4.2 boot block runs on to $2000 (also from a file named .dsk);
// a drive with nothing readable gives the boot scan back, so the monitor
// starts.
#include "card_machine.h"

namespace cardtest {
namespace {

constexpr int BOOT_SECTORS = 5;     // byte 0 of the boot sector
constexpr int CALLBACK_SECTOR = 9;  // the sector the boot program reads itself
constexpr uint16_t CALLBACK_PAGE = 0x2000;
constexpr uint16_t DONE = 0x0823;   // the boot program's final loop
constexpr uint16_t FIRST_X = 0x06;  // where it keeps X of each entry
constexpr uint16_t SECOND_X = 0x07;
constexpr uint32_t BOOT_LIMIT = 5000000;
constexpr int ORDER_WOZ = 3;  // a WOZ file, loaded by its name

// Boot program at $0801. First entry (after the PROM's loop, $27 = $0D):
// keep X, then ask $Cn5C for physical sector 9 into $2000 as DOS's first
// stage does, through ($3E). Second entry ($27 = $21): keep X, loop.
const Bytes BOOT_CODE = {
    0xA5, 0x27,              // 0801 LDA $27
    0xC9, 0x21,              // 0803 CMP #$21
    0xF0, 0x1A,              // 0805 BEQ $0821
    0x86, FIRST_X,           // 0807 STX $06
    0xA9, 0x20, 0x85, 0x27,  // 0809 LDA #$20, STA $27
    0xA9, CALLBACK_SECTOR,   // 080D LDA #9
    0x85, 0x3D,              // 080F STA $3D
    0xA9, 0x5C, 0x85, 0x3E,  // 0811 LDA #$5C, STA $3E
    0x8A, 0x4A, 0x4A, 0x4A,  // 0815 TXA, LSR x3
    0x4A, 0x09, 0xC0,        // 0819 LSR, ORA #$C0
    0x85, 0x3F,              // 081C STA $3F
    0x6C, 0x3E, 0x00,        // 081E JMP ($003E)
    0x86, SECOND_X,          // 0821 STX $07
    0x4C, 0x23, 0x08,        // 0823 JMP $0823
};

// A DOS-order disk of random sectors whose track 0, physical sector 0 (DOS
// sector 0) is the boot sector.
Bytes boot_disk() {
  Bytes dsk = random_bytes(DSK_SIZE, 6502);
  dsk[0] = BOOT_SECTORS;
  for (size_t i = 0; i < BOOT_CODE.size(); ++i) dsk[1 + i] = BOOT_CODE[i];
  return dsk;
}

// Track 0's sector under physical sector p in the DOS-order disk.
Bytes physical_sector(const Bytes &dsk, int p) {
  const auto at = dsk.begin() + dos_of_phys(p) * SECTOR;
  return Bytes(at, at + SECTOR);
}

Bytes prodos_order(const Bytes &dsk) {
  Bytes po(DSK_SIZE);
  for (int t = 0; t < TRACKS; ++t)
    for (int s = 0; s < SECTORS; ++s)
      std::copy_n(dsk.begin() + (t * SECTORS + s) * SECTOR, SECTOR,
                  po.begin() + (t * SECTORS + PRODOS_OF_DOS[s]) * SECTOR);
  return po;
}

// A loader in the manner of ProDOS's boot block, two sectors at $0800
// (byte 0 = 2): it copies the PROM's sector reader $Cn63-$CnEA to $09F7,
// points its seven exits at its own code by their displacement bytes
// ($Cn66 read on, $Cn7C/$Cn82/$Cn9D retry, $CnA3 seek from the track in
// $40, $CnA5 go on to the data field, $CnD4 to the copy of $Cn81), puts
// LDX $2B / CLC / RTS after it, and reads a list of (track, physical
// sector, page) through the copy, seeking as it goes. Its handlers sit at
// $09BA, within branch reach of the copy, in the second boot sector.
constexpr uint16_t PRODOS_DONE = 0x0856;
const Bytes PRODOS_BLOCK = {
    0x02,                         // 0800 .byte 2
    0x8A,                         // 0801 entry: txa
    0x4A,                         // 0802 lsr a
    0x4A,                         // 0803 lsr a
    0x4A,                         // 0804 lsr a
    0x4A,                         // 0805 lsr a
    0x09, 0xC0,                   // 0806 ora #$C0
    0x8D, 0x0F, 0x08,             // 0808 sta src+2
    0xA0, 0x00,                   // 080B ldy #0
    0xB9, 0x63, 0xC0,             // 080D src: lda $C063,y
    0x99, 0xF7, 0x09,             // 0810 sta COPY,y
    0xC8,                         // 0813 iny
    0xC0, 0x88,                   // 0814 cpy #$88
    0xD0, 0xF5,                   // 0816 bne src
    0xA0, 0x03,                   // 0818 ldy #3
    0xB9, 0x5A, 0x08,             // 081A : lda tail,y
    0x99, 0x7F, 0x0A,             // 081D sta COPY+$88,y
    0x88,                         // 0820 dey
    0x10, 0xF7,                   // 0821 bpl :-
    0xA0, 0x06,                   // 0823 ldy #6
    0xBE, 0x5E, 0x08,             // 0825 : ldx dispoff,y
    0xB9, 0x65, 0x08,             // 0828 lda dispval,y
    0x9D, 0xF7, 0x09,             // 082B sta COPY,x
    0x88,                         // 082E dey
    0x10, 0xF4,                   // 082F bpl :-
    0xA0, 0x00,                   // 0831 ldy #0
    0x8C, 0x59, 0x08,             // 0833 next: sty idx
    0xB9, 0x6C, 0x08,             // 0836 lda list,y
    0xC9, 0xFF,                   // 0839 cmp #$FF
    0xF0, 0x19,                   // 083B beq done
    0x85, 0x41,                   // 083D sta $41
    0xB9, 0x6D, 0x08,             // 083F lda list+1,y
    0x85, 0x3D,                   // 0842 sta $3D
    0xB9, 0x6E, 0x08,             // 0844 lda list+2,y
    0x85, 0x27,                   // 0847 sta $27
    0x64, 0x26,                   // 0849 stz $26
    0x20, 0xBA, 0x09,             // 084B jsr rdsec
    0xAC, 0x59, 0x08,             // 084E ldy idx
    0xC8,                         // 0851 iny
    0xC8,                         // 0852 iny
    0xC8,                         // 0853 iny
    0x80, 0xDD,                   // 0854 bra next
    0x4C, 0x56, 0x08,             // 0856 done: jmp done
    0x00,                         // 0859 idx: .byte 0
    0xA6, 0x2B,                   // 085A tail: ldx $2B
    0x18,                         // 085C clc
    0x60,                         // 085D rts
    0x03, 0x19, 0x1F, 0x3A, 0x40, 0x42, 0x71,// 085E dispoff: .byte $66-$63, $7C-$63, $82-$63, $9D-$63, $A3-$63, $A5-$63, $D4-$63
    0xC3,                         // 0865 dispval: .byte <(rdnext - (COPY + $66 - $63 + 1))
    0xAB,                         // 0866 .byte <(retry - (COPY + $7C - $63 + 1))
    0xA5,                         // 0867 .byte <(retry - (COPY + $82 - $63 + 1))
    0x8A,                         // 0868 .byte <(retry - (COPY + $9D - $63 + 1))
    0x8E,                         // 0869 .byte <(seek - (COPY + $A3 - $63 + 1))
    0x83,                         // 086A .byte <(found - (COPY + $A5 - $63 + 1))
    0xAC,                         // 086B .byte <((COPY + $81 - $63) - (COPY + $D4 - $63 + 1))
    0x00, 0x05, 0x20, 0x03, 0x09, 0x21, 0x11, 0x02,// 086C list: track, sector, page; $FF
    0x22, 0x01, 0x0F, 0x23, 0x22, 0x00, 0x24, 0x00,// 0874
    0x0E, 0x25, 0xFF,             // 087C
    0xA5, 0x40,                   // 087F seekb: lda $40
    0x0A,                         // 0881 asl a
    0x8D, 0xC9, 0x09,             // 0882 sta half
    0xA5, 0x41,                   // 0885 sk1: lda $41
    0x0A,                         // 0887 asl a
    0xCD, 0xC9, 0x09,             // 0888 cmp half
    0xF0, 0x26,                   // 088B beq sk9
    0xAD, 0xC9, 0x09,             // 088D lda half
    0xB0, 0x02,                   // 0890 bcs :+
    0x3A,                         // 0892 dec a
    0x3A,                         // 0893 dec a
    0x1A,                         // 0894 : inc a
    0x48,                         // 0895 pha
    0x0A,                         // 0896 asl a
    0x29, 0x06,                   // 0897 and #6
    0x05, 0x2B,                   // 0899 ora $2B
    0xAA,                         // 089B tax
    0xBD, 0x81, 0xC0,             // 089C lda $C081,x
    0xAD, 0xC9, 0x09,             // 089F lda half
    0x0A,                         // 08A2 asl a
    0x29, 0x06,                   // 08A3 and #6
    0x05, 0x2B,                   // 08A5 ora $2B
    0xAA,                         // 08A7 tax
    0xBD, 0x80, 0xC0,             // 08A8 lda $C080,x
    0x68,                         // 08AB pla
    0x8D, 0xC9, 0x09,             // 08AC sta half
    0xA6, 0x2B,                   // 08AF ldx $2B
    0x80, 0xD2,                   // 08B1 bra sk1
    0x4C, 0xBC, 0x09,             // 08B3 sk9: jmp retry
};
constexpr uint16_t PRODOS_HANDLERS = 0x09BA;
const Bytes PRODOS_HANDLER_CODE = {
    0xA6, 0x2B,                   // 09BA rdsec: ldx $2B
    0x18,                         // 09BC retry: clc
    0x08,                         // 09BD found: php
    0xBD, 0x8C, 0xC0,             // 09BE rdnext: lda $C08C,x
    0x10, 0xFB,                   // 09C1 bpl rdnext
    0x4C, 0xF7, 0x09,             // 09C3 jmp COPY
    0x4C, 0x7F, 0x08,             // 09C6 seek: jmp seekb
    0x00,                         // 09C9 half: .byte 0
};
// What it reads: track, physical sector, page.
constexpr uint8_t PRODOS_LIST[][3] = {{0, 5, 0x20}, {3, 9, 0x21},  {17, 2, 0x22},
                                      {1, 15, 0x23}, {34, 0, 0x24}, {0, 14, 0x25}};

// A single-stage loader in the manner of "standard delivery": one boot
// sector whose code, entered again at $0801 after each page, seeks from
// the track the PROM left in $40 to the next track of its list, sets $41,
// $3D and $27 and jumps to $Cn5C; with byte 0 = 1 the PROM comes back to
// $0801 after that one sector.
constexpr uint16_t SD_DONE = 0x0838;
const Bytes SD_LOADER = {
    0x01,                         // 0800 .byte 1
    0xAC, 0x3B, 0x08,             // 0801 entry: ldy idx
    0xB9, 0x3D, 0x08,             // 0804 lda list,y
    0xC9, 0xFF,                   // 0807 cmp #$FF
    0xF0, 0x2D,                   // 0809 beq done
    0x8D, 0x3C, 0x08,             // 080B sta want
    0xB9, 0x3E, 0x08,             // 080E lda list+1,y
    0x85, 0x3D,                   // 0811 sta $3D
    0xB9, 0x3F, 0x08,             // 0813 lda list+2,y
    0x85, 0x27,                   // 0816 sta $27
    0x64, 0x26,                   // 0818 stz $26
    0xC8,                         // 081A iny
    0xC8,                         // 081B iny
    0xC8,                         // 081C iny
    0x8C, 0x3B, 0x08,             // 081D sty idx
    0x20, 0x53, 0x08,             // 0820 jsr seek
    0xAD, 0x3C, 0x08,             // 0823 lda want
    0x85, 0x41,                   // 0826 sta $41
    0x8A,                         // 0828 txa
    0x4A,                         // 0829 lsr a
    0x4A,                         // 082A lsr a
    0x4A,                         // 082B lsr a
    0x4A,                         // 082C lsr a
    0x09, 0xC0,                   // 082D ora #$C0
    0x85, 0x3F,                   // 082F sta $3F
    0xA9, 0x5C,                   // 0831 lda #$5C
    0x85, 0x3E,                   // 0833 sta $3E
    0x6C, 0x3E, 0x00,             // 0835 jmp ($003E)
    0x4C, 0x38, 0x08,             // 0838 done: jmp done
    0x00,                         // 083B idx: .byte 0
    0x00,                         // 083C want: .byte 0
    0x01, 0x03, 0x20, 0x02, 0x07, 0x21, 0x05, 0x00,// 083D list: track, sector, page; $FF
    0x22, 0x04, 0x0C, 0x23, 0x14, 0x09, 0x24, 0x22,// 0845
    0x0F, 0x25, 0x21, 0x01, 0x26, 0xFF,// 084D
    0xA5, 0x40,                   // 0853 seek: lda $40
    0x0A,                         // 0855 asl a
    0x8D, 0x89, 0x08,             // 0856 sta half
    0xAD, 0x3C, 0x08,             // 0859 sk1: lda want
    0x0A,                         // 085C asl a
    0xCD, 0x89, 0x08,             // 085D cmp half
    0xF0, 0x24,                   // 0860 beq sk2
    0xAD, 0x89, 0x08,             // 0862 lda half
    0xB0, 0x02,                   // 0865 bcs :+
    0x3A,                         // 0867 dec a
    0x3A,                         // 0868 dec a
    0x1A,                         // 0869 : inc a
    0x48,                         // 086A pha
    0x0A,                         // 086B asl a
    0x29, 0x06,                   // 086C and #6
    0x05, 0x2B,                   // 086E ora $2B
    0xAA,                         // 0870 tax
    0xBD, 0x81, 0xC0,             // 0871 lda $C081,x
    0xAD, 0x89, 0x08,             // 0874 lda half
    0x0A,                         // 0877 asl a
    0x29, 0x06,                   // 0878 and #6
    0x05, 0x2B,                   // 087A ora $2B
    0xAA,                         // 087C tax
    0xBD, 0x80, 0xC0,             // 087D lda $C080,x
    0x68,                         // 0880 pla
    0x8D, 0x89, 0x08,             // 0881 sta half
    0x80, 0xD3,                   // 0884 bra sk1
    0xA6, 0x2B,                   // 0886 sk2: ldx $2B
    0x60,                         // 0888 rts
    0x00,                         // 0889 half: .byte 0
};
constexpr uint8_t SD_LIST[][3] = {{1, 3, 0x20},  {2, 7, 0x21},   {5, 0, 0x22}, {4, 12, 0x23},
                                  {20, 9, 0x24}, {34, 15, 0x25}, {33, 1, 0x26}};

// A loader that borrows the PROM the way monitor-era loaders do: one boot
// sector (byte 0 = 1) copies $Cn00-$CnFF to $0A00, puts an RTS at $0AEF
// and calls the copy's $5C once for each (physical sector, page) of its
// list, with $41 = 0 and X = $2B; after each call it logs $27 and $3D.
constexpr uint16_t COPY_DONE = 0x0848;
constexpr uint16_t COPY_LOG = 0x0853;
const Bytes COPY_LOADER = {
    0x01,                         // 0800 .byte 1
    0x8A,                         // 0801 entry: txa
    0x4A, 0x4A, 0x4A, 0x4A,       // 0802 lsr a (x4)
    0x09, 0xC0,                   // 0806 ora #$C0
    0x8D, 0x0F, 0x08,             // 0808 sta src+2
    0xA0, 0x00,                   // 080B ldy #0
    0xB9, 0x00, 0xC0,             // 080D src: lda $C000,y
    0x99, 0x00, 0x0A,             // 0810 sta $0A00,y
    0xC8,                         // 0813 iny
    0xD0, 0xF7,                   // 0814 bne src
    0xA9, 0x60,                   // 0816 lda #$60
    0x8D, 0xEF, 0x0A,             // 0818 sta $0AEF
    0xA0, 0x00,                   // 081B ldy #0
    0x8C, 0x4B, 0x08,             // 081D next: sty idx
    0xB9, 0x4C, 0x08,             // 0820 lda list,y
    0xC9, 0xFF,                   // 0823 cmp #$FF
    0xF0, 0x21,                   // 0825 beq done
    0x85, 0x3D,                   // 0827 sta $3D
    0xB9, 0x4D, 0x08,             // 0829 lda list+1,y
    0x85, 0x27,                   // 082C sta $27
    0x64, 0x26,                   // 082E stz $26
    0x64, 0x41,                   // 0830 stz $41
    0xA6, 0x2B,                   // 0832 ldx $2B
    0x20, 0x5C, 0x0A,             // 0834 jsr $0A5C
    0xAC, 0x4B, 0x08,             // 0837 ldy idx
    0xA5, 0x27,                   // 083A lda $27
    0x99, 0x53, 0x08,             // 083C sta log,y
    0xA5, 0x3D,                   // 083F lda $3D
    0x99, 0x54, 0x08,             // 0841 sta log+1,y
    0xC8, 0xC8,                   // 0844 iny, iny
    0x80, 0xD5,                   // 0846 bra next
    0x4C, 0x48, 0x08,             // 0848 done: jmp done
    0x00,                         // 084B idx: .byte 0
    0x03, 0x20, 0x0A, 0x22, 0x06, 0x24, 0xFF,  // 084C list: sector, page; $FF
};                                // 0853 log: 6 bytes
constexpr uint8_t COPY_LIST[][2] = {{3, 0x20}, {10, 0x22}, {6, 0x24}};

// The sector under physical sector p of track t in a DOS-order image.
Bytes dos_sector(const Bytes &dsk, int t, int p) {
  const auto at = dsk.begin() + (t * SECTORS + dos_of_phys(p)) * SECTOR;
  return Bytes(at, at + SECTOR);
}

Bytes page(uint16_t at) { return Bytes(A2_MAIN + at, A2_MAIN + at + SECTOR); }

// The controller switch ($C0E0-$C0EF, low nibble) the instruction at PC is
// about to touch, or -1: the loads the PROM reaches the card with, absolute
// or indexed by X or Y.
int switch_at_pc() {
  const uint8_t op = a2_mmu_peek(C02_PC);
  int index;
  switch (op) {
    case 0xAD: case 0xAC: case 0xAE: case 0x2C: index = 0; break;  // LDA LDY LDX BIT abs
    case 0xBD: case 0xBC: index = C02_X; break;                    // LDA LDY abs,X
    case 0xB9: case 0xBE: index = C02_Y; break;                    // LDA LDX abs,Y
    default: return -1;
  }
  const int ea = (a2_mmu_peek(static_cast<uint16_t>(C02_PC + 1)) |
                  a2_mmu_peek(static_cast<uint16_t>(C02_PC + 2)) << 8) + index;
  return (ea & 0xFFF0) == 0xC0E0 ? ea & 0xF : -1;
}

class Disk2Rom : public CardMachine {
 protected:
  // The nibble image of a DOS-order disk, built by the controller's own
  // encoder: each sector set up in drive 2 and its 416 nibbles read off.
  Bytes nibble_image(const Bytes &dsk) {
    a2_load_disk(1, ORDER_DOS, write_file("convert.dsk", dsk).c_str());
    a2_disk_peek(0xC0EB);  // drive 2
    Bytes nib(NIB_SIZE);
    for (int t = 0; t < TRACKS; ++t)
      for (int s = 0; s < SECTORS; ++s) {
        a2_disk_setup_sector(t, s);
        uint8_t *slot = &nib[(t * SECTORS + PHYS_OF_DOS[s]) * NIB_SLOT];
        // Each nibble is followed by its held read, bit 7 clear (the data
        // latch between nibbles).
        for (int i = 0; i < NIB_SLOT; ++i) {
          slot[i] = a2_disk_peek(0xC0EC);
          a2_disk_peek(0xC0EC);
        }
      }
    a2_disk_peek(0xC0EA);  // drive 1 again
    a2_eject_disk(1);
    return nib;
  }

  // The WOZ image the controller saves of a DOS-order disk.
  Bytes woz_image(const Bytes &dsk) {
    a2_load_disk(1, ORDER_DOS, write_file("convert.dsk", dsk).c_str());
    const std::string path = dir.file("convert.woz");
    EXPECT_TRUE(a2_disk_save_as(1, path.c_str()));
    a2_eject_disk(1);
    return a2test::read_file(path);
  }

  // ProDOS 8 2.4.2's block 0 reads the rest of itself and the system file
  // through its copy of the reader, then jumps to $2000: what it loaded
  // there is a block of the image. Loaded under `name` in `order`.
  void expect_real_prodos_boot(const char *name, int order) {
    const std::string real = std::string(A2_TESTDATA_DIR) + "/disks/ProDOS_2_4_2.po";
    const Bytes po = a2test::read_file(real);
    if (po.size() != static_cast<size_t>(DSK_SIZE)) GTEST_SKIP() << real << " missing (a lone clone)";
    a2_load_disk(0, order, write_file(name, po).c_str());
    ASSERT_TRUE(run_to(0x2000, 20000000));
    std::printf("%s: from reset to $2000 in %u cycles\n", name, cycles);
    const Bytes loaded(A2_MAIN + 0x2000, A2_MAIN + 0x2000 + BLOCK);
    bool found = false;
    for (int b = 0; b < DSK_SIZE / BLOCK && !found; ++b)
      found = std::equal(loaded.begin(), loaded.end(), po.begin() + b * BLOCK);
    EXPECT_TRUE(found) << "$2000-$21FF is no block of the disk";
  }

  // Loads the image into drive 1 and expects the monitor to come up.
  void expect_monitor_with(const char *name, const Bytes &image, int order) {
    a2_load_disk(0, order, write_file(name, image).c_str());
    ASSERT_TRUE(run_to_prompt(BOOT_LIMIT)) << dump();
    std::printf("%s: no boot, monitor after %u cycles\n", name, cycles);
    const std::vector<std::string> rows = screen();
    EXPECT_EQ(rows[1], "*") << dump();
  }
};

struct Layout {
  const char *name;
  int order;
};

void PrintTo(const Layout &l, std::ostream *os) { *os << l.name; }

class Disk2Boot : public Disk2Rom, public ::testing::WithParamInterface<Layout> {};

TEST_P(Disk2Boot, SmallDiskBoots) {
  const Layout &c = GetParam();
  const Bytes dsk = boot_disk();
  const Bytes image = c.order == ORDER_DOS      ? dsk
                      : c.order == ORDER_PRODOS ? prodos_order(dsk)
                      : c.order == ORDER_NIB    ? nibble_image(dsk)
                                                : woz_image(dsk);
  a2_load_disk(0, c.order == ORDER_WOZ ? -1 : c.order, write_file(c.name, image).c_str());
  ASSERT_EQ(A2_DISK_PRODOS_ORDER[0] == A2_DISK_LAYOUT_WOZ, c.order == ORDER_WOZ);
  ASSERT_TRUE(run_to(DONE, BOOT_LIMIT));
  std::printf("%s: boot from reset to the boot program's end: %u cycles\n", c.name, cycles);
  RecordProperty("boot_cycles", std::to_string(cycles));

  EXPECT_EQ(A2_MAIN[FIRST_X], 0x60);  // X = slot 6 x 16 on both entries
  EXPECT_EQ(A2_MAIN[SECOND_X], 0x60);
  EXPECT_EQ(A2_MAIN[0x2B], 0x60);
  // The loop read physical sectors 0 to 4 into $0800-$0CFF, and no more.
  for (int p = 0; p < BOOT_SECTORS; ++p)
    EXPECT_EQ(page(static_cast<uint16_t>(0x0800 + p * SECTOR)), physical_sector(dsk, p))
        << "page of physical sector " << p;
  EXPECT_EQ(page(0x0800 + BOOT_SECTORS * SECTOR), Bytes(SECTOR, 0));
  // The boot program's call read sector 9 into $2000, then the PROM went
  // back to $0801 since 10 is not below 5.
  EXPECT_EQ(page(CALLBACK_PAGE), physical_sector(dsk, CALLBACK_SECTOR));
  EXPECT_EQ(page(CALLBACK_PAGE + SECTOR), Bytes(SECTOR, 0));
  EXPECT_EQ(A2_MAIN[0x3D], CALLBACK_SECTOR + 1);
}

INSTANTIATE_TEST_SUITE_P(Layouts, Disk2Boot,
                         ::testing::Values(Layout{"boot.dsk", ORDER_DOS},
                                           Layout{"boot.po", ORDER_PRODOS},
                                           Layout{"boot.nib", ORDER_NIB},
                                           Layout{"boot.woz", ORDER_WOZ}),
                         [](const ::testing::TestParamInfo<Layout> &i) {
                           return std::string(i.param.order == ORDER_DOS      ? "DosOrder"
                                              : i.param.order == ORDER_PRODOS ? "ProdosOrder"
                                              : i.param.order == ORDER_NIB    ? "Nibble"
                                                                              : "Woz");
                         });

TEST_F(Disk2Rom, TurnsTheMotorOnBeforeTheHeadMovesOrANibbleIsRead) {
  // The drive's enable powers its stepper and turns the disk: the PROM
  // must set it before its first phase touch and its first latch read, and
  // leave it on (no $C0E8) through the boot. Read mode and drive 1 too.
  a2_load_disk(0, ORDER_DOS, write_file("boot.dsk", boot_disk()).c_str());
  std::vector<int> touched;
  const bool in_prom_until_boot = a2test::run_until(
      [&touched] {
        if (C02_PC == 0x0801) return true;
        const int sw = switch_at_pc();
        if (sw >= 0 && (C02_PC >> 8) == 0xC6) touched.push_back(sw);
        return false;
      },
      BOOT_LIMIT);
  ASSERT_TRUE(in_prom_until_boot);
  auto first = [&touched](auto pred) {
    return std::find_if(touched.begin(), touched.end(), pred) - touched.begin();
  };
  const auto motor_on = first([](int sw) { return sw == 0x9; });
  const auto phase = first([](int sw) { return sw <= 0x7; });
  const auto latch = first([](int sw) { return sw == 0xC; });
  ASSERT_LT(motor_on, static_cast<std::ptrdiff_t>(touched.size())) << "the motor never turned on";
  EXPECT_LT(motor_on, phase);
  EXPECT_LT(motor_on, latch);
  EXPECT_LT(first([](int sw) { return sw == 0xA; }), phase) << "drive 1";
  EXPECT_LT(first([](int sw) { return sw == 0xE; }), latch) << "read mode";
  EXPECT_EQ(std::count(touched.begin(), touched.end(), 0x8), 0) << "the motor turned off";
  EXPECT_EQ(std::count(touched.begin(), touched.end(), 0xB), 0) << "drive 2";
}

TEST_F(Disk2Rom, BootSectorAloneWhenByteZeroIsOne) {
  Bytes dsk = boot_disk();
  dsk[0] = 1;
  // Single entry: keep X, A and Y, and loop at once. ProDOS's boot block
  // tells its first entry by A = $3D.
  const Bytes code = {0x86, 0x06, 0x85, 0x07, 0x84, 0x08,  // STX $06, STA $07, STY $08
                      0x4C, 0x07, 0x08};                   // JMP $0807
  std::copy(code.begin(), code.end(), dsk.begin() + 1);
  a2_load_disk(0, ORDER_DOS, write_file("one.dsk", dsk).c_str());
  ASSERT_TRUE(run_to(0x0807, BOOT_LIMIT));
  EXPECT_EQ(A2_MAIN[0x06], 0x60) << "X = slot x 16";
  EXPECT_EQ(A2_MAIN[0x07], 1) << "A = $3D, the next sector";
  EXPECT_EQ(A2_MAIN[0x08], 0) << "Y";
  EXPECT_EQ(A2_MAIN[0x3D], 1);
  EXPECT_EQ(page(0x0800), physical_sector(dsk, 0));
  EXPECT_EQ(page(0x0900), Bytes(SECTOR, 0));
}

TEST_F(Disk2Rom, RecalibratesFromFarOut) {
  // Walk drive 1's head out 120 half tracks, well past the image's last
  // track: a whole revolution there streams no address field.
  a2_load_disk(0, ORDER_DOS, write_file("boot.dsk", boot_disk()).c_str());
  for (int k = 0; k < 120; ++k) {
    a2_disk_peek(static_cast<unsigned short>(0xC0E0 + ((k + 1) & 3) * 2 + 1));
    a2_disk_peek(static_cast<unsigned short>(0xC0E0 + (k & 3) * 2));
  }
  int marks = 0;
  for (int i = 0; i < SECTORS * NIB_SLOT; ++i) marks += a2_disk_peek(0xC0EC) == 0xD5;
  ASSERT_EQ(marks, 0);
  ASSERT_TRUE(run_to(DONE, BOOT_LIMIT));
  EXPECT_EQ(A2_MAIN[SECOND_X], 0x60);
}

TEST_F(Disk2Rom, NoFloppyReachesTheMonitor) {
  ASSERT_TRUE(run_to_prompt(BOOT_LIMIT)) << dump();
  std::printf("no disks at all: monitor prompt after %u cycles\n", cycles);
  RecordProperty("no_disk_cycles", std::to_string(cycles));
  EXPECT_EQ(screen()[1], "*") << dump();
}

TEST_F(Disk2Rom, TrackOfSyncBytesReachesTheMonitor) {
  expect_monitor_with("sync.nib", Bytes(NIB_SIZE, 0xFF), ORDER_NIB);
}

TEST_F(Disk2Rom, BadDataChecksumsReachTheMonitor) {
  // Every data field's checksum nibble (slot offset 52 + 3 + 342) replaced
  // by another valid disk byte: address fields match, data never checks.
  Bytes nib = nibble_image(boot_disk());
  for (int i = 0; i < TRACKS * SECTORS; ++i) {
    uint8_t &sum = nib[i * NIB_SLOT + 397];
    sum = sum == 0x96 ? 0x97 : 0x96;
  }
  expect_monitor_with("badsum.nib", nib, ORDER_NIB);
}

TEST_F(Disk2Rom, WrongTrackInTheAddressFieldsReachesTheMonitor) {
  // Track 0's sectors all claim track 1 in their address fields (the
  // checksum fixed to match), so none is the track the head is on.
  Bytes nib = nibble_image(boot_disk());
  for (int s = 0; s < SECTORS; ++s) {
    uint8_t *a = &nib[s * NIB_SLOT + 24];  // volume, track, sector, checksum
    auto dec = [](const uint8_t *p) { return static_cast<uint8_t>(((p[0] << 1) | 1) & p[1]); };
    auto enc = [](uint8_t *p, uint8_t v) {
      p[0] = static_cast<uint8_t>((v >> 1) | 0xAA);
      p[1] = static_cast<uint8_t>(v | 0xAA);
    };
    const uint8_t vol = dec(a), sec = dec(a + 4);
    enc(a + 2, 1);
    enc(a + 6, static_cast<uint8_t>(vol ^ 1 ^ sec));
  }
  expect_monitor_with("track1.nib", nib, ORDER_NIB);
}

TEST_F(Disk2Rom, AProdosStyleCopyOfTheSectorReaderLoadsAcrossTracks) {
  Bytes dsk = random_bytes(DSK_SIZE, 8);
  Bytes boot(2 * SECTOR, 0);
  std::copy(PRODOS_BLOCK.begin(), PRODOS_BLOCK.end(), boot.begin());
  std::copy(PRODOS_HANDLER_CODE.begin(), PRODOS_HANDLER_CODE.end(),
            boot.begin() + (PRODOS_HANDLERS - 0x0800));
  std::copy_n(boot.begin(), SECTOR, dsk.begin());  // track 0, physical 0
  std::copy_n(boot.begin() + SECTOR, SECTOR, dsk.begin() + dos_of_phys(1) * SECTOR);
  a2_load_disk(0, ORDER_DOS, write_file("prodos.dsk", dsk).c_str());
  ASSERT_TRUE(run_to(PRODOS_DONE, BOOT_LIMIT)) << "$40 = " << int(A2_MAIN[0x40]);
  std::printf("ProDOS-style loader, six sectors over five tracks: %u cycles\n", cycles);
  // The copy is the PROM's bytes but for the seven displacements.
  const int rewritten[] = {0x66, 0x7C, 0x82, 0x9D, 0xA3, 0xA5, 0xD4};
  for (int off = 0x63; off <= 0xEA; ++off)
    if (std::find(std::begin(rewritten), std::end(rewritten), off) == std::end(rewritten)) {
      EXPECT_EQ(A2_MAIN[0x09F7 + off - 0x63], a2_mmu_peek(static_cast<uint16_t>(0xC600 + off)))
          << std::hex << off;
    }
  for (const auto &e : PRODOS_LIST)
    EXPECT_EQ(page(static_cast<uint16_t>(e[2] << 8)), dos_sector(dsk, e[0], e[1]))
        << "track " << int(e[0]) << ", sector " << int(e[1]);
  EXPECT_EQ(A2_MAIN[0x40], 0) << "the last address field read was on track 0";
}

TEST_F(Disk2Rom, AStandardDeliveryLoaderSeeksFromTheTrackInForty) {
  Bytes dsk = random_bytes(DSK_SIZE, 9);
  std::copy(SD_LOADER.begin(), SD_LOADER.end(), dsk.begin());
  a2_load_disk(0, ORDER_DOS, write_file("sd.dsk", dsk).c_str());
  ASSERT_TRUE(run_to(SD_DONE, BOOT_LIMIT)) << "$40 = " << int(A2_MAIN[0x40]);
  std::printf("standard-delivery loader, seven sectors: %u cycles\n", cycles);
  for (const auto &e : SD_LIST)
    EXPECT_EQ(page(static_cast<uint16_t>(e[2] << 8)), dos_sector(dsk, e[0], e[1]))
        << "track " << int(e[0]) << ", sector " << int(e[1]);
  EXPECT_EQ(A2_MAIN[0x40], 33) << "the track of the last address field";
}

TEST_F(Disk2Rom, ACopyOfThePromWithAnRtsAtEfReadsOneSectorPerCall) {
  Bytes dsk = random_bytes(DSK_SIZE, 10);
  std::copy(COPY_LOADER.begin(), COPY_LOADER.end(), dsk.begin());
  std::fill_n(dsk.begin() + (COPY_LOG - 0x0800), 6, 0);
  a2_load_disk(0, ORDER_DOS, write_file("copy.dsk", dsk).c_str());
  ASSERT_TRUE(run_to(0x0801, BOOT_LIMIT));
  // From here on only the copy reads: the PROM's own page never runs.
  bool in_prom = false;
  ASSERT_TRUE(a2test::run_until(
      [&in_prom] {
        in_prom = in_prom || (C02_PC >> 8) == 0xC6;
        return C02_PC == COPY_DONE;
      },
      BOOT_LIMIT, &cycles))
      << "PC = $" << std::hex << C02_PC;
  EXPECT_FALSE(in_prom);
  EXPECT_EQ(A2_MAIN[0x0AEF], 0x60);
  for (size_t i = 0; i < std::size(COPY_LIST); ++i) {
    const int sec = COPY_LIST[i][0];
    const uint16_t at = static_cast<uint16_t>(COPY_LIST[i][1] << 8);
    EXPECT_EQ(page(at), physical_sector(dsk, sec)) << "physical sector " << sec;
    EXPECT_EQ(page(static_cast<uint16_t>(at + SECTOR)), Bytes(SECTOR, 0))
        << "one sector only, after sector " << sec;
    // Each call came back with the page and the sector one further.
    EXPECT_EQ(A2_MAIN[COPY_LOG + 2 * i], COPY_LIST[i][1] + 1) << "$27 after sector " << sec;
    EXPECT_EQ(A2_MAIN[COPY_LOG + 2 * i + 1], sec + 1) << "$3D after sector " << sec;
  }
}

TEST_F(Disk2Rom, ProdosBootBlockOfARealSystemDiskRunsOnToItsLoader) {
  expect_real_prodos_boot("prodos.po", ORDER_PRODOS);
}

TEST_F(Disk2Rom, AProdosOrderSystemDiskNamedDskBootsToo) {
  // Its content, not its name, gives the order.
  expect_real_prodos_boot("prodos.dsk", -1);
}

TEST_F(Disk2Rom, TheSectorReaderKeepsItsContract) {
  // The bytes a loader rewrites are the second bytes of conditional
  // branches, $Cn81 is a BNE, and no byte pair in $Cn63-$CnEA after a JSR,
  // JMP or absolute opcode names the PROM's own page.
  auto at = [](int off) { return a2_mmu_peek(static_cast<uint16_t>(0xC600 + off)); };
  auto is_branch = [](uint8_t op) { return (op & 0x1F) == 0x10; };
  for (int off : {0x66, 0x7C, 0x82, 0x9D, 0xA3, 0xA5, 0xD4})
    EXPECT_TRUE(is_branch(at(off - 1))) << std::hex << off;
  EXPECT_EQ(at(0x81), 0xD0) << "BNE";
  // The epilogue: INC $27 and INC $3D in $CnEB-$CnEE, the compare from $CnEF.
  EXPECT_EQ(Bytes({at(0xEB), at(0xEC), at(0xED), at(0xEE)}), Bytes({0xE6, 0x27, 0xE6, 0x3D}));
  EXPECT_EQ(at(0xFF), 0x00);
  for (int off = 0x63; off <= 0xEA;) {
    const uint8_t op = at(off);
    const int len = c02_instruction_length(op);
    EXPECT_NE(op, 0x20) << "JSR at " << std::hex << off;
    EXPECT_NE(op, 0x4C) << "JMP at " << std::hex << off;
    if (len == 3) {
      EXPECT_NE(at(off + 2), 0xC6) << "absolute address at " << std::hex << off;
    }
    off += len;
  }
  // From the read entry to the end no absolute address names the page
  // either, so a copy of it never runs on in the PROM.
  for (int off = 0x5C; off < 0xFD;) {
    const int len = c02_instruction_length(at(off));
    if (len == 3) {
      EXPECT_NE(at(off + 2), 0xC6) << "absolute address at " << std::hex << off;
    }
    off += len;
  }
}

}  // namespace
}  // namespace cardtest

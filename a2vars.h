// a2vars.h - the machine state of the emulated Apple IIe outside the
// processor: memory arrays, soft switches, keyboard and game port, the card
// fields and the cycle counter. Every subsystem reads and writes these
// directly; all start at zero. Flags are ints holding 0 or 1.
#pragma once

#include <cstdint>
#include <cstdio>

// Sizes of the memory arrays.
constexpr int A2_RAM_SIZE = 49152;        // $0000-$BFFF
constexpr int A2_ROM_SIZE = 16384;        // $C000-$FFFF
constexpr int A2_BSRAM_SIZE = 16384;      // language card: bank 1, bank 2, $E000-$FFFF
constexpr int A2_PERIPH_ROM_SIZE = 2048;  // $C100-$C7FF, 256 bytes a slot
constexpr int A2_PERIPH_XROM_SIZE = 16384;// $C800-$CFFF, 2048 bytes a slot
constexpr int A2_SLOT_ROM_SIZE = 256;
constexpr int A2_SLOT_XROM_SIZE = 2048;
constexpr int A2_PATH_MAX = 256;          // 255 characters and the terminator

// Memory arrays.
extern unsigned char A2_MAIN[A2_RAM_SIZE];
extern unsigned char A2_AUX[A2_RAM_SIZE];
extern unsigned char A2_ROM[A2_ROM_SIZE];
extern unsigned char A2_BS_RAM[A2_BSRAM_SIZE];
extern unsigned char A2_ABS_RAM[A2_BSRAM_SIZE];
extern unsigned char A2_PERIPH_ROM[A2_PERIPH_ROM_SIZE];
extern unsigned char A2_PERIPH_XROM[A2_PERIPH_XROM_SIZE];

// Processor cycles since start-up; wraps modulo 2^32. Take differences as
// (int32_t)((uint32_t)now - (uint32_t)then).
extern int32_t A2_CLOCK;

// Keyboard and game port.
extern unsigned char A2_KEYBOARD;
extern int A2_CASSETTE_OUT;
extern int A2_CASSETTE_IN;
extern int A2_SPEAKER;
extern int A2_STROBE;
extern int A2_ANN0, A2_ANN1, A2_ANN2, A2_ANN3;
extern int A2_PB0, A2_PB1, A2_PB2;
extern int A2_PDL0_VALUE, A2_PDL1_VALUE, A2_PDL2_VALUE, A2_PDL3_VALUE;
extern int A2_PDL0_TIMER, A2_PDL1_TIMER, A2_PDL2_TIMER, A2_PDL3_TIMER;
extern int A2_PDL_CLOCKSTART;
extern int A2_VBL;

// Display switches.
extern int A2_GRAPHICS;
extern int A2_MIXED;
extern int A2_PAGE2;
extern int A2_HIRES;
extern int A2_80VIDEO;
extern int A2_ALTCHAR;

// Memory switches and access bookkeeping.
extern int A2_80STORE;
extern int A2_RDAUXRAM;
extern int A2_WRAUXRAM;
extern int A2_INTROM;
extern int A2_AUXZP;
extern int A2_SLOT3ROM;
extern int A2_RDBSRAM;
extern int A2_WRBSRAM;
extern int A2_RWB2RAM;
extern int A2_IOUDIS;
extern int A2_IOSELECT;
extern int A2_INTC8ROM;   // internal ROM at $C800-$CFFF: set through $C3xx, cleared by $CFFF
extern int A2_LCPREWRITE; // language card: one odd read seen, the next enables writing
extern int A2_C069CNT;
extern int A2_LASTRW;
extern int A2_DBLREAD;

// Floppy drives (index 0 drive 1, index 1 drive 2).
extern unsigned char *A2_DISK[2];
extern char A2_DISK_PATH[2][A2_PATH_MAX];
extern int A2_DISK_WRPROTECT[2];
extern int A2_DISK_PRODOS_ORDER[2];
extern int A2_DISK_DIRTY[2];

// Hard disk units.
extern unsigned char *A2_HDISK[2];
extern int A2_HDISK_LEN[2];
extern char A2_HDISK_PATH[2][A2_PATH_MAX];
extern int A2_HDISK_WRPROTECT[2];
extern int A2_HDISK_DIRTY[2];

// Serial cards in slots 1 and 2.
extern FILE *A2_SERIAL_IN[2];
extern FILE *A2_SERIAL_OUT[2];

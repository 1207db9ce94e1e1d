// a2switches.h - the IIe's soft-switch addresses in $C000-$C08F, each once,
// under the switch's own name (RAMRD, RAMWRT, ALTZP, INTCXROM, SLOTC3ROM,
// 80STORE, 80COL, ALTCHAR, TEXT, MIXED, PAGE2, HIRES, AN0-AN3, ...): _OFF
// and _ON are the pair of addresses that turn a switch off and on, RD_ the
// address that reads its state in bit 7. The comments give the names the
// IIe's manuals use for the same address. The memory unit (a2mmu) and the
// I/O unit (a2iou) decode them; video reads the flags they set.
#pragma once

// Keyboard.
constexpr unsigned A2_SW_KBD = 0xC000;            // KBD: read the keyboard latch
constexpr unsigned A2_SW_KBDSTRB = 0xC010;        // KBDSTRB: clear the key strobe

// Memory switches: writes, an even address off, the odd one after it on.
constexpr unsigned A2_SW_80STORE_OFF = 0xC000;    // 80STOREOFF
constexpr unsigned A2_SW_80STORE_ON = 0xC001;     // 80STOREON: PAGE2 picks the display pages' side
constexpr unsigned A2_SW_RAMRD_OFF = 0xC002;      // RDMAINRAM
constexpr unsigned A2_SW_RAMRD_ON = 0xC003;       // RDCARDRAM: reads of $0200-$BFFF from aux
constexpr unsigned A2_SW_RAMWRT_OFF = 0xC004;     // WRMAINRAM
constexpr unsigned A2_SW_RAMWRT_ON = 0xC005;      // WRCARDRAM: writes of $0200-$BFFF to aux
constexpr unsigned A2_SW_INTCXROM_OFF = 0xC006;   // SETSLOTCXROM
constexpr unsigned A2_SW_INTCXROM_ON = 0xC007;    // SETINTCXROM: internal ROM at $C100-$CFFF
constexpr unsigned A2_SW_ALTZP_OFF = 0xC008;      // SETSTDZP
constexpr unsigned A2_SW_ALTZP_ON = 0xC009;       // SETALTZP: aux zero page, stack, language card
constexpr unsigned A2_SW_SLOTC3ROM_OFF = 0xC00A;  // SETINTC3ROM
constexpr unsigned A2_SW_SLOTC3ROM_ON = 0xC00B;   // SETSLOTC3ROM: slot 3's ROM at $C300
constexpr unsigned A2_SW_MEMORY_LAST = A2_SW_SLOTC3ROM_ON;

// Display switches written at $C00C-$C00F.
constexpr unsigned A2_SW_80COL_OFF = 0xC00C;      // CLR80VID
constexpr unsigned A2_SW_80COL_ON = 0xC00D;       // SET80VID: 80-column display
constexpr unsigned A2_SW_ALTCHAR_OFF = 0xC00E;    // CLRALTCHAR
constexpr unsigned A2_SW_ALTCHAR_ON = 0xC00F;     // SETALTCHAR: alternate character set

// Status reads, bit 7.
constexpr unsigned A2_SW_RD_LCBANK2 = 0xC011;     // RDLCBNK2: $D000 bank 2
constexpr unsigned A2_SW_RD_LCRAM = 0xC012;       // RDLCRAM: language card RAM read
constexpr unsigned A2_SW_RD_RAMRD = 0xC013;       // RDRAMRD
constexpr unsigned A2_SW_RD_RAMWRT = 0xC014;      // RDRAMWRT
constexpr unsigned A2_SW_RD_INTCXROM = 0xC015;    // RDCXROM
constexpr unsigned A2_SW_RD_ALTZP = 0xC016;       // RDALTZP
constexpr unsigned A2_SW_RD_SLOTC3ROM = 0xC017;   // RDC3ROM
constexpr unsigned A2_SW_RD_80STORE = 0xC018;     // RD80STORE
constexpr unsigned A2_SW_RD_VBL = 0xC019;         // RDVBLBAR: 1 during the display, 0 in the blank
constexpr unsigned A2_SW_RD_TEXT = 0xC01A;        // RDTEXT
constexpr unsigned A2_SW_RD_MIXED = 0xC01B;       // RDMIXED
constexpr unsigned A2_SW_RD_PAGE2 = 0xC01C;       // RDPAGE2
constexpr unsigned A2_SW_RD_HIRES = 0xC01D;       // RDHIRES
constexpr unsigned A2_SW_RD_ALTCHAR = 0xC01E;     // RDALTCHAR
constexpr unsigned A2_SW_RD_80COL = 0xC01F;       // RD80VID

// Outputs, toggled or set by any access.
constexpr unsigned A2_SW_TAPEOUT = 0xC020;        // TAPEOUT
constexpr unsigned A2_SW_SPKR = 0xC030;           // SPKR
constexpr unsigned A2_SW_STROBE = 0xC040;         // STROBE: the game port's utility strobe

// Display switches set by any access.
constexpr unsigned A2_SW_TEXT_OFF = 0xC050;       // TXTCLR: graphics
constexpr unsigned A2_SW_TEXT_ON = 0xC051;        // TXTSET
constexpr unsigned A2_SW_MIXED_OFF = 0xC052;      // MIXCLR
constexpr unsigned A2_SW_MIXED_ON = 0xC053;       // MIXSET
constexpr unsigned A2_SW_PAGE2_OFF = 0xC054;      // TXTPAGE1
constexpr unsigned A2_SW_PAGE2_ON = 0xC055;       // TXTPAGE2: page 2, or aux with 80STORE
constexpr unsigned A2_SW_HIRES_OFF = 0xC056;      // LORES
constexpr unsigned A2_SW_HIRES_ON = 0xC057;       // HIRES
constexpr unsigned A2_SW_AN0_OFF = 0xC058;        // CLRAN0; AN1-AN3 follow in pairs
constexpr unsigned A2_SW_AN0_ON = 0xC059;         // SETAN0
constexpr unsigned A2_SW_AN1_OFF = 0xC05A;
constexpr unsigned A2_SW_AN1_ON = 0xC05B;
constexpr unsigned A2_SW_AN2_OFF = 0xC05C;
constexpr unsigned A2_SW_AN2_ON = 0xC05D;
constexpr unsigned A2_SW_AN3_OFF = 0xC05E;        // CLRAN3: with 80COL, double resolution
constexpr unsigned A2_SW_AN3_ON = 0xC05F;         // SETAN3

// Game port inputs, bit 7.
constexpr unsigned A2_SW_TAPEIN = 0xC060;         // TAPEIN
constexpr unsigned A2_SW_PB0 = 0xC061;            // PB0 (open apple)
constexpr unsigned A2_SW_PB1 = 0xC062;            // PB1 (solid apple)
constexpr unsigned A2_SW_PB2 = 0xC063;            // PB2
constexpr unsigned A2_SW_PADDL0 = 0xC064;         // PADDL0-PADDL3: the timers run
constexpr unsigned A2_SW_PADDL1 = 0xC065;
constexpr unsigned A2_SW_PADDL2 = 0xC066;
constexpr unsigned A2_SW_PADDL3 = 0xC067;
constexpr unsigned A2_SW_PTRIG = 0xC070;          // PTRIG: start the paddle timers

// The rest of $C040-$C07F.
constexpr unsigned A2_SW_ANSWER_A = 0xC04F;       // the answer sequence's two addresses
constexpr unsigned A2_SW_ANSWER_B = 0xC069;
constexpr unsigned A2_SW_CLOCK = 0xC077;          // the clock commands (a2clock)
constexpr unsigned A2_SW_IOUDIS_ON = 0xC07E;      // IOUDISON (write); RDIOUDIS (read)
constexpr unsigned A2_SW_RD_IOUDIS = 0xC07E;
constexpr unsigned A2_SW_IOUDIS_OFF = 0xC07F;     // IOUDISOFF (write); RDDHIRES (read)
constexpr unsigned A2_SW_RD_DHIRES = 0xC07F;

// The language card, $C080-$C08F: bit 3 bank 1, bits 0-1 the read source
// and write enable.
constexpr unsigned A2_SW_LC_BASE = 0xC080;

// Slot n's sixteen I/O addresses start here + 16n.
constexpr unsigned A2_SW_SLOT_IO = 0xC080;

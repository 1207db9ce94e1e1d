// a2slots.h - the seven slots and the one interface every card is built on.
//
// A card kind is one constant A2Card: what it does on the reset line, its
// sixteen I/O addresses ($C080 + 16n to $C08F + 16n), its $Cn00 page (a ROM
// image, or I/O a handler answers), its $C800 expansion ROM, when it next
// needs to run (a timer), its interrupt output and its saved state. Every
// entry is optional: a null handler means the card has nothing there (an
// I/O address reads the floating bus as an empty slot's does, a write is
// dropped).
//
// The slot table holds the card in each slot. It is filled at power-on
// from the machine description a2_machine (which card kind in which slot),
// which the front ends' options set before the machine starts; a test may
// put a card into a slot of the running machine with a2_slot_insert.
//
// Handlers take the full address, as the bus saw it: a card finds its slot
// from it (a2_slot_of_io, a2_slot_of_page), so one handler serves the same
// card in several slots and the bus pays one table load and one call.
//
// Interrupts: a card raises and drops its IRQ output with a2_irq_raise and
// a2_irq_drop; the line is the OR of all of them (a2_irq_line).
#pragma once

#include <cstddef>
#include <cstdint>

#include "a2machine.h"

struct A2StateOut;  // a2state.h: a card's section of a save state
struct A2StateIn;

// A card's answer to "when must you run next": cycles from now, or never.
constexpr uint32_t A2_NO_EVENT = UINT32_MAX;

struct A2Card {
    const char *name;   // its name in --slot N=NAME and in save states
    const char *title;  // one line for the usage text
    int rom;            // a2main's A2_ROMS index of its $Cn00 page image, or -1
    int xrom;           // the same for its $C800 expansion ROM, or -1
    int only_slot;      // 0: any of slots 1-7; else the one slot its firmware needs

    // Power-on, after its ROMs are in place: keep_media is true for a power
    // cycle that keeps the images and files it holds.
    void (*power_on)(int slot, bool keep_media);
    // The reset line (the RESET key), after the processor's registers are
    // saved and before it fetches the reset vector.
    void (*reset)(int slot);

    // $C0n0-$C0nF.
    unsigned char (*io_read)(unsigned short addr);
    void (*io_write)(unsigned short addr, unsigned char ch);
    // $Cn00-$CnFF as I/O: with page_read set every read of the page comes
    // here (the ROM image, if any, is the card's to show); page_write takes
    // the page's writes. Both only while INTCXROM is off, as the slot's
    // select line is then driven. A read of the page still selects the
    // slot's $C800 ROM.
    unsigned char (*page_read)(unsigned short addr);
    void (*page_write)(unsigned short addr, unsigned char ch);

    // Cycles until the card must run again, counted from A2_CLOCK now;
    // A2_NO_EVENT when it waits for nothing. The run loop ends its batch
    // there and calls event, with A2_CLOCK at (or just past) that time, so
    // a timer costs nothing between its events.
    uint32_t (*next_event)(int slot);
    void (*event)(int slot);

    // Its state beyond its files: written into and read from its section
    // of a save state. False on a section it cannot take.
    bool (*save)(int slot, A2StateOut &out);
    bool (*load)(int slot, A2StateIn &in);
};

// Which card kind sits in each slot (slot 0 is the language card's and
// holds none). The front ends set it before power-on.
struct A2MachineDesc {
    const A2Card *slot[A2_SLOT_COUNT];
};
// The description the next power-on fills the slots from; the default
// machine until a front end changes it.
extern A2MachineDesc a2_machine;
// Serial cards in 1 and 2, the clock in 4, the Disk II in 6, the hard disk
// card in 7.
A2MachineDesc a2_machine_default(void);

// The card kinds a machine description can name, in a2cards.cpp; null
// after the last. a2_card_kind finds one by name (null: no such kind).
extern const A2Card *const A2_CARD_KINDS[];
const A2Card *a2_card_kind(const char *name);
// "NAME" or "none": puts that kind (null for none) into slot n of desc.
// False, with a one-line reason, for a slot outside 1-7, an unknown kind,
// or a kind that cannot sit in that slot.
bool a2_machine_set(A2MachineDesc &desc, int slot, const char *kind, const char **why);

// The slot table: the card in each slot now.
extern const A2Card *A2_SLOT_CARD[A2_SLOT_COUNT];

// The bus's view of the table, kept in step with it: the I/O handlers of
// each slot (an empty slot's read $00 and drop writes) and the page
// handlers (null: the page is the slot's ROM image). A null I/O handler
// drives nothing: the read is the floating bus (a2iou), the write is lost.
struct A2SlotIo {
    unsigned char (*peek)(unsigned short addr);
    void (*poke)(unsigned short addr, unsigned char ch);
};
extern A2SlotIo A2_SLOT_IO[A2_SLOT_COUNT];
inline const A2SlotIo &a2_slot_io(unsigned short addr) { return A2_SLOT_IO[(addr >> 4) & (A2_SLOT_COUNT - 1)]; }
struct A2SlotPage {
    unsigned char (*read)(unsigned short addr);
    void (*write)(unsigned short addr, unsigned char ch);
};
extern A2SlotPage A2_SLOT_PAGE[A2_SLOT_COUNT];

constexpr int a2_slot_of_io(unsigned short addr) { return (addr >> 4) & (A2_SLOT_COUNT - 1); }
constexpr int a2_slot_of_page(unsigned short addr) { return (addr >> 8) & (A2_SLOT_COUNT - 1); }

// Which slots drive their firmware page and the expansion space while
// selected: the table's cards (a ROM image or an I/O page; an expansion
// ROM), and any slot whose ROM has been loaded (a2_read_periph_rom,
// a2_read_periph_xrom) or declared; elsewhere those addresses read the
// floating bus. a2_slot_reset_roms (from a2_clear_periph_rom) goes back to
// the table's cards. Slots outside 0-7 drive nothing and are not declared.
bool a2_slot_drives_firmware(int slot);
bool a2_slot_drives_xrom(int slot);
void a2_slot_declare_roms(int slot, bool firmware, bool expansion_rom);
void a2_slot_reset_roms(void);
// Moves on at every change of the table or of the above, so that what
// caches them (the batch's page tables) knows to look again.
extern unsigned a2_slot_roms_version;

// Fills the table from a2_machine and powers each card on (a2main's
// power-on, after the ROMs are loaded).
void a2_slots_power_on(bool keep_media);
// Fills the table from a2_machine without powering any card on: the
// table as it stands before the first power-on.
void a2_slots_fill(void);
// Every card's reset line.
void a2_slots_reset(void);
// Puts `card` (null: none) into `slot` of the running machine, as if it
// had been there at power-on: its power_on runs, its ROM pages are left as
// they are. For tests and for cards a front end adds at run time.
void a2_slot_insert(int slot, const A2Card *card);
// The first slot holding `card`, or 0.
int a2_slot_find(const A2Card *card);

// The interrupt line: one bit per slot that holds its IRQ output low.
extern uint32_t a2_irq_lines;
inline void a2_irq_raise(int slot) { a2_irq_lines |= 1u << slot; }
inline void a2_irq_drop(int slot) { a2_irq_lines &= ~(1u << slot); }
inline bool a2_irq_line(void) { return a2_irq_lines != 0; }

// Cycles until the earliest next event of any card (A2_NO_EVENT: none),
// and running each card whose event is due now.
uint32_t a2_slots_next_event(void);
void a2_slots_run_events(void);
// Set while some card in the table has a next_event handler: the run loop
// asks for events only then.
extern bool a2_slots_timed;
// A card whose next event moved during an access (the program set its
// timer) says so: the run loop's batch ends after that instruction and
// the horizon is taken again.
extern bool a2_slots_event_moved;
inline void a2_slots_reschedule(void) { a2_slots_event_moved = true; }

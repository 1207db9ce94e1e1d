// a2slots.cpp - the slot table, filled from the machine description.
//
// Emulates: what the slots' lines do for every card alike: the I/O select
// of $C0n0-$C0nF and the device select of $Cn00-$CnFF routed to the card
// in slot n, the reset line to every card, and the IRQ line as the OR of
// the cards' outputs. An empty slot's I/O reads $00 and drops writes, and
// its page shows the (zero) slot ROM image.
//
// Driven by: power-on (a2_slots_power_on), the machine reset (a2_slots_reset),
// the bus through A2_SLOT_IO and A2_SLOT_PAGE, and the run loop for events.
#include "a2slots.h"

#include <cstring>

#include "a2vars.h"

const A2Card *A2_SLOT_CARD[A2_SLOT_COUNT];
uint32_t a2_irq_lines;
bool a2_slots_timed;
bool a2_slots_event_moved;
unsigned a2_slot_roms_version;

namespace {

constexpr A2SlotIo EMPTY_IO = {nullptr, nullptr};

bool slot_firmware[A2_SLOT_COUNT];
bool slot_xrom[A2_SLOT_COUNT];

void roms_of_card(int slot) {
    const A2Card *c = A2_SLOT_CARD[slot];
    slot_firmware[slot] = c && (c->rom >= 0 || c->page_read);
    slot_xrom[slot] = c && c->xrom >= 0;
}

// Slot 0 is the language card's: the memory unit answers $C080-$C08F and
// no card's page sits at $C000.
bool card_slot(int slot) { return slot > 0 && slot < A2_SLOT_COUNT; }

void route(int slot) {
    const A2Card *c = A2_SLOT_CARD[slot];
    A2SlotIo io = EMPTY_IO;
    A2SlotPage page = {nullptr, nullptr};
    if (c) {
        io.peek = c->io_read;
        io.poke = c->io_write;
        page.read = c->page_read;
        // A page of ROM with a write handler still reads as ROM.
        page.write = c->page_write;
    }
    A2_SLOT_IO[slot] = io;
    A2_SLOT_PAGE[slot] = page;
    roms_of_card(slot);
    a2_slot_roms_version++;
}

void retime() {
    a2_slots_timed = false;
    for (int s = 1; s < A2_SLOT_COUNT; s++)
        if (A2_SLOT_CARD[s] && A2_SLOT_CARD[s]->next_event) a2_slots_timed = true;
}

}  // namespace

A2SlotIo A2_SLOT_IO[A2_SLOT_COUNT] = {EMPTY_IO, EMPTY_IO, EMPTY_IO, EMPTY_IO,
                                      EMPTY_IO, EMPTY_IO, EMPTY_IO, EMPTY_IO};
A2SlotPage A2_SLOT_PAGE[A2_SLOT_COUNT];

bool a2_slot_drives_firmware(int slot) { return slot >= 0 && slot < A2_SLOT_COUNT && slot_firmware[slot]; }

bool a2_slot_drives_xrom(int slot) { return slot >= 0 && slot < A2_SLOT_COUNT && slot_xrom[slot]; }

void a2_slot_declare_roms(int slot, bool firmware, bool expansion_rom) {
    if (slot < 0 || slot >= A2_SLOT_COUNT) return;
    slot_firmware[slot] = firmware;
    slot_xrom[slot] = expansion_rom;
    a2_slot_roms_version++;
}

void a2_slot_reset_roms(void) {
    for (int s = 0; s < A2_SLOT_COUNT; s++) roms_of_card(s);
    a2_slot_roms_version++;
}

const A2Card *a2_card_kind(const char *name) {
    if (name == nullptr) return nullptr;
    for (const A2Card *const *k = A2_CARD_KINDS; *k; k++)
        if (std::strcmp((*k)->name, name) == 0) return *k;
    return nullptr;
}

bool a2_machine_set(A2MachineDesc &desc, int slot, const char *kind, const char **why) {
    const char *dummy;
    const char **w = why ? why : &dummy;
    if (!card_slot(slot)) {
        *w = "slots are 1 to 7";
        return false;
    }
    if (kind != nullptr && std::strcmp(kind, "none") == 0) {
        desc.slot[slot] = nullptr;
        return true;
    }
    const A2Card *c = a2_card_kind(kind);
    if (c == nullptr) {
        *w = "no such card";
        return false;
    }
    if (c->only_slot && c->only_slot != slot) {
        *w = "its firmware answers only in its own slot";
        return false;
    }
    desc.slot[slot] = c;
    return true;
}

void a2_slots_fill(void) {
    a2_irq_lines = 0;
    for (int s = 0; s < A2_SLOT_COUNT; s++) {
        A2_SLOT_CARD[s] = card_slot(s) ? a2_machine.slot[s] : nullptr;
        route(s);
    }
    retime();
}

void a2_slots_power_on(bool keep_media) {
    a2_slots_fill();
    for (int s = 1; s < A2_SLOT_COUNT; s++)
        if (A2_SLOT_CARD[s] && A2_SLOT_CARD[s]->power_on) A2_SLOT_CARD[s]->power_on(s, keep_media);
}

// The reset line reaches every card at once; a card that holds IRQ through
// it raises the line again in its reset.
void a2_slots_reset(void) {
    a2_irq_lines = 0;
    for (int s = 1; s < A2_SLOT_COUNT; s++)
        if (A2_SLOT_CARD[s] && A2_SLOT_CARD[s]->reset) A2_SLOT_CARD[s]->reset(s);
}

void a2_slot_insert(int slot, const A2Card *card) {
    if (!card_slot(slot)) return;
    a2_irq_drop(slot);
    A2_SLOT_CARD[slot] = card;
    route(slot);
    retime();
    if (card && card->power_on) card->power_on(slot, false);
}

int a2_slot_find(const A2Card *card) {
    for (int s = 1; s < A2_SLOT_COUNT; s++)
        if (A2_SLOT_CARD[s] == card && card) return s;
    return 0;
}

uint32_t a2_slots_next_event(void) {
    uint32_t next = A2_NO_EVENT;
    if (!a2_slots_timed) return next;
    for (int s = 1; s < A2_SLOT_COUNT; s++) {
        const A2Card *c = A2_SLOT_CARD[s];
        if (c && c->next_event) {
            const uint32_t n = c->next_event(s);
            if (n < next) next = n;
        }
    }
    return next;
}

void a2_slots_run_events(void) {
    if (!a2_slots_timed) return;
    for (int s = 1; s < A2_SLOT_COUNT; s++) {
        const A2Card *c = A2_SLOT_CARD[s];
        if (c && c->next_event && c->event && c->next_event(s) == 0) c->event(s);
    }
}

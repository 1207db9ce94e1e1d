// a2cards.cpp - the card table: every card kind a machine description can
// name, one row each, and the default machine.
//
// Adding a card: its file (a2card_NAME.cpp, built by the glob in the top
// CMakeLists.txt) defines `const A2Card A2_CARD_NAME`, and one A2_CARD_ROW
// below makes --slot N=NAME choose it. See README.md, "Adding a card".
#include "a2slots.h"

#define A2_CARD_ROW(id) extern const A2Card id;
#include "a2cards.inc"
#undef A2_CARD_ROW

const A2Card *const A2_CARD_KINDS[] = {
#define A2_CARD_ROW(id) &id,
#include "a2cards.inc"
#undef A2_CARD_ROW
    nullptr,
};

A2MachineDesc a2_machine_default(void) {
    A2MachineDesc d{};
    d.slot[A2_SLOT_SERIAL1] = &A2_CARD_SERIAL;
    d.slot[A2_SLOT_SERIAL2] = &A2_CARD_SERIAL;
    d.slot[A2_SLOT_CLOCK] = &A2_CARD_CLOCK;
    d.slot[A2_SLOT_DISK2] = &A2_CARD_DISK2;
    d.slot[A2_SLOT_HDISK] = &A2_CARD_HDISK;
    return d;
}

A2MachineDesc a2_machine = a2_machine_default();

namespace {
// The table holds the default machine before the first power-on too.
const bool table_filled = (a2_slots_fill(), true);
}  // namespace

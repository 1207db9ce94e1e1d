// a2card_hdisk.cpp - the hard disk card (a2hdisk) as a card of the slot
// table. Its firmware names $C0F0-$C0F8, so it answers in slot 7 only.
#include "a2hdisk.h"
#include "a2machine.h"
#include "a2main.h"
#include "a2slots.h"

extern const A2Card A2_CARD_HDISK = {
    "hdisk", "hard disk card, units 1 and 2 (-h1/-h2); slot 7 only", A2_ROM_HDDRVR, -1, A2_SLOT_HDISK,
    nullptr, nullptr, a2_hdisk_peek, a2_hdisk_poke, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr,
};

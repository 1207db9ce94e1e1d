// a2mmu.h - the IIe bus: memory map, memory soft switches, language card.
#pragma once

#include <cstdint>

unsigned char a2_mmu_peek(unsigned short addr);
void a2_mmu_poke(unsigned short addr, unsigned char ch);
// The debug read, for traces, dumps and the disassembler: the byte a read
// of addr would return, with no effect on any switch, latch or card. RAM,
// ROM and the language card read as a2_mmu_peek reads them. In the I/O
// page the memory status reads, the answer sequence's next byte (not
// taken) and what a2_iou_safe_read gives; the switch addresses read $00
// without acting. $C100-$CFFF show what the flags select now: no slot is
// selected, the internal-$C8 flag is not set and $CFFF releases nothing
// (so $CFFF reads the byte before the release a real read would make).
// What nothing drives reads the floating bus, as a real read would.
unsigned char a2_mmu_safe_read(unsigned short addr);
void a2_mmu_reset(void);
// The I/O unit tells the memory unit that a display switch the memory map
// depends on (HIRES, PAGE2) has moved.
void a2_mmu_switches_moved(void);
void a2_clear_memory(void);
// The dumps go through the file layer: false, with its reason in
// a2_file_last(), when the file could not be written whole.
bool a2_dump_memory(const char *fn);
bool a2_dump_switches(const char *fn);

// One processor instruction with this bus compiled into the instruction
// loop, charged to A2_CLOCK: the same accesses and cycles as
// c02_exec(a2_mmu_peek, a2_mmu_poke, &A2_CLOCK), without a call through a
// pointer per access. The machine's own step.
void a2_mmu_cycle(void);
// a2_cycle (paddle poll, then a2_mmu_cycle) repeated until A2_CLOCK has
// moved on by at least `cycles` or `count` instructions have run; returns
// the instructions run. The run loop of a2main is built on it.
// The batch also ends early, after the instruction, once a card has moved
// its next event (a2_slots_event_moved) or holds the IRQ line: the run loop
// of a2main takes those from there.
uint32_t a2_mmu_run(uint32_t count, uint32_t cycles);
// Between instructions, with a card holding the IRQ line (a2slots): the
// processor leaves WAI and, with I clear, takes the interrupt (7 cycles,
// charged to A2_CLOCK). Nothing when the line is free.
void a2_mmu_irq(void);

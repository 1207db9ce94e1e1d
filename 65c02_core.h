// 65c02_core.h - c02_exec with the bus fixed at compile time, so that a
// machine can inline its bus into the instruction loop. Same accesses, same
// cycles as c02_exec(Peek, Poke, timing).
#pragma once

#include "65c02.h"

template <c02_peek_fn Peek, c02_poke_fn Poke>
inline void c02_exec_static(int32_t *timing) {
    c02_exec(Peek, Poke, timing);
}

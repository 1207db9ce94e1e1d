; Placeholder system ROM: reset idles.
        .segment "CODE"
reset:  jmp reset
        .segment "VECTORS"
        .word reset, reset, reset

; The BASIC, $D000-$E79F of the system ROM (segment BASIC1). Its numbers
; and graphics follow in basicfp.s from $E7A0 (segment BASIC2). The monitor's
; entries are imported by name from apple2e.s.
;
; There is no BASIC yet: $E000 (cold start) and $E003 (warm start) say so
; and enter the monitor.

        .include "equates.inc"
        .include "macros.inc"

        .export BASIC, BASIC2
        .import COUT, CROUT, MON

        .segment "BASIC1"
        .org $D000

        ORGAT $E000
BASIC:  jmp nobasic
BASIC2: jmp nobasic

nobasic:
        cld
        ldx #$FF
        txs
        lda CH
        beq :+
        jsr CROUT
:       ldx #0
:       lda nobasmsg,x
        jsr COUT
        inx
        cpx #nobasend - nobasmsg
        bcc :-
        jsr CROUT
        jmp MON
nobasmsg:
        HISTR "NO BASIC IN ROM"
nobasend:

; SERIALX.ROM - expansion ROM of the serial card, 2048 bytes at $C800,
; the same image for slots 1 and 2. The slot page selects it before it
; calls in, so the code here may assume its own card owns $C800-$CFFF.

        .setcpu "65C02"
        .include "serial.inc"

CSWL    = $36
CSWH    = $37
KSWL    = $38
KSWH    = $39

        .segment "CODE"
start:
        .assert * = XBASIC, error, "hook entry"

; Claim the BASIC hooks. A = $Cn. On the first call (V set) each hook that
; still points at $Cn00 is pointed at the card's own entry; the call
; counts as input only when the input hook was the one to claim, so a call
; through a hook that another program (a DOS) holds counts as output.
; Later calls keep the carry they came with. Returns carry set for input.
; A is kept; X is used.
xbasic: bvc     xdone
        cmp     KSWH
        bne     xout
        ldx     KSWL
        bne     xout
        ldx     #IN_ENT
        stx     KSWL
        cmp     CSWH            ; both hooks here: the output one too,
        bne     xin             ; and this call counts as output
        ldx     CSWL
        bne     xin
xout:   cmp     CSWH
        bne     :+
        ldx     CSWL
        bne     :+
        ldx     #OUT_ENT
        stx     CSWL
:       clc
        rts
xin:    sec
xdone:  rts

        .byte   "SERIAL CARD FIRMWARE"
        .res    2048 - (* - start), $00

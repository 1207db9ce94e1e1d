; CLOCK.ROM - slot page of the clock card, 256 bytes, in any slot ProDOS
; scans (not 3). The code is relocatable and finds its slot at run time.
;
; ProDOS 8 finds a ThunderClock-compatible card by the bytes $08, $28, $58
; and $70 at $Cn00, $Cn02, $Cn04 and $Cn06, and then calls two entries:
; $Cn0B (write) with a mode character in A, and $Cn08 (read), after which
; it parses the text the card left in the input buffer at $0200:
; "MM,WD,DD,HH,MM,SS" (month 01-12, day of the week 00-06 from Sunday,
; date, hour, minute, second), high bits set, ended by a return ($8D).
;
; The card's register at $C080 + 16n: a write takes the time, each read
; then gives the next character of that text, and returns after its end.
; Both entries keep X and Y; the write entry ignores its mode (there is one
; format), the read entry leaves A = $8D.
;
; The ID bytes are code too: a call of $Cn00 (PR#n) runs PHP, NOP, PLP,
; RTS and prints nothing.

        .setcpu "65C02"

IORTS   = $FF58         ; system ROM: an RTS, for finding our own page
INBUF   = $0200
CLKREG  = $C080         ; + slot x 16
CR      = $8D

        .segment "CODE"
start:  php                     ; $Cn00 = $08
        nop
        plp                     ; $Cn02 = $28
        rts
        cli                     ; $Cn04 = $58 (never run)
        nop
        .byte   $70             ; $Cn06 = $70
        nop
        .assert * - start = $08, error, "read entry"
        bra     read            ; $Cn08: read
        nop
        .assert * - start = $0B, error, "write entry"
        clc                     ; $Cn0B: write; nothing to set
        rts

read:   phx
        phy
        php
        sei                     ; our own page is found through the stack
        jsr     IORTS
        tsx
        lda     $0100,x         ; $Cn, the high byte JSR left there
        plp
        asl     a
        asl     a
        asl     a
        asl     a
        tax                     ; X = slot x 16
        sta     CLKREG,x        ; take the time
        ldy     #0
@next:  lda     CLKREG,x
        sta     INBUF,y
        iny
        cmp     #CR
        bne     @next
        ply
        plx
        rts

        .byte   "CLOCK CARD FIRMWARE"

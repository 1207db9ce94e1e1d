; SERIAL.ROM - slot page of the serial card, 256 bytes, the same image at
; $C100 and $C200. The code is relocatable and finds its slot at run time.
;
; BASIC: PR#n or IN#n points CSW ($36-$37) or KSW ($38-$39) at $Cn00. The
; first call there claims the hook, pointing it at $Cn07 (output) or $Cn05
; (input) instead; the claiming code sits in the card's expansion ROM at
; $C800, which the card selects the customary way: slot in MSLOT ($07F8),
; a touch of $CFFF to release the other cards' ROMs, and the next fetch
; from this page claims $C800-$CFFF for this card.
;
; Pascal 1.1 firmware protocol: signature $Cn05 = $38, $Cn07 = $18,
; $Cn0B = $01, device class $Cn0C = $31 (serial), and the offsets of init,
; read, write and status at $Cn0D-$Cn10. Each returns X = 0 (good) or 3
; (request not supported).
;
; The card's registers carry no data: output is accepted and dropped (the
; BASIC output entry echoes it to the screen through COUT1, so PR#n output
; stays visible), input is always a carriage return ($8D), status always
; says ready. Nothing waits on the card.

        .setcpu "65C02"
        .include "serial.inc"

CSWH    = $37
MSLOT   = $07F8
CLRROM  = $CFFF         ; any access releases every card's expansion ROM
COUT1   = $FDF0         ; system ROM: character to the screen
IORTS   = $FF58         ; system ROM: an RTS ($60, bit 6 set)
CR      = $8D
ERR_NOTSUP = 3

        .segment "CODE"
start:
        bit     IORTS           ; $Cn00: V = 1, first call through a hook
        bvs     basic
        .assert * - start = IN_ENT, error, "input entry"
        sec                     ; $Cn05: input
        .byte   $90             ; BCC, never taken: skips the CLC
        .assert * - start = OUT_ENT, error, "output entry"
        clc                     ; $Cn07: output
        clv
        bvc     basic
        .byte   $01, $31        ; Pascal 1.1 signature, serial device
        .byte   <pinit, <pread, <pwrite, <pstatus

; BASIC entries. V set: first call, which claims a hook; otherwise carry
; set for input, clear for output. A, X and Y come back as they went in,
; except that input returns its character in A.
basic:  pha
        phx
        phy
        php
        jsr     IORTS           ; leaves $Cn on the stack page
        tsx
        lda     $0100,x
        sta     MSLOT
        bit     CLRROM
        plp
        jsr     XBASIC          ; A = $Cn; returns carry set for input
        ply
        plx
        pla
        bcs     input
        jmp     COUT1
input:  lda     #CR
        rts

; Pascal entries: X = $Cn, Y = $n0 on entry.
pinit:  ldx     #0
        rts
pread:  lda     #CR
        ldx     #0
        rts
pwrite: ldx     #0
        rts
pstatus:                        ; A = 0: ready for output? 1: input ready?
        ldx     #ERR_NOTSUP
        cmp     #2
        bcs     :+
        ldx     #0
        sec                     ; yes, both
:       rts

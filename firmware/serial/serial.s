; SERIAL.ROM - slot page of the serial card, 256 bytes, the same image at
; $C100 and $C200. The code is relocatable and finds its slot at run time.
;
; BASIC: PR#n or IN#n points CSW ($36-$37) or KSW ($38-$39) at $Cn00. The
; first call there claims the hook, pointing it at $Cn07 (output) or $Cn05
; (input) instead, and sets up the ACIA. The work of every BASIC call sits
; in the card's expansion ROM at $C800, which the card selects the
; customary way: slot in MSLOT ($07F8), a touch of $CFFF to release the
; other cards' ROMs, and the next fetch from this page claims $C800-$CFFF
; for this card.
;
; Output goes to the ACIA without its high bit, and to the screen through
; COUT1 unless the echo is off; input waits for a byte from the ACIA (high
; bit set, a line feed taken as a return) or a key. Ctrl-I and a letter is
; a command, neither sent nor shown: L a line feed after each return, K
; none, N no screen echo, I the echo again.
;
; Pascal 1.1 firmware protocol: signature $Cn05 = $38, $Cn07 = $18,
; $Cn0B = $01, device class $Cn0C = $31 (serial), and the offsets of init,
; read, write and status at $Cn0D-$Cn10, entered with X = $Cn, Y = $n0.
; Each returns X = 0 (good) or 3 (request not supported); read waits for a
; byte and returns it in A; status answers in the carry (A = 0: can it
; send, A = 1: has it received).

        .setcpu "65C02"
        .include "serial.inc"

MSLOT   = $07F8
CLRROM  = $CFFF         ; any access releases every card's expansion ROM
COUT1   = $FDF0         ; system ROM: character to the screen
IORTS   = $FF58         ; system ROM: an RTS ($60, bit 6 set)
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
; except that input returns its character in A. The expansion ROM finds
; them on the stack; it answers carry clear when the character is still to
; be shown on the screen.
basic:  pha
        phx
        phy
        php
        sei                     ; the stack cell below is read back
        jsr     IORTS           ; leaves $Cn on the stack page
        tsx
        lda     $0100,x
        sta     MSLOT
        bit     CLRROM
        plp
        jsr     XBASIC          ; A = $Cn
        ply
        plx
        pla
        bcs     done
        jmp     COUT1
done:   rts

; Pascal entries: X = $Cn, Y = $n0 on entry.
pinit:  lda     #CMD_DEFAULT
        sta     ACIA_CMD,y
        lda     #CTL_DEFAULT
        sta     ACIA_CTL,y
        ldx     #0
        rts
pread:  lda     ACIA_STATUS,y
        and     #ST_RDRF
        beq     pread
        lda     ACIA_DATA,y
        ldx     #0
        rts
pwrite: pha
:       lda     ACIA_STATUS,y
        and     #ST_TDRE
        beq     :-
        pla
        sta     ACIA_DATA,y
        ldx     #0
        rts
pstatus:                        ; A = 0: ready for output? 1: input ready?
        cmp     #2
        bcs     @bad
        tax
        lda     ACIA_STATUS,y
        cpx     #0
        bne     @in
        and     #ST_TDRE
        bra     @answer
@in:    and     #ST_RDRF
@answer:
        cmp     #1              ; carry set when the bit was
        ldx     #0
        rts
@bad:   ldx     #ERR_NOTSUP
        rts

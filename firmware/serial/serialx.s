; SERIALX.ROM - expansion ROM of the serial card, 2048 bytes at $C800,
; the same image for slots 1 and 2. The slot page selects it before it
; calls in, so the code here may assume its own card owns $C800-$CFFF.

        .setcpu "65C02"
        .include "serial.inc"

CSWL    = $36
CSWH    = $37
KSWL    = $38
KSWH    = $39
FLAGS   = $0678         ; + slot: the card's settings (a screen hole)
F_CMD   = $80           ; Ctrl-I seen: the next character is a command
F_LF    = $02           ; a line feed after each return
F_QUIET = $01           ; no screen echo
KBD     = $C000
KBDSTRB = $C010
CR      = $0D
LF      = $0A
CTRL_I  = $09
; The caller's A on the stack, seen from here: the slot page pushed A, X, Y
; and then called.
SAVED_A = $0105

        .segment "CODE"
start:
        .assert * = XBASIC, error, "hook entry"

; A = $Cn; V set on the first call through a hook, else carry set for
; input. Returns carry clear when the character (output) is still to be
; shown through COUT1; input leaves its character in the caller's A.
xbasic: bvc     xwork
        jsr     claim
xwork:  bcc     xout
        jmp     xin

; Output: the caller's character, at SAVED_A.
xout:   tsx
        ldy     SAVED_A,x
        phy
        tay
        and     #$07
        pha                     ; n
        tya
        asl     a
        asl     a
        asl     a
        asl     a
        tax                     ; X = n0, for the ACIA
        ply                     ; Y = n, for the settings
        pla                     ; the character
        pha
        lda     FLAGS,y
        bpl     @plain
        and     #<~F_CMD
        sta     FLAGS,y
        pla
        and     #$5F            ; the letter, upper case
        cmp     #'L'
        bne     :+
        lda     #F_LF
        bra     @set
:       cmp     #'I'
        bne     :+
        lda     #F_QUIET
        bra     @clear
:       cmp     #'N'
        bne     :+
        lda     #F_QUIET
@set:   ora     FLAGS,y
        sta     FLAGS,y
        sec
        rts
:       cmp     #'K'
        bne     @done
        lda     #F_LF
@clear: eor     #$FF
        and     FLAGS,y
        sta     FLAGS,y
@done:  sec                     ; a command is neither sent nor shown
        rts
@plain: pla
        and     #$7F
        cmp     #CTRL_I
        bne     @send
        lda     FLAGS,y
        ora     #F_CMD
        sta     FLAGS,y
        sec
        rts
@send:  jsr     send
        cmp     #CR
        bne     @echo
        lda     FLAGS,y
        and     #F_LF
        beq     @echo
        lda     #LF
        jsr     send
@echo:  lda     FLAGS,y
        lsr     a               ; carry = F_QUIET
        rts

; A to the ACIA of slot x 16 in X, once it takes one; keeps A, X and Y.
send:   pha
:       lda     ACIA_STATUS,x
        and     #ST_TDRE
        beq     :-
        pla
        sta     ACIA_DATA,x
        rts

; Input: a byte from the ACIA or a key, whichever comes first, into the
; caller's A with its high bit set.
xin:    asl     a
        asl     a
        asl     a
        asl     a
        tax                     ; X = n0
@wait:  lda     ACIA_STATUS,x
        and     #ST_RDRF
        bne     @serial
        lda     KBD
        bpl     @wait
        sta     KBDSTRB
        bra     @got
@serial:
        lda     ACIA_DATA,x
        ora     #$80
        cmp     #LF | $80
        bne     @got
        lda     #CR | $80
@got:   tsx
        sta     SAVED_A,x
        sec
        rts

; Claim the BASIC hooks, on the first call. A = $Cn. Each hook that still
; points at $Cn00 is pointed at the card's own entry; the call counts as
; input only when the input hook was the one to claim, so a call through a
; hook that another program (a DOS) holds counts as output. Sets the ACIA
; and the settings up. Returns carry set for input; A is kept, X and Y are
; used.
claim:  jsr     setup
        cmp     KSWH
        bne     @out
        ldx     KSWL
        bne     @out
        ldx     #IN_ENT
        stx     KSWL
        cmp     CSWH            ; both hooks here: the output one too,
        bne     @in             ; and this call counts as output
        ldx     CSWL
        bne     @in
@out:   cmp     CSWH
        bne     :+
        ldx     CSWL
        bne     :+
        ldx     #OUT_ENT
        stx     CSWL
:       clc
        rts
@in:    sec
        rts

; The ACIA of slot $Cn (A, kept) to the card's settings, echo on, no line
; feeds.
setup:  pha
        and     #$07
        tay
        lda     #0
        sta     FLAGS,y
        pla
        pha
        asl     a
        asl     a
        asl     a
        asl     a
        tax
        lda     #CMD_DEFAULT
        sta     ACIA_CMD,x
        lda     #CTL_DEFAULT
        sta     ACIA_CTL,x
        pla
        rts

        .byte   "SERIAL CARD FIRMWARE"
        .res    2048 - (* - start), $00

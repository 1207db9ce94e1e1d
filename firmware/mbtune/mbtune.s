; mbtune.s - a Mockingboard tune on a boot floppy.
;
; Boots at $0801 (the Disk II PROM reads the two pages the byte at $0800
; names), looks for the card as games do, slots 7 down to 1: two reads of
; timer 1's low counter byte at $Cn04, seven cycles apart, that differ by
; seven. It shows "MOCKINGBOARD IN SLOT n" (or "NO MOCKINGBOARD" and
; stops) on the top line, sets both VIAs' ports to drive their AY-3-8910s,
; and starts VIA 1's timer 1 free-running at 60 Hz with its interrupt on.
; The IRQ handler (through $03FE) acknowledges the timer by reading $Cn04
; and at each new row of the tune sets chip 1's channel A (the melody, a
; decaying envelope struck again on each note, the left channel) and chip
; 2's channel A (the bass, steady, the right channel), and clicks the
; speaker. The tune loops for ever; the main program idles at `idle`.
;
; Zero page: $06-$07 the card's page, $08 the row, $09 ticks left.

        .setcpu "65C02"

MB      = $06           ; pointer to $Cn00
ROW     = $08
TICKS   = $09
IRQLOC  = $03FE
LINE1   = $0400
SPKR    = $C030

; VIA registers
V_ORB     = $00
V_ORA     = $01
V_DDRB    = $02
V_DDRA    = $03
V_T1CL    = $04
V_T1CH    = $05
V_ACR     = $0B
V_IER     = $0E
VIA2    = $80
; port B: BC1, BDIR, /RESET
PSG_LATCH    = $07
PSG_INACTIVE = $04
PSG_WRITE    = $06
PSG_RESET    = $00
T1_LATCH = 17030        ; a 60 Hz tick: N + 2 cycles

        .segment "CODE"
start:
        .byte   2               ; $0800: pages to load
        sei                     ; $0801
        cld
        ldx     #$FF
        txs
        ; The top line blank.
        ldx     #39
        lda     #$A0
:       sta     LINE1,x
        dex
        bpl     :-
        ; Find the card.
        lda     #V_T1CL
        sta     MB
        ldy     #0
        ldx     #$C7
scan:   stx     MB+1
        lda     (MB),y
        sec
        sbc     (MB),y
        cmp     #7
        beq     found
        dex
        cpx     #$C0
        bne     scan
        ldx     #0
:       lda     nocard,x
        beq     stop
        sta     LINE1,x
        inx
        bne     :-
stop:   bra     stop

found:  stz     MB              ; MB = $Cn00
        ldx     #0
:       lda     title,x
        beq     :+
        sta     LINE1,x
        inx
        bne     :-
:       lda     MB+1
        and     #$07
        ora     #$B0            ; the slot digit
        sta     LINE1,x

        ; Both VIAs: port A all out, port B's three lines out; each chip
        ; reset, then left inactive.
        ldy     #0
        jsr     setup_via
        ldy     #VIA2
        jsr     setup_via

        ; The tune from its first row.
        stz     ROW
        lda     #1
        sta     TICKS

        lda     #<irq
        sta     IRQLOC
        lda     #>irq
        sta     IRQLOC+1
        ldy     #V_ACR
        lda     #$40            ; timer 1 free-running
        sta     (MB),y
        ldy     #V_T1CL
        lda     #<T1_LATCH
        sta     (MB),y
        iny
        lda     #>T1_LATCH
        sta     (MB),y
        ldy     #V_IER
        lda     #$C0            ; timer 1's interrupt on
        sta     (MB),y
        cli
idle:   bra     idle

; Y = the VIA's offset (0 or $80).
setup_via:
        tya
        ora     #V_DDRA
        tay
        lda     #$FF
        sta     (MB),y
        dey                     ; DDRB
        lda     #$07
        sta     (MB),y
        tya
        and     #VIA2
        tay                     ; ORB
        lda     #PSG_RESET
        sta     (MB),y
        lda     #PSG_INACTIVE
        sta     (MB),y
        ; Tones only, channel A's level, the envelope.
        lda     #7
        ldx     #$3E            ; tone A on, the rest off
        jsr     ay_write
        lda     #8
        ldx     #$10            ; A follows the envelope (chip 2 sets its own below)
        cpy     #VIA2
        bne     :+
        ldx     #$0B            ; chip 2: a steady level
:       jsr     ay_write
        lda     #11
        ldx     #<1000          ; a sweep of 256 x 1000 clocks, a quarter second
        jsr     ay_write
        lda     #12
        ldx     #>1000
        jmp     ay_write

; A = register, X = value, Y = the VIA's offset (0 or $80); Y is kept.
; The sequence that works on real cards: number, latch, inactive, value,
; write, inactive.
ay_write:
        iny                     ; ORA
        sta     (MB),y
        dey                     ; ORB
        lda     #PSG_LATCH
        sta     (MB),y
        lda     #PSG_INACTIVE
        sta     (MB),y
        txa
        iny
        sta     (MB),y
        dey
        lda     #PSG_WRITE
        sta     (MB),y
        lda     #PSG_INACTIVE
        sta     (MB),y
        rts

; Timer 1's tick. The system ROM's handler has put A back.
irq:    pha
        phx
        phy
        ldy     #V_T1CL
        lda     (MB),y          ; acknowledge
        dec     TICKS
        bne     done
        ; The next row: melody period, bass period, ticks.
        lda     ROW
        asl     a
        asl     a
        clc
        adc     ROW             ; five bytes a row
        tax
        lda     tune+4,x
        bne     :+
        stz     ROW             ; the end: again from the top
        ldx     #0
        lda     tune+4
:       sta     TICKS
        phx
        ldy     #0
        lda     tune,x
        pha
        lda     tune+1,x
        tax
        lda     #1
        jsr     ay_write
        plx
        lda     #0
        jsr     ay_write
        lda     #13
        ldx     #$00            ; \___: struck again
        jsr     ay_write
        plx
        phx
        ldy     #VIA2
        lda     tune+3,x
        pha
        lda     tune+2,x
        tax
        lda     #0
        jsr     ay_write
        plx
        lda     #1
        jsr     ay_write
        plx
        inc     ROW
        bit     SPKR            ; the click on the beat
done:   ply
        plx
        pla
        rti

; Periods TP = 1020500 / (16 f): melody lo, hi; bass lo, hi; ticks.
.define C4 244
.define D4 217
.define E4 194
.define F4 183
.define G4 163
.define A4 145
.define C3 488
.define F2 731
.define G2 651
.define A2 580
.macro row m, b, t
        .byte <m, >m, <b, >b, t
.endmacro
tune:   row C4, C3, 15
        row D4, C3, 15
        row E4, C3, 15
        row F4, F2, 15
        row G4, F2, 30
        row G4, G2, 30
        row A4, A2, 15
        row A4, A2, 15
        row G4, G2, 30
        row F4, F2, 15
        row E4, C3, 15
        row D4, G2, 15
        row C4, C3, 45
        .byte 0, 0, 0, 0, 0

.macro hstr s
        .repeat .strlen(s), i
        .byte .strat(s, i) | $80
        .endrepeat
.endmacro
title:  hstr "MOCKINGBOARD IN SLOT "
        .byte 0
nocard: hstr "NO MOCKINGBOARD"
        .byte 0

; MOUSE.ROM - slot page of the mouse card, 256 bytes at $Cn00. The code
; names no address in its own page (branches only), so the image serves
; any slot; it is assembled for $C500, the card's usual slot.
;
; Identification, as programs look for a mouse: $Cn05 = $38, $Cn07 = $18,
; $Cn0B = $01, $Cn0C = $20 (an X-Y pointing device), $CnFB = $D6. The
; Pascal 1.1 offsets at $Cn0D-$Cn10 lead to a stub that answers X = 3
; (request not supported), carry set.
;
; Entry table: $Cn12-$Cn19 hold the low bytes of SETMOUSE, SERVEMOUSE,
; READMOUSE, CLEARMOUSE, POSMOUSE, CLAMPMOUSE, HOMEMOUSE and INITMOUSE in
; this page. A program calls them with JSR $Cn00+offset, X = $Cn, Y = $n0
; and interrupts off (SERVEMOUSE from its IRQ handler); each answers with
; carry clear, or set for an error (SETMOUSE with a mode above $0F,
; CLAMPMOUSE with an axis above 1) or, from SERVEMOUSE, for an interrupt
; that was not the mouse's. A, X and Y are not kept.
;
; Screen holes of slot n: $0478+n / $0578+n X low / high, $04F8+n /
; $05F8+n Y low / high, $0778+n the status (b7 button down, b6 button down
; at the previous READMOUSE, b5 moved since it; b3 VBL, b2 button, b1
; movement interrupts from SERVEMOUSE), $07F8+n the mode. CLAMPMOUSE takes
; its bounds from slot 0's holes: $0478 / $0578 low bound, $04F8 / $05F8
; high bound (low / high bytes). SERVEMOUSE sets b1-b3 of the status to the
; interrupts the card noted; READMOUSE writes b7-b5 and clears b1-b3, so a
; handler reads the cause after SERVEMOUSE and before READMOUSE.
;
; The card's registers at $C080+$n0 (a2mouse.h): +0 command / status,
; +1-+4 X low, X high, Y low, Y high (read: the position the command left;
; write: its parameters), +5 the mode.
;
; BASIC: PR#n points CSW at $Cn00; a character below $10 printed there
; sets the mode (PRINT CHR$(1) turns the mouse on), all but the return
; ($0D) that ends the PRINT; other output is dropped. IN#n reads an empty
; line (the position comes from the entries, not as text).

        .setcpu "65C02"

CSWL    = $36
CSWH    = $37
KSWL    = $38
KSWH    = $39
IORTS   = $FF58         ; system ROM: an RTS, bit 6 of its opcode set
IO      = $C080         ; + $n0: the card's registers
; The slot's screen holes, indexed by X = $Cn: $0478 + n is $03B8 + $Cn.
XLO     = $0478 - $C0
YLO     = $04F8 - $C0
XHI     = $0578 - $C0
YHI     = $05F8 - $C0
STATUS  = $0778 - $C0
MODE    = $07F8 - $C0
CR      = $8D
ERR_NOTSUP = 3

CMD_READ   = 0
CMD_SERVE  = 1
CMD_CLEAR  = 2
CMD_POS    = 3
CMD_CLAMPX = 4
CMD_HOME   = 6
CMD_INIT   = 7
ST_INTS    = $0E        ; status bits SERVEMOUSE owns

        .segment "CODE"
start:
        bit     IORTS           ; $Cn00: V = 1, first call through a hook
        bvs     claim
        sec                     ; $Cn05: input
        .byte   $90             ; BCC, never taken: skips the CLC
        clc                     ; $Cn07: output
        bra     basic           ; $Cn08
        .byte   $EA             ; $Cn0A: never run
        .assert * - start = $0B, error, "signature"
        .byte   $01             ; $Cn0B: Pascal 1.1 firmware
        .byte   $20             ; $Cn0C: mouse
        .byte   <pascal, <pascal, <pascal, <pascal  ; $Cn0D-$Cn10
        .byte   $00             ; $Cn11: no further Pascal entries
        .assert * - start = $12, error, "entry table"
        .byte   <setmouse, <servemouse, <readmouse, <clearmouse
        .byte   <posmouse, <clampmouse, <homemouse, <initmouse

pascal: ldx     #ERR_NOTSUP
        sec
        rts

; The first call through CSW or KSW: the hook that points here is moved
; to the entry for its direction. The slot comes from the return address
; of a JSR into the system ROM, with interrupts off so that nothing
; tramples the stack in between.
claim:  pha
        php
        sei
        jsr     IORTS
        tsx
        lda     $0100,x         ; $Cn, the page JSR left behind
        plp
        cmp     CSWH
        bne     :+
        ldx     CSWL
        bne     :+              ; CSW is $Cn00 itself
        ldx     #$07
        stx     CSWL
        pla
        clc
        bra     basic
:       ldx     #$05
        stx     KSWL
        pla
        sec
basic:  bcs     input
        ; Output: a character below $10 is a mode, but for the return that
        ; ends every PRINT. A, X and Y are kept.
        phx
        phy
        pha
        and     #$7F
        cmp     #$0D
        beq     out_done
        cmp     #$10
        bcs     out_done
        pha
        php
        sei
        jsr     IORTS
        tsx
        lda     $0100,x         ; $Cn
        plp
        tax
        asl     a
        asl     a
        asl     a
        asl     a
        tay                     ; $n0
        pla
        sta     IO+5,y
        sta     MODE,x
out_done:
        pla
        ply
        plx
        rts
input:  lda     #CR
        rts

; SETMOUSE: A = mode, bits 0-3.
setmouse:
        cmp     #$10
        bcs     bad
        sta     IO+5,y
        sta     MODE,x
        clc
bad:    rts

; SERVEMOUSE: the interrupts the card noted into b1-b3 of the status; carry
; set when there were none.
servemouse:
        lda     #CMD_SERVE
        sta     IO,y
        lda     STATUS,x
        and     #<~ST_INTS
        ora     IO,y
        sta     STATUS,x
        and     #ST_INTS
        beq     none
        clc
        rts
none:   sec
        rts

; READMOUSE: position and button into the holes.
readmouse:
        lda     #CMD_READ
        sta     IO,y
        lda     IO,y
        sta     STATUS,x
        bra     holes

clearmouse:
        lda     #CMD_CLEAR
        bra     command
homemouse:
        lda     #CMD_HOME
        bra     command
initmouse:
        lda     #CMD_INIT
        sta     IO,y
        stz     STATUS,x
        bra     holes
command:
        sta     IO,y
holes:  lda     IO+1,y
        sta     XLO,x
        lda     IO+2,y
        sta     XHI,x
        lda     IO+3,y
        sta     YLO,x
        lda     IO+4,y
        sta     YHI,x
        clc
        rts

; CLAMPMOUSE: A = 0 for X, 1 for Y; the bounds in slot 0's holes, which
; X = $C0 indexes as X = $Cn does slot n's: low bound in the X holes, high
; bound in the Y holes, the same places POSMOUSE takes X and Y from.
clampmouse:
        cmp     #2
        bcs     cbad
        ora     #CMD_CLAMPX
        ldx     #$C0
        bra     params

; POSMOUSE: the position from the slot's holes.
posmouse:
        lda     #CMD_POS
params: pha
        lda     XLO,x
        sta     IO+1,y
        lda     XHI,x
        sta     IO+2,y
        lda     YLO,x
        sta     IO+3,y
        lda     YHI,x
        sta     IO+4,y
        pla
        sta     IO,y
        clc
cbad:   rts

        .segment "ID"
        .byte   $D6             ; $CnFB: the mouse's last ID byte

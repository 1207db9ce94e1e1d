; APPLE2E.ROM - the a2e system ROM for the enhanced //e (65C02).
;
; A 16 KiB image served at $C000-$FFFF. Its first page lies under the I/O
; page and is never read. $C100-$CFFF is the internal ROM seen while INTCXROM
; is on: the reset work, the monitor's command loop and the disassembler; of
; it, $C300-$C3FF is the internal 80-column firmware, served while SLOT3ROM
; is 0. $D000-$F7FF belongs to the BASIC (basic.s, basicfp.s); $F800-$FFFF
; holds the routines at their customary entry addresses, with their
; customary registers and zero-page cells, the glue into the internal ROM,
; and the vectors. When no card boots, the monitor starts.
;
; Boot scan. Cold reset scans slots 7 down to 1 for a card whose ROM holds
; $Cn01 = $20, $Cn03 = $00 and $Cn05 = $03, and jumps to $Cn00 of the first.
; Continuation entry (fixed, relied on by the disk card PROMs): a card's boot
; code that finds nothing to boot stores $00 in $00 and $Cn (n = its own
; slot) in $01 and does JMP $FABA; the scan goes on with slot n-1. When no
; slot is left, output and input return to the screen and keyboard and the
; monitor starts.
;
; Reset. Every reset sets 40-column text, page 1, the primary character set,
; the memory switches off (main RAM, slot ROMs, internal slot-3 ROM, ROM in
; the language-card space), the full-screen window, normal text, CSW to COUT1
; and KSW to KEYIN, and points the BRK vector $03F0 at the register display.
; When $03F4 = $03F3 EOR $A5 and the open-apple key ($C061) is up, it then
; goes through the warm vector $03F2; otherwise it makes a cold start: it
; points $03F2 at the monitor, sets $03F4, puts a JMP to the monitor at
; $03F8 (ctrl-Y), puts RTI-only handlers behind NMI ($03FB) and IRQ ($03FE),
; clears the screen, shows the banner and scans the slots.
;
; Interrupts. NMI jumps to $03FB. IRQ/BRK saves A in $45 and looks at the B
; flag of the pushed P: an IRQ reloads A and goes through ($03FE), with
; the slot ROMs in place if INTCXROM was on (then the handler's RTI comes
; back through a stub that turns it on again); a BRK goes through ($03F0)
; with A in $45, X and Y untouched and P, PCL, PCH still on the stack. The default BRK handler, OLDBRK ($FA59), saves the
; registers in $45-$49 and the resume address (BRK + 2) in $3A-$3B, shows
; them and enters the monitor.
;
; Disassembler entries. INSDS2 ($F88E) gives the length - 1 of the opcode
; in A as the enhanced //e monitor's disassembler has it (BRK one byte, and
; so every opcode it does not decode) in LENGTH ($2F) and its display
; format in MASK ($2E); INSTDSP ($F8D0) prints the instruction at PCL/PCH
; on one line, $F8EA the part of it after the bytes; PCADJ ($F953) gives
; the address after it; the monitor's L command is built from them.
;
; 80 columns. JSR $C300 turns on 80STORE and 80VIDEO and clears the screen;
; the screen routines then write even columns to the auxiliary text page
; (PAGE2 on) and odd columns to the main page. The routines take the width
; from the 80VIDEO switch ($C01F). In 80 columns BASL holds the row base and
; the routines add WNDLFT themselves; in 40 columns BASL already includes
; it. In RDCHAR (and so GETLN) Escape then 4 returns to 40 columns, Escape
; then 8 goes to 80. Output through $C307 (the firmware active) also takes
; the video firmware's control characters, MouseText and the cursor in
; OURCH ($057B); $C311 and $C314 are AUXMOVE and XFER.
;
; Language card. Everything that the screen, keyboard, low-resolution and
; interrupt entries run lies in $F800-$FFFF or the internal ROM, so that it
; also works from a copy of $F800-$FFFF in language-card RAM; reset reads
; ROM back in first. The internal ROM is reached through the glue here,
; which turns INTCXROM on, and calls out through it with INTCXROM off.
;
; Window. Every screen routine first brings an off-screen window ($20-$23)
; or cursor line ($25) back on the screen (wclamp), so that output never
; lands in the screen holes or past $07FF.
;
; Nothing here waits on VBL ($C019).


        .include "equates.inc"
        .include "macros.inc"

; The entries at their customary addresses, for the BASIC's sources.
        .export PLOT, HLINE, VLINE, CLRSCR, CLRTOP, SETCOL, SCRN, GBASCALC
        .export PRNTAX, PRNTX, PRBLNK, PRBL2, IRQ, OLDBRK, RESET, SLOTSCAN
        .export PREAD, INIT, SETTXT, SETGR, TABV, BASCALC, BELL1, VIDOUT
        .export BS, UP, VTAB, VTABZ, CLREOP, HOME, CR, LF, SCROLL, CLREOL
        .export CLREOLZ, WAIT, RDKEY, KEYIN, RDCHAR, GETLNZ, GETLN, CROUT1
        .export CROUT, PRBYTE, PRHEX, COUT, COUT1, SETINV, SETNORM, SETKBD
        .export INPORT, SETVID, OUTPORT, PRERR, BELL, IOREST, IOSAVE, IORTS
        .export OLDRST, MON, MONZ
        .export PLOT1, NXTCOL, INSDS1, INSDS2, INSTDSP, PRNTYX, PCADJ, REGDSP
        .export SETWND, ADVANCE, GETLN1, NXTA4, NXTA1, MOVE, VERIFY, GETNUM
        .export NXTCHAR
; BASIC's cold and warm entries, $E000 and $E003.
        .import BASIC, BASIC2

; ---------------------------------------------------------------------------
; Internal ROM, $C100-$C2FF and $C400-$CFFF: the reset work, the monitor's
; command loop and the disassembler. It is seen only while INTCXROM is on,
; so it is entered through the glue in $F800-$FFFF, which turns INTCXROM on
; (and for the routines that return, back to its earlier state), and it
; reaches the hooks, the slots and the user's code through the glue again
; with INTCXROM off: the x... routines. Screen-only routines in $F800-$FFFF
; (HOME, INIT, SETVID, OUTPORT, ...) it calls directly.
        .segment "INTLO"
        .org $C100

; Reset, after the language card has been switched to ROM. The slot ROMs
; come back at $C100-$CFFF only on the way out.
ireset: sta CLR80STORE
        sta RDMAINRAM
        sta WRMAINRAM
        sta SETSTDZP
        sta SETINTC3ROM
        sta CLR80VID
        sta CLRALTCHAR
        lda CLRROM              ; release any card's $C800 space
        lda CLRAN0
        lda CLRAN1
        lda SETAN2
        lda SETAN3
        jsr SETNORM
        jsr INIT
        jsr SETVID
        jsr SETKBD
        lda #<OLDBRK
        sta BRKV
        lda #>OLDBRK
        sta BRKV+1
        lda BUTN0               ; open-apple held: force a cold start
        bmi cold
        lda SOFTEV+1
        eor #$A5
        cmp PWREDUP
        bne cold
        jmp xsoftev

cold:   ldx #$FF
        txs
        lda #<MONZ
        sta SOFTEV
        lda #>MONZ
        sta SOFTEV+1
        eor #$A5
        sta PWREDUP
        lda #$4C                ; JMP opcode
        sta USRADR              ; ctrl-Y: back to the monitor until a
        sta NMIV                ; program puts its own routine there
        lda #<MON
        sta USRADR+1
        lda #>MON
        sta USRADR+2
        lda #<rtiret
        sta NMIV+1
        sta IRQLOC
        lda #>rtiret
        sta NMIV+2
        sta IRQLOC+1
        lda KBDSTRB
        jsr HOME
        lda #(40 - (bannerend - banner)) / 2
        sta CH
        ldx #0
:       lda banner,x
        jsr xcout
        inx
        cpx #bannerend - banner
        bcc :-
        jsr xcrout
        lda #>(bootscan - 1)
        pha
        lda #<(bootscan - 1)
        pha
        jmp xrts

banner: HISTR "A2E ENHANCED //E ROM"
bannerend:

; The print routines for code in the internal ROM: PRNTAX, PRBYTE, PRHEX,
; PRBLNK, PRBL2 and BELL, each ending in COUT through the glue.
iprntax:
        jsr iprbyte
        txa
iprbyte:
        pha
        lsr a
        lsr a
        lsr a
        lsr a
        jsr iprhex
        pla
iprhex: and #$0F
        ora #'0' | $80
        cmp #'9' + 1 | $80
        bcc :+
        adc #$06
:       jmp xcout
iprblnk:
        ldx #3
iprbl2: lda #$A0
:       jsr xcout
        dex
        bne :-
        rts
ibell:  lda #$87
        jmp xcout

; --- the 80-column firmware's work, through icall from the $C3 page ---------
; Turn it on: 80 columns, a clear screen, output and input through $C307
; and $C305, BASIC's mode (no MouseText, no GOTOXY pending).
ic3on:  jsr i80                 ; PR#3 starts on a clear screen
        jsr HOME
        stz VMODE
        stz OURCH               ; the cursor where HOME left it
        stz OLDCH
        lda #<c3out
        sta CSWL
        lda #<c3in
        sta KSWL
        lda #>c3out
        sta CSWH
        sta KSWH
        rts
; The end of i80 and i40 (in INTHI): page 1, the full-width window.
iwide:  sta TXTPAGE1
        stz WNDLFT
        jsr fullw
        sta WNDWDTH
        jmp VTAB
auxput: sta TXTPAGE2            ; A to the auxiliary page's (BASL),Y
        sta (BASL),y
        sta TXTPAGE1
        rts
c3in    = $C305
c3out   = $C307
        .assert >c3in = >c3out, error, "both I/O entries lie in the $C3 page"

; Print A through the 80-column firmware; carry set: for Pascal (GOTOXY
; taken). The cursor column is CH, or OURCH if a program stored there since
; the firmware last left it (OURCH is then no longer OLDCH); on the way out
; CH, OURCH and OLDCH agree and OURCV holds the line. A kept.
i80out: pha
        lda VMODE
        bcs :+
        and #$1F                ; BASIC's output: no GOTOXY pending
        bra :++
:       ora #$80                ; Pascal's
:       sta VMODE
        lda OURCH
        cmp OLDCH
        beq :+
        sta CH
:       pla
        pha
        jsr vch
        lda CH
        sta OURCH
        sta OLDCH
        lda CV
        sta OURCV
        pla
vret:   rts

; One character: the two GOTOXY coordinates (less 32) if pending, a control
; character's action, or a character shown (inverse capitals as MouseText
; while it is on).
vch:    jsr wclamp
        tay
        lda VMODE
        and #$60
        beq vch1
        tya
        and #$7F
        sec
        sbc #32
        bit VMODE
        bvc :+
        sta XCOORD              ; the column: the line comes next
        lda #$60
        bra :++
:       sta CV
        lda XCOORD
        sta CH
        jsr VTAB
        lda #$20
:       eor VMODE
        sta VMODE
        rts
vch1:   tya
        cmp #$A0
        bcs vshow
        cmp #$80
        bcc vshow1              ; a screen code
        sbc #$87
        bcc vret                ; ctrl-@ to ctrl-F do nothing
        asl a
        tax
        lda vctl+1,x
        pha
        lda vctl,x
        pha
        rts
vshow:  lda VMODE
        lsr a                   ; carry: MouseText on
        tya
        bcc vshow1
        bit INVFLG
        bmi vshow1
        cmp #$C0
        bcc vshow1
        cmp #$E0
        bcs vshow1
        and #$7F                ; $40-$5F: MouseText in the alternate set
vshow1: jmp vidout

; The control characters ctrl-G to ctrl-_.
vctl:   .word BELL1-1, BS-1, vret-1, LF-1, CLREOP-1, HOME-1, CR-1, vnorm-1
        .word vinv-1, vret-1, set40-1, set80-1, vstop-1, vret-1, vquit-1, vdown-1
        .word SCROLL-1, vmtoff-1, vhome-1, vclrln-1, vmton-1, ADVANCE-1, CLREOL-1, vgoxy-1
        .word UP-1

        .segment "C3ROM"
        .org $C300
; ---------------------------------------------------------------------------
; $C300: the internal 80-column firmware.
; $C300 switches to 80 columns; $C305 (input, carry set) and $C307 (output,
; carry clear) are the I/O entries; $C30B/$C30C identify an 80-column card
; and $C30D-$C310 give the offsets of the Pascal entries; $C311 is AUXMOVE
; and $C314 XFER. Output through the firmware takes the control characters
; of the video firmware (i80out). AUXMOVE and XFER run from this page alone:
; their callers may have language-card RAM in $D000-$FFFF.
        ORGAT $C300
c3entry:
        jmp c3init
        nop
        nop
        sec                     ; $C305: input entry
        .byte $90               ; $C306: BCC, never taken here: skips the CLC
        clc                     ; $C307: output entry
        jmp c3io                ; $C308
        .byte $01, $88          ; $C30B-$C30C: card identification
        .byte <pinit, <pread, <pwrite, <pstat   ; $C30D-$C310
        jmp auxmove             ; $C311
        jmp xfer                ; $C314

; Output and input then go through $C307 and $C305, so that CSWH = $C3
; tells programs that the 80-column firmware is active. Reached through
; KSW = $C300 (IN#3, 3 ctrl-K) it goes on to read a key. Otherwise it was
; reached for output, through CSW = $C300 (PR#3, 3 ctrl-P) or through
; DOS's or BASIC.SYSTEM's hook in front of it, and prints the character in
; A, keeping the registers as COUT does. A program's own JSR $C300 prints A
; as if its bit 7 were set: a copier's LDA #$15 / JSR $C300 makes sure of a
; clean 40-column screen through ctrl-U; A = 0 is ctrl-@, nothing.
c3init: pha
        lda KSWL
        bne :+
        lda KSWH
        cmp #>c3entry
        bne :+
        jsr c3on
        pla
        jmp RDKEY
:       jsr c3on
        pla
        pha                     ; A kept for the caller
        ora #$80                ; LDA #$15 / JSR $C300: on, then ctrl-U off
        jsr c3out1
        pla
        rts
c3on:   phx
        phy
        ldx #IC3ON
        jsr icall
        ply
        plx
        rts

c3io:   bcs c3key
c3out1: phx                     ; BASIC's output: A, X and Y kept
        phy
        clc
        ldx #I80OUT
        jsr icall
        ply
        plx
        rts
c3key:  jmp KEYIN

; Pascal 1.1 entries: X = $C3, Y = $30 on the way in, X = 0 (no error) on
; the way out.
pinit:  jsr c3on
        ldx #0
        rts
; Read: the next key from the keyboard itself (not through KSW), bit 7 off.
pread:  lda KBD
        bpl pread
        bit KBDSTRB
        and #$7F
        ldx #0
        rts
; Write: A through the 80-column display (not through CSW), with GOTOXY.
pwrite: ora #$80
        phy
        sec                     ; Pascal's output
        ldx #I80OUT
        jsr icall
        ply
        ldx #0
        rts
; Status: A = 0 asks whether output is ready (always), A = 1 whether a
; key waits; the answer in the carry. Anything else: X = 3.
pstat:  ldx #0
        cmp #1
        beq :+
        bcs :++
        sec
        rts
:       lda KBD
        asl a
        rts
:       ldx #3
        clc
        rts

; AUXMOVE: A1 ($3C) .. A2 ($3E) to A4 ($42); carry set: main to auxiliary
; memory, clear: auxiliary to main (through RAMRD/RAMWRT, so $0200-$BFFF).
; A, X, Y and P kept; A1 and A4 end past the block, as MOVE leaves them.
auxmove:
        pha
        php
        sei                     ; the IRQ vector at $03FE is in main memory
        bcc :+
        sta RDMAINRAM
        sta WRCARDRAM
        bra amove
:       sta RDCARDRAM
        sta WRMAINRAM
amove:  lda (A1L)
        sta (A4L)
        inc A4L
        bne :+
        inc A4H
:       lda A1L
        cmp A2L
        lda A1H
        sbc A2H
        inc A1L
        bne :+
        inc A1H
:       bcc amove
        sta RDMAINRAM
        sta WRMAINRAM
        plp
        pla
        rts

; XFER (entered with JMP): on at the address in $03ED-$03EE; carry set:
; auxiliary memory (RAMRD/RAMWRT on), clear: main; overflow set: the
; auxiliary zero page and stack (ALTZP), clear: main. A, X, Y and P go
; through. The stack is switched first and the address and P are pushed on
; the new one for an RTI, so the stack pointer comes out as it went in.
xfer:   bvc :+
        sta SETALTZP
        bvs :++
:       sta SETSTDZP
:       php                     ; PCH, PCL: room for the address
        php
        php                     ; the caller's P for the RTI
        pha
        phx
        tsx
        lda $03ED               ; read as the caller has RAMRD
        sta $0104,x
        lda $03EE
        sta $0105,x
        bcc :+
        sta RDCARDRAM
        sta WRCARDRAM
        bra :++
:       sta RDMAINRAM
        sta WRMAINRAM
:       plx
        pla
        rti

        .segment "INTHI"
        .org $C400

; The disassembler's tables. The code below lies in $C800-$CFFE, where
; running it leaves the slot select of the $C800 space as it was.
; Length - 1 of each display mode.
modelen:
        .byte 0,1,1,1,1,1,1,1,1,2,2,2,2,2
modepre:
        .byte 0,'#'|$80,0,0,0,'('|$80,'('|$80,'('|$80,0,0,0,0,'('|$80,'('|$80
modesf1:
        .byte 0,0,0,','|$80,','|$80,')'|$80,','|$80,')'|$80,0,0,','|$80,','|$80,')'|$80,','|$80
modesf2:
        .byte 0,0,0,'X'|$80,'Y'|$80,0,'X'|$80,','|$80,0,0,'X'|$80,'Y'|$80,0,'X'|$80
modesf3:
        .byte 0,0,0,0,0,0,')'|$80,'Y'|$80,0,0,0,0,0,')'|$80

        .include "optab.inc"

; The 80-column firmware's control characters that are not screen routines
; of their own (vctl): they run with INTCXROM on, as i80out does.
vnorm:  jsr SETNORM
        lda #$02
        trb VMODE
        rts
vinv:   jsr SETINV
        lda #$02
        tsb VMODE
        rts
; ctrl-S: output waits for a key, which it takes.
vstop:  bit KBD
        bpl vstop
        bit KBDSTRB
        rts
; ctrl-U: the firmware off: 40 columns, the screen and keyboard hooks.
vquit:  jsr set40
        sta CLRALTCHAR
        stz VMODE
        jsr SETKBD
        jmp SETVID
vmton:  sta SETALTCHAR
        lda #$01
        tsb VMODE
        rts
vmtoff: lda #$01                ; the alternate set stays: glyphs shown stay
        trb VMODE
        rts
vhome:  stz CH                  ; ctrl-Y: the cursor to the window's top left
        lda WNDTOP
        sta CV
        jmp VTAB
vclrln: ldy #0                  ; ctrl-Z: the whole line blank
        jmp CLREOLZ
vgoxy:  bit VMODE               ; ctrl-^: GOTOXY, for Pascal only
        bpl :+
        lda #$40
        tsb VMODE
:       rts
; ctrl-V: the window down one line, its top line blank; the cursor stays.
vdown:  jsr scrset
        beq :+++
        ldx WNDBTM
        dex
        txa
        jsr BASCALC
:       cpx WNDTOP
        beq :+
        dex
        jsr scrrow
        bra :-
:       jsr scrblank
:       jmp VTAB

; Ctrl-R, Esc 8: 80 columns, the 40-column text kept in the left half (its
; two columns of each pair to the auxiliary and the main byte), the right
; half blank. Ctrl-Q, Esc 4, ctrl-U: 40 columns, the left half of the
; 80-column text kept, the cursor at most in the last column. Both make
; the window full width; the cursor line stays.
i80:    sta SET80STORE          ; PAGE2 then picks the auxiliary page
        bit RD80VID
        bmi @w
        lda #23
@row:   pha
        jsr BASCALC
        ldy #0
@pair:  tya                     ; columns 2i and 2i+1 to aux i and main i
        asl a
        tay
        lda (BASL),y
        pha
        iny
        lda (BASL),y
        tax
        tya
        lsr a
        tay
        pla
        jsr auxput
        txa
        sta (BASL),y
        iny
        cpy #20
        bcc @pair
:       lda #$A0
        jsr auxput
        sta (BASL),y
        iny
        cpy #40
        bcc :-
        pla
        dec a
        bpl @row
        sta SET80VID
@w:     jmp iwide
i40:    bit RD80VID
        bpl @keep
        sta SET80STORE
        lda #23
@row:   pha
        jsr BASCALC
        ldy #19
@pair:  sta TXTPAGE2            ; aux i and main i to columns 2i and 2i+1
        lda (BASL),y
        sta TXTPAGE1
        pha
        lda (BASL),y
        tax
        tya
        asl a
        tay
        pla
        sta (BASL),y
        iny
        txa
        sta (BASL),y
        tya
        lsr a
        tay
        dey
        bpl @pair
        pla
        dec a
        bpl @row
@keep:  sta CLR80STORE
        sta CLR80VID
        lda CH
        cmp #40
        bcc :+
        lda #39
        sta CH
:       jmp iwide


        ORGAT $C800

; Default BRK handler (through $03F0): save the registers, show them and
; enter the monitor. A is already in ACC; the stack holds P, PCL, PCH.
brkdisp:
        stx XREG
        sty YREG
        pla
        sta STATUS
        pla
        sta PCL
        pla
        sta PCH
        tsx
        stx SPNT
        cld
        lda CH
        beq :+
        jsr xcrout
:       lda PCL                 ; show the address of the BRK itself
        sec
        sbc #2
        tax
        lda PCH
        sbc #0
        jsr iprntax
        lda #'-' | $80
        jsr xcout
        jsr regdsp
        jsr ibell
        jmp imonz


; The saved registers: " A=xx X=xx Y=xx P=xx S=xx", then return.
regdsp: ldx #0
:       lda #$A0
        jsr xcout
        lda regname,x
        jsr xcout
        lda #'=' | $80
        jsr xcout
        lda ACC,x
        jsr iprbyte
        inx
        cpx #5
        bcc :-
        jmp xcrout
regname:
        HISTR "AXYPS"

;  --- the monitor ---------------------------------------------------------
; Prompt "*", read a line, run every command on it, again. Commands (hex
; numbers):
;   A          show the byte at A          A.B    show A to B, 8 a line
;   .B         show from the next address to B
;   (empty)    show the next eight bytes
;   A: bb ..   store bytes from A          : bb   store on from the last
;   AG         call A (registers from $45-$48); its RTS goes on with the line
;   G          return from a BRK: S, P, A, X, Y as saved, on at PCL/PCH
;   AL         disassemble 20 lines        L      20 more
;   I, N       inverse, normal text
;   n ^P       output to slot n: $Cn00 boots a disk card (0: the screen)
;   n ^K       input from slot n (0: the keyboard)
;   D<A.BM     copy A..B to D              D<A.BV  list bytes that differ
;   ^E         show the saved registers; a ":" that follows stores into them
;   ^B, ^C     BASIC cold and warm start
;   ^Y         JSR $03F8 (the user's JMP); it goes on with the line at YSAV
; A command takes the number written right before it. Anything else beeps
; and drops the rest of the line.
imonz:   cld
        lda #'*' | $80
        sta PROMPT
        lda CH                  ; a fresh line for the prompt
        beq :+
        jsr xcrout
:       jsr xgetln
        jsr mcmds
        bra imonz

mcmds:  stz MODE
        ldy #0
        lda IN
        cmp #$8D
        bne mnext
        lda A1L                 ; empty line: the next eight bytes
        ora #$07
        sta A2L
        lda A1H
        sta A2H
        jmp xam

; Each item: a number, a command (with the number before it, if any), or
; both. A number that no command follows is stored (after ":") or shown.
mnext:  jsr skipsp
        cmp #$8D
        beq mret
        jsr GETNUM
        ldx #mcmdhi - mcmdch - 1
:       cmp mcmdch,x
        beq :+
        dex
        bpl :-
        lda LENGTH
        beq mbell               ; neither a number nor a command
        jsr mval
        bra mnext
:       iny
        jsr mdo
        bra mnext
mret:   rts
mdo:    stz MODE                ; store mode ends at every command but ":"
        lda mcmdhi,x
        pha
        lda mcmdlo,x
        pha
        lda LENGTH              ; Z: no number before the command
        rts
; An error inside a command: the loop's return is dropped with the line.
merr:   pla
        pla
mbell:  jmp ibell

mcmdch: .byte '.'|$80, ':'|$80, '<'|$80, 'G'|$80, 'L'|$80, 'N'|$80, 'I'|$80
        .byte $90, $8B, $99, $85, $82, $83
mcmdhi: .byte >(mrange-1), >(mstore-1), >(mdest-1), >(mgo-1), >(mlist-1)
        .byte >(mnorm-1), >(minv-1), >(mslot-1), >(mkbd-1), >(muser-1)
        .byte >(mregs-1), >(xbasic-1), >(xbasic2-1)
mcmdlo: .byte <(mrange-1), <(mstore-1), <(mdest-1), <(mgo-1), <(mlist-1)
        .byte <(mnorm-1), <(minv-1), <(mslot-1), <(mkbd-1), <(muser-1)
        .byte <(mregs-1), <(xbasic-1), <(xbasic2-1)

; A number on its own: a byte to store, or an address to show.
mval:   lda MODE
        beq :+
        lda A2L
        sta (A3L)
        inc A3L
        bne mret
        inc A3H
        rts
:       jsr a2toa1
        jmp xam

; "." shows from A (or from the next address) to the number after it;
; D<A.BM moves, D<A.BV verifies.
mrange: beq :+
        jsr a2toa1
:       jsr skipsp
        jsr GETNUM
        bcc merr
        cmp #'M' | $80
        beq mmove
        cmp #'V' | $80
        beq mverify
        jmp xam
; MOVE and VERIFY run with the slot ROMs in place, Y = 0.
mmove:  iny
        phy
        ldy #0
        jsr xmove
        ply
        rts
mverify:
        iny
        phy
        ldy #0
        jsr xverify
        ply
        rts
mstore: beq :+
        lda A2L
        sta A3L
        lda A2H
        sta A3H
:       lda #':' | $80
        sta MODE
        rts
mdest:  lda A2L
        sta A4L
        lda A2H
        sta A4H
        rts
mlist:  beq :+
        lda A2L
        sta A4L
        lda A2H
        sta A4H
:       jmp list
; I, N: inverse and normal text (SETINV and SETNORM without touching Y).
minv:   lda #$3F
        .byte $2C               ; BIT abs: skips the next LDA
mnorm:  lda #$FF
        sta INVFLG
        rts
; ctrl-E: the saved registers, open to ":".
mregs:  lda #<ACC
        sta A3L
        stz A3H
        jmp regdsp
; ctrl-Y: call the JMP at $03F8 with YSAV on the rest of the line, which
; the routine may read; its RTS goes on with the line from YSAV.
muser:  sty YSAV
        jsr xuser
        ldy YSAV
        rts
; ctrl-B, ctrl-C: BASIC's cold and warm start, slot ROMs back in place.
xbasic: lda #>(BASIC - 1)
        pha
        lda #<(BASIC - 1)
        bra :+
xbasic2:
        lda #>(BASIC2 - 1)
        pha
        lda #<(BASIC2 - 1)
:       pha
        jmp xrts

; AG calls A with the saved registers; the line goes on after its RTS. G
; alone resumes after a BRK with the saved stack pointer, and so leaves.
mgo:    beq mresume
        lda A2L
        sta PCL
        lda A2H
        sta PCH
        sty YSAV
        jsr restore
        jsr xgo
        cld
        ldy YSAV
        rts
mresume:
        ldx SPNT
        txs
        jsr restore
        jmp xresume

; n ctrl-P: output to slot n (OUTPORT), so the next character printed,
; the prompt, goes through $Cn00: a disk card boots, $C300 turns on 80
; columns, a printer card takes over. 0 sends output back to the screen.
; n ctrl-K: input from slot n (INPORT) in the same way.
mslot:  lda A2L
        jmp OUTPORT
mkbd:   lda A2L
        jmp INPORT

; Registers from the save area, P last.
restore:
        lda STATUS
        pha
        lda ACC
        ldx XREG
        ldy YREG
        plp
        rts

a2toa1: lda A2L
        sta A1L
        lda A2H
        sta A1H
        rts

; Skip blanks; A = the character at IN,Y in capitals.
skipsp: lda IN,y
        cmp #$A0
        bne :+
        iny
        bra skipsp
:       cmp #$E0
        bcc :+
        and #$DF
:       rts

; Show A1 to A2, a new line at each multiple of 8; A1 ends one past A2.
xam:    jsr xamhdr
xam1:   lda #$A0
        jsr xcout
        jsr rda1
        jsr iprbyte
        lda A1L
        cmp A2L
        lda A1H
        sbc A2H
        php
        inc A1L
        bne :+
        inc A1H
:       plp
        bcs xamend
        lda A1L
        and #$07
        bne xam1
        jsr xcrout
        jsr xamhdr
        bra xam1
xamend: jmp xcrout
xamhdr: lda A1H
        ldx A1L
        jsr iprntax
        lda #'-' | $80
        jmp xcout

; --- the disassembler ------------------------------------------------------
; Display modes of the opcode table (optab.inc, made by mkoptab.py).
DM_IMP = 0      ; no operand (implied, accumulator; an undecoded opcode, ???)
DM_IMM = 1      ; #$nn
DM_ZP  = 2      ; $nn
DM_ZPX = 3      ; $nn,X
DM_ZPY = 4      ; $nn,Y
DM_IZP = 5      ; ($nn)
DM_IZX = 6      ; ($nn,X)
DM_IZY = 7      ; ($nn),Y
DM_REL = 8      ; branch: $target
DM_ABS = 9      ; $nnnn
DM_ABX = 10     ; $nnnn,X
DM_ABY = 11     ; $nnnn,Y
DM_IND = 12     ; ($nnnn)
DM_IAX = 13     ; ($nnnn,X)

; 20 lines from A4; A4 ends at the next instruction. PCL/PCH, where G
; resumes, are kept.
list:   sty YSAV
        lda PCL
        pha
        lda PCH
        pha
        lda A4L
        sta PCL
        lda A4H
        sta PCH
        lda #20
        sta H2
:       jsr iinstdsp
        jsr PCADJ
        sta PCL
        sty PCH
        dec H2
        bne :-
        lda PCL
        sta A4L
        lda PCH
        sta A4H
        pla
        sta PCH
        pla
        sta PCL
        ldy YSAV
        rts

; INSDS2: A = an opcode; LENGTH = its length - 1, MASK = its display mode,
; as the monitor's disassembler has them: BRK and every opcode it does not
; decode take one byte.
iinsds2:
        tay
        lda opmode,y
        sta MASK
        tax
        lda modelen,x
        sta LENGTH
        rts


; INSTDSP: one line for the instruction at PCL/PCH, read with the slot
; ROMs in place: "AAAA-   B1 B2 B3   MNE  operand"; INSDS2's cells set.
iinstdsp:
        lda PCH
        ldx PCL
        jsr iprntax
        lda #'-' | $80
        jsr xcout
        jsr iprblnk
        ldy #0
        jsr rdpc
        jsr iinsds2
        ldy #0
:       jsr rdpc
        jsr iprbyte
        lda #$A0
        jsr xcout
        iny
        cpy LENGTH
        bcc :-
        beq :-
:       cpy #4                  ; pad the byte column to four fields
        bcs ifmt
        jsr iprblnk
        iny
        bra :-
; $F8EA: the rest of the line, the mnemonic and the operand, with the
; format and length INSDS2 left.
ifmt:   ldy #0
        jsr rdpc
        tax
        ldy opmne,x
        lda mnc1,y
        jsr xcout
        lda mnc2,y
        jsr xcout
        lda mnc3,y
        jsr xcout
        ldx #3
        jsr iprbl2
        ldx MASK
        beq disend
        lda modepre,x
        beq :+
        jsr xcout
:       lda #'$' | $80
        jsr xcout
        ldy #1
        cpx #DM_REL
        beq drel
        cpx #DM_ABS
        bcc dbyte
        iny                     ; a word operand
        jsr rdpc
        jsr iprbyte
        dey
dbyte:  jsr rdpc
        jsr iprbyte
        lda modesf1,x
        beq disend
        jsr xcout
        lda modesf2,x
        beq disend
        jsr xcout
        lda modesf3,x
        beq disend
        jsr xcout
        bra disend
drel:   jsr reltgt
disend: ldx #0                  ; X = 0 for the caller's next LDA (PCL,X)
        jmp xcrout

; Print the target of the branch offset at (PC),Y: the next instruction's
; address plus the signed offset.
reltgt: jsr rdpc
        pha                     ; the offset
        lda PCL
        sec
        adc LENGTH
        tax
        lda PCH
        adc #0
        tay                     ; Y, X = the next instruction
        pla
        bpl :+
        dey                     ; negative offset: high byte - 1
:       phx
        tsx
        clc
        adc $0101,x
        plx
        tax
        tya
        adc #0
        jmp iprntax

        .segment "MONITOR"
        .org $F800
; ---------------------------------------------------------------------------
; $F800-$FFFF: the routines at their customary addresses, with the code
; they run placed in the gaps between them. Everything the screen,
; keyboard and low-resolution entries run lies here, so that it also works
; from a copy in language-card RAM.

; Plot the block at row A (0-47), column Y in COLOR.
PLOT:   lsr a
        php                     ; carry: odd row, the high nibble
        jsr GBASCALC
        plp
        lda #$0F
        bcc :+
        lda #$F0
:       sta MASK
        ORGAT $F80E
PLOT1:  lda (GBASL),y           ; the block at column Y under MASK
        eor COLOR
        and MASK
        eor (GBASL),y
        sta (GBASL),y
        rts
        ORGAT $F819
HLINE:  jsr PLOT                ; A = row, Y = left, H2 = right
:       cpy H2
        bcs :+
        iny
        jsr PLOT1
        bra :-
:       rts
        ORGAT $F828
VLINE:  jmp vline               ; A = top, V2 = bottom, Y = column

; Cold start's scan: from slot 7 down.
bootscan:
        lda #$C8
        sta LOC1
        jmp SLOTSCAN

        ORGAT $F832
CLRSCR: lda #24                 ; low-resolution screen to black
        bra clrgr1
        ORGAT $F836
CLRTOP: lda #20                 ; its top 40 rows to black
clrgr1: stz COLOR
        jmp clrgr


; GBASL/GBASH = base of text row A (low-resolution rows 2A, 2A+1).
        ORGAT $F847
GBASCALC:
        phy
        and #$1F
        tay
        lda rowhi,y
        sta GBASH
        lda rowlo,y
        sta GBASL
        ply
        rts

; Y, X as four hex digits and a dash.
prydash:
        jsr PRNTYX
        lda #'-' | $80
        jmp COUT

        ORGAT $F85F
NXTCOL: lda COLOR               ; the next colour: COLOR + 3
        clc
        adc #3
        FALLTO $F864
SETCOL: and #$0F                ; A = colour 0-15
        sta COLOR
        asl a
        asl a
        asl a
        asl a
        ora COLOR
        sta COLOR
        rts
        ORGAT $F871
SCRN:   lsr a                   ; A = row, Y = column: colour in A
        php
        jsr GBASCALC
        lda (GBASL),y
        plp
        bcc :+
        lsr a
        lsr a
        lsr a
        lsr a
:       and #$0F
        rts

; INSDS1: "AAAA-" for the address in PCL/PCH, then INSDS2 for its opcode.
        ORGAT $F882
INSDS1: ldx PCL
        ldy PCH
        jsr prydash
        lda (PCL)
        FALLTO $F88E
; INSDS2: A = an opcode; LENGTH ($2F) = its length - 1 (0-2), MASK ($2E)
; its display format. Undefined opcodes are one byte long.
INSDS2: ldx #0
        jmp icall

; Run the internal-ROM routine numbered X (A passes in, A and carry come
; back), with INTCXROM put back as the caller had it.
icall:  ldy RDCXROM
        phy
        sta SETINTCXROM
        jsr icall2
        ply
        bmi :+
        sta SETSLOTCXROM
:       rts
icall2: jmp (itab,x)
itab:   .word iinsds2, iinstdsp, regdsp, ifmt, i80out, ic3on, i80, i40
I80OUT  = 8
IC3ON   = 10
I80     = 12
I40     = 14

; Show the cursor over the character under it, then read a key.
rdkey2: pha
        cmp #$E0
        bcc :+
        and #$DF
:       and #$3F
        ora #$40
        jsr putc
        pla
        jmp (KSWL)

; INSTDSP: one disassembled line for the instruction at PCL/PCH, with
; INSDS2's LENGTH and format; PCL stays.
        ORGAT $F8D0
INSTDSP:
        ldx #2
        jmp icall

; A = text rows to clear from the top, low-resolution black (COLOR 0).
clrgr:  phy
:       dec a
        pha
        jsr GBASCALC
        ldy #39
        lda #0
:       sta (GBASL),y
        dey
        bpl :-
        pla
        bne :--
        ply
        rts

; $F8EA: the mnemonic and operand of the instruction at PCL/PCH, from
; INSDS2's format and length (the part of INSTDSP after the bytes).
        ORGAT $F8EA
        ldx #6
        jmp icall

; Text row bases of page 1; rows 24-31 follow the same formula.
rowlo:  .repeat 32, r
        .byte <($0400 + (r .mod 8) * 128 + (r / 8) * 40)
        .endrepeat
rowhi:  .repeat 32, r
        .byte >($0400 + (r .mod 8) * 128 + (r / 8) * 40)
        .endrepeat

; A = the full width of the current mode.
fullw:  lda #40
        bit RD80VID
        bpl :+
        lda #80
:       rts

        ORGAT $F940
PRNTYX: tya                     ; Y then X as four hex digits
        FALLTO $F941
PRNTAX: jsr PRBYTE              ; A then X
        FALLTO $F944
PRNTX:  txa                     ; X
        jmp PRBYTE
        ORGAT $F948
PRBLNK: ldx #3                  ; three blanks
        FALLTO $F94A
PRBL2:  lda #$A0                ; X blanks
        jsr COUT
        dex
        bne PRBL2
        rts
        ORGAT $F953
; PCADJ: A (low) and Y (high) = PCL/PCH + LENGTH + 1, the next instruction.
PCADJ:  sec
        lda PCL
        adc LENGTH
        ldy PCH
        bcc :+
        iny
:       rts

; Scroll the window up one line and blank its bottom line.
scroll: jsr scrset
        beq scrend
        ldx WNDTOP
        txa
        jsr BASCALC
:       inx
        cpx WNDBTM
        bcs :+
        jsr scrrow
        bra :-
:       jsr scrblank
scrend: jmp VTAB

; The window's bytes in each row of a text page: TMPLO the first, TMPCNT
; how many (Z set when none).
scrset: jsr wclamp
        lda WNDLFT
        bit RD80VID
        bpl :+
        lsr a
:       sta TMPLO
        lda WNDLFT
        clc
        adc WNDWDTH
        bit RD80VID
        bpl :+
        inc a
        lsr a
:       sec
        sbc TMPLO
        sta TMPCNT
        rts

; Copy text row X over the window to row BASL, on both pages in 80
; columns; BASL then points at row X. X kept.
scrrow: lda rowlo,x
        sta BAS2L
        lda rowhi,x
        sta BAS2H
        phx
        clc
        jsr scrcopy
        bit RD80VID
        bpl :+
        sec
        jsr scrcopy
:       plx
        lda BAS2L
        sta BASL
        lda BAS2H
        sta BASH
        rts

; Blank row BASL over the window.
scrblank:
        lda #$A0
        clc
        jsr scrfill
        bit RD80VID
        bpl :+
        sec
        jsr scrfill
:       rts

; The screen's output: printable characters (A >= $A0) are shown through
; INVFLG, $00-$7F are stored as screen codes, and of the controls return,
; line feed, backspace and bell act.
vidout: jsr wclamp
        cmp #$A0
        bcs vprint
        cmp #$80
        bcc vstore
        cmp #$8D
        bne :+
        jmp CR
:       cmp #$8A
        bne :+
        jmp LF
:       cmp #$88
        bne :+
        jmp BS
:       cmp #$87
        bne :+
        jmp BELL1
:       rts
vprint: bit INVFLG
        bmi :+
        cmp #$E0                ; inverse or flashing: capitals only
        bcc :+
        and #$DF
:       and INVFLG
vstore: ldy CH
        cpy WNDWDTH
        bcc :+
        pha                     ; cursor beyond the window: next line first
        jsr CR
        pla
        ldy CH
:       jsr putc
        jmp ADVANCE

; Blank from column Y to the window's end.
cleolz: jsr wclamp
cleol1: lda #$A0                ; the window already checked
        bit RD80VID
        bmi cleol80
:       cpy WNDWDTH
        bcs :+
        sta (BASL),y
        iny
        bra :-
:       rts
cleol80:
        cpy WNDWDTH
        bcs :+
        jsr putc
        iny
        bra cleol80
:       rts

vline:  pha
        jsr PLOT
        pla
        cmp V2
        bcs :+
        inc a
        bra vline
:       rts

; IRQ and BRK share the vector: the B flag of the pushed P tells them apart.
        ORGAT $FA40
IRQ:    sta ACC
        pla
        pha
        and #$10
        bne :+
        jmp irq2
:       lda ACC
        jmp (BRKV)

rtiret: rti

; OLDBRK: the BRK handler that $03F0 points at (through IRQ): save the
; registers in $45-$49 and the resume address in PCL/PCH, show them, and
; enter the monitor.
        ORGAT $FA59
OLDBRK: sta SETINTCXROM
        jmp brkdisp

        ORGAT $FA62
RESET:  cld
        lda ROMIN2              ; ROM in $D000-$FFFF before going there
        sta SETINTCXROM
        jmp ireset

; Copy row BAS2 to row BASL over the window; carry set: the auxiliary page.
scrcopy:
        ldy TMPLO
        ldx TMPCNT
        bcc :+
        sta TXTPAGE2
:       lda (BAS2L),y
        sta (BASL),y
        iny
        dex
        bne :-
        bcc :+
        sta TXTPAGE1
:       rts

; Fill row BASL over the window with A; carry set: the auxiliary page.
scrfill:
        ldy TMPLO
        ldx TMPCNT
        bcc :+
        sta TXTPAGE2
:       sta (BASL),y
        iny
        dex
        bne :-
        bcc :+
        sta TXTPAGE1
:       rts

; Glue for the internal ROM's code: the slot ROMs back at $C100-$CFFF
; around a call to the hooks, to the user's code or into memory that the
; caller names, INTCXROM on again for the return.
xcrout: lda #$8D
xcout:  sta SETSLOTCXROM
        jsr COUT
xback:  sta SETINTCXROM
        rts
xgetln: sta SETSLOTCXROM
        jsr GETLN
        bra xback
rda1:   sta SETSLOTCXROM        ; A = (A1)
        lda (A1L)
        bra xback

; The continuation entry: LOC1 = $Cn, the scan goes on with slot n-1.
        ORGAT $FABA
SLOTSCAN:
        stz LOC0
        dec LOC1
        lda LOC1
        cmp #$C0
        beq noboot
        ldy #5                  ; $Cn05, $Cn03, $Cn01
:       lda (LOC0),y
        cmp bootsig-1,y
        bne SLOTSCAN
        dey
        dey
        bpl :-
        jmp (LOC0)

; REGDSP: show the saved registers $45-$49, " A=.. X=.. Y=.. P=.. S=..".
        ORGAT $FAD7
REGDSP: ldx #4
        jmp icall

noboot: jsr SETVID
        jsr SETKBD
        jmp MONZ
bootsig:
        .byte $20, 0, $00, 0, $03

rdpc:   sta SETSLOTCXROM        ; A = (PCL),Y
        lda (PCL),y
        bra xback
xuser:  sta SETSLOTCXROM
        jsr USRADR
        bra xback
xgo:    jsr xresume
        bra xback
xresume:
        sta SETSLOTCXROM
        jmp (PCL)

        ORGAT $FB09
        HISTR "APPLE ]["        ; the machine's title

xsoftev:
        sta SETSLOTCXROM
        jmp (SOFTEV)
; Leave for good through the address - 1 on the stack.
xrts:   sta SETSLOTCXROM
        rts

        ORGAT $FB1E
; Paddle X (0-3): Y = its count, 11 cycles a step.
PREAD:  lda PTRIG
        ldy #0
        nop
        nop
:       lda PADDL0,x
        bpl :+
        iny
        bne :-
        dey
:       rts

        ORGAT $FB2F
INIT:   lda LORES               ; text, page 1, full window
        bra SETTXT
settx2: stz TXTPAGE1            ; a write switches as a read does; A stays 0
        bra SETWND

        ORGAT $FB39
; SETTXT: text, page 1, full window, cursor to the bottom line.
SETTXT: lda TXTSET
        lda #0
        bra settx2
        ORGAT $FB40
SETGR:  lda TXTCLR
        lda MIXSET
        jsr CLRTOP
        lda #20
        FALLTO $FB4B
; SETWND: window from row A to the bottom, full width; cursor to the
; bottom line.
SETWND: sta WNDTOP
        stz WNDLFT
        jsr fullw
        sta WNDWDTH
        lda #24
        sta WNDBTM
        lda #23
        FALLTO $FB5B
TABV:   sta CV                  ; cursor to line A
        jmp VTAB

; GETLN: backspace (ctrl-H) steps back, ctrl-X cancels the line, ctrl-U
; (right arrow) picks up the character under the cursor; return ends the
; line and clears the rest of the screen line. IN,X holds the return.
getln1: ldx #0
gl1:    jsr RDCHAR
        cmp #$95
        bne :+
        ldy CH                  ; ctrl-U: the character on the screen
        jsr getc
        jsr scr2asc
:       cmp #$88
        bne :+
        jsr COUT                ; the cursor steps back, also past the
        txa                     ; prompt: there a new prompt line starts
        beq glnew               ; (BASIC.SYSTEM hands GETLN a backspace
        dex                     ; to prompt again after its commands)
        bra gl1
:       cmp #$98
        bne :+
        lda #'\' | $80
        jsr COUT
glnew:  jsr CROUT
        jmp GETLN
:       cmp #$8D
        bne :+
        sta IN,x
        jmp CROUT1
:       cpx #$FF
        bcc :+
        jsr BELL                ; the buffer is full
        bra gl1
:       sta IN,x
        inx
        ldy INVFLG              ; the echo in normal text, whatever a
        phy                     ; program's INVERSE left
        ldy #$FF
        sty INVFLG
        jsr COUT
        ply
        sty INVFLG
        bra gl1

; The identification bytes (Apple II Miscellaneous Technical Note #7):
; $FBB3 = $06 and $FBC0 = $E0 an enhanced //e, $FBBF = $00 its ROM
; version; $FBDD (BELL1's first byte) is never $02, which would mean the
; //e Card for the Macintosh.
        ORGAT $FBB3
        .byte $06
        ORGAT $FBBF
        .byte $00
        .byte $E0               ; $FBC0
; BASL/BASH = base of text row A; A = BASL, X and Y kept.
BASCALC:
        phy
        and #$1F
        tay
        lda rowhi,y
        sta BASH
        lda rowlo,y
        sta BASL
        ply
        rts

; The bell: a short click train on the speaker.
        ORGAT $FBDD
BELL1:  phy
        ldy #$40
:       lda #$0C
        jsr WAIT
        lda SPKR
        dey
        bne :-
        ply
        rts

; ADVANCE: the cursor one column on; past the window's end, a new line.
        ORGAT $FBF4
ADVANCE:
        inc CH
        lda CH
        cmp WNDWDTH
        bcs CR
        rts
        ORGAT $FBFD
VIDOUT: jmp vidout

        ORGAT $FC10
BS:     dec CH                  ; back one column; from 0 to the line above
        bpl bsend
        lda WNDWDTH
        dec a
        sta CH
        FALLTO $FC1A
UP:     lda WNDTOP
        cmp CV
        bcs bsend
        dec CV
        FALLTO $FC22
VTAB:   lda CV
        FALLTO $FC24
VTABZ:  jsr wclamp
        cmp #24                 ; a line below the screen: the bottom one
        bcc :+
        lda #23
:       jsr BASCALC
        bit RD80VID
        bmi bsend
        clc
        adc WNDLFT
        sta BASL
bsend:  rts

        ORGAT $FC42
CLREOP: ldy CH                  ; clear to the end of the window
        lda CV
:       pha
        jsr VTABZ               ; which keeps the window on the screen
        jsr cleol1
        ldy #0
        pla
        inc a
        cmp WNDBTM
        bcc :-
        jmp VTAB

        ORGAT $FC58
HOME:   lda WNDTOP
        sta CV
        stz CH
        bra CLREOP

        ORGAT $FC62
CR:     stz CH
        FALLTO $FC66
LF:     inc CV
        lda CV
        cmp WNDBTM
        bcc VTABZ
        dec CV
        FALLTO $FC70
SCROLL: jmp scroll

; 80 and 40 columns, the screen's text converted (i80, i40). X kept.
set80:  phx
        ldx #I80
        bra :+
set40:  phx
        ldx #I40
:       jsr icall
        plx
        rts

; RDKEY's cursor: in 80 columns at OURCH when a program stored there since
; the firmware last left it (OURCH no longer OLDCH), as the next character
; would print; the character under it in A.
getcch: bit RD80VID
        bpl :+
        lda OURCH
        cmp OLDCH
        beq :+
        sta CH
:       ldy CH
        jmp getc

        ORGAT $FC9C
CLREOL: ldy CH
        FALLTO $FC9E
CLREOLZ:
        jmp cleolz

        ORGAT $FCA8
; Delay: about (26 + 27A + 5A^2) / 2 cycles; A ends 0, X and Y kept.
WAIT:   sec
:       pha
:       sbc #1
        bne :-
        pla
        sbc #1
        bne :--
        rts
        ORGAT $FCB4
; NXTA4: A4 + 1, then NXTA1: A1 + 1; carry set when A1 was at (or past) A2.
NXTA4:  inc A4L
        bne :+
        inc A4H
:       FALLTO $FCBA
NXTA1:  lda A1L
        cmp A2L
        lda A1H
        sbc A2H
        inc A1L
        bne :+
        inc A1H
:       rts

; Keep the window and the cursor line on the screen, whatever a program
; stored there: a left edge past the screen becomes 0, a width past the
; right edge is cut there, a bottom of 0 or below row 24 becomes 24, a top
; at or below the bottom becomes 0, and a line below row 23 becomes 23.
; A window inside the screen is left as it is. A, X and Y kept.
wclamp: pha
        lda #40                 ; the screen's width, as fullw has it
        bit RD80VID
        bpl :+
        lda #80
:       cmp WNDLFT
        beq :+
        bcs :++
:       stz WNDLFT
:       sec                     ; the columns right of the left edge
        sbc WNDLFT
        cmp WNDWDTH
        bcs :+
        sta WNDWDTH
:       lda WNDBTM
        beq :+
        cmp #24 + 1
        bcc :++
:       lda #24
        sta WNDBTM
:       lda WNDTOP
        cmp WNDBTM
        bcc :+
        stz WNDTOP
:       lda CV
        cmp #24
        bcc :+
        lda #23
        sta CV
:       pla
        rts

; RDKEY: the cursor, then a key through KSW. $FD10 (with A = the character
; to show under the cursor and Y = CH) is the same from there on.
        ORGAT $FD0C
RDKEY:  jsr getcch
        FALLTO $FD10
        jmp rdkey2

        ORGAT $FD1B
; Wait for a key (A = the screen code the cursor covers, put back on a key),
; stirring the random seed; clear the latch. X kept.
KEYIN:  inc RNDL
        bne :+
        inc RNDH
:       bit KBD
        bpl KEYIN
        ldy CH
        jsr putc
        lda KBD
        bit KBDSTRB
        rts

        ORGAT $FD35
RDCHAR: jmp rdchar              ; RDKEY, taking escape sequences

; The escape keys: those before ESCSTAY end escape mode, the moves after
; it (I, J, K, M and the arrows) stay in it for the next key.
esckeys:
        HISTR "48@ABCDEF"
        .byte $91               ; ctrl-Q: the 80-column firmware off
ESCSTAY = * - esckeys
        HISTR "IJKM"
        .byte $8B, $88, $95, $8A        ; up, left, right and down arrows
escend:
; Esc ctrl-Q: ctrl-U to the output, which the 80-column firmware takes as
; its own end (the screen alone ignores it).
escquit:
        lda #$95
        jmp COUT

xmove:  sta SETSLOTCXROM
        jsr MOVE
        jmp xback
xverify:
        sta SETSLOTCXROM
        jsr VERIFY
        jmp xback

        ORGAT $FD67
GETLNZ: jsr CROUT
        FALLTO $FD6A
GETLN:  lda PROMPT              ; prompt PROMPT; line in IN, length in X
        jsr COUT
        FALLTO $FD6F
GETLN1: jmp getln1              ; the same without the prompt
; NXTCHAR: GETLN's inner loop: the rest of the line into IN from index X.
        ORGAT $FD75
NXTCHAR:
        jmp gl1

        ORGAT $FD8B
CROUT1: jsr CLREOL
        FALLTO $FD8E
CROUT:  lda #$8D
        bne COUT

; VERIFY's report of a byte that differs: "AAAA-xx (yy)".
vfyerr: lda A1H
        ldx A1L
        jsr PRNTAX
        lda #'-' | $80
        jsr COUT
        lda (A1L),y
        jsr PRBYTE
        lda #$A0
        jsr COUT
        lda #'(' | $80
        jsr COUT
        lda (A4L),y
        jsr PRBYTE
        lda #')' | $80
        jsr COUT
        jmp CROUT

; An IRQ that comes while the internal ROM is in (its code running): the
; handler runs with the slot ROMs in place, and its RTI comes back through
; irqret, which brings the internal ROM back before the interrupted code.
irq2:   bit RDCXROM
        bpl :+
        lda #>irqret
        pha
        lda #<irqret
        pha
        php
        sta SETSLOTCXROM
:       lda ACC
        jmp (IRQLOC)
irqret: sta SETINTCXROM
        rti

        ORGAT $FDDA
PRBYTE: pha                     ; A as two hex digits
        lsr a
        lsr a
        lsr a
        lsr a
        jsr PRHEX
        pla
        FALLTO $FDE3
PRHEX:  and #$0F                ; low nibble of A as a hex digit
        ora #'0' | $80
        cmp #'9' + 1 | $80
        bcc COUT
        adc #$06
        FALLTO $FDED
COUT:   jmp (CSWL)
        ORGAT $FDF0
; The screen's output routine: A, X and Y kept.
COUT1:  pha
        phx
        phy
        jsr vidout
        ply
        plx
        pla
        rts

escjmp: .word set40 - 1, set80 - 1, HOME - 1
        .word escright - 1, escleft - 1, escdown - 1, escup - 1, CLREOL - 1, CLREOP - 1
        .word escquit - 1
        .word escup - 1, escleft - 1, escright - 1, escdown - 1
        .word escup - 1, escleft - 1, escright - 1, escdown - 1
        .assert * - escjmp = 2 * (escend - esckeys), error, "one routine per escape key"

        ORGAT $FE1F
        rts                     ; not a IIgs: the carry comes back as it went

        ORGAT $FE2C
; MOVE: A1..A2 to A4 upwards, Y = 0 (a copy one byte up repeats the first).
MOVE:   lda (A1L),y
        sta (A4L),y
        jsr NXTA4
        bcc MOVE
        rts
        FALLTO $FE36
; VERIFY: A1..A2 against A4, Y = 0: "AAAA-xx (yy)" for each that differs.
VERIFY: lda (A1L),y
        cmp (A4L),y
        beq :+
        jsr vfyerr
:       jsr NXTA4
        bcc VERIFY
        rts

; Put screen code A at column Y of the current line; A, X, Y kept.
putc:   bit RD80VID
        bmi :+
        sta (BASL),y
        rts
:       phy
        pha
        tya
        clc
        adc WNDLFT
        lsr a                   ; carry: odd column, main page
        tay
        pla
        bcs :+
        sta TXTPAGE2
        sta (BASL),y
        sta TXTPAGE1
        ply
        rts
:       sta (BASL),y
        ply
        rts

        ORGAT $FE80
SETINV: ldy #$3F
        bne :+
        FALLTO $FE84
SETNORM:
        ldy #$FF
:       sty INVFLG
        rts
        ORGAT $FE89
SETKBD: lda #0                  ; input from the keyboard
        FALLTO $FE8B
INPORT: phx                     ; input from slot A: KSW = $Cn00, 0: KEYIN
        ldx #KSWL
        bra ioport
        ORGAT $FE93
SETVID: lda #0                  ; output to the screen
        FALLTO $FE95
OUTPORT:
        phx                     ; output to slot A: CSW = $Cn00, 0: COUT1
        ldx #CSWL
; Point the hook at zero-page X at slot A's $Cn00, or for slot 0 at the
; screen or keyboard routine. X and Y kept.
ioport: and #$07
        beq :+
        ora #$C0
        stz LOC0,x
        bra ioph
:       lda #<COUT1
        cpx #CSWL
        beq :+
        lda #<KEYIN
:       sta LOC0,x
        lda #>COUT1
ioph:   sta LOC1,x
        plx
        rts
        .assert >COUT1 = >KEYIN, error, "COUT1 and KEYIN share a page"

; RDCHAR: a key from RDKEY; escape sequences are taken here and not
; returned: Esc 4 / Esc 8 for 40 / 80 columns, Esc @ clears the screen,
; Esc A, B, C, D move the cursor right, left, down, up once, Esc E and F
; clear to the end of the line and of the window, Esc ctrl-Q turns the
; 80-column firmware off; I, J, K, M and the
; arrows move it up, left, right, down and stay in escape mode, which any
; other key ends (that key is dropped). RDKEY itself returns Escape like
; any other key.
rdchar: jsr RDKEY
        cmp #$9B
        beq escmode
        rts
escmode:
        jsr RDKEY
        cmp #$E0
        bcc :+
        and #$DF
:       ldy #escend - esckeys - 1
:       cmp esckeys,y
        beq :+
        dey
        bpl :-
        bra rdchar              ; another key ends escape mode, unused
        .assert >(rdchar - 1) = >(escmode - 1), error, "one page for both returns"
:       lda #>(rdchar - 1)      ; the routine returns into escape mode or
        pha                     ; out of it (X kept for GETLN)
        lda #<(rdchar - 1)
        cpy #ESCSTAY
        bcc :+
        lda #<(escmode - 1)
:       pha
        tya
        asl a
        tay
        lda escjmp+1,y
        pha
        lda escjmp,y
        pha
        rts

escup:  lda WNDTOP
        cmp CV
        bcs escv
        dec CV
        bra escv
escdown:
        lda CV
        inc a
        cmp WNDBTM
        bcs escv
        sta CV
escv:   jmp VTAB
escleft:
        lda CH
        beq :+
        dec CH
:       rts
escright:
        lda CH
        inc a
        cmp WNDWDTH
        bcs :+
        sta CH
:       rts

        ORGAT $FF2D
PRERR:  lda #'E' | $80          ; "ERR" and the bell
        jsr COUT
        lda #'R' | $80
        jsr COUT
        jsr COUT
        FALLTO $FF3A
BELL:   lda #$87
        jmp COUT
        ORGAT $FF3F
IOREST: lda STATUS
        pha
        lda ACC
        ldx XREG
        ldy YREG
        plp
        rts
        ORGAT $FF4A
IOSAVE: sta ACC
        stx XREG
        sty YREG
        php
        pla
        sta STATUS
        tsx
        stx SPNT
        cld
        FALLTO $FF58
IORTS:  rts                     ; slot firmware finds its slot through this
        ORGAT $FF59
OLDRST: jsr SETNORM
        jsr INIT
        jsr SETVID
        jsr SETKBD
        FALLTO $FF65
MON:    cld
        jsr BELL
        FALLTO $FF69
MONZ:   sta SETINTCXROM
        jmp imonz

; A = the screen code at column Y of the current line; X, Y kept.
getc:   bit RD80VID
        bmi :+
        lda (BASL),y
        rts
:       phy
        tya
        clc
        adc WNDLFT
        lsr a
        tay
        bcs :+
        sta TXTPAGE2
        lda (BASL),y
        sta TXTPAGE1
        ply
        rts
:       lda (BASL),y
        ply
        rts

; GETNUM: the hex number at IN,Y into A2 (0 without digits); Y ends on the
; character after it, A = that character (capitals), LENGTH = the digits
; read, carry set when there was at least one. X is used.
        ORGAT $FFA7
GETNUM: stz A2L
        stz A2H
        stz LENGTH
hexn1:  lda IN,y
        cmp #$E0
        bcc :+
        and #$DF
:       cmp #$B0
        bcc hexend
        cmp #$BA
        bcc hexdig
        cmp #$C1
        bcc hexend
        cmp #$C7
        bcs hexend
        sbc #$06                ; carry clear: 'A' = $C1 becomes $BA
hexdig: and #$0F
        ldx #4
:       asl A2L
        rol A2H
        dex
        bne :-
        ora A2L
        sta A2L
        inc LENGTH
        iny
        bra hexn1
hexend: ldx LENGTH
        cpx #1                  ; carry = any digits
        rts

; Screen code A as a character with the high bit set.
scr2asc:
        cmp #$A0
        bcs :++
        and #$3F
        cmp #$20
        bcs :+
        ora #$40
:       ora #$80
:       rts

        ORGAT $FFFA
        .word NMIV, RESET, IRQ

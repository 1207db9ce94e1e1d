; demo.s - the demo disk's menu program.
;
; One program image for both demo disks, assembled at $0800. On a floppy it
; fills track 0: the Disk II PROM reads as many pages as the byte at $0800
; names and enters at $0801 with X = slot * 16. On a hard disk it fills the
; first blocks: the card's firmware reads block 0 into $0800-$09FF and enters
; at $0801 with X = $70, and the code below reads the other blocks through
; the card's ProDOS block driver. The boot code therefore sits in block 0.
;
; Then a title screen (the first line says "DEMO"; the date and time come
; from the clock's text command at $C077), and each key steps through the
; display modes: 40-column text with inverse and MouseText, 80 columns, low
; resolution, high resolution colours, double low and double high
; resolution, and the mixed modes with their text window; then the title
; again. Nothing waits on the vertical blank or on timing.
;
; The program idles in the key wait at $0804 between screens.

        .setcpu "65C02"
        .include "demo.inc"

; Emits a string with the high bit set (normal video), for code that
; stores straight into the text page.
.macro hstr s
        .repeat .strlen(s), i
        .byte .strat(s, i) | $80
        .endrepeat
.endmacro

; Points pat at a 40-byte line pattern.
.macro ldpat p
        lda #<p
        sta pat
        lda #>p
        sta pat+1
.endmacro

        .segment "CODE"

start:
        .byte   PROG_PAGES      ; $0800: pages the Disk II PROM reads
        jmp     boot            ; $0801: entry with X = slot * 16

; $0804: waits for a key and clears the latch.
keywait:
        lda     KBD
        bpl     keywait
        sta     KBDSTRB
        rts

; ---------------------------------------------------------------- boot
; Must stay inside block 0.

boot:
        sei
        cld
        stx     bootslot
        ldx     #$FF
        txs
        lda     bootslot        ; drv = $Cn00, the boot card's firmware
        lsr     a
        lsr     a
        lsr     a
        lsr     a
        ora     #$C0
        sta     drv+1
        stz     drv
        ldy     #7
        lda     (drv),y
        cmp     #DISK2_ID
        bne     @blockdev
        ldx     bootslot        ; Disk II: the PROM has read every page
        lda     DISK_MOTOROFF,x
        jmp     main

@blockdev:
        ldy     #DRV_ENTRY      ; driver entry: $Cn00 + ($CnFF)
        lda     (drv),y
        sta     drv
        lda     #1
        sta     block
@next:  lda     block
        cmp     #PROG_BLOCKS
        bcc     @read
        jmp     main
@read:  lda     #PD_READ        ; the driver may use the command block as
        sta     PD_CMD          ; work space: set it up for every call
        lda     bootslot
        sta     PD_UNIT         ; slot * 16, drive 1
        stz     PD_BUF
        lda     block           ; block n goes to $0800 + n * 512
        asl     a
        clc
        adc     #>start
        sta     PD_BUF+1
        lda     block
        sta     PD_BLOCK
        stz     PD_BLOCK+1
        jsr     calldrv
        bcs     ioerr
        inc     block
        bra     @next

calldrv:
        jmp     (drv)

; A block that does not read leaves a message on the first line.
ioerr:
        ldx     #errmsg_end - errmsg - 1
@copy:  lda     errmsg,x
        sta     $0400,x
        dex
        bpl     @copy
@hang:  bra     @hang

errmsg: hstr    "BOOT I/O ERROR"
errmsg_end:

boot_end:
        .assert boot_end - start <= 512, error, "boot code must fit block 0"

; ---------------------------------------------------------------- menu

main:
        stz     screen
@show:  jsr     plain
        lda     screen
        asl     a
        tax
        jsr     @call
        jsr     keywait
        inc     screen
        lda     screen
        cmp     #NSCREENS
        bcc     @show
        bra     main
@call:  jmp     (screens,x)

screens:
        .word   title
        .word   text40
        .word   text80
        .word   lores
        .word   hires
        .word   dlores
        .word   dhires
        .word   mixlores
        .word   mixhires
        .word   mixdlores
        .word   mixdhires
NSCREENS = (* - screens) / 2

; Every screen starts from 40-column text, page 1, the primary character
; set, annunciator 3 on, and main memory for reads and writes.
plain:
        sta     TXTSET
        sta     MIXCLR
        sta     LOWSCR
        sta     LORES
        sta     AN3ON
        sta     CLR80VID
        sta     CLRALTCHAR
        sta     CLR80STORE
        sta     WRMAINRAM
        sta     RDMAINRAM
        stz     mode80
        rts

; ---------------------------------------------------------------- screens

title:
        jsr     clrtext
        jsr     puts
        .byte   0, 13, "A2E DEMO DISK", 0
        jsr     showdate
        jsr     puts
        .byte   3, 0, "BOOTED FROM SLOT ", 0
        lda     bootslot
        lsr     a
        lsr     a
        lsr     a
        lsr     a
        ora     #'0' | $80
        jsr     putc
        jsr     puts
        .byte   5, 0, "EACH KEY SHOWS THE NEXT SCREEN:", 0
        jsr     puts
        .byte   7, 1, "40 COLUMNS, INVERSE AND MOUSETEXT", 0
        jsr     puts
        .byte   8, 1, "80 COLUMNS", 0
        jsr     puts
        .byte   9, 1, "LOW RESOLUTION, 16 COLORS", 0
        jsr     puts
        .byte   10, 1, "HIGH RESOLUTION COLORS", 0
        jsr     puts
        .byte   11, 1, "DOUBLE LOW RESOLUTION", 0
        jsr     puts
        .byte   12, 1, "DOUBLE HIGH RESOLUTION", 0
        jsr     puts
        .byte   13, 1, "MIXED: LOW RESOLUTION AND TEXT", 0
        jsr     puts
        .byte   14, 1, "MIXED: HIGH RESOLUTION AND TEXT", 0
        jsr     puts
        .byte   15, 1, "MIXED: DOUBLE LOW RES., 80 COLUMNS", 0
        jsr     puts
        .byte   16, 1, "MIXED: DOUBLE HIGH RES., 80 COLUMNS", 0
        jsr     puts
        .byte   22, 13, A_INVERSE, " PRESS A KEY ", 0
        rts

text40:
        jsr     clrtext
        jsr     puts
        .byte   0, 13, "40-COLUMN TEXT", 0
        jsr     puts
        .byte   2, 1, "NORMAL ", A_INVERSE, " INVERSE ", A_NORMAL, " lower case", 0
        jsr     puts
        .byte   4, 1, A_INVERSE, " inverse lower case ", 0
        jsr     puts
        .byte   6, 1, "MOUSETEXT:", 0
        jsr     puts
        .byte   7, 4, A_RAW
        .repeat 32, i
        .byte   $40 + i
        .endrepeat
        .byte   0
        jsr     puts
        .byte   10, 1, "ALL 256 CODES, ALTERNATE SET:", 0
        ldx     #0
@code:  txa                     ; code n at row 12 + n / 32, column 4 + n % 32
        lsr     a
        lsr     a
        lsr     a
        lsr     a
        lsr     a
        clc
        adc     #12
        jsr     setrow
        txa
        and     #$1F
        clc
        adc     #4
        sta     col
        txa
        jsr     putc
        inx
        bne     @code
        jsr     puts
        .byte   22, 14, "PRESS A KEY", 0
        sta     SETALTCHAR
        rts

text80:
        sta     SET80STORE      ; PAGE2 now picks the auxiliary text page
        lda     #1
        sta     mode80
        jsr     clrtext80
        jsr     puts
        .byte   0, 33, "80-COLUMN TEXT", 0
        jsr     puts
        .byte   2, 0
        .repeat 8
        .byte   "1234567890"
        .endrepeat
        .byte   0
        jsr     puts
        .byte   4, 0, "EVEN COLUMNS LIVE IN AUXILIARY MEMORY, ODD COLUMNS IN MAIN MEMORY.", 0
        jsr     puts
        .byte   6, 0, "NORMAL ", A_INVERSE, " INVERSE ", A_NORMAL, " lower case ", A_INVERSE
        .byte   " inverse lower case ", 0
        jsr     puts
        .byte   7, 0, "MOUSETEXT: ", A_RAW
        .repeat 32, i
        .byte   $40 + i
        .endrepeat
        .byte   0
        jsr     puts
        .byte   22, 34, "PRESS A KEY", 0
        sta     SETALTCHAR
        sta     SET80VID
        rts

lores:
        jsr     fill_lores
        sta     TXTCLR
        rts

hires:
        jsr     fill_hires
        sta     HIRES
        sta     TXTCLR
        rts

dlores:
        jsr     fill_dlores
        sta     TXTCLR
        sta     SET80VID
        sta     AN3OFF
        rts

dhires:
        jsr     fill_dhires
        sta     HIRES
        sta     TXTCLR
        sta     SET80VID
        sta     AN3OFF
        rts

mixlores:
        jsr     fill_lores
        jsr     clrwin
        jsr     puts
        .byte   20, 0, "LOW RESOLUTION WITH A TEXT WINDOW:", 0
        jsr     puts
        .byte   21, 0, "FOUR LINES OF 40-COLUMN TEXT BELOW", 0
        jsr     puts
        .byte   23, 0, A_INVERSE, "PRESS A KEY", 0
        sta     MIXSET
        sta     TXTCLR
        rts

mixhires:
        jsr     fill_hires
        jsr     clrwin
        jsr     puts
        .byte   20, 0, "HIGH RESOLUTION WITH A TEXT WINDOW:", 0
        jsr     puts
        .byte   21, 0, "FOUR LINES OF 40-COLUMN TEXT BELOW", 0
        jsr     puts
        .byte   23, 0, A_INVERSE, "PRESS A KEY", 0
        sta     HIRES
        sta     MIXSET
        sta     TXTCLR
        rts

mixdlores:
        jsr     fill_dlores
        jsr     win80
        jsr     puts
        .byte   20, 0, "DOUBLE LOW RESOLUTION WITH AN 80-COLUMN TEXT WINDOW:", 0
        jsr     puts
        .byte   21, 0, "FOUR LINES OF 80-COLUMN TEXT BELOW, EVEN COLUMNS FROM AUXILIARY MEMORY", 0
        jsr     puts
        .byte   23, 0, A_INVERSE, "PRESS A KEY", 0
        sta     MIXSET
        sta     TXTCLR
        sta     SET80VID
        sta     AN3OFF
        rts

mixdhires:
        jsr     fill_dhires
        jsr     win80
        jsr     puts
        .byte   20, 0, "DOUBLE HIGH RESOLUTION WITH AN 80-COLUMN TEXT WINDOW:", 0
        jsr     puts
        .byte   21, 0, "FOUR LINES OF 80-COLUMN TEXT BELOW, EVEN COLUMNS FROM AUXILIARY MEMORY", 0
        jsr     puts
        .byte   23, 0, A_INVERSE, "PRESS A KEY", 0
        sta     HIRES
        sta     MIXSET
        sta     TXTCLR
        sta     SET80VID
        sta     AN3OFF
        rts

; ---------------------------------------------------------------- clock

; Row 2: "DATE: MON 12/21   TIME: 10:49" from the clock's text, which it
; leaves at $0200 in main memory while writes go to main memory.
showdate:
        sta     WRMAINRAM
        stz     INBUF
        lda     #CLOCK_TEXT
        sta     CLOCK
        jsr     puts
        .byte   2, 0, "DATE: ", 0
        ldx     #0              ; check the text against "##,0#,##,##,##"
@check: lda     datefmt,x
        cmp     #'#'
        beq     @digit
        cmp     INBUF,x
        bne     @none
        bra     @ok
@digit: lda     INBUF,x
        cmp     #'0'
        bcc     @none
        cmp     #'9' + 1
        bcs     @none
@ok:    inx
        cpx     #datefmt_end - datefmt
        bne     @check
        lda     INBUF+4         ; weekday 0-6
        cmp     #'7'
        bcs     @none
        and     #$0F
        sta     tmp
        asl     a
        adc     tmp
        tax
        ldy     #3
@day:   lda     daynames,x
        ora     #$80
        jsr     putc
        inx
        dey
        bne     @day
        inc     col
        ldx     #0              ; month/day
        jsr     put2
        lda     #'/' | $80
        jsr     putc
        ldx     #6
        jsr     put2
        jsr     putm
        .byte   "   TIME: ", 0
        ldx     #9
        jsr     put2
        lda     #':' | $80
        jsr     putc
        ldx     #12
        jsr     put2
        rts
@none:  jsr     putm
        .byte   "NO CLOCK", 0
        rts

; Prints the two clock characters at $0200 + X.
put2:
        lda     INBUF,x
        ora     #$80
        jsr     putc
        lda     INBUF+1,x
        ora     #$80
        jmp     putc

; '#' stands for a digit; the weekday's tens digit is 0.
datefmt:
        .byte   "##,0#,##,##,##", 0
datefmt_end:
daynames:
        .byte   "SUNMONTUEWEDTHUFRISAT"

; ---------------------------------------------------------------- output

; Prints the string that follows the JSR: row, column, then characters up
; to a 0 byte; A_NORMAL, A_INVERSE and A_RAW switch how the characters are
; stored. In 80-column mode the column runs 0-79.
puts:
        pla
        sta     sptr
        pla
        sta     sptr+1
        jsr     nextc
        jsr     setrow
        jsr     nextc
        sta     col
        bra     strbody

; The same without row and column: goes on where the last output ended.
putm:
        pla
        sta     sptr
        pla
        sta     sptr+1
strbody:
        lda     #A_NORMAL
        sta     attr
@loop:  jsr     nextc
        beq     @done
        cmp     #A_RAW + 1
        bcs     @char
        sta     attr
        bra     @loop
@char:  jsr     encode
        jsr     putc
        bra     @loop
@done:  lda     sptr+1          ; return past the 0 byte
        pha
        lda     sptr
        pha
        rts

nextc:
        inc     sptr
        bne     @get
        inc     sptr+1
@get:   lda     (sptr)
        rts

; ASCII to a screen code under the current attribute. Inverse upper case
; is $00-$1F, inverse symbols $20-$3F; $60-$7F are inverse lower case in
; the alternate set.
encode:
        ldy     attr
        cpy     #A_NORMAL
        bne     @inv
        ora     #$80
        rts
@inv:   cpy     #A_INVERSE
        bne     @raw
        cmp     #$40
        bcc     @raw
        cmp     #$60
        bcs     @raw
        and     #$1F
@raw:   rts

; dst = start of text row A.
setrow:
        tay
        lda     rowlo,y
        sta     dst
        lda     rowhi,y
        sta     dst+1
        rts

; Stores screen code A at column col of the row at dst and advances col;
; keeps A, X and Y. In 80-column mode even columns are in the auxiliary
; page, reached through PAGE2 while 80STORE is on.
putc:
        phy
        ldy     mode80
        bne     @wide
        ldy     col
        sta     (dst),y
        bra     @done
@wide:  pha
        lda     col
        lsr     a
        tay
        pla
        bcs     @odd
        sta     HISCR
        sta     (dst),y
        sta     LOWSCR
        bra     @done
@odd:   sta     (dst),y
@done:  inc     col
        ply
        rts

rowlo:
        .repeat 24, r
        .byte   <($0400 + (r .mod 8) * 128 + (r / 8) * 40)
        .endrepeat
rowhi:
        .repeat 24, r
        .byte   >($0400 + (r .mod 8) * 128 + (r / 8) * 40)
        .endrepeat

; ---------------------------------------------------------------- fills

; Text and graphics pages hold three 40-byte lines in each 128-byte block,
; followed by 8 bytes that belong to the slot firmware. fill copies linebuf
; over the line area of X pages from page A; setline makes linebuf three
; copies of the 40-byte pattern at pat.
fill:
        sta     dst+1
        stz     dst
@block: ldy     #LINE_AREA - 1
@byte:  lda     linebuf,y
        sta     (dst),y
        dey
        bpl     @byte
        lda     dst
        eor     #$80
        sta     dst
        bne     @block          ; second half of the page
        inc     dst+1
        dex
        bne     @block
        rts

setline:
        ldy     #39
@copy:  lda     (pat),y
        sta     linebuf,y
        sta     linebuf+40,y
        sta     linebuf+80,y
        dey
        bpl     @copy
        rts

setconst:
        ldy     #LINE_AREA - 1
@store: sta     linebuf,y
        dey
        bpl     @store
        rts

clrtext:
        lda     #SPACE
        jsr     setconst
        lda     #TEXTPAGE
        ldx     #4
        jmp     fill

; Both halves of the 80-column page; 80STORE must be on.
clrtext80:
        jsr     clrtext
        sta     HISCR
        jsr     clrtext
        sta     LOWSCR
        rts

; Blanks the four rows of the text window (rows 20-23).
clrwin:
        ldx     #20
@row:   txa
        jsr     setrow
        ldy     #39
        lda     #SPACE
@col:   sta     (dst),y
        dey
        bpl     @col
        inx
        cpx     #24
        bne     @row
        rts

; An 80-column text window over the graphics.
win80:
        sta     SET80STORE
        lda     #1
        sta     mode80
        jsr     clrwin
        sta     HISCR
        jsr     clrwin
        sta     LOWSCR
        rts

fill_lores:
        ldpat   lorespat
        jsr     setline
        lda     #TEXTPAGE
        ldx     #4
        jmp     fill

fill_hires:
        ldpat   hirespat
        jsr     setline
        lda     #HIRESPAGE
        ldx     #32
        jmp     fill

; Auxiliary page through PAGE2 under 80STORE.
fill_dlores:
        sta     SET80STORE
        ldpat   dlrmain
        jsr     setline
        lda     #TEXTPAGE
        ldx     #4
        jsr     fill
        ldpat   dlraux
        jsr     setline
        sta     HISCR
        lda     #TEXTPAGE
        ldx     #4
        jsr     fill
        sta     LOWSCR
        rts

; Auxiliary hires page through the auxiliary write switch (80STORE off).
fill_dhires:
        ldpat   dhraux
        jsr     setline
        sta     WRCARDRAM
        lda     #HIRESPAGE
        ldx     #32
        jsr     fill
        sta     WRMAINRAM
        ldpat   dhrmain
        jsr     setline
        lda     #HIRESPAGE
        ldx     #32
        jmp     fill

; ---------------------------------------------------------------- patterns

; Low resolution: the 16 colours as bars two columns wide, columns 4-35.
lorespat:
        .repeat 40, c
        .if c >= 4 && c < 36
        .byte   ((c - 4) / 2) * $11
        .else
        .byte   0
        .endif
        .endrepeat

; High resolution: bars of 8 bytes in purple, green, blue, orange, white.
; Purple lights the left dot of every pair, green the right one; the high
; bit shifts them to blue and orange.
hirespat:
        .repeat 4
        .byte   $55, $2A
        .endrepeat
        .repeat 4
        .byte   $2A, $55
        .endrepeat
        .repeat 4
        .byte   $D5, $AA
        .endrepeat
        .repeat 4
        .byte   $AA, $D5
        .endrepeat
        .repeat 8
        .byte   $7F
        .endrepeat

; Double low resolution: the 16 colours as bars five half-columns wide.
; Half-column k is auxiliary byte k/2 for even k, main byte k/2 for odd k;
; auxiliary bytes hold their colour rotated right by one bit.
.define ROR4(v) ((((v) >> 1) | (((v) & 1) << 3)) & $0F)
dlraux:
        .repeat 40, m
dlrc    .set    ROR4(2 * m / 5)
        .byte   dlrc * $11
        .endrepeat
dlrmain:
        .repeat 40, m
        .byte   ((2 * m + 1) / 5) * $11
        .endrepeat

; Double high resolution: 20 bars of 28 dots (7 colour pixels), black at
; both ends and the 16 colours between. A bar is four bytes in dot order
; auxiliary, main, auxiliary, main, seven dots each, bit 0 first; a colour
; is a run of four dots whose value is the colour rotated right by one bit.
.macro dhrbyte m, k
        .if m / 2 >= 2 && m / 2 < 18
dhrc    .set    ROR4(m / 2 - 2)
        .else
dhrc    .set    0
        .endif
        .byte   ((dhrc * $1111111) >> (7 * ((m .mod 2) * 2 + k))) & $7F
.endmacro
dhraux:
        .repeat 40, m
        dhrbyte m, 0
        .endrepeat
dhrmain:
        .repeat 40, m
        dhrbyte m, 1
        .endrepeat

prog_end:

PROG_PAGES = (prog_end - start + 255) / 256
PROG_BLOCKS = (prog_end - start + 511) / 512
        .assert prog_end - start <= 16 * 256, error, "the program must fit track 0"

        .segment "BSS"
linebuf:
        .res    LINE_AREA

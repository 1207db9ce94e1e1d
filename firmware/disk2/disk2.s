; DISK2.ROM - boot PROM of the Disk II controller, 256 bytes at $Cn00.
;
; Boot: build the 6-and-2 read-translate table in page 3, find the slot
; from the return address of a JSR to the monitor's RTS at $FF58, select
; drive 1 in read mode, walk the head out to track 0 on the stepper
; phases, then read track 0 sector 0 into $0800 and jump to $0801. The
; motor switches are left alone: this controller streams without them.
;
; $Cn5C is the read entry that boot code on disks calls back into: it reads
; the sector numbered $3D of track $41 into the page at $26-$27, bumps $27
; and $3D and reads again while $3D is below the byte at $0800; then it
; jumps to $0801 with X = slot x 16 (which boot keeps in $2B). The sector
; number is the physical one of the address field, as on a real boot: a
; DOS-order image's sector k lies under physical sector 0 13 11 9 7 5 3 1
; 14 12 10 8 6 4 2 15 (k = 0-15), so a boot of three sectors loads its
; sectors 0, 7 and 14.
;
; When no sector turns up within about four revolutions (no disk: the
; latch reads $FF for ever; or nothing readable) the card hands the boot
; scan back to the system ROM at $FABA with $00-$01 = $Cn00, which goes on
; with the next lower slot.
;
; The controller registers are reached through X = slot x 16, but the
; calls to the subroutines below are absolute: assembled for $C600, the
; image belongs in slot 6. It fills all 256 bytes.
;
; Zero page: $26-$27 buffer, $2B slot x 16, $3C scratch, $3D sector,
; $41 track, $4E-$4F patience count (the monitor's random seed).
; Page 3: $0300-$0355 the 86 auxiliary values of the data field,
; $036C-$03D5 the read-translate table (indexed by disk byte from $02D6).

        .setcpu "65C02"

BUF     = $26           ; destination page pointer
SLOT16  = $2B           ; slot x 16
TMP     = $3C
SECTOR  = $3D           ; physical sector wanted
TRACK   = $41           ; track wanted
COUNT   = $4E           ; prologue searches left, low and high byte
BOOTN   = $0800         ; boot sector byte 0: sectors to load
BOOT    = $0801
AUXBUF  = $0300
XLATE   = $0356         ; table entry for disk byte b at $02D6 + b
NEXTSLOT = $FABA        ; system ROM: continue the boot scan
IORTS   = $FF58         ; system ROM: an RTS

; Controller registers, indexed by slot x 16.
PHASE0  = $C080         ; + 2 x phase, +1 for on
DRIVE1  = $C08A
Q6L     = $C08C         ; read the data latch
Q7L     = $C08E         ; read mode

REVS    = $68           ; x 256 prologue searches, about four revolutions

        .segment "CODE"
start:
        ; The first bytes double as the boot signature the system ROM
        ; scans for: $Cn01 = $20, $Cn03 = $00, $Cn05 = $03, $Cn07 = $3C.
        ldx     #$20
        ldy     #$00            ; next 6-bit value to hand out
        ldx     #$03            ; candidate disk byte, bit 7 left off
mktab:  stx     TMP
        txa
        asl     a
        bit     TMP             ; needs two adjacent ones below bit 7
        beq     notnib
        ora     TMP
        ora     #$81            ; a zero bit for each pair of adjacent zeros
        sta     TMP
        inc     a
        ora     TMP             ; all ones unless two zero bits
        inc     a
        bne     notnib
        tya
        sta     XLATE,x
        iny
notnib: inx
        bpl     mktab

        jsr     IORTS           ; leaves $Cn on the stack page
        tsx
        lda     $0100,x
        asl     a
        asl     a
        asl     a
        asl     a
        sta     SLOT16
        tax
        lda     Q7L,x
        lda     DRIVE1,x

        ; Recalibrate: the phase switches touched in descending order,
        ; each on then off, walk the head out one half track per phase;
        ; the stop holds it at track 0. 256 touches walk 128 half tracks,
        ; enough from anywhere up to track 62.
        ldy     #0
seek:   tya
        and     #7
        ora     SLOT16
        tax
        lda     PHASE0,x
        dey
        bne     seek
        dex                     ; the last touch was phase 0 on

        stz     BUF
        stz     SECTOR
        stz     TRACK
        lda     #>BOOTN
        sta     BUF+1
        bra     read

; Nothing readable: hand the boot scan back with $00-$01 = $Cn00. The
; caller's return address on the stack names the slot page.
giveup: pla
        pla
        sta     $01
        stz     $00
        jmp     NEXTSLOT

        .res    $5C - (* - start), $00
        .assert * = start + $5C, error, "read entry must sit at $Cn5C"

; Read entry: X = slot x 16.
read:   lda     #REVS
        sta     COUNT+1
retry:  jsr     prolog
        cmp     #$96            ; address field
        bne     retry
        jsr     rd44            ; volume
        jsr     rd44
        cmp     TRACK
        bne     retry
        jsr     rd44
        cmp     SECTOR
        bne     retry
        jsr     prolog
        eor     #$AD            ; its data field; A = 0 starts the chain
        bne     retry

        ; 86 auxiliary nibbles, stored last first, then the 256 main
        ; nibbles; each decodes to its value XOR the one before.
        ldy     #86
aux:    sty     TMP
:       ldy     Q6L,x
        bpl     :-
        eor     XLATE-$80,y
        ldy     TMP
        dey
        sta     AUXBUF,y
        bne     aux
main:   sty     TMP
:       ldy     Q6L,x
        bpl     :-
        eor     XLATE-$80,y
        ldy     TMP
        sta     (BUF),y
        iny
        bne     main
:       ldy     Q6L,x           ; the checksum zeroes the chain
        bpl     :-
        eor     XLATE-$80,y
        bne     retry

        ; Each byte takes its low two bits, swapped, from auxiliary value
        ; k mod 86, two bits further up on every pass.
        phx
        ldy     #0
post0:  ldx     #86
post:   dex
        bmi     post0
        lda     (BUF),y
        lsr     AUXBUF,x
        rol     a
        lsr     AUXBUF,x
        rol     a
        sta     (BUF),y
        iny
        bne     post
        plx

        inc     BUF+1
        inc     SECTOR
        lda     SECTOR
        cmp     BOOTN
        bcc     read
        jmp     BOOT

; Find D5 AA, return the byte after them; give up when the count runs out.
prolog: dec     COUNT
        bne     :+
        dec     COUNT+1
        bne     :+
        jmp     giveup
:       jsr     rdnib
        cmp     #$D5
        bne     prolog
        jsr     rdnib
        cmp     #$AA
        bne     prolog
        ; fall into rdnib for the third byte

; The nibble reader: the latch holds a disk byte once bit 7 is set.
rdnib:  lda     Q6L,x
        bpl     rdnib
        rts

; A 4-and-4 byte: odd bits then even bits, each pair padded with ones.
rd44:   jsr     rdnib
        rol     a               ; carry is set: by the matching compare before
        sta     TMP
        jsr     rdnib
        and     TMP
        rts


        .res    $FF - (* - start), $00
        .byte   $00             ; $CnFF = $00: a 16-sector controller

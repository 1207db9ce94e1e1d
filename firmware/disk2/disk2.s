; DISK2.ROM - boot PROM of the Disk II controller, 256 bytes at $Cn00.
;
; Boot: build the 6-and-2 read-translate table in page 3, select drive 1
; in read mode and turn its motor on, walk the head out to track 0 on the
; stepper phases, then read track 0 sector 0 into $0800 and jump to $0801.
; The motor stays on for the boot code (a timed disk turns only while it
; does); nothing here turns it off, not even the give-up below.
;
; $Cn5C is the read entry that boot code on disks calls back into: it reads
; the sector numbered $3D of track $41 into the page at $26-$27, bumps $27
; and $3D and reads again while $3D is below the byte at $0800; then it
; jumps to $0801 with X = slot x 16 (which boot keeps in $2B). Every
; address field read leaves its track in $40, so that a loader that seeks
; with its own code knows where the head is. The sector
; number is the physical one of the address field, as on a real boot: a
; DOS-order image's sector k lies under physical sector 0 13 11 9 7 5 3 1
; 14 12 10 8 6 4 2 15 (k = 0-15), so a boot of three sectors loads its
; sectors 0, 7 and 14.
;
; When no sector turns up within about 3.7 revolutions (no disk: the
; latch reads $FF for ever; or nothing readable) the card hands the boot
; scan back to the system ROM at $FABA with $00-$01 = $Cn00, which goes on
; with the next lower slot.
;
; The read entry and all it runs (the loop's head just below $Cn5C, the
; reader, the epilogue) name no address in the PROM's own page, so a copy
; of the page reads from wherever it sits. ProDOS's boot block copies
; the sector reader proper, $Cn63-$CnEA, and runs it as its own reader (see
; there). Other loaders copy the whole page, put an RTS at $CnEF and call
; the copy's $Cn5C once per sector: the sector is read, $27 and $3D are
; bumped (by $CnEE) and the RTS comes back. Before $Cn5C the code reaches
; the controller through X = slot x 16 but for the recalibration, which
; touches the phase switches of its own slot: assembled for $C600, the
; image belongs in slot 6. Free: $Cn5A-$Cn5B and $CnFD-$CnFE.
;
; Zero page: $26-$27 buffer, $2B slot x 16, $3C scratch, $3D sector,
; $40 track of the last address field, $41 track wanted, $4E-$4F patience count (the monitor's random seed).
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
SLOTX16 = (>start & $0F) << 4   ; the slot this image is made for, x 16

; Controller registers, indexed by slot x 16.
PHASE0  = $C080         ; + 2 x phase, +1 for on
MOTORON = $C089
DRIVE1  = $C08A
Q6L     = $C08C         ; read the data latch
Q7L     = $C08E         ; read mode

; Patience: X = slot x 16 doubles as the count of 256-nibble rounds, so
; that the epilogue renews it without a load; $60 in slot 6 is about 3.7
; revolutions.
        .assert SLOTX16 * 256 > 3 * 16 * 416, error, "less than three revolutions of patience"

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

        ldx     #SLOTX16
        stx     SLOT16
        lda     Q7L,x
        lda     DRIVE1,x
        lda     MOTORON,x       ; before the head moves: the drive's enable
                                ; powers its stepper, and the disk turns

        ; Recalibrate: the phase switches touched in descending order,
        ; each on then off, walk the head out one half track per phase;
        ; the stop holds it at track 0. X counts 256 touches down from
        ; slot x 16 and back to it, walking 128 half tracks, enough from
        ; anywhere up to track 62; Y is the phase switch.
seek:   txa
        and     #7
        tay
        lda     PHASE0+SLOTX16,y
        dex
        cpx     SLOT16
        bne     seek

        stz     BUF
        stz     SECTOR
        stz     TRACK
        lda     #>BOOTN
        sta     BUF+1
        ; run on into a read

; The PROM's side of the sector reader below: the patience count, the
; search for a field (the stacked P's carry: set = the data field), the
; next nibble, and the give-up.
rdsect: stx     COUNT+1
srchad: clc
srchdt: php
nextnb: dec     COUNT
        bne     nibble
        dec     COUNT+1
        bne     nibble
        ; Nothing readable: hand the boot scan back with $00-$01 = $Cn00.
        lda     #>start
        sta     $01
        stz     $00
        jmp     NEXTSLOT

        .assert * <= start + $5C, error, "read entry must sit at $Cn5C"
        .res    $5C - (* - start), $00

; Read entry: X = slot x 16.
read:   bra     rdsect
nibble: lda     Q6L,x
        bpl     nibble

; $Cn63-$CnEA: the sector reader, relocatable. A = the nibble just read,
; one P on the stack whose carry says what is sought: clear = the address
; field of sector $3D on track $41, set = the data field that follows it.
; Besides the boot path above, a loader may run a copy of these bytes
; elsewhere, pointing the exits at its own code by their displacement
; bytes; so the code holds no absolute address in its own page, no call
; out of it, and exactly these branches at these places:
;   $Cn65 bne  not $D5: read another nibble, come back (P still stacked)
;   $Cn7B bne  a data field was sought, another came     (P pulled)
;   $Cn81 bne  an address field was sought, another came (P pulled);
;              also reached, with Z clear, from $CnD3 and from the
;              epilogue's way back to the next sector
;   $Cn9C bne  the address field is of another sector    (P pulled)
;   $CnA2 bne  ... of another track; $40 = its track     (P pulled)
;   $CnA4 bcs  it matches; carry set                     (P pulled)
;   $CnD3 bne  the data field's checksum failed          (P pulled)
; A data field read well runs on into $CnEB, its 256 bytes in ($26).
; Scratch: $3C, $40, $0300-$0355; the read-translate table at $036C.
        .assert * = start + $63, error, "the sector reader starts at $Cn63"
field:  cmp     #$D5
        bne     nextnb                  ; $Cn65
:       lda     Q6L,x
        bpl     :-
        cmp     #$AA
        bne     field
:       lda     Q6L,x
        bpl     :-
        plp
        bcc     isaddr
        eor     #$AD                    ; its data field; A = 0 starts the chain
        nop
        .assert * = start + $7B, error, "$Cn7B"
        bne     srchad                  ; $Cn7B
        beq     data
isaddr: cmp     #$96
        .assert * = start + $81, error, "$Cn81"
notadr: bne     srchad                  ; $Cn81
        ; Volume, track, sector, each odd bits then even bits padded with
        ; ones; carry is set from the compare and stays set. $40 keeps the
        ; track, A ends with the sector.
        ldy     #3
:       sta     $40
:       lda     Q6L,x
        bpl     :-
        rol     a
        sta     TMP
:       lda     Q6L,x
        bpl     :-
        and     TMP
        dey
        bne     :---
        cmp     SECTOR
        nop
        .assert * = start + $9C, error, "$Cn9C"
        bne     srchad                  ; $Cn9C
        lda     $40
        cmp     TRACK
        .assert * = start + $A2, error, "$CnA2"
        bne     srchad                  ; $CnA2
        bcs     srchdt                  ; $CnA4: now its data field

        ; 86 auxiliary nibbles, stored last first, then the 256 main
        ; nibbles; each decodes to its value XOR the one before.
data:   .assert * = start + $A6, error, "$CnA6"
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
        .assert * = start + $D3, error, "$CnD3"
        bne     notadr                  ; $CnD3: Z is clear there too

        ; Each byte takes its low two bits, swapped, from auxiliary value
        ; k mod 86, two bits further up on every pass.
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
        .assert * = start + $EB, error, "the sector reader ends at $CnEA"

        ; A sector read: the next page, the next sector. Loaders copy the
        ; PROM elsewhere, put an RTS at $CnEF and call the copy's $Cn5C for
        ; each sector they want: these two increments end at $CnEE.
        inc     BUF+1
        inc     SECTOR
        .assert * = start + $EF, error, "the compare with $0800 starts at $CnEF"
        ; On to the next while below the count in $0800. The way back is
        ; the reader's own branch at $Cn81 (Z is clear after the LDX), with
        ; the patience renewed as the read entry does it: no address here
        ; names the PROM's page. $0801 is entered with A = $3D, X = slot x
        ; 16, Y = 0: ProDOS's boot block tells its first entry from A.
        lda     SECTOR
        cmp     BOOTN
        ldx     SLOT16
        stx     COUNT+1
        bcc     notadr
        jmp     BOOT

        .res    $FF - (* - start), $00
        .byte   $00             ; $CnFF = $00: a 16-sector controller

; fmt.s - a floppy formatter and a sector writer and reader for the Disk II
; in slot 6, as DOS 3.3's and ProDOS's do it, assembled to run at $6000.
;
;   $6000 wsect   write DATA ($6A00) as sector SECNO of track TRK
;   $6003 format  write track TRK: a turn of sync bytes, then 16 sectors
;                 (address field, sync gap, zeroed data field, sync gap),
;                 then a verify pass that counts the address fields found
;   $6006 rsect   read sector SECNO of track TRK into DEST ($6900)
;   $6009 wcross  write DATA as sector SECNO of track TRK as wsect does,
;                 with DOS 3.3's kind of write loop: 32 cycles a byte only
;                 with the 65C02's cycle for indexing across a page
;   $600C pseek   move the head from half track CURHT to track TRK as
;                 ProDOS steps it: the phase it stands on on, then at each
;                 half track the next phase on and the one before off
;
; In: TRK, SECNO, VOL and MARK (the address prologue's first byte, $D5 for
; the standard format); for format, GAP3 the sync bytes after each data
; field (0: 16; a short track needs fewer, as DOS's INIT finds). Out: RESULT 0 done, $FF failed (not found,
; write-protected; for a read $FF no address field, $FE no data field,
; $FD a bad checksum); after format, the count of sectors the
; verify pass found. The 6-and-2 code and the write timing are the
; machine's own: sync bytes every 40 cycles (ten bits), other bytes every
; 32, the read loops within a byte's time.

        .setcpu "65C02"

TRK     = $F0
SECNO     = $F1
TMP     = $F2
PREV    = $F3
CNTL    = $F4
CNTH    = $F5
VOL     = $F6
RESULT  = $F7
ERH     = $F9
MARK    = $FA

RTAB    = $6800         ; 6-bit value of each disk byte
DEST    = $6900
DATA    = $6A00
VBUF    = $6B00         ; 342 chain values
FIELD   = $6D00         ; D5 AA AD, 343 nibbles, DE AA EB
OUT     = FIELD+3
ADDR    = $6F00         ; the address field being written
ADBUF   = $6F10         ; the address field read
RBUFA   = $7000         ; FIELD's first 255 bytes, last first
RBUFB   = $7100         ; its other 94, last first
SLOT16  = $FB           ; the slot times 16, for the indexed switches
CURHT   = $FC           ; half track the head stands on (pseek)
OLDHT   = $FD
GAP3    = $FE
PHASE0  = $C0E0         ; phase n off, +1 on: $C0E0 + 2n

Q6L     = $C0EC
Q6H     = $C0ED
Q7L     = $C0EE
Q7H     = $C0EF
MOTORON = $C0E9
DRIVE1  = $C0EA

        .segment "CODE"
        jmp     wsect
        jmp     format
        jmp     rsect
        jmp     wcross
        jmp     pseek

; --- DATA to FIELD: auxiliary values first (the low two bits of bytes k,
; k+86 and k+172, each pair swapped), then the top six bits of each byte;
; each nibble the translate of its value XOR the one before, then the
; checksum.
prenib: ldx     #0
pa:     stz     TMP
        cpx     #84
        bcs     :+
        lda     DATA+172,x
        jsr     sw2
        sta     TMP
:       asl     TMP
        asl     TMP
        lda     DATA+86,x
        jsr     sw2
        ora     TMP
        asl     a
        asl     a
        sta     TMP
        lda     DATA,x
        jsr     sw2
        ora     TMP
        sta     VBUF,x
        inx
        cpx     #86
        bne     pa
        ldx     #0
pm:     lda     DATA,x
        lsr     a
        lsr     a
        sta     VBUF+86,x
        inx
        bne     pm
        stz     PREV
        ldx     #0
xa:     lda     VBUF,x
        jsr     xl
        sta     OUT,x
        inx
        cpx     #86
        bne     xa
        ldx     #0
xm:     lda     VBUF+86,x
        jsr     xl
        sta     OUT+86,x
        inx
        bne     xm
        lda     #0
        jsr     xl
        sta     OUT+342
        lda     #$D5
        sta     FIELD
        lda     #$AA
        sta     FIELD+1
        sta     OUT+344
        lda     #$AD
        sta     FIELD+2
        lda     #$DE
        sta     OUT+343
        lda     #$EB
        sta     OUT+345
        rts

xl:     tay                     ; A = value: the nibble of value XOR PREV
        eor     PREV
        sty     PREV
        tay
        lda     XLAT,y
        rts

sw2:    and     #3
        tay
        lda     SWAP,y
        rts

; Drive 1 turning, the read table built.
init:   lda     MOTORON
        lda     DRIVE1
        ldx     #63
:       lda     XLAT,x
        tay
        txa
        sta     RTAB,y
        dex
        bpl     :-
        rts

; --- Reading
rd:     lda     Q6L
        bpl     rd
        rts


; The address field of TRK/SECNO, up to its DE AA; carry set when it does not
; turn up in some 8000 tries. Every byte is taken within its time, so the
; bytes are read inline, as RWTS does, and decoded after the epilogue.
findad: stz     CNTL
        lda     #$20
        sta     CNTH
fa1:    dec     CNTL
        bne     fa2
        dec     CNTH
        bne     fa2
        sec
        rts
fa2:    lda     Q6L
        bpl     fa2
fa3:    cmp     MARK
        bne     fa1
:       lda     Q6L
        bpl     :-
        cmp     #$AA
        bne     fa3
:       lda     Q6L
        bpl     :-
        cmp     #$96
        bne     fa3
        ldy     #0
fa4:    lda     Q6L
        bpl     fa4
        sta     ADBUF,y
        iny
        cpy     #10             ; volume, track, sector, checksum, DE AA
        bne     fa4
        lda     ADBUF+2
        sec
        rol     a
        and     ADBUF+3
        cmp     TRK
        bne     fa1
        lda     ADBUF+4
        sec
        rol     a
        and     ADBUF+5
        cmp     SECNO
        bne     fa1
        clc
        rts

rsect:  jsr     init
        lda     #$FF
        sta     RESULT
        jsr     findad
        bcc     :+
        rts
:       dec     RESULT          ; $FE: no data field
        ldx     #48
r1:     dex
        bne     :+
        rts
:       jsr     rd
        cmp     #$D5
        bne     r1
        jsr     rd
        cmp     #$AA
        bne     r1
        jsr     rd
        cmp     #$AD
        bne     r1
        ; 343 nibbles, each read within its 32 cycles.
        stz     PREV
        ldx     #0
ra:     ldy     Q6L
        bpl     ra
        lda     RTAB,y
        eor     PREV
        sta     PREV
        sta     VBUF,x
        inx
        cpx     #86
        bne     ra
        ldx     #0
rm:     ldy     Q6L
        bpl     rm
        lda     RTAB,y
        eor     PREV
        sta     PREV
        sta     VBUF+86,x
        inx
        bne     rm
        dec     RESULT          ; $FD: bad checksum
rc:     ldy     Q6L
        bpl     rc
        lda     RTAB,y
        eor     PREV
        bne     rdone           ; the checksum closes the chain
        ldx     #0
p0:     lda     VBUF,x
        jsr     sw2
        sta     TMP
        lda     VBUF+86,x
        asl     a
        asl     a
        ora     TMP
        sta     DEST,x
        inx
        cpx     #86
        bne     p0
        ldx     #0
p1:     lda     VBUF,x
        lsr     a
        lsr     a
        jsr     sw2
        sta     TMP
        lda     VBUF+172,x
        asl     a
        asl     a
        ora     TMP
        sta     DEST+86,x
        inx
        cpx     #86
        bne     p1
        ldx     #0
p2:     lda     VBUF,x
        lsr     a
        lsr     a
        lsr     a
        lsr     a
        jsr     sw2
        sta     TMP
        lda     VBUF+258,x
        asl     a
        asl     a
        ora     TMP
        sta     DEST+172,x
        inx
        cpx     #84
        bne     p2
        stz     RESULT
rdone:  rts

; --- Writing. A byte is loaded into the data register (Q6H) and shifted
; out (Q6L); loads come 32 cycles apart, 40 for a sync byte.
d12:    rts

; Y sync bytes (0: 256), 41 cycles apart.
syncs:  lda     #$FF
        sta     Q6H
        ora     Q6L
        jsr     d12
        jsr     d12
        nop
        dey
        bne     syncs
        rts

; The 349 bytes of FIELD, 32 cycles apart.
wfield: ldx     #0
wf1:    lda     FIELD,x
        bit     TMP
        sta     Q6H
        ora     Q6L
        nop
        nop
        nop
        nop
        nop
        nop
        inx
        bne     wf1
        nop                     ; the loop's last turn is two cycles short
        nop
        nop
wf2:    lda     FIELD+256,x
        sta     Q6H
        ora     Q6L
        bit     TMP
        nop
        nop
        nop
        nop
        nop
        inx
        cpx     #93
        bne     wf2
        rts

; The 14 bytes of ADDR, 32 cycles apart.
waddr:  ldx     #0
wa1:    lda     ADDR,x
        sta     Q6H
        ora     Q6L
        bit     TMP
        nop
        nop
        nop
        nop
        nop
        inx
        cpx     #14
        bne     wa1
        rts

; Into write mode with a first sync byte; carry set when write-protected.
wstart: lda     Q6H
        lda     Q7L
        bmi     :+
        lda     #$FF
        sta     Q7H
        ora     Q6L
        jsr     d12
        jsr     d12
        clc
        rts
:       sec
        rts

wstop:  jsr     d12             ; the last byte shifts out
        lda     Q7L
        lda     Q6L
        rts

wsect:  jsr     init
        jsr     prenib
        lda     #$FF
        sta     RESULT
        jsr     findad
        bcs     :+
        jsr     wstart
        bcs     :+
        ldy     #4
        jsr     syncs
        jsr     wfield
        jsr     wstop
        stz     RESULT
:       rts

; The address field of SECNO on TRK for volume VOL, 4-and-4 coded.
mkaddr: lda     MARK
        sta     ADDR
        lda     #$AA
        sta     ADDR+1
        sta     ADDR+12
        lda     #$96
        sta     ADDR+2
        lda     #$DE
        sta     ADDR+11
        lda     #$EB
        sta     ADDR+13
        ldx     #3
        lda     VOL
        jsr     e44
        lda     TRK
        jsr     e44
        lda     SECNO
        jsr     e44
        lda     VOL
        eor     TRK
        eor     SECNO
e44:    pha
        lsr     a
        ora     #$AA
        sta     ADDR,x
        inx
        pla
        ora     #$AA
        sta     ADDR,x
        inx
        rts

format: jsr     init
        ldx     #0
:       stz     DATA,x
        inx
        bne     :-
        jsr     prenib
        lda     #$FF
        sta     RESULT
        jsr     wstart
        bcs     fdone
        lda     #28             ; erase: 28 x 256 sync bytes, over a turn
        sta     ERH
:       ldy     #0
        jsr     syncs
        dec     ERH
        bne     :-
        ldy     #40             ; the gap before sector 0
        jsr     syncs
        stz     SECNO
fs:     jsr     mkaddr
        jsr     waddr
        ldy     #6
        jsr     syncs
        jsr     wfield
        ldy     GAP3
        bne     :+
        ldy     #16
:       jsr     syncs
        inc     SECNO
        lda     SECNO
        cmp     #16
        bne     fs
        jsr     wstop
        ; Verify: every address field turns up.
        stz     RESULT
        stz     SECNO
fv:     jsr     findad
        bcs     :+
        inc     RESULT
:       inc     SECNO
        lda     SECNO
        cmp     #16
        bne     fv
fdone:  rts

; --- wcross. DOS writes its buffers from the top down, each byte
; fetched with an index that crosses into the buffer's page from the one
; below; the loop is 32 cycles with the crossing's cycle, 31 without.
wcross: jsr     init
        jsr     prenib
        ldx     #0              ; FIELD[i] for i < 255 to RBUFA[254 - i]
        ldy     #254
wc1:    lda     FIELD,x
        sta     RBUFA,y
        inx
        dey
        cpx     #255
        bne     wc1
        ldx     #0              ; FIELD[255 + j] to RBUFB[93 - j]
        ldy     #93
wc2:    lda     FIELD+255,x
        sta     RBUFB,y
        inx
        dey
        bpl     wc2
        lda     #$60
        sta     SLOT16
        lda     #$FF
        sta     RESULT
        jsr     findad
        bcs     wcx
        jsr     wstart
        bcs     wcx
        ldy     #4
        jsr     syncs
        jsr     wcloop
        jsr     wstop
        stz     RESULT
wcx:    rts

wcloop: ldy     #255
wcl1:   lda     RBUFA-1,y       ; 4, and 1 across the page
        ldx     SLOT16          ; 3
        sta     Q6H-$60,x       ; 5
        ora     Q6L-$60,x       ; 4
        bit     RESULT+$100     ; 4
        nop                     ; 6
        nop
        nop
        dey                     ; 2
        bne     wcl1            ; 3
        ldy     #94             ; the next byte 33 cycles after this one
wcl2:   lda     RBUFB-1,y
        ldx     SLOT16
        sta     Q6H-$60,x
        ora     Q6L-$60,x
        bit     RESULT+$100
        nop
        nop
        nop
        dey
        bne     wcl2
        .assert >wcl1 = >*, lderror, "a branch into another page costs a cycle more"
        rts

; --- pseek
phon:   and     #3
        asl     a
        tax
        lda     PHASE0+1,x
        rts
phoff:  and     #3
        asl     a
        tax
        lda     PHASE0,x
        rts
; About 1.3 ms: the head settles.
hwait:  ldy     #0
:       nop
        nop
        dey
        bne     :-
        rts

pseek:  lda     MOTORON
        lda     DRIVE1
        lda     TRK
        asl     a
        sta     TMP
        lda     CURHT
        jsr     phon
ps1:    lda     CURHT
        sta     OLDHT
        cmp     TMP
        beq     psend
        bcc     psout
        dec     CURHT
        bra     ps2
psout:  inc     CURHT
ps2:    lda     CURHT
        jsr     phon            ; the next phase on,
        lda     OLDHT
        jsr     phoff           ; the one before off
        jsr     hwait
        bra     ps1
psend:  jsr     hwait
        lda     CURHT
        jmp     phoff

SWAP:   .byte   0, 2, 1, 3
XLAT:   .byte   $96,$97,$9A,$9B,$9D,$9E,$9F,$A6,$A7,$AB,$AC,$AD,$AE,$AF,$B2,$B3
        .byte   $B4,$B5,$B6,$B7,$B9,$BA,$BB,$BC,$BD,$BE,$BF,$CB,$CD,$CE,$CF,$D3
        .byte   $D6,$D7,$D9,$DA,$DB,$DC,$DD,$DE,$DF,$E5,$E6,$E7,$E9,$EA,$EB,$EC
        .byte   $ED,$EE,$EF,$F2,$F3,$F4,$F5,$F6,$F7,$F9,$FA,$FB,$FC,$FD,$FE,$FF

; HDDRVR.ROM - firmware of the hard disk card, 256 bytes at $C700.
;
; A ProDOS block device with two units. $C700 boots: block 0 of unit 1
; goes to $0800 and runs at $0801 with X = $70 and MSLOT ($07F8) = $C7;
; with no image in unit 1, or
; a failed read, the boot scan goes on with the next lower slot ($00-$01 =
; $C700, JMP $FABA). The driver entry is $C700 + the byte at $C7FF.
;
; Driver call (ProDOS block-driver protocol):
;   $42 command: 0 status, 1 read, 2 write, 3 format
;   $43 unit: bit 7 selects unit 2
;   $44-$45 buffer, $46-$47 block
; Return: carry clear and A = 0, or carry set and A = $27 (I/O error) or
; $28 (no image in the unit). Status returns the block count in X (low)
; and Y (high), $FFFF for 65536 blocks or more; the card has no size
; register, so the driver finds the last block that reads.
;
; The card's registers answer only at $C0F0-$C0F8, slot 7's I/O space, so
; the driver addresses them there directly. Read blocks come in through
; the card's buffer at $C0F8; written blocks the card takes from memory
; itself, at the address set in $C0F4-$C0F5.

        .setcpu "65C02"

CMD     = $42
UNIT    = $43
BUFP    = $44
BLOCK   = $46
BOOT    = $0801
NEXTSLOT = $FABA        ; system ROM: continue the boot scan
MSLOT   = $07F8         ; $Cn of the card whose firmware runs

HD_EXEC = $C0F0         ; read: execute the command, return its status
HD_CMD  = $C0F2
HD_UNIT = $C0F3         ; bit 7: unit 2
HD_MEM  = $C0F4         ; memory address, low and high
HD_BLK  = $C0F6         ; block number, low and high
HD_DATA = $C0F8         ; next byte of the read buffer

ST_NODISK = 3           ; status: no image in the unit
ERR_IO  = $27
ERR_NODEV = $28
CMD_READ = 1
CMD_WRITE = 2
NCMDS   = 4

        .segment "CODE"
start:
        ; $C701 = $20, $C703 = $00, $C705 = $03: a bootable card;
        ; $C707 neither $3C (Disk II) nor $00 (SmartPort).
        ldx     #$20
        ldy     #$00
        ldx     #$03
        lda     #CMD_READ
        sta     CMD
        ldx     #$70            ; unit 1 in slot 7
        stx     UNIT
        stz     BUFP
        lda     #>$0800
        sta     BUFP+1
        stz     BLOCK
        stz     BLOCK+1
        jsr     driver
        bcs     noboot
        ; A boot block finds its card through MSLOT, as every card that
        ; runs code of its own leaves it.
        lda     #>start
        sta     MSLOT
        ldx     #$70
        jmp     BOOT
noboot: stz     $00
        lda     #>start
        sta     $01
        jmp     NEXTSLOT

driver: lda     UNIT
        sta     HD_UNIT         ; unit first: block and address are per unit
        lda     CMD
        cmp     #NCMDS
        bcs     ioerr
        sta     HD_CMD
        lda     BUFP
        sta     HD_MEM
        lda     BUFP+1
        sta     HD_MEM+1
        lda     BLOCK
        sta     HD_BLK
        lda     BLOCK+1
        sta     HD_BLK+1
        lda     HD_EXEC
        bne     failed
        lda     CMD
        beq     status
        cmp     #CMD_READ
        bne     done            ; write and format are complete

        ; The block waits in the card's buffer: fetch its 512 bytes.
        ldy     #0
:       lda     HD_DATA
        sta     (BUFP),y
        iny
        bne     :-
        inc     BUFP+1
:       lda     HD_DATA
        sta     (BUFP),y
        iny
        bne     :-
        dec     BUFP+1
done:   lda     #0
        clc
        rts

failed: cmp     #ST_NODISK
        bne     ioerr
        lda     #ERR_NODEV
        sec
        rts
ioerr:  lda     #ERR_IO
        sec
        rts

        ; Block count: set the bits of the block number from the top down,
        ; keeping each one under which a read still succeeds. That leaves
        ; the last block there is; the count is one more.
status: lda     #CMD_READ
        sta     HD_CMD
        stz     HD_BLK
        stz     HD_BLK+1
        ldy     #1              ; high byte first
sbyte:  ldx     #$80
sbit:   txa
        ora     HD_BLK,y
        sta     HD_BLK,y
        lda     HD_EXEC
        beq     :+
        txa                     ; past the end: take the bit back
        eor     #$FF
        and     HD_BLK,y
        sta     HD_BLK,y
:       txa
        lsr     a
        tax
        bne     sbit
        dey
        bpl     sbyte
        ldx     HD_BLK
        ldy     HD_BLK+1
        inx
        bne     done
        iny
        bne     done
        dex                     ; 65536 blocks: say $FFFF
        dey
        bra     done

        .res    $FC - (* - start), $00
        .word   $0000           ; $C7FC: block count, ask the driver
        ; $C7FE: bits 5-4 the number of volumes - 1 (ProDOS installs that
        ; many units), bit 2 write, bit 1 read, bit 0 status.
        .byte   $17
        .byte   <driver         ; $C7FF: driver entry

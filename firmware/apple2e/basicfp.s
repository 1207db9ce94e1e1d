; BASICFP - BASIC's numbers and graphics, $E7A0-$F7FF of the system ROM
; (segments BASIC2, HIRES, BASIC2E; the constants in FPCONST).
;
; The floating-point package with its entries at their customary addresses,
; number input (FIN) and output (FOUT), the numeric functions, the low-
; resolution statements (BASIC2, $E7A0-$F3D7), and the high-resolution
; package at its customary entries from $F3D8 (HIRES) with the hi-res
; statements between them. The interpreter (basic.s) calls the exported
; handlers; they parse their own arguments through the interpreter's entries
; at their customary addresses. The GETARYPT jump at $F7D9 is segment
; BASIC2E; the constants (FPCONST) are placed by the linker in $D000-$D25F.
;
; Numbers. Packed: exponent (excess $80, 0 = the value 0), then four
; mantissa bytes high to low, the top bit of the first replaced by the sign.
; Unpacked (FAC, ARG): exponent, four mantissa bytes with the top bit
; present, a sign byte (bit 7). FACEXT holds the eight bits below FAC's
; mantissa; FAC is rounded by it whenever it is packed or copied to ARG,
; and before it takes part in a multiplication, division or comparison.
; Binary operations compute ARG op FAC into FAC; the (Y,A) entries first
; unpack the number at (Y,A) (A low) into ARG. Errors go to the
; interpreter's ERROR with the message offset in X.
;
; Zero page used as scratch (nothing in it lives from one call to the
; next): INDEX $5E-$5F, RESULT $62-$66, TEMP3 $8A-$8E, TEMP1 $93-$97, TEMP2
; $98-$9C, FAC $9D-$A2, $A3-$A4, ARG $A5-$AA, $AB, $AC, $AD-$AE; the
; graphics also $1A-$1B, GBASL/H $26-$27 and HMASK $30. Kept between
; calls: HCOLOR1 $1C (the colour byte for the last point's column), the random
; state $CA-$CD, and the hi-res cells where programs look for them: the last
; point $E0-$E2, HCOLOR's byte $E4, its byte column $E5, the page $E6 ($20
; or $40), SCALE $E7, the shape table's address $E8-$E9, DRAW's collision
; count $EA, ROT $F9. FOUT builds its text at $0100.

        .setcpu "65C02"

        .export FSUB, FSUBT, FADD, FADDT, FMULT, FMULTT, CONUPK, FDIV, FDIVT
        .export MOVFM, MOV2F, MOV1F, MOVML, MOVMF, MOVFA, MOVAF, FLOAT, QINT
        .export FOUT, LINPRT, FPWRT, FCOMP, NEGOP, SIGN, FIN
        .export FN_SGN, FN_INT, FN_ABS, FN_SQR, FN_RND, FN_LOG, FN_EXP
        .export FN_COS, FN_SIN, FN_TAN, FN_ATN, FN_SCRN
        .export ST_GR, ST_COLOR, ST_PLOT, ST_HLIN, ST_VLIN, ST_HGR2, ST_HGR
        .export ST_HCOLOR, ST_HPLOT, ST_DRAW, ST_XDRAW, ST_ROT, ST_SCALE
        .export ST_SHLOAD
        .export FLOAT16, ROUND, MUL10, DIV10, ZEROFAC, NORMFAC, SCALE10
        .import NORMAL_impl, HANDLERR_impl, RESUME_impl, STKRST_impl
        .import GETARYPT_impl, PRMSG
        .importzp MSG_IN
        .import FINZERO, FINDIG, FINFLT, FINEND, SIGNCH

; The interpreter's entries.
ERROR   = $D412         ; X = error code
CHKCLS  = $DEB8         ; require ')'
CHKCOM  = $DEBE         ; require ','
SYNCHR  = $DEC0         ; require the character in A
GETBYT  = $E6F8         ; expression -> X (0-255)
GETNUM  = $E746         ; expr,byte -> LINNUM, X
COMBYTE = $E74C         ; ,byte -> X
CHRGET  = $B1
CHRGOT  = $B7
TXTPTR  = $B8
LINNUM  = $50
CURLIN  = $75

; Monitor entries.
PLOT    = $F800
HLINE   = $F819
VLINE   = $F828
SETCOL  = $F864
SCRN    = $F871
SETGR   = $FB40
COUT    = $FDED
H2      = $2C
V2      = $2D

; Error codes (offsets into the interpreter's message table).
ERR_SYNTAX  = 16
ERR_ILLQTY  = 53
ERR_OVERFLOW = 69
ERR_DIVZERO = 133

; Tokens.
TOK_TO  = $C1
TOK_AT  = $C5
TOK_PLUS = $C8
TOK_MINUS = $C9

; Floating-point registers and scratch.
INDEX   = $5E
RESULT  = $62           ; product/quotient, five bytes high to low
TEMP3   = $8A
TEMP1   = $93
TEMP2   = $98
FAC     = $9D
FACEXP  = $9D
FACHO   = $9E
FACMOH  = $9F
FACMO   = $A0
FACLO   = $A1
FACSGN  = $A2
STICKY  = $A3           ; bits shifted out; quotient's integer bit
ARGEXT  = $A4           ; bits below ARG's mantissa while it is aligned
QBYTE   = ARGEXT        ; FDIV: the quotient byte being gathered
QWRAP   = (RESULT - $FB) & $FFFF  ; FDIV: RESULT at Y = $FB, the address wrapping
ARG     = $A5
ARGEXP  = $A5
ARGHO   = $A6
ARGMOH  = $A7
ARGMO   = $A8
ARGLO   = $A9
ARGSGN  = $AA
SGNCPR  = $AB           ; FACSGN EOR ARGSGN
FACEXT  = $AC
SERPNT  = $AD           ; polynomial coefficient pointer
RNDSEED = $C9           ; $CA-$CD: the generator's state, high byte first
FBUFFR  = $0100

; FIN and FOUT state, in TEMP3.
FINEXP  = TEMP3         ; decimal exponent so far
FINPT   = TEMP3+1       ; $FF once the point is seen
FINSGN  = TEMP3+2       ; $FF: negative
EXPSGN  = TEMP3+3
EXPVAL  = TEMP3+4
DECEXP  = TEMP3         ; FOUT: power of ten the digits are scaled by
FBIDX   = TEMP3+1       ; FOUT: next buffer position
DIGCH   = TEMP3+2
SCK     = TEMP3+3       ; SCALE10: power still to apply
SCC     = TEMP3+4       ; SCALE10: this step's power
DIGITS  = TEMP1         ; FOUT: nine digits (TEMP1 and TEMP2)

; Hi-res cells, where programs expect them.
SHAPEL  = $1A           ; shape pointer
SHAPEH  = $1B
HCOLOR1 = $1C           ; colour byte for the current byte column
COUNTH  = $1D
GBASL   = $26
GBASH   = $27
HPOSXL  = $E0           ; last point plotted
HPOSXH  = $E1
HPOSY   = $E2
HCOLOR  = $E4           ; HCOLOR= byte
HNDX    = $E5           ; byte column of the last point
HPAG    = $E6           ; $20 page 1, $40 page 2
SCALE   = $E7
SHAPETB = $E8           ; shape table address
COLCNT  = $EA           ; collisions in the last DRAW/XDRAW
ROT     = $F9

; Line and shape scratch (parsing is over before they are used).
LDXL    = TEMP3         ; |dx|
LDXH    = TEMP3+1
DYV     = TEMP3+2       ; |dy|
ACCL    = TEMP3+3
ACCH    = TEMP3+4
CNTL    = TEMP1
CNTH    = TEMP1+1
STEPX   = TEMP1+2       ; $00 right, $FF left
STEPY   = TEMP1+3       ; $00 down, $FF up
NEWXL   = TEMP1+4
NEWXH   = TEMP2
NEWY    = TEMP2+1
HMASK   = $30           ; the dot's bit in its byte (HPOSN)
HMODE   = TEMP2+3       ; 0 plot, $80 toggle (XDRAW), $40 plot counting collisions
SHBYTE  = TEMP2+4
SHQUAD  = RESULT        ; rotation in eighths of a turn
SHREP   = RESULT+1

; Soft switches.
TXTCLR  = $C050
MIXCLR  = $C052
MIXSET  = $C053
LOWSCR  = $C054
HISCR   = $C055
HIRES   = $C057
SETSLOTCXROM = $C006
SETINTCXROM  = $C007
RDCXROM = $C015

; Place the next byte at addr, filling the gap; fail if code has run past it.
.macro  FPAT addr
        .assert * <= addr, error, "code overlaps a fixed entry address"
        .res addr - *, $00
.endmacro

; The same for code that runs on into the entry: the gap holds NOPs.
.macro  FALLTO addr
        .assert * <= addr, error, "code overlaps a fixed entry address"
        .res addr - *, $EA
.endmacro

        .segment "BASIC2"
        .org $E7A0

; FAC := 0.
ZEROFAC:
        stz FACEXP
        stz FACSGN
        stz FACEXT
        rts

        FPAT $E7A7
FSUB:   jsr CONUPK              ; (Y,A) - FAC
FSUBT:  lda FACSGN              ; ARG - FAC = ARG + (-FAC)
        eor #$FF
        sta FACSGN
        eor ARGSGN
        sta SGNCPR
        lda FACEXP
        jmp FADDT

OVERFLOW:
        ldx #ERR_OVERFLOW
        jmp ERROR

        FPAT $E7BE
FADD:   jsr CONUPK              ; (Y,A) + FAC
FADDT:  lda FACSGN              ; ARG + FAC
        eor ARGSGN
        sta SGNCPR
        stz ARGEXT
ADDX:   lda ARGEXP              ; ARGEXT and SGNCPR set
        beq addrts              ; x + 0
        lda FACEXP
        bne add1
        jmp MOVFA               ; 0 + x
add1:   sec
        sbc ARGEXP
        bcs add2
        jsr SWAPFA              ; the larger exponent goes to FAC
        lda FACEXP
        sec
        sbc ARGEXP
add2:   cmp #41
        bcs addrts              ; ARG too small to count
        ldx #ARGHO
        jsr SHRX                ; align ARG
        bit SGNCPR
        bmi addsub
        clc                     ; same signs: add magnitudes
        lda FACEXT
        adc ARGEXT
        sta FACEXT
        ldx #3
addl:   lda FACHO,x
        adc ARGHO,x
        sta FACHO,x
        dex
        bpl addl
        bcc addrts
        ror FACHO               ; carry out: one place right
        ror FACMOH
        ror FACMO
        ror FACLO
        ror FACEXT
        inc FACEXP
        beq OVERFLOW
addrts: rts
addsub: sec                     ; signs differ: subtract magnitudes
        lda FACEXT
        sbc ARGEXT
        sta FACEXT
        ldx #3
subl:   lda FACHO,x
        sbc ARGHO,x
        sta FACHO,x
        dex
        bpl subl
        bcs NORMFAC
        jsr NEGMANT             ; ARG was the larger: negate, flip the sign
        lda FACSGN
        eor #$FF
        sta FACSGN
; Normalise FAC: shift the mantissa left until its top bit is set; an
; exponent that runs out, or a zero mantissa, gives 0.
NORMFAC:
        ldy #5
nrm1:   lda FACHO
        bne nrm3
        lda FACMOH              ; a whole byte at a time
        sta FACHO
        lda FACMO
        sta FACMOH
        lda FACLO
        sta FACMO
        lda FACEXT
        sta FACLO
        stz FACEXT
        lda FACEXP
        sec
        sbc #8
        bcc nrmz
        beq nrmz
        sta FACEXP
        dey
        bne nrm1
nrmz:   jmp ZEROFAC
nrm3:   bmi nrm9
        lda FACMO               ; 16 bits or fewer: two bytes move
        ora FACLO
        ora FACEXT
        bne nrm2
        lda FACHO
nrm4:   dec FACEXP
        beq nrm5
        asl FACMOH
        rol a
        bpl nrm4
        sta FACHO
        rts
nrm5:   sta FACHO               ; the mantissa as far as it went, as below
        bra nrmz
nrm2:   dec FACEXP
        beq nrmz
        asl FACEXT
        rol FACLO
        rol FACMO
        rol FACMOH
        rol FACHO
        bpl nrm2
nrm9:   rts

; Two's complement of FAC's mantissa with FACEXT below it.
NEGMANT:
        sec
        lda #0
        sbc FACEXT
        sta FACEXT
        ldx #3
ngm1:   lda #0
        sbc FACHO,x
        sta FACHO,x
        dex
        bpl ngm1
        rts

; Exchange FAC and ARG, FACEXT with ARGEXT.
SWAPFA: ldx #5
swp1:   ldy FAC,x
        lda ARG,x
        sta FAC,x
        sty ARG,x
        dex
        bpl swp1
        ldy FACEXT
        lda ARGEXT
        sta FACEXT
        sty ARGEXT
        rts

; Shift the four bytes at 0-3,X and ARGEXT below them A places right;
; bits shifted out are ORed into STICKY.
SHRX:   cmp #8
        bcc shr3
        sbc #8
        tay
        lda ARGEXT
        tsb STICKY
        lda 3,x
        sta ARGEXT
        lda 2,x
        sta 3,x
        lda 1,x
        sta 2,x
        lda 0,x
        sta 1,x
        stz 0,x
        tya
        bra SHRX
shr3:   tay
        beq shr9
shr4:   lsr 0,x
        ror 1,x
        ror 2,x
        ror 3,x
        ror ARGEXT
        bcc shr5
        lda #1
        tsb STICKY
shr5:   dey
        bne shr4
shr9:   rts

; Round FAC by FACEXT; FACEXT := 0.
ROUND:  lda FACEXP
        beq rnd9
        lda FACEXT
        bpl rnd8
        inc FACLO
        bne rnd8
        inc FACMO
        bne rnd8
        inc FACMOH
        bne rnd8
        inc FACHO
        bne rnd8
        lda #$80                ; carried out of the top: 1.0 x 2
        sta FACHO
        inc FACEXP
        bne rnd8
        jmp OVERFLOW
rnd8:   stz FACEXT
rnd9:   rts

; Exponent X:A (signed 16 bits) into FACEXP: below 1 gives 0, above 255
; OVERFLOW.
SETEXP: cpx #0
        bmi stx0
        bne stxo
        tax
        beq stx0
        sta FACEXP
        rts
stx0:   jmp ZEROFAC
stxo:   jmp OVERFLOW

; FAC := FAC x 10: (4 FAC + FAC) x 2, FACEXT kept all the way.
MUL10:  lda FACEXP
        beq m10x
        ldx #5
m10a:   lda FAC,x
        sta ARG,x
        dex
        bpl m10a
        lda FACEXT
        sta ARGEXT
        stz SGNCPR
        lda FACEXP
        clc
        adc #2
        bcs stxo
        sta FACEXP
        jsr ADDX
        inc FACEXP
        beq stxo
m10x:   rts

; One multiplier byte in A: for each bit, low first, add ARG's mantissa to
; RESULT if it is set, then shift RESULT one place right.
MULBYTE:
        bne mb1
        ldx #3                  ; a zero byte: one whole byte right
mb0:    lda RESULT,x
        sta RESULT+1,x
        dex
        bpl mb0
        stz RESULT
        rts
mb1:    sec
        ror a                   ; a marker bit ends the loop
mb2:    tay
        bcc mb3
        clc
        lda RESULT+3
        adc ARGLO
        sta RESULT+3
        lda RESULT+2
        adc ARGMO
        sta RESULT+2
        lda RESULT+1
        adc ARGMOH
        sta RESULT+1
        lda RESULT
        adc ARGHO
        sta RESULT
mb3:    ror RESULT
        ror RESULT+1
        ror RESULT+2
        ror RESULT+3
        ror RESULT+4
        tya
        lsr a
        bne mb2
        rts

        FPAT $E97F
FMULT:  jsr CONUPK              ; FAC x (Y,A)
FMULTT: jsr ROUND               ; FAC x ARG
        lda FACSGN
        eor ARGSGN
        sta SGNCPR
        lda FACEXP
        beq mulz
        lda ARGEXP
        bne mul1
mulz:   jmp ZEROFAC
mul1:   ldx #4
mul2:   stz RESULT,x
        dex
        bpl mul2
        lda FACLO
        jsr MULBYTE
        lda FACMO
        jsr MULBYTE
        lda FACMOH
        jsr MULBYTE
        lda FACHO
        jsr MULBYTE
        jsr RESFAC
        ldx #0
        lda FACEXP
        clc
        adc ARGEXP
        bcc mul3
        inx
mul3:   sec
        sbc #$80
        bcs mul4
        dex
mul4:   bit FACHO
        bmi mul5
        asl FACEXT              ; product below 1/2: one place left
        rol FACLO
        rol FACMO
        rol FACMOH
        rol FACHO
        sec
        sbc #1
        bcs mul5
        dex
mul5:   ldy SGNCPR
        sty FACSGN
        jmp SETEXP

        FPAT $E9E3
; ARG := the packed number at (Y,A), ARGEXT := 0; A := FACEXP.
CONUPK: sta INDEX
        sty INDEX+1
        stz ARGEXT
        ldy #4
        lda (INDEX),y
        sta ARGLO
        dey
        lda (INDEX),y
        sta ARGMO
        dey
        lda (INDEX),y
        sta ARGMOH
        dey
        lda (INDEX),y
        sta ARGSGN
        eor FACSGN
        sta SGNCPR
        lda ARGSGN
        ora #$80
        sta ARGHO
        dey
        lda (INDEX),y
        sta ARGEXP
        dey
        lda FACEXP
        rts

; FAC := FAC x 10^A (A signed), by at most 10^13 a step, each power exact.
; Uses TEMP1.
SCALE10:
        sta SCK
s10a:    lda SCK
        beq s10z
        pha                     ; the sign of this step
        bpl s10b
        eor #$FF
        inc a
s10b:    cmp #14
        bcc s10c
        lda #13
s10c:    sta SCC
        pla
        pha
        bmi s10d
        sec
        sbc SCC
        bra s10e
s10d:    clc
        adc SCC
s10e:    sta SCK
        jsr MOV1F
        lda #<FONE
        ldy #>FONE
        jsr MOVFM
s10f:    jsr MUL10
        dec SCC
        bne s10f
        pla
        bmi s10g
        lda #<TEMP1
        ldy #>TEMP1
        jsr FMULT
        bra s10a
s10g:    lda #<TEMP1
        ldy #>TEMP1
        jsr FDIV
        bra s10a
s10z:    rts

; MOVFM's end: the exponent, FACEXT 0, Y = $FF, A and the flags the exponent.
mftail: stz FACEXT
        lda (INDEX),y
        sta FACEXP
        dey
        lda FACEXP
        rts

        FPAT $EA66
FDIV:   jsr CONUPK              ; (Y,A) / FAC
FDIVT:  jsr ROUND               ; ARG / FAC
        lda FACEXP
        bne div1
        ldx #ERR_DIVZERO
        jmp ERROR
div1:   lda ARGEXP
        bne div1a
        jmp ZEROFAC
div1a:
        lda FACSGN
        eor ARGSGN
        sta SGNCPR
; The quotient's 41 bits, one a step: the integer bit to STICKY, then
; RESULT's five bytes, each gathered in QBYTE above a marker bit that falls
; out when the byte is full (Y counts the bytes up to 0, $FA the integer
; bit's). The remainder's
; bit 32 is the carry of its shift; a smaller top byte says no at once.
        ldy #$FA
        lda #$80                ; the integer bit: one step
        sta QBYTE
        bra div2
dshift: asl ARGLO
        rol ARGMO
        rol ARGMOH
        rol ARGHO
        bcs div4                ; bit 32: at or above the divisor
div2:   lda ARGHO
        cmp FACHO
        bcc div6
        bne div4
        ldx #$FD                ; equal top bytes: remainder >= divisor?
div3:   lda ARGLO+1,x
        cmp FACLO+1,x
        bne div5
        inx
        bne div3
div5:   bcc div6
div4:   ldx #3
div7:   lda ARGHO,x
        sbc FACHO,x
        sta ARGHO,x
        dex
        bpl div7
        sec
div6:   rol QBYTE               ; C: the quotient bit
        bcc dshift
        lda QBYTE               ; a byte is full
        cpy #$FA
        beq dint
        sta a:QWRAP,y           ; Y $FB-$FF: RESULT to RESULT+4
        .byte $2C               ; BIT abs: skips the STA
dint:   sta STICKY
        lda #1
        sta QBYTE
        iny
        bne dshift
        lsr STICKY              ; C: the integer bit
        php
        bcc div10
        ror RESULT              ; quotient 1 or more: one place right
        ror RESULT+1
        ror RESULT+2
        ror RESULT+3
        ror RESULT+4
div10:  jsr RESFAC
        lda SGNCPR
        sta FACSGN
        ldx #0                  ; exponent: ARGEXP - FACEXP + $80 + that bit
        lda ARGEXP
        sec
        sbc FACEXP
        bcs div9
        dex
div9:   plp
        adc #$80
        bcc div11
        inx
div11:  jmp SETEXP

        FPAT $EAF9
; FAC := the packed number at (Y,A); A := FACEXP.
MOVFM:  sta INDEX
        sty INDEX+1
        ldy #4
        lda (INDEX),y
        sta FACLO
        dey
        lda (INDEX),y
        sta FACMO
        dey
        lda (INDEX),y
        sta FACMOH
        dey
        lda (INDEX),y
        sta FACSGN
        ora #$80
        sta FACHO
        dey
        jmp mftail

        FPAT $EB1E
MOV2F:  ldx #TEMP2              ; pack FAC into TEMP2
        .byte $2C               ; BIT abs: skips the next LDX
MOV1F:  ldx #TEMP1              ; pack FAC into TEMP1
MOVML:  ldy #0                  ; pack FAC into (0,X)
        beq MOVMF
        FPAT $EB2B
; Pack FAC, rounded, into (Y,X).
MOVMF:  jsr ROUND
        stx INDEX
        sty INDEX+1
        ldy #4
        lda FACLO
        sta (INDEX),y
        dey
        lda FACMO
        sta (INDEX),y
        dey
        lda FACMOH
        sta (INDEX),y
        lda FACSGN
        ora #$7F
        and FACHO
        dey
        sta (INDEX),y
        lda FACEXP
        dey
        sta (INDEX),y
        rts

        FPAT $EB53
; FAC := ARG.
MOVFA:  ldx #5
mfa1:   lda ARG,x
        sta FAC,x
        dex
        bpl mfa1
        stz FACEXT
        lda FACEXP
        rts

        FPAT $EB63
; ARG := FAC, rounded; ARGEXT := 0.
MOVAF:  jsr ROUND
        stz ARGEXT
        ldx #5
maf1:   lda FAC,x
        sta ARG,x
        dex
        bpl maf1
        lda FACEXP
        rts

; FAC := -FAC.
NEGOP:  lda FACEXP
        beq ngo9
        lda FACSGN
        eor #$FF
        sta FACSGN
ngo9:   rts

; A := 1, 0 or $FF as FAC is positive, zero or negative.
SIGN:   lda FACEXP
        beq sg9
        lda FACSGN
sgn1:   asl a
        lda #$FF
        bcs sg9
        lda #1
sg9:    rts

        FPAT $EB93
; FAC := the signed byte in A.
FLOAT:  sta FACHO
        stz FACMOH
        ldx #$88
flt1:   stz FACMO
        stz FACLO
        stz FACEXT
; FAC := the signed 32-bit number in FACHO-FACLO with the point after bit
; X - $80 of it.
FLOATX: stx FACEXP
        lda FACHO
        sta FACSGN
        bpl flt2
        jsr NEGMANT
flt2:   jmp NORMFAC

; FAC := FAC / 10.
DIV10:  jsr MOVAF
        lda #<FTEN
        ldy #>FTEN
        jsr MOVFM
        jmp FDIVT

; Powers of ten for FOUT's digits.
P10:    .byte $05,$F5,$E1,$00   ; 100000000
        .byte $00,$98,$96,$80   ; 10000000
        .byte $00,$0F,$42,$40   ; 1000000
        .byte $00,$01,$86,$A0   ; 100000
        .byte $00,$00,$27,$10   ; 10000
        .byte $00,$00,$03,$E8   ; 1000
        .byte $00,$00,$00,$64   ; 100
        .byte $00,$00,$00,$0A   ; 10

; FAC := the signed 16-bit number A (high), Y (low).
FLOAT16:
        sta FACHO
        sty FACMOH
        ldx #$90
        bra flt1

; RESULT's first four bytes to FAC's mantissa, the fifth to FACEXT.
RESFAC: ldx #3
rf1:    lda RESULT,x
        sta FACHO,x
        dex
        bpl rf1
        lda RESULT+4
        sta FACEXT
        rts

        FPAT $EBF2
; FAC's integer part (toward zero) as a 32-bit two's complement number in
; FACHO-FACLO, high first; |FAC| < 2^31.
QINT:   stz ARGEXT
        lda #$A0
        sec
        sbc FACEXP
        bcc qi9
        ldx #FACHO
        jsr SHRX
        stz FACEXT
        bit FACSGN
        bpl qi9
        jsr NEGMANT
qi9:    rts

FN_ABS: stz FACSGN
        rts

FN_SGN: jsr SIGN
        jmp FLOAT

; INT: the largest integer not above FAC.
FN_INT: jsr ROUND
        lda FACEXP
        cmp #$A0
        bcs int9
        stz ARGEXT
        stz STICKY
        lda #$A0
        sec
        sbc FACEXP
        ldx #FACHO
        jsr SHRX
        lda ARGEXT
        tsb STICKY
        stz FACEXT
        lda #$A0
        sta FACEXP
        bit FACSGN
        bpl int8
        lda STICKY              ; negative with a fraction: one further down
        beq int8
        inc FACLO
        bne int8
        inc FACMO
        bne int8
        inc FACMOH
        bne int8
        inc FACHO
        bne int8
        lda #$80
        sta FACHO
        inc FACEXP
int9:   rts
int8:   jmp NORMFAC

; Compare FAC with the packed number at (Y,A): A := 1 if FAC is larger, 0 if
; equal, $FF if smaller.
FCOMP:  pha
        jsr ROUND
        pla
; The same with FAC as it is, FACEXT left out and kept.
FCOMPN: sta INDEX
        sty INDEX+1
        ldy #0
        lda (INDEX),y
        bne fc0
        jmp SIGN                ; against 0: the sign of FAC
fc0:    ldy #1
        lda (INDEX),y
        eor #$FF                ; if FAC is 0: the opposite of its sign
        ldx FACEXP
        bne fc0a
        jmp sgn1
fc0a:   eor #$FF
        eor FACSGN
        bmi fcsgn               ; signs differ: FAC's sign decides
        ldy #0
        lda FACEXP
        cmp (INDEX),y
        bne fcmag
        iny
        lda (INDEX),y
        ora #$80
        sta STICKY
        lda FACHO
        cmp STICKY
        bne fcmag
fc1:    iny
        lda FAC,y
        cmp (INDEX),y
        bne fcmag
        cpy #4
        bne fc1
        lda #0
        rts
fcmag:  lda FACSGN              ; C set: FAC larger in magnitude
        bcs fcm1
        eor #$FF
fcm1:   jmp sgn1
fcsgn:  lda FACSGN
        jmp sgn1

; Print the unsigned number A (high), X (low) in decimal through COUT.
PRTAX:  sta FACHO
        stx FACMOH
        stz FACMO
        stz FACLO
        stz FACEXT
        stz FACSGN
        lda #$90
        sta FACEXP
        jsr NORMFAC
        jsr FOUT
        ldy #0
pax1:   lda FBUFFR,y
        beq pax9
        ora #$80
        jsr COUT
        iny
        bne pax1
pax9:   rts

; FOUT's E notation: d.dddE+nn, X the power of ten.
FOUTE:  lda DIGITS
        jsr PUTCH
        ldy #1
        cpy DIGCH
        beq foe1
        bcs foe3
foe1:   lda #'.'
        jsr PUTCH
foe2:   lda DIGITS,y
        jsr PUTCH
        iny
        cpy DIGCH
        beq foe2
        bcc foe2
foe3:   lda #'E'
        jsr PUTCH
        txa
        bpl foe4
        eor #$FF
        tax
        inx
        lda #'-'
        .byte $2C               ; BIT abs: skips the next LDA
foe4:   lda #'+'
        jsr PUTCH
        txa
        ldx #'0'-1
foe5:   inx
        sec
        sbc #10
        bcs foe5
        adc #'0'+10
        pha
        txa
        jsr PUTCH
        pla
        bra foe6

        FPAT $ED19
; INPRT: " IN " and the line number CURLIN, as an error message ends.
INPRT:  ldx #<MSG_IN
        jsr PRMSG
        ldx CURLIN
        lda CURLIN+1
        FALLTO $ED24
LINPRT: jmp PRTAX

foe6:   jsr PUTCH
        jmp fo99

        FPAT $ED34
; FAC as text at FBUFFR ($0100), ended by a 0; A,Y = its address ($00, $01).
; Nine significant digits; E notation below .01 and from 1E9 up.
FOUT:   jsr ROUND
        stz FBIDX
        lda FACSGN
        bpl fo1
        lda #'-'
        jsr PUTCH
fo1:    lda FACEXP
        bne fo2
        lda #'0'
        jsr PUTCH
        jmp fo99
fo2:    stz FACSGN
        lda FACEXP              ; about the power of ten: (FACEXP - 1) 77 / 256
        dec a
        sta DIGCH
        lda #0
        ldx #8
        lsr DIGCH
fo2a:   bcc fo2b
        clc
        adc #77
fo2b:   ror a
        ror DIGCH
        dex
        bne fo2a
        sec                     ; scale to nine digits or a little less
        sbc #46
        sta DECEXP
        eor #$FF
        inc a
        jsr SCALE10
fo3:    lda #<FHIGH9            ; too big: divide by 10
        ldy #>FHIGH9
        jsr FCOMPN
        cmp #$FF
        beq fo4
        jsr DIV10
        inc DECEXP
        bra fo3
fo4:    lda #<FLOW9             ; too small: multiply by 10
        ldy #>FLOW9
        jsr FCOMPN
        cmp #$FF
        bne fo5
        jsr MUL10
        dec DECEXP
        bra fo4
fo5:    lda #<FHALF             ; round to the integer N
        ldy #>FHALF
        jsr FADD
        jsr QINT
        ldx #0                  ; the digits of N by subtraction
        ldy #0
fo6:    lda #'0'-1
        sta DIGCH
fo7:    inc DIGCH
        sec
        lda FACLO
        sbc P10+3,x
        sta FACLO
        lda FACMO
        sbc P10+2,x
        sta FACMO
        lda FACMOH
        sbc P10+1,x
        sta FACMOH
        lda FACHO
        sbc P10,x
        sta FACHO
        bcs fo7
        clc
        lda FACLO
        adc P10+3,x
        sta FACLO
        lda FACMO
        adc P10+2,x
        sta FACMO
        lda FACMOH
        adc P10+1,x
        sta FACMOH
        lda FACHO
        adc P10,x
        sta FACHO
        lda DIGCH
        sta DIGITS,y
        iny
        inx
        inx
        inx
        inx
        cpx #32
        bne fo6
        lda FACLO
        ora #'0'
        sta DIGITS,y
fo8:    lda DIGITS,y            ; Y := the last digit that is not 0
        cmp #'0'
        bne fo9
        dey
        bne fo8
fo9:    sty DIGCH
        lda DECEXP              ; X := the power of ten of the first digit
        clc
        adc #8
        tax
        cmp #9
        bpl foe
        cmp #$FE
        bpl fo9a
foe:    jmp FOUTE
fo9a:
        txa                     ; plain notation
        bpl fo11
        lda #'.'                ; below 1: point, zeros, digits
        jsr PUTCH
fo10:   inx
        beq fo12
        lda #'0'
        jsr PUTCH
        bra fo10
fo12:   ldx #$FF
fo11:   ldy #0                  ; digit Y; X counts down to the point
fo13:   lda DIGITS,y
        cpy #9
        bcc fo14
        lda #'0'
fo14:   jsr PUTCH
        iny
        dex
        bpl fo15
        cpx #$FF
        bne fo15
        cpy DIGCH               ; the point, if digits follow
        beq fo16
        bcs fo99
fo16:   lda #'.'
        jsr PUTCH
fo15:   cpx #$80
        bcc fo13                ; integer digits still to come
        cpy DIGCH
        beq fo13
        bcc fo13
        bra fo99
fo99:   lda #0
        jsr PUTCH
        lda #<FBUFFR
        ldy #>FBUFFR
        rts

; SQR, continued: the start .685 t + .344 (3 per cent off), x = t 4^k
; with t in [.25, 1).
SQRST:  lda FACEXP              ; k = (exponent - $80 + 1) / 2, t's exponent
        ldx #$80
        lsr a
        bcc sq2
        inc a
        dex
sq2:    stx FACEXP
        sec
        sbc #$40
        pha
        lda #<FSQA
        ldy #>FSQA
        jsr FMULT
        lda #<FSQB
        ldy #>FSQB
        jsr FADD
        pla
        clc
        adc FACEXP
        sta FACEXP
        jmp SQRNEWT

; FBUFFR,FBIDX := A; FBIDX + 1.
PUTCH:  phy
        ldy FBIDX
        sta FBUFFR,y
        inc FBIDX
        ply
        rts

        FPAT $EE97
; FAC := ARG ^ FAC.
FPWRT:  lda FACEXP
        bne pw1
        lda #<FONE              ; x ^ 0 = 1
        ldy #>FONE
        jmp MOVFM
pw1:    ldx #<TEMP3
        ldy #>TEMP3
        jsr MOVMF               ; TEMP3 := the exponent
        lda ARGEXP
        bne pw2
        bit FACSGN              ; 0 ^ y
        bpl pw0
        ldx #ERR_DIVZERO
        jmp ERROR
pw0:    jmp ZEROFAC
pw2:    lda FACEXP              ; a whole exponent below 32: by squaring
        cmp #$86
        bcc pw2a
        jmp pw5
pw2a:
        jsr SWAPFA
        ldx #<TEMP1
        ldy #>TEMP1
        jsr MOVMF               ; TEMP1 := the base
        lda #<TEMP3
        ldy #>TEMP3
        jsr MOVFM
        jsr FN_INT
        lda #<TEMP3
        ldy #>TEMP3
        jsr FCOMP
        tax
        bne pw4
        jsr QINT                ; TEMP3 := |y| as 16 bits, TEMP3+2 := sign
        lda FACLO
        ldx FACMO
        bit FACHO
        bpl pw3
        eor #$FF
        tay
        txa
        eor #$FF
        tax
        iny
        bne pw3a
        inx
pw3a:   tya
pw3:    sta TEMP3
        stx TEMP3+1
        lda FACHO
        sta TEMP3+2
        lda #<FONE
        ldy #>FONE
        jsr MOVFM
        ldx #<TEMP2
        ldy #>TEMP2
        jsr MOVMF               ; TEMP2 := the product so far
pwl:    lsr TEMP3+1
        ror TEMP3
        bcc pwl1
        lda #<TEMP1
        ldy #>TEMP1
        jsr MOVFM
        lda #<TEMP2
        ldy #>TEMP2
        jsr FMULT
        ldx #<TEMP2
        ldy #>TEMP2
        jsr MOVMF
pwl1:   lda TEMP3
        ora TEMP3+1
        beq pwl2
        lda #<TEMP1             ; base := base^2
        ldy #>TEMP1
        jsr MOVFM
        lda #<TEMP1
        ldy #>TEMP1
        jsr FMULT
        ldx #<TEMP1
        ldy #>TEMP1
        jsr MOVMF
        bra pwl
pwl2:   lda #<TEMP2
        ldy #>TEMP2
        jsr MOVFM
        bit TEMP3+2
        bpl pw9
        lda #<FONE              ; negative exponent: 1 / the product
        ldy #>FONE
        jmp FDIV
pw4:    lda #<TEMP1             ; back to the base
        ldy #>TEMP1
        jsr MOVFM
        bra pw6
pw5:    jsr MOVFA               ; FAC := the base
pw6:    lda FACSGN
        bpl pw7
        jmp IQERR               ; a negative base to a fraction
pw7:
        jsr FN_LOG              ; e ^ (y ln x)
        lda #<TEMP3
        ldy #>TEMP3
        jsr FMULT
        jmp FN_EXP
pw9:    rts

; FAC := P(FAC), the coefficients packed at (Y,A) after a count byte (the
; degree), the highest power first. Uses TEMP2.
POLY:   sta SERPNT
        sty SERPNT+1
        jsr MOV2F
        lda (SERPNT)
        pha
        lda #1
        jsr SERADD
        jsr MOVFM
ply1:   lda #<TEMP2
        ldy #>TEMP2
        jsr FMULT
        lda #5
        jsr SERADD
        jsr FADD
        pla
        dec a
        pha
        bne ply1
        pla
        rts
; SERPNT += A; A,Y := SERPNT.
SERADD: clc
        adc SERPNT
        sta SERPNT
        bcc sa1
        inc SERPNT+1
sa1:    ldy SERPNT+1
        rts

; FAC := FAC x P(FAC^2), coefficients at (Y,A) as for POLY. Uses TEMP1.
POLYODD:
        pha
        phy
        jsr MOV1F
        lda #<TEMP1
        ldy #>TEMP1
        jsr FMULT
        ply
        pla
        jsr POLY
        lda #<TEMP1
        ldy #>TEMP1
        jmp FMULT

; SQR: three steps of Newton's rule from a start within 3 per cent.
FN_SQR: lda FACEXP
        beq sq9
        lda FACSGN
        bmi IQERR
        ldx #<TEMP3
        ldy #>TEMP3
        jsr MOVMF
        jmp SQRST
SQRNEWT:
        lda #3
sq1:    pha
        jsr MOV2F               ; y := (y + x/y) / 2
        lda #<TEMP3
        ldy #>TEMP3
        jsr FDIV
        lda #<TEMP2
        ldy #>TEMP2
        jsr FADD
        dec FACEXP
        pla
        dec a
        bne sq1
sq9:    rts

IQERR:  ldx #ERR_ILLQTY
        jmp ERROR

; LOG: x = m 2^e with m in [.707, 1.414); ln x = e ln 2 + 2 atanh s,
; s = (m - 1) / (m + 1).
FN_LOG: lda FACSGN
        bmi IQERR
        lda FACEXP
        beq IQERR
        pha
        lda #$80
        sta FACEXP
        lda #<FSQRH
        ldy #>FSQRH
        jsr FCOMP
        plx
        cmp #$FF
        bne lg1
        inc FACEXP              ; m := 2m
        dex
lg1:    txa
        sec
        sbc #$80
        pha                     ; e
        jsr MOV2F               ; TEMP2 := m
        lda #<FMONE
        ldy #>FMONE
        jsr FADD
        jsr MOV1F               ; TEMP1 := m - 1
        lda #<TEMP2
        ldy #>TEMP2
        jsr MOVFM
        lda #<FONE
        ldy #>FONE
        jsr FADD
        lda #<TEMP1
        ldy #>TEMP1
        jsr FDIV
        lda #<LOGCO
        ldy #>LOGCO
        jsr POLYODD
        jsr MOV1F
        pla
        jsr FLOAT
        lda #<FLN2
        ldy #>FLN2
        jsr FMULT
        lda #<TEMP1
        ldy #>TEMP1
        jmp FADD

; EXP: x = n ln 2 + g, |g| <= ln 2 / 2; e^x = 2^n e^g.
FN_EXP: lda #<FEXPMX
        ldy #>FEXPMX
        jsr FCOMP
        cmp #1
        bne ex1
        jmp OVERFLOW
ex1:    lda #<FEXPMN
        ldy #>FEXPMN
        jsr FCOMP
        cmp #$FF
        bne ex2
        jmp ZEROFAC
ex2:    ldx #<TEMP3
        ldy #>TEMP3
        jsr MOVMF               ; TEMP3 := x
        lda #<FLOG2E
        ldy #>FLOG2E
        jsr FMULT
        lda #<FHALF
        ldy #>FHALF
        jsr FADD
        jsr FN_INT              ; n
        jsr MOV2F
        jsr QINT
        lda FACLO
        pha
        lda #<TEMP2
        ldy #>TEMP2
        jsr MOVFM
        lda #<FLN2HI
        ldy #>FLN2HI
        jsr FMULT
        lda #<TEMP3
        ldy #>TEMP3
        jsr FSUB                ; x - n ln2hi
        ldx #<TEMP3
        ldy #>TEMP3
        jsr MOVMF
        lda #<TEMP2
        ldy #>TEMP2
        jsr MOVFM
        lda #<FLN2LO
        ldy #>FLN2LO
        jsr FMULT
        lda #<TEMP3
        ldy #>TEMP3
        jsr FSUB                ; g
        lda #<EXPCO
        ldy #>EXPCO
        jsr POLY
        ldx #0
        pla
        bpl ex3
        dex
ex3:    clc
        adc FACEXP
        bcc ex4
        inx
ex4:    jmp SETEXP

; COS x = SIN of x + a quarter turn.
FN_COS: lda #0
        pha
        stz FACSGN
        lda #<FI2PI
        ldy #>FI2PI
        jsr FMULT
        lda #<FQUART
        ldy #>FQUART
        jsr FADD
        bra sin1

; SIN: in turns f (fraction of |x| / 2 pi), folded into [0, 1/4].
FN_SIN: lda FACSGN
        pha
        stz FACSGN
        lda #<FI2PI
        ldy #>FI2PI
        jsr FMULT
sin1:   jsr MOV1F
        jsr FN_INT
        lda #<TEMP1
        ldy #>TEMP1
        jsr FSUB                ; f in [0, 1)
        lda #<FHALF
        ldy #>FHALF
        jsr FCOMP
        cmp #$FF
        beq sin2
        lda #<FMHALF            ; the second half turn: negative
        ldy #>FMHALF
        jsr FADD
        pla
        eor #$80
        pha
sin2:   lda #<FQUART
        ldy #>FQUART
        jsr FCOMP
        cmp #1
        bne sin3
        lda #<FHALF             ; the second quarter mirrors the first
        ldy #>FHALF
        jsr FSUB
sin3:   lda #<SINCO
        ldy #>SINCO
        jsr POLYODD
        pla
        bpl sin9
        jmp NEGOP
sin9:   rts

; TAN = SIN / COS.
FN_TAN: ldx #<TEMP3
        ldy #>TEMP3
        jsr MOVMF
        jsr FN_COS
        jsr MOV1F
        ldx #4
tn1:    lda TEMP1,x
        pha
        dex
        bpl tn1
        lda #<TEMP3
        ldy #>TEMP3
        jsr MOVFM
        jsr FN_SIN
        ldx #0
tn2:    pla
        sta TEMP1,x
        inx
        cpx #5
        bne tn2
        jsr MOVAF
        lda #<TEMP1
        ldy #>TEMP1
        jsr MOVFM
        jmp FDIVT

; ATN: |x| > 1 by pi/2 - ATN(1/x); above tan 15 degrees by
; pi/6 + ATN((x sqr 3 - 1) / (x + sqr 3)); then the series.
FN_ATN: lda FACSGN
        pha
        stz FACSGN
        lda #<FONE
        ldy #>FONE
        jsr FCOMP
        pha
        cmp #1
        bne at1
        lda #<FONE
        ldy #>FONE
        jsr FDIV
at1:    lda #<FTAN15
        ldy #>FTAN15
        jsr FCOMP
        pha
        cmp #1
        bne at2
        ldx #<TEMP3
        ldy #>TEMP3
        jsr MOVMF
        lda #<FSQR3
        ldy #>FSQR3
        jsr FADD
        jsr MOV2F               ; TEMP2 := x + sqr 3
        lda #<TEMP3
        ldy #>TEMP3
        jsr MOVFM
        lda #<FSQR3
        ldy #>FSQR3
        jsr FMULT
        lda #<FMONE
        ldy #>FMONE
        jsr FADD
        jsr MOVAF
        lda #<TEMP2
        ldy #>TEMP2
        jsr MOVFM
        jsr FDIVT
at2:    lda #<ATNCO
        ldy #>ATNCO
        jsr POLYODD
        pla
        cmp #1
        bne at3
        lda #<FPI6
        ldy #>FPI6
        jsr FADD
at3:    pla
        cmp #1
        bne at4
        lda #<FPI2
        ldy #>FPI2
        jsr FSUB
at4:    pla
        bpl at9
        jmp NEGOP
at9:    rts

; RND: positive, the next number; 0, the last again; negative, a new
; start that depends on the argument only. The state is a 32-bit
; congruential generator (x 69069 + $9E000001) at $CA-$CD.
FN_RND: jsr SIGN
        tax
        beq rn5
        bpl rn2
        jsr ROUND               ; the argument's bytes make the state
        ldx #3
rn1:    lda FACHO,x
        sta RNDSEED+1,x
        dex
        bpl rn1
        lda FACEXP
        eor RNDSEED+4
        sta RNDSEED+4
rn2:    ldx #3                  ; RESULT := state x $0DCD
rn3:    stz RESULT,x
        dex
        bpl rn3
        lda #$D0
        sta INDEX
        lda #$DC
        sta INDEX+1
        ldy #12
rn4:    asl RESULT+3            ; RESULT := 2 RESULT + bit x state
        rol RESULT+2
        rol RESULT+1
        rol RESULT
        asl INDEX
        rol INDEX+1
        bcc rn4a
        clc
        ldx #3
rn4b:   lda RESULT,x
        adc RNDSEED+1,x
        sta RESULT,x
        dex
        bpl rn4b
rn4a:   dey
        bne rn4
        clc                     ; + state x $10000 + 1
        lda RESULT+3
        adc #1
        sta RESULT+3
        lda RESULT+2
        adc #0
        sta RESULT+2
        lda RESULT+1
        adc RNDSEED+4
        sta RESULT+1
        lda RESULT
        adc RNDSEED+3
        clc                     ; and + $9E000000: an unset state of 0
        adc #$9E                ; still starts in the middle
        sta RESULT
        ldx #3
rn6:    lda RESULT,x
        sta RNDSEED+1,x
        dex
        bpl rn6
rn5:    ldx #3                  ; FAC := state / 2^32
rn7:    lda RNDSEED+1,x
        sta FACHO,x
        dex
        bpl rn7
        stz FACSGN
        stz FACEXT
        lda #$80
        sta FACEXP
        jmp NORMFAC


        FPAT $F273
        jmp NORMAL_impl

; FIN: the number at TXTPTR (its first character as CHRGOT gives it) into
; FAC, TXTPTR left after it: digits with one point, then E and a signed
; exponent; a sign may be a character or a token.
FIN:    jsr FINZERO
        ldx #4
fi0:    stz TEMP3,x
        dex
        bpl fi0
        jsr CHRGOT
        jsr SIGNCH
        stx FINSGN
fi1:    bcs fi3
        jsr FINDIG
        bit FINPT
        bpl fi2
        dec FINEXP
fi2:    jsr CHRGET
        bra fi1
fi3:    cmp #'.'
        bne fi4
        bit FINPT
        bmi fi3a                ; a second point ends the number
        dec FINPT
        bra fi2
fi4:    cmp #'E'
        beq fi4a
fi3a:   jmp FINEND
fi4a:
        jsr CHRGET
        jsr SIGNCH
        stx EXPSGN
fi5:    bcs fi5x
        and #$0F
        sta STICKY
        lda EXPVAL              ; EXPVAL := 10 EXPVAL + digit, at most 120
        cmp #12
        bcs fi5b
        asl a
        sta EXPVAL
        asl a
        asl a
        adc EXPVAL
        adc STICKY
        .byte $2C               ; BIT abs: skips the next LDA
fi5b:   lda #120
        sta EXPVAL
        jsr CHRGET
        bra fi5
fi5x:   jmp FINEXPX

; ---- statements: low resolution --------------------------------------------

ST_GR:  jsr SETGR
        lda #0
        jmp SETCOL

ST_COLOR:
        jsr GETBYT
        txa
        jmp SETCOL

        FPAT $F2E9
        jmp HANDLERR_impl

; FIN: FINEXP += the signed exponent, held within -128..127.
FINEXPX:
        lda EXPVAL
        bit EXPSGN
        bpl fx1
        eor #$FF
        inc a
fx1:    clc
        adc FINEXP
        bvc fx2
        lda #$7F
        bit EXPSGN
        bpl fx2
        lda #$80
fx2:    sta FINEXP
        jmp FINEND

; ILLEGAL QUANTITY unless X < A.
BYTELTA:
        sta STICKY
        cpx STICKY
        bcs IQERR2
        rts
IQERR2: jmp IQERR

        FPAT $F317
        jmp RESUME_impl

ST_ROT: jsr GETBYT
        stx ROT
        rts

ST_SCALE:
        jsr GETBYT
        stx SCALE
        rts

        FPAT $F328
        jmp STKRST_impl


; HLIN x1,x2 AT y
ST_HLIN:
        jsr GETBYT
        lda #40
        jsr BYTELTA
        phx
        jsr COMBYTE
        lda #40
        jsr BYTELTA
        phx
        lda #TOK_AT
        jsr SYNCHR
        jsr GETBYT
        lda #48
        jsr BYTELTA
        pla
        ply
        jsr ORDER
        sta H2
        txa
        jmp HLINE

; VLIN y1,y2 AT x
ST_VLIN:
        jsr GETBYT
        lda #48
        jsr BYTELTA
        phx
        jsr COMBYTE
        lda #48
        jsr BYTELTA
        phx
        lda #TOK_AT
        jsr SYNCHR
        jsr GETBYT
        lda #40
        jsr BYTELTA
        pla
        ply
        jsr ORDER
        sta V2
        tya
        phx
        ply
        jmp VLINE

; The end of the area is the interpreter's (BASIC3C).

; ---- the high-resolution package, $F3D8-$F7D8 ------------------------------
; Its entries sit where machine code calls them, with the customary
; registers and cells: HGR2 $F3D8, HGR $F3E2, HCLR $F3F2, BKGND $F3F4
; (A = the colour byte) and $F3F6 (HCOLOR1), HPOSN $F411 and HPLOT $F457
; (A = y, X,Y = x low, high), HLIN $F53A (to A,X = x low, high, Y = y),
; DRAW $F601 and XDRAW $F65D (X,Y = the shape's address, A = ROT), HFNS
; $F6B9 ("x,y" at TXTPTR into X,Y and A), HCOLOR= $F6E9 and SETHCOL $F6F0
; (X = colour 0-7). The statements' parsing fills the gaps between them.

        .segment "HIRES"
        .org $F3D8

HGR2:   bit HISCR               ; page 2, full screen
        bit MIXCLR
        lda #$40
        bne hgr0
        FPAT $F3E2
HGR:    lda #$20                ; page 1, four lines of text
        bit LOWSCR
        bit MIXSET
hgr0:   sta HPAG
        bit HIRES
        bit TXTCLR
        .assert * = $F3F2, error, "HCLR"
HCLR:   lda #0                  ; the page at HPAG to black
        .assert * = $F3F4, error, "BKGND with A"
BKGNDA: sta HCOLOR1
        .assert * = $F3F6, error, "BKGND"
; BKGND: the page at HPAG (page 1 before any HGR) in HCOLOR1, the
; two-colour patterns swapped on odd byte columns as HPLOT draws them.
BKGND:  lda HPAG
        bne bk1
        lda #$20
        sta HPAG
bk1:    sta SHAPEH
        stz SHAPEL
        lda HCOLOR1
        jsr CSHIFT
        sta STICKY
        lda HCOLOR1
        ldy #0
        ldx #$20
        bra bk2
        .assert * = $F411, error, "HPOSN"
HPOSN:  sta HPOSY
        stx HPOSXL
        sty HPOSXH
        bra HPCALC

bk2:    sta (SHAPEL),y          ; even column, odd column
        iny
        pha
        lda STICKY
        sta (SHAPEL),y
        pla
        iny
        bne bk2
        inc SHAPEH
        dex
        bne bk2
        rts

; A colour byte for the next byte column: the two-colour patterns swap.
CSHIFT: pha
        and #$7F
        cmp #$2A
        beq cs1
        cmp #$55
        beq cs1
        pla
        rts
cs1:    pla
        eor #$7F
        rts

; SCRN(x,y): the token holds the bracket.
FN_SCRN:
        jsr GETBYT
        phx
        jsr COMBYTE
        phx
        jsr CHKCLS
        pla
        ply
        jsr SCRN
        jmp FLOAT

; The current point plotted, after HPOSN's work on it.
        FPAT $F452
HDOT:   jsr HPCALC
        bra HDOTP
        .assert * = $F457, error, "HPLOT"
HPLOT:  jsr HPOSN
        stz HMODE
; Plot at HNDX (in Y): HMODE 0 sets the dot in HCOLOR1, $80 complements it
; (XDRAW); with bit 6 set a dot already on counts as a collision.
HDOTP:  lda (GBASL),y
        bit HMODE
        bvc hd6
        and HMASK
        and #$7F
        beq hd7
        inc COLCNT
hd7:    lda (GBASL),y
hd6:    bit HMODE
        bmi hd8
        eor HCOLOR1             ; set: the dot and bit 7 from the colour
        and HMASK
        eor (GBASL),y
        sta (GBASL),y
        rts
hd8:    lda HMASK               ; toggle the dot, whatever the colour
        and #$7F
        eor (GBASL),y
        sta (GBASL),y
        rts
HMSKTAB:
        .byte $81,$82,$84,$88,$90,$A0,$C0

; HPOSN's work: from HPOSXL/H and HPOSY the row's base GBASL/H, the byte
; column HNDX (and Y), the dot's mask HMASK and HCOLOR1 for that column.
HPCALC: lda HPAG                ; no HGR yet: page 1, not page 0
        bne hp0
        lda #$20
        sta HPAG
hp0:    lda HPOSY               ; row base in GBASL/H
        and #7
        asl a
        asl a
        ora HPAG
        sta GBASH
        lda HPOSY
        lsr a
        lsr a
        lsr a
        and #7
        lsr a
        tsb GBASH
        lda #0
        ror a
        sta GBASL
        lda HPOSY
        and #$C0
        lsr a
        sta STICKY
        lsr a
        lsr a
        adc STICKY
        ora GBASL
        sta GBASL
        ldy #0                  ; byte column and dot: x / 7
        lda HPOSXL
        ldx HPOSXH
        beq hp1
        ldy #36                 ; 256 = 36 x 7 + 4
        clc
        adc #4
hp1:    cmp #56
        bcc hp2
        sbc #56
        pha
        tya
        adc #7                  ; carry is set: + 8
        tay
        pla
        bra hp1
hp2:    cmp #7
        bcc hp3
        sbc #7
        iny
        bra hp2
hp3:    tax
        sty HNDX
        lda HMSKTAB,x
        sta HMASK
        tya                     ; the two-colour patterns swap on odd columns
        lsr a
        lda HCOLOR
        bcc hp4
        jsr CSHIFT
hp4:    sta HCOLOR1
        rts

; One dot right (STEPX = 0) or left, wrapping at the edges.
STEPXS: bit STEPX
        bmi LEFT1
; One dot right.
RIGHT1: inc HPOSXL
        bne sx1
        inc HPOSXH
sx1:    lda HPOSXH
        beq sx9
        lda HPOSXL
        cmp #280-256
        bcc sx9
        stz HPOSXL
        stz HPOSXH
sx9:    rts
; One dot left.
LEFT1:  lda HPOSXL
        bne sx3
        ora HPOSXH
        bne sx4
        lda #<279
        sta HPOSXL
        lda #>279
        sta HPOSXH
        rts
sx4:    dec HPOSXH
sx3:    dec HPOSXL
        rts

; PLOT x,y
ST_PLOT:
        jsr GETBYT
        lda #40
        jsr BYTELTA
        phx
        jsr COMBYTE
        lda #48
        jsr BYTELTA
        txa
        ply
        jmp PLOT

        FPAT $F53A
HLIN:   sta NEWXL
        stx NEWXH
        sty NEWY
; A line from the current point to NEWX, NEWY, the start not plotted
; again; the end is the new current point.
HLINETO:
        stz HMODE
        stz STEPX               ; dx, and which way
        sec
        lda NEWXL
        sbc HPOSXL
        sta LDXL
        lda NEWXH
        sbc HPOSXH
        sta LDXH
        bcs hl1
        dec STEPX
        lda #0
        sec
        sbc LDXL
        sta LDXL
        lda #0
        sbc LDXH
        sta LDXH
hl1:    stz STEPY
        sec
        lda NEWY
        sbc HPOSY
        bcs hl2
        dec STEPY
        eor #$FF
        inc a
hl2:    sta DYV
        lda LDXH                ; mostly across, or mostly down?
        bne hlx
        lda LDXL
        cmp DYV
        bcc hly
hlx:    lda LDXL                ; across: count dx, carry dy
        sta CNTL
        lda LDXH
        sta CNTH
        lsr a
        sta ACCH
        lda LDXL
        ror a
        sta ACCL
hlx1:   lda CNTL
        ora CNTH
        beq hl9
        jsr STEPXS
        sec
        lda ACCL
        sbc DYV
        sta ACCL
        bcs hlx2
        dec ACCH
        bpl hlx2
        clc
        lda ACCL
        adc LDXL
        sta ACCL
        lda ACCH
        adc LDXH
        sta ACCH
        jsr STEPYS
hlx2:   jsr HDOT
        lda CNTL
        bne hlx3
        dec CNTH
hlx3:   dec CNTL
        bra hlx1
hly:    lda DYV                 ; down: count dy, carry dx
        sta CNTL
        stz CNTH
        lsr a
        sta ACCL
        stz ACCH
hly1:   lda CNTL
        beq hl9
        jsr STEPYS
        sec
        lda ACCL
        sbc LDXL
        sta ACCL
        bcs hly2
        dec ACCH
        bpl hly2
        clc
        lda ACCL
        adc DYV
        sta ACCL
        lda ACCH
        adc #0
        sta ACCH
        jsr STEPXS
hly2:   jsr HDOT
        dec CNTL
        bra hly1
hl9:    rts

; Y := the smaller of Y and A, A := the larger.
ORDER:  sty STICKY
        cmp STICKY
        bcs ord1
        tay
        lda STICKY
ord1:   rts

        FPAT $F601
DRAW:   stx SHAPEL              ; plot in HCOLOR1, counting collisions
        sty SHAPEH
        ldx #$40
        bra drawx

; One vector (A bits 0-2: plot flag, direction), SCALE times, turned by
; ROT to the nearest eighth of a turn (a slanted step is one across and
; one down).
SHVEC:  and #7
        tax
        lda SCALE
        sta SHREP
shv1:   cpx #4
        bcc shv2
        phx
        jsr HDOT
        plx
shv2:   txa                     ; the move, in eighths of a turn
        asl a
        clc
        adc SHQUAD
        and #7
        phx
        tax
        lda OCTX,x
        beq shv3
        bmi shv4
        jsr RIGHT1
        bra shv3
shv4:   jsr LEFT1
shv3:   lda OCTY,x
        beq shv6
        bmi shv5
        jsr DOWN1
        bra shv6
shv5:   jsr UP1
shv6:   plx
        dec SHREP
        bne shv1
        rts
; Each eighth of a turn from up, clockwise: the step across and down.
OCTX:   .byte 0, 1, 1, 1, 0, $FF, $FF, $FF
OCTY:   .byte $FF, $FF, 0, 1, 1, 1, 0, $FF

        FPAT $F65D
XDRAW:  stx SHAPEL              ; complement the dots, counting collisions
        sty SHAPEH
        ldx #$C0
drawx:  stx HMODE
; The shape at SHAPEL/H from the current point, turned by A (ROT).
        stz COLCNT
        clc                     ; the nearest eighth of a turn
        adc #4
        lsr a
        lsr a
        lsr a
        and #7
        sta SHQUAD
dr3:    lda (SHAPEL)
        beq dr9
        sta SHBYTE
        jsr SHVEC               ; bits 0-2
        lda SHBYTE
        lsr a
        lsr a
        lsr a
        sta SHBYTE
        beq dr4
        jsr SHVEC               ; bits 3-5
        lda SHBYTE
        lsr a
        lsr a
        lsr a
        beq dr4
        jsr SHVEC               ; bits 6-7: move only
dr4:    inc SHAPEL
        bne dr3
        inc SHAPEH
        bra dr3
dr9:    rts

; One dot down (STEPY = 0) or up, wrapping.
STEPYS: bit STEPY
        bmi UP1
DOWN1:  lda HPOSY
        inc a
        cmp #192
        bcc sy1
        lda #0
sy1:    sta HPOSY
        rts
UP1:    lda HPOSY
        bne sy2
        lda #192
sy2:    dec a
        sta HPOSY
        rts

        FPAT $F6B9
; HFNS: the point "x,y" at TXTPTR (0-279, 0-191): X,Y = x low and high,
; A = y.
HFNS:   jsr GETNUM
        cpx #192
        bcs hfiq
        lda LINNUM+1
        beq hf1
        cmp #1
        bne hfiq
        lda LINNUM
        cmp #280-256
        bcs hfiq
hf1:    txa
        ldx LINNUM
        ldy LINNUM+1
        rts
hfiq:   jmp IQERR

        FPAT $F6E9
; HCOLOR=n, falling into SETHCOL: HCOLOR := the byte of colour X.
ST_HCOLOR:
        jsr GETBYT
        cpx #8
        bcs hfiq
        .assert * = $F6F0, error, "SETHCOL"
SETHCOL:
        lda HCOLTAB,x
        sta HCOLOR
        rts
HCOLTAB:
        .byte $00,$2A,$55,$7F,$80,$AA,$D5,$FF

; HPLOT x,y [TO x,y ...] and HPLOT TO x,y [TO ...]
ST_HPLOT:
        cmp #TOK_TO
        beq hpt2
        jsr HFNS
        jsr HPLOT
hpt1:   jsr CHRGOT
        cmp #TOK_TO
        bne hpt9
hpt2:   jsr CHRGET
        jsr HFNS                ; X,Y = x, A = y: HLIN takes A,X = x, Y = y
        phx
        phy
        tay
        plx
        pla
        jsr HLIN
        bra hpt1
hpt9:   rts

; DRAW n [AT x,y] and XDRAW n [AT x,y]: shape n of the table at (SHAPETB),
; turned by ROT.
ST_XDRAW:
        lda #$80
        .byte $2C               ; BIT abs: skips the next LDA
ST_DRAW:
        lda #$00
        pha
        jsr GETBYT
        phx
        jsr CHRGOT
        cmp #TOK_AT
        bne sd1
        jsr CHRGET
        jsr HFNS
        jsr HPOSN
sd1:    plx
        txa
        beq sdiq
        lda (SHAPETB)           ; number of shapes in the table
        stx STICKY
        cmp STICKY
        bcc sdiq
        txa                     ; its address: the table + the offset at 2n
        asl a
        tay
        lda SHAPETB+1
        adc #0
        sta SHAPEH
        lda SHAPETB
        sta SHAPEL
        lda (SHAPEL),y
        clc
        adc SHAPETB
        tax
        iny
        bne sd2
        inc SHAPEH
sd2:    lda (SHAPEL),y
        adc SHAPETB+1
        tay
        pla
        bmi sd3
        lda ROT
        jmp DRAW
sd3:    lda ROT
        jmp XDRAW
sdiq:   jmp IQERR

; SHLOAD reads a shape table from cassette; there is none: SYNTAX, as the
; interpreter's other cassette statements give.
ST_SHLOAD:
        ldx #ERR_SYNTAX
        jmp ERROR

ST_HGR  = HGR
ST_HGR2 = HGR2

; The rest of the area is the interpreter's (BASIC3); GETARYPT stays at
; its address.
        .segment "BASIC2E"
        .org $F7D9
        jmp GETARYPT_impl

; The constants, placed by the linker beside the interpreter's tables.
        .segment "FPCONST"
        .reloc
        .include "basicfpk.inc"

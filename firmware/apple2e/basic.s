; ---------------------------------------------------------------------------
; The BASIC, $D000-$E79F of the system ROM (segments BASIC0, BASIC1): an interpreter
; that keeps Applesoft's program text, tokens, zero page, variable layout,
; error numbers and entry addresses, so DOS 3.3, BASIC.SYSTEM and machine
; code written for it run unchanged. The numbers (the 5-byte packed format,
; FAC/ARG arithmetic, FIN/FOUT) and the graphics statements live in
; basicfp.s ($E7A0-$F7FF); both sides call each other through the
; customary addresses and the names imported below.
;
; Layout: the statement table at $D000 (BASIC0, with the numbers'
; constants and a few statements after it), error texts at $D260 (an
; error's number is its text's offset), then code placed around the fixed
; entries with ORGAT (BASIC1). The keywords, the cruncher, the line
; relinker and the program mover read and write only memory: they sit in the
; internal ROM (BASICXI, after the monitor) and run through ICALL. A few
; statements sit in segments the linker places after basicfp.s's code
; (BASIC3C, BASIC3, BASIC3E).
; Statement handlers are entered with CHRGOT's character in A and return
; with RTS to NEWSTT; those that reset the stack or move TXTPTR to another
; line drop their return and jump to NEWSTT themselves.
; ---------------------------------------------------------------------------

        .include "equates.inc"
        .include "macros.inc"

        .export BASIC, BASIC2
        .export NORMAL_impl, HANDLERR_impl, RESUME_impl, STKRST_impl
        .export GETARYPT_impl, PRMSG
        .exportzp MSG_IN
        .import COUT, CROUT, GETLN, RDKEY, HOME, TABV, SETTXT, INPORT, OUTPORT
        .import PREAD, WAIT, BELL
        .import FIN, FCOMP, NEGOP, SIGN, FLOAT16
        .import ZEROFAC, NORMFAC, MUL10, SCALE10
        .export FINZERO, FINDIG, FINFLT, FINEND, SIGNCH
        .import FN_SGN, FN_INT, FN_ABS, FN_SQR, FN_RND, FN_LOG, FN_EXP
        .import FN_COS, FN_SIN, FN_TAN, FN_ATN, FN_SCRN
        .import ST_GR, ST_COLOR, ST_PLOT, ST_HLIN, ST_VLIN, ST_HGR2, ST_HGR
        .import ST_HCOLOR, ST_HPLOT, ST_DRAW, ST_XDRAW, ST_ROT, ST_SCALE
        .import ST_SHLOAD

; The numbers' entries at their customary addresses (basicfp.s).
FSUB    = $E7A7         ; (Y,A) - FAC
FSUBT   = $E7AA         ; ARG - FAC
FADD    = $E7BE         ; (Y,A) + FAC
FADDT   = $E7C1         ; ARG + FAC
FMULT   = $E97F
FMULTT  = $E982         ; ARG * FAC
CONUPK  = $E9E3         ; (Y,A) -> ARG
FDIVT   = $EA69         ; ARG / FAC
MOVFM   = $EAF9         ; (Y,A) -> FAC
MOVMF   = $EB2B         ; FAC -> (Y,X), rounded
MOVFA   = $EB53
MOVAF   = $EB63
FLOAT   = $EB93         ; signed A -> FAC
MOV1F   = $EB21         ; FAC -> TEMP1 ($93), rounded
FTEMP1  = $93
FINEXP  = $8A           ; FIN: the power of ten so far
FINSGN  = $8C           ; FIN: $FF negative
QINT    = $EBF2         ; FAC -> integer in FAC+1..FAC+4
INPRT   = $ED19         ; " IN " and CURLIN
LINPRT  = $ED24         ; A (high), X (low) in decimal
FOUT    = $ED34         ; FAC -> text at (Y,A)
FPWRT   = $EE97         ; ARG ^ FAC


; Zero page, at Applesoft's addresses.
GOWARM  = $00           ; JMP to the warm entry
USRVEC  = $0A           ; JMP for USR()
CHARAC  = $0D           ; scanning terminators
ENDCHR  = $0E
COUNT   = $0F           ; scratch counter
DIMFLG  = $10           ; DIM in progress
VALTYP  = $11           ; $FF string, $00 number
INTFLG  = $12           ; $80 integer variable
DATAFLG = $13           ; tokenizer: inside DATA
SUBFLG  = $14           ; PTRGET: $80 no arrays, $40 FN name
INPFLG  = $15           ; $00 INPUT, $40 GET, $98 READ
CPRMASK = $16           ; relational operators seen
LINNUM  = $50
TEMPPT  = $52           ; next free temporary descriptor
LASTPT  = $53           ; the last one handed out
TEMPST  = $55           ; three temporary descriptors
TEMPEND = $5E
INDEX   = $5E           ; string and scan pointer
DEST    = $60           ; copy destination
DSCTMP  = $62           ; descriptor under construction (3 bytes)
TXTTAB  = $67
VARTAB  = $69
ARYTAB  = $6B
STREND  = $6D
FRETOP  = $6F
FRESPC  = $71
MEMSIZ  = $73
CURLIN  = $75
OLDLIN  = $77
OLDTXT  = $79
DATLIN  = $7B
DATPTR  = $7D
INPTR   = $7F
VARNAM  = $81
VARPNT  = $83
FORPNT  = $85
LASTOP  = $87           ; scratch
CPRTYP  = $89
FTEMP   = $8A           ; packed operand in transit (5 bytes)
TMPLEN  = $8F
JMPADRS = $90           ; JMP (3 bytes)
HIGHDS  = $94
HIGHTR  = $96
LOWTR   = $9B
FAC     = $9D
FACMO   = $A0           ; string results: descriptor address lo
FACLO   = $A1           ;                                  hi
FACSIGN = $A2
ARGEXT  = $A4           ; the bits below ARG's mantissa
ARG     = $A5
ARGSIGN = $AA
SGNCPR  = $AB
FACEXT  = $AC
PRGEND  = $AF
CHRGET  = $B1
CHRGOT  = $B7
TXTPTR  = $B8
LOCK    = $D6
ERRFLG  = $D8
ERRLIN  = $DA
ERRPOS  = $DC
ERRNUM  = $DE
ERRSTK  = $DF
SPEEDZ  = $F1
TRCFLG  = $F2
FLASHBIT = $F3
TXTPSV  = $F4
CURLSV  = $F6
REMSTK  = $F8
DSCPTR  = $98           ; the collector's descriptor pointer
; The collector's other cells.
GCAEND  = $94           ; the end of the array being walked
GCSTR   = $96           ; the string's address (an entry: it, then DSCPTR)
GCIP    = $A3           ; the table entry before the insertion place
GCTBL   = $A5           ; the table: its first entry,
GCLIM   = $A7           ;   its spare entry,
GCEND   = $A9           ;   the end of the entries so far
GCFLOOR = $AD           ; a full table keeps no string at or below this
FBUFFR  = $0100         ; FOUT's text; LIST's keyword

; A keyword: its characters, the last one with bit 7 set.
.macro  KW s
        .repeat .strlen(s) - 1, i
        .byte .strat(s, i)
        .endrepeat
        .byte .strat(s, .strlen(s) - 1) | $80
.endmacro

; Error texts: the same form, and the offset of each is its number.
.macro  ERRTXT s
        KW s
.endmacro

; ---------------------------------------------------------------------------
; $D000 on (BASIC0): the statement table and string-space allocation; the
; keywords are in the internal ROM (BASICXI, at the end of this file).

        .segment "BASIC0"

; Tokens the interpreter names.
TK_END   = $80
TK_FOR   = $81
TK_DATA  = $83
TK_GOTO  = $AB
TK_GOSUB = $B0
TK_REM   = $B2
TK_PRINT = $BA
TK_TAB   = $C0
TK_TO    = $C1
TK_FN    = $C2
TK_SPC   = $C3
TK_THEN  = $C4
TK_AT    = $C5
TK_NOT   = $C6
TK_STEP  = $C7
TK_PLUS  = $C8
TK_MINUS = $C9
TK_GREATER = $CF
TK_EQUAL = $D0
TK_SGN   = $D2
TK_SCRN  = $D7
TK_LEFT  = $E8

; Statement handlers, token $80 onwards: address - 1 for an RTS dispatch.
; CLEAR and NEW are CLEARC and SCRTCH themselves: the stack they empty
; keeps the return to NEWSTT. TEXT is the monitor's SETTXT.
STMTAB:
        .word END-1, FOR-1, NEXT-1, DATA-1, INPUT-1, DEL-1, DIM-1, READ-1
        .word ST_GR-1, SETTXT-1, PRNUM-1, INNUM-1, CALL-1, ST_PLOT-1, ST_HLIN-1, ST_VLIN-1
        .word ST_HGR2-1, ST_HGR-1, ST_HCOLOR-1, ST_HPLOT-1, ST_DRAW-1, ST_XDRAW-1, HTAB-1, HOME-1
        .word ST_ROT-1, ST_SCALE-1, ST_SHLOAD-1, TRACE-1, NOTRACE-1, NORMAL-1, INVERSE-1, FLASH-1
        .word ST_COLOR-1, POP-1, VTAB-1, HIMEM-1, LOMEM-1, ONERR-1, RESUME-1, TAPE-1
        .word TAPE-1, SPEED-1, LET-1, GOTO-1, RUN-1, IF-1, RESTOR-1, AMPER-1
        .word GOSUB-1, RETURN-1, REM-1, STOP-1, ON-1, WAITS-1, TAPE-1, TAPE-1
        .word DEF-1, POKE-1, PRINT-1, CONT-1, LIST-1, CLEARC-1, GET-1, SCRTCH-1

; ---------------------------------------------------------------------------
; Error texts; an error's number (ERRNUM, X at ERROR) is its offset here.

; A bytes of string space: DSCTMP = length and address, FRESPC too.
STRSPA: sta DSCTMP
        jsr GETSPA
        lda FRESPC
        sta DSCTMP+1
        lda FRESPC+1
        sta DSCTMP+2
        rts

GETSPA: ldx #1                  ; one collection allowed
@try:   pha
        eor #$FF
        sec
        adc FRETOP
        tay
        lda FRETOP+1
        sbc #0
        bcc @full
        cmp STREND+1
        bcc @full
        bne @ok
        cpy STREND
        bcc @full
@ok:    sta FRETOP+1
        sta FRESPC+1
        sty FRETOP
        sty FRESPC
        pla
        rts
@full:  pla
        dex
        bmi :+
        pha
        jsr GARBAG
        pla
        ldx #0
        bra @try
:       jmp MEMERR


VTAB:   jsr GETBYT
        dex
        cpx #24
        bcs :+
        txa
        jmp TABV
:       jmp ILLQ

        .segment "BASIC1"
        .org $D260
ERRTAB:
        ERRTXT "NEXT WITHOUT FOR"   ; 0
        ERRTXT "SYNTAX"             ; 16
        ERRTXT "RETURN WITHOUT GOSUB" ; 22
        ERRTXT "OUT OF DATA"        ; 42
        ERRTXT "ILLEGAL QUANTITY"   ; 53
        ERRTXT "OVERFLOW"           ; 69
        ERRTXT "OUT OF MEMORY"      ; 77
        ERRTXT "UNDEF'D STATEMENT"  ; 90
        ERRTXT "BAD SUBSCRIPT"      ; 107
        ERRTXT "REDIM'D ARRAY"      ; 120
        ERRTXT "DIVISION BY ZERO"   ; 133
        ERRTXT "ILLEGAL DIRECT"     ; 149
        ERRTXT "TYPE MISMATCH"      ; 163
        ERRTXT "STRING TOO LONG"    ; 176
        ERRTXT "FORMULA TOO COMPLEX" ; 191
        ERRTXT "CAN'T CONTINUE"     ; 210
        ERRTXT "UNDEF'D FUNCTION"   ; 224
MSG_ERROR = * - ERRTAB
        ERRTXT " ERROR"
MSG_IN  = * - ERRTAB
        ERRTXT " IN "
MSG_BREAK = * - ERRTAB
        ERRTXT "BREAK"

E_NEXT   = 0
E_SYNTAX = 16
E_RETURN = 22
E_DATA   = 42
E_ILLQ   = 53
E_MEMORY = 77
E_UNDEF  = 90
E_SUBSCR = 107
E_REDIM  = 120
E_DIRECT = 149
E_TYPE   = 163
E_LONG   = 176
E_COMPLEX = 191
E_CONT   = 210
E_UNDEFFN = 224
E_INPUT  = 254
E_CTRLC  = 255

        .assert E_UNDEFFN + ERRTAB = MSG_ERROR + ERRTAB - 16, error, "error table"

; Print the text at ERRTAB + X (its last character has bit 7 set).
PRMSG:  lda ERRTAB,x
        pha
        jsr OUTDO
        inx
        pla
        bpl PRMSG
        rts


; ---------------------------------------------------------------------------
; Block moves and the memory check.


; A new temporary from DSCTMP; FAC points at it.
PUTNEW: ldx TEMPPT
        cpx #TEMPEND
        bne :+
        ldx #E_COMPLEX
        jmp ERROR
:       lda DSCTMP
        sta 0,x
        lda DSCTMP+1
        sta 1,x
        lda DSCTMP+2
        sta 2,x
        stx FACMO
        stz FACLO
        stx LASTPT
        inx
        inx
        inx
        stx TEMPPT
        lda #$FF
        sta VALTYP
        rts

        ORGAT $D393
BLTU:   jsr REASON              ; room up to Y,A, which becomes STREND
        sta STREND
        sty STREND+1
; Move [LOWTR, HIGHTR) to end just below HIGHDS, top byte first; HIGHDS is
; left at the block's new start.
BLTU2:  lda HIGHTR
        cmp LOWTR
        bne @mv
        lda HIGHTR+1
        cmp LOWTR+1
        beq @done
@mv:    lda HIGHTR
        bne :+
        dec HIGHTR+1
:       dec HIGHTR
        lda HIGHDS
        bne :+
        dec HIGHDS+1
:       dec HIGHDS
        lda (HIGHTR)
        sta (HIGHDS)
        bra BLTU2
@done:  rts


; The text at Y,A (low in A) up to a quote or 0 (STRLT2: up to CHARAC,
; ENDCHR or 0) as a temporary; text in pages 0-2 is copied, text elsewhere
; (the program) is pointed at. INDEX stays at the text, DSCTMP = length.
STRLIT: ldx #'"'
        stx CHARAC
        stx ENDCHR
STRLT2: sta INDEX
        sty INDEX+1
        ldy #$FF
:       iny
        lda (INDEX),y
        beq :+
        cmp CHARAC
        beq :+
        cmp ENDCHR
        bne :-
:       sty DSCTMP
@keep:  lda INDEX
        sta DSCTMP+1
        lda INDEX+1
        sta DSCTMP+2
        jmp PUTNEW

        ORGAT $D3E3
REASON: cpy FRETOP+1
        bcc @ok
        bne @gc
        cmp FRETOP
        bcc @ok
@gc:    pha
        phy
        ldx #9                  ; the collector uses the move pointers
:       lda LOWTR-8,x           ; $93-$9C
        pha
        dex
        bpl :-
        jsr GARBAG
        ldx #0
:       pla
        sta LOWTR-8,x
        inx
        cpx #10
        bne :-
        ply
        pla
        cpy FRETOP+1
        bcc @ok
        bne MEMERR
        cmp FRETOP
        bcs MEMERR
@ok:    rts

        ORGAT $D412
ERROR:  stz DIMFLG              ; a DIM the error stopped is over
        bit ERRFLG              ; ONERR while running takes the error
        bpl :+
        ldy CURLIN+1
        iny
        beq :+
        jmp HANDLERR
:       jmp ERRMSG
MEMERR: ldx #E_MEMORY
        bne ERROR
SNERR:  ldx #E_SYNTAX
        bne ERROR
ILLQ:   ldx #E_ILLQ
        bne ERROR
TYPERR: ldx #E_TYPE
        bne ERROR
UNDSTM: ldx #E_UNDEF
        bne ERROR
BADSUB: ldx #E_SUBSCR
        bne ERROR

; ---------------------------------------------------------------------------
; The direct-mode loop: "]" through GETLN, then a numbered line is stored
; and anything else runs from the input buffer.

        ORGAT $D43C
RESTRT: jsr CRIF                ; DOS's warm entry: a fresh line first
        ; BASIC.SYSTEM's entry
MAINLP: ldx #$F8
        txs
        lda #$DD                ; "]" in PROMPT marks direct mode
        sta PROMPT
        ldx #$FF
        stx CURLIN+1
        lda #TEMPST
        sta TEMPPT
        jsr INLINE
        jsr SETIN
        jsr CHRGET
        bcs @direct
        jsr LINGET
        jsr PARSE
        jsr INSLIN
        bra MAINLP
@direct:
        ldx #0
        jsr PARSE0
        jsr SETIN
        jmp EXECST


; NEXT [v[,w...]]: frame at S+1: token, var, TXTPTR, CURLIN, step's sign,
; step (5), limit (5).
NEXT:   pla
        pla
        jsr CHRGOT
NEXT1:  bne @var
        stz FORPNT+1
        bra @find
@var:   jsr PTRGET
        sta FORPNT
        sty FORPNT+1
@find:  jsr FNDFOR
        cmp #TK_FOR
        beq :+
        ldx #E_NEXT
        jmp ERROR
:       txs
        stx LASTOP
        lda $0102,x
        ldy $0103,x
        sta FORPNT
        sty FORPNT+1
        jsr MOVFM
        lda LASTOP
        clc
        adc #$09
        ldy #$01
        jsr FADD
        ldx FORPNT
        ldy FORPNT+1
        jsr MOVMF
        lda LASTOP
        clc
        adc #$0E
        ldy #$01
        jsr FCOMP
        ldx LASTOP
        cmp $0108,x
        beq @done
        lda $0104,x
        sta TXTPTR
        lda $0105,x
        sta TXTPTR+1
        lda $0106,x
        sta CURLIN
        lda $0107,x
        sta CURLIN+1
        jmp NEWSTT
@done:  txa
        clc
        adc #18
        tax
        txs
        jsr CHRGOT
        cmp #','
        bne :+
        jsr CHRGET
        bra NEXT1
:       jmp NEWSTT


LEN:    jsr FREFAC
        tay
        jmp SNGFLT

        ORGAT $D4F2
LOADED: jsr LNKPRG
        jsr CLEARC
        jmp RESTRT

; ---------------------------------------------------------------------------
; Line search, NEW, RUN's set-up, CLEAR.

; Find line LINNUM from TXTTAB (FNDLNC: from the line at X,A). C set: LOWTR
; at its link; C clear: LOWTR at the first higher line or the end link.

; Crunch the line from IN + X (from TXTPTR for a numbered line) into tokens
; at IN: spaces dropped outside quotes, REM and DATA text kept as typed,
; keywords and names taken in either case and kept in capitals. Y = its
; length. CRUNCH reads only IN and the keywords, so it runs in the internal
; ROM, INTCXROM on around it and back as the caller had it.
PARSE:  lda TXTPTR
        sec
        sbc #<IN
        tax
PARSE0: ldy #<CRUNCH
        sty JMPADRS+1
        ldy #>CRUNCH
        sty JMPADRS+2
        jmp ICALL

; The expression after the comma may PEEK: PEEK keeps LINNUM.
POKE:   jsr GETNUM
        txa
        sta (LINNUM)
        rts

TRACE:  sec                     ; BASIC.SYSTEM relies on $4A becoming $A5
        ror TRCFLG
        rts
NOTRACE:
        lsr TRCFLG
        rts

; DEF FN name(arg) = expression. The entry holds the expression's text
; address and the argument variable's value address.
DEF:    jsr ERRDIR
        lda #TK_FN
        jsr SYNCHR
        jsr FNNAME
        lda VARPNT+1
        pha
        lda VARPNT
        pha
        jsr CHKOPN
        lda #$80
        sta SUBFLG
        jsr PTRGET              ; a real variable only (PTRNAM)
        jsr CHKNUM
        jsr CHKCLS
        lda #TK_EQUAL
        jsr SYNCHR
        pla
        sta INDEX
        pla
        sta INDEX+1
        ldy #0
        lda TXTPTR
        sta (INDEX),y
        iny
        lda TXTPTR+1
        sta (INDEX),y
        iny
        lda VARPNT
        sta (INDEX),y
        iny
        lda VARPNT+1
        sta (INDEX),y
        jmp DATA

        ORGAT $D566
; RUN for machine code (a program's &RUN): ONERR off, the variables and
; the stack cleared, then the program from its first line.
RUNPRG: stz ERRFLG
        jsr SETPTRS
        jmp NEWSTT


; VAL(s): FIN on the string's text, a 0 put after it for the while.
VAL:    jsr FREFAC
        ldx TXTPTR
        phx
        ldx TXTPTR+1
        phx
        clc
        adc INDEX
        sta TXTPTR              ; for now: the byte after the text
        lda INDEX+1
        adc #0
        sta TXTPTR+1
        lda (TXTPTR)
        pha
        lda TXTPTR
        pha
        lda TXTPTR+1
        pha
        lda #0
        sta (TXTPTR)
        lda INDEX
        sta TXTPTR
        lda INDEX+1
        sta TXTPTR+1
        jsr CHRGOT
        jsr FIN
        pla
        sta INDEX+1
        pla
        sta INDEX
        pla
        sta (INDEX)
        pla
        sta TXTPTR+1
        pla
        sta TXTPTR
        stz VALTYP
        rts

; DEL a,b: the lines a to b go; then, as after LOAD, the links, the
; variables cleared and the prompt (a program stops there).
DEL:    jsr LINGET
        jsr FNDLIN
        lda LOWTR
        pha
        lda LOWTR+1
        pha
        jsr CHKCOM
        jsr LINGET
        jsr CHRGOT
        beq :+
        jmp SNERR
:       jsr FNDLIN              ; past line b: the first line above it
        bcc :+
        lda (LOWTR)
        tax
        ldy #1
        lda (LOWTR),y
        sta LOWTR+1
        stx LOWTR
:       pla
        sta DEST+1
        pla
        sta DEST
        lda LOWTR
        sta INDEX
        cmp DEST
        lda LOWTR+1
        sta INDEX+1
        sbc DEST+1
        bcc :+                  ; b below a: nothing goes
        jsr MOVEDN
        lda DEST
        ldy DEST+1
        jsr SETEND
:       jmp LOADED

FRE:    jsr GARBAG
        lda FRETOP
        sec
        sbc STREND
        tay
        lda FRETOP+1
        sbc STREND+1
        jmp GIVAYF

; SPEED=n: the delay after each character is 255 - n (255 none).
SPEED:  jsr GETBYT
        txa
        eor #$FF
        sta SPEEDZ
        rts

; GETARYPT: the array named at TXTPTR; C set and LOWTR at its name, or C
; clear and LOWTR at STREND when there is none.
GETARYPT_impl:
        jsr PTRNAM
        jmp FINDARY


        ORGAT $D61A
FNDLIN: lda TXTTAB
        ldx TXTTAB+1
FNDLNC: ldy #1
        sta LOWTR
        stx LOWTR+1
        lda (LOWTR),y
        beq @no
        ldy #3
        lda LINNUM+1
        cmp (LOWTR),y
        bcc @no
        bne @next
        dey
        lda LINNUM
        cmp (LOWTR),y
        bcc @no
        beq @yes
@next:  ldy #1
        lda (LOWTR),y
        tax
        lda (LOWTR)
        bra FNDLNC
@no:    clc
@yes:   rts


POS:    ldy CH
        jmp SNGFLT

        ORGAT $D64B
SCRTCH: lda #0
        tay
        sta (TXTTAB),y
        iny
        sta (TXTTAB),y
        lda TXTTAB
        clc
        adc #2
        sta VARTAB
        sta PRGEND
        lda TXTTAB+1
        adc #0
        sta VARTAB+1
        sta PRGEND+1
        FALLTO $D665
SETPTRS:
        jsr STXTPT
        lda #0
        sta PROMPT              ; not "]": a program runs
        .assert * = $D66C, error, "CLEARC" 
CLEARC: lda VARTAB
        ldy VARTAB+1
        sta ARYTAB
        sty ARYTAB+1
        sta STREND
        sty STREND+1
        lda MEMSIZ
        ldy MEMSIZ+1
        sta FRETOP
        sty FRETOP+1
        jsr RESTOR
        .assert * = $D683, error, "STKINI"
; Empty the stack and the temporaries, keeping the caller's return.
STKINI: ldx #TEMPST
        stx TEMPPT
        pla
        tay
        pla
        ldx #$F8
        txs
        pha
        tya
        pha
        lda #0
        sta OLDTXT+1
        sta SUBFLG
        rts
        .assert * = $D697, error, "STXTPT"
STXTPT: clc
        lda TXTTAB
        adc #$FF
        sta TXTPTR
        lda TXTTAB+1
        adc #$FF
        sta TXTPTR+1
        rts

; ---------------------------------------------------------------------------
; The statement loop. TXTPTR is at the ":" or the 0 before the statement.

; AND, OR: true is 1, false 0.
LOGIC:  jsr POPFT               ; the left operand, packed
        ldy #0
        lda FTEMP
        ldx CPRTYP
        cpx #TK_PLUS+5          ; AND
        bne @or
        tax
        beq TRUTH               ; 0 AND x
        bra @right
@or:    tax
        beq @right              ; 0 OR x is as x
        iny
        bra TRUTH
@right: lda FAC
        beq TRUTH
        iny
TRUTH:  jsr SNGFLT              ; Y = 1 or 0
        jmp ELOOP

; A comparison: FCOMP gives the sign of right - left.
RELNUM: jsr POPFT               ; the left operand, packed
        lda #<FTEMP
        ldy #>FTEMP
        jsr FCOMP
RELRES: tax
        inx
        lda RELMASK,x
        and CPRTYP
        beq :+
        lda #1
:       tay
        bra TRUTH

; The left operand is a string.
LSTR:   jsr CHKSTR
        pla
        sta LASTOP
        pla
        sta LASTOP+1
        lda CPRTYP
        cmp #TK_PLUS
        beq CONCAT
        bcc :+
        jmp TYPERR
:       jsr FREFAC              ; right, the newer temporary, first
        sta TMPLEN
        lda INDEX
        sta DEST
        lda INDEX+1
        sta DEST+1
        lda LASTOP
        ldy LASTOP+1
        jsr FRETMP
        tax                     ; left length
        ldy #0
@cmp:   txa
        beq @lend
        cpy TMPLEN
        beq @gt                 ; right ran out first: left is greater
        lda (INDEX),y
        cmp (DEST),y
        bcc @lt
        bne @gt
        iny
        dex
        bra @cmp
@lend:  cpy TMPLEN
        beq @eq
@lt:    lda #1                  ; right > left
        bra RELRES
@eq:    lda #0
        bra RELRES
@gt:    lda #$FF
        bra RELRES

CONCAT: ldy #0
        lda (LASTOP),y
        clc
        adc (FACMO),y
        bcc :+
        ldx #E_LONG
        jmp ERROR
:       jsr STRSPA
        lda FRESPC
        sta DEST
        lda FRESPC+1
        sta DEST+1
        jsr FREFAC              ; right
        sta FTEMP
        lda INDEX
        sta FTEMP+1
        lda INDEX+1
        sta FTEMP+2
        lda LASTOP
        ldy LASTOP+1
        jsr FRETMP              ; left
        jsr MOVSTR
        lda FTEMP+1
        sta INDEX
        lda FTEMP+2
        sta INDEX+1
        lda FTEMP
        jsr MOVSTR
        jsr PUTNEW
        jmp ELOOP


; ---------------------------------------------------------------------------
; Byte and address arguments.

; From TXTPTR (a ":" or a line's 0) to the next DATA statement: TXTPTR at
; its token, DATLIN its line.
FNDDATA:
@l:     lda (TXTPTR)
        bne @stmt
        ldy #2
        lda (TXTPTR),y
        bne :+
        ldx #E_DATA
        jmp ERROR
:       iny
        lda (TXTPTR),y
        sta DATLIN
        iny
        lda (TXTPTR),y
        sta DATLIN+1
        jsr ADDON
@stmt:  jsr CHRGET
        cmp #TK_DATA
        beq :+
        jsr DATA
        bra @l
:       rts

; FIN's sign (basicfp.s): a sign at the current character is skipped, X :=
; $FF for minus, else 0; A and the flags then as CHRGOT leaves them.
SIGNCH: ldx #0
        cmp #'-'
        beq @m
        cmp #TK_MINUS
        beq @m
        cmp #'+'
        beq @p
        cmp #TK_PLUS
        beq @p
        jmp CHRGOT
@m:     dex
@p:     jmp CHRGET

; The operand PUSHFAC put on the stack into FTEMP.
POPFT:  ply
        plx
        pla
        sta FTEMP
        pla
        sta FTEMP+1
        pla
        sta FTEMP+2
        pla
        sta FTEMP+3
        pla
        sta FTEMP+4
        phx
        phy
        rts

; TXTPTR just before the input line.
SETIN:  lda #<(IN - 1)
        sta TXTPTR
        lda #>(IN - 1)
        sta TXTPTR+1
        rts
        ORGAT $D7D2
NEWSTT: tsx
        stx REMSTK
        jsr ISCNTC
        lda TXTPTR
        ldy TXTPTR+1
        ldx CURLIN+1
        inx
        beq :+
        sta OLDTXT              ; where CONT and RESUME come back to
        sty OLDTXT+1
:       lda (TXTPTR)
        beq NEXTLN
        cmp #':'
        beq EXECST
        bne SYNERR
NEXTLN: ldy #2                  ; the next line's link, high byte
        lda (TXTPTR),y
        beq ENDPRG
        iny
        lda (TXTPTR),y
        sta CURLIN
        iny
        lda (TXTPTR),y
        sta CURLIN+1
        tya
        clc
        adc TXTPTR
        sta TXTPTR
        bcc EXECST
        inc TXTPTR+1
        FALLTO $D80C
EXECST: bit TRCFLG
        bpl GO
        .assert * = $D810, error, "trace call"
        jsr TRACEPR             ; returns to $D812 + 1
GO:     jsr CHRGET
        bra GO2
; A fresh line unless the cursor is at its start.
CRIF:   lda CH
        beq :+
        jmp CRDO
:       rts
        FALLTO $D820
GO2:    jsr EXECUTE
        jmp NEWSTT
EXRTS:  rts
        FALLTO $D828
; EXECUTE: the statement whose first character is in A, flags as CHRGOT
; left them: a token through STMTAB, anything else an assignment.
EXECUTE:
        beq EXRTS               ; ":" or the line's end
        asl a                   ; C: a token; A: its offset in STMTAB
        bcc @let
        cmp #$80                ; tokens from $C0 are not statements
        bcs SYNERR
        tay
        lda STMTAB+1,y
        pha
        lda STMTAB,y
        pha
        jmp CHRGET
@let:   beq EXRTS               ; a 0 with CMP #':' flags: nothing to do
        jmp LET
ENDPRG: jmp END

        ORGAT $D846
SYNERR: jmp SNERR

        .assert * = $D849, error, "RESTOR"
RESTOR: clc
        lda TXTTAB
        adc #$FF
        sta DATPTR
        lda TXTTAB+1
        adc #$FF
        sta DATPTR+1
        rts

        ORGAT $D858
ISCNTC: lda KBD
        cmp #$83
        beq :+
        rts
:       jmp CTRLC

; DOS and BASIC.SYSTEM after an error they reported: ONERR takes it with
; X as ERRNUM, otherwise back to the prompt without a message.
        ORGAT $D865
DOSERR: bit ERRFLG
        bpl :+
        ldy CURLIN+1
        iny
        beq :+
        jmp HANDLERR
:       jmp RESTRT


; ---------------------------------------------------------------------------
; LIST [a][-b], LIST [a][,b]: each line as number, blank, text, tokens as
; " WORD ". A missing a is the first line, a missing b after - or , the last.
LIST:   jsr LINGET              ; a: 0 when absent
        jsr @setb
        jsr CHRGOT
        beq @go
        cmp #TK_MINUS
        beq :+
        cmp #','
        beq :+
        jmp SNERR
:       lda LINNUM
        pha
        lda LINNUM+1
        pha
        jsr CHRGET
        jsr LINGET
        jsr @setb
        pla
        sta LINNUM+1
        pla
        sta LINNUM
        bra @go
@setb:  lda LINNUM              ; b: LINNUM, 0 meaning the end
        ldx LINNUM+1
        sta LASTOP
        stx LASTOP+1
        ora LINNUM+1
        bne :+
        dec LASTOP
        dec LASTOP+1
:       rts
@go:    jsr FNDLIN
        lda LOWTR
        sta INPTR
        lda LOWTR+1
        sta INPTR+1
@line:  ldy #1
        lda (INPTR),y
        beq @done
        ldy #3
        lda LASTOP+1
        cmp (INPTR),y
        bcc @done
        bne :+
        dey
        lda LASTOP
        cmp (INPTR),y
        bcc @done
:       jsr ISCNTC
        ldy #2
        lda (INPTR),y
        tax
        iny
        lda (INPTR),y
        jsr LINPRT
        lda #' '
        jsr OUTDO
        ldy #4
@ch:    lda (INPTR),y
        beq @eol
        bmi @tok
        jsr OUTDO
@nx:    iny
        bne @ch
@tok:   sty COUNT
        jsr PRTOKEN
        ldy COUNT
        bra @nx
@eol:   jsr CRDO
        ldy #1
        lda (INPTR),y
        tax
        lda (INPTR)
        sta INPTR
        stx INPTR+1
        bra @line
@done:  rts

        ORGAT $D912
RUN:    pla
        pla
        stz ERRFLG
        jsr CHRGOT
        bne :+
        jsr SETPTRS
        jmp NEWSTT
:       jsr CLEARC
        jsr CHRGOT
        jsr GOTO
        jmp NEWSTT


FOR:    pla                     ; FOR leaves a frame, so it does not return
        pla
        lda #$80
        sta SUBFLG
        jsr LET
        bra FORGO
        FALLTO $D93E
; GOTO's customary entry for machine code: the line number at TXTPTR.
GOTOE:  jmp GOTO
FORGO:  jsr FNDFOR              ; a loop on the same variable ends here
        cmp #TK_FOR
        bne :+
        txa
        clc
        adc #18
        tax
        txs
:       tsx
        cpx #$50
        bcs :+
        jmp MEMERR
:
        lda #TK_TO
        jsr SYNCHR
        jsr FRMNUM
        jsr PUSHFAC             ; limit
        lda #1
        jsr FLOAT
        jsr CHRGOT
        cmp #TK_STEP
        bne :+
        jsr CHRGET
        jsr FRMNUM
:       jsr PUSHFAC             ; step
        jsr SIGN
        pha
        lda CURLIN+1
        pha
        lda CURLIN
        pha
        lda TXTPTR+1
        pha
        lda TXTPTR
        pha
        lda FORPNT+1
        pha
        lda FORPNT
        pha
        lda #TK_FOR
        pha
        jmp NEWSTT


        ORGAT $D995
DATA:   jsr DATAN
        .assert * = $D998, error, "ADDON"
ADDON:  tya
        clc
        adc TXTPTR
        sta TXTPTR
        bcc CHKRTS
        inc TXTPTR+1
CHKRTS: rts
        .assert * = $D9A3, error, "DATAN"
DATAN:  ldx #':'
        .byte $2C
REMN:   ldx #0
        stx CHARAC
        ldy #0
        sty ENDCHR
@swap:  lda ENDCHR
        ldx CHARAC
        sta CHARAC
        stx ENDCHR
@scan:  lda (TXTPTR),y
        beq @ret
        cmp ENDCHR
        beq @ret
        iny
        cmp #'"'
        bne @scan
        beq @swap
@ret:   rts

; ---------------------------------------------------------------------------
; Flow statements.


; ---------------------------------------------------------------------------
; INPUT, READ, GET.
INPUT:  jsr ERRDIR
        cmp #'"'
        bne @q
        jsr TERM                ; the prompt text
        jsr STRPRT
        lda #';'
        jsr SYNCHR
        lda #$80                ; GETLN then shows no prompt of its own
        bra @in
@q:     lda #'?' | $80
@in:    sta PROMPT
        jsr INLINE
        stz INPFLG
INPUT2: lda #','                ; the byte before the line: a separator
        sta IN-1
        lda #<(IN - 1)
        sta INPTR
        lda #>(IN - 1)
        sta INPTR+1
        jmp RDVARS

READ:   lda #$98
        sta INPFLG
        lda DATPTR
        sta INPTR
        lda DATPTR+1
        sta INPTR+1
RDVARS: jsr PTRGET
        sta FORPNT
        sty FORPNT+1
        lda TXTPTR+1
        pha
        lda TXTPTR
        pha
        lda INTFLG
        pha
        lda INPTR
        sta TXTPTR
        lda INPTR+1
        sta TXTPTR+1
        jsr CHRGOT
        cmp #','
        beq @item
        bit INPFLG
        bmi @data
        lda #'?' | $80          ; more wanted: "??"
        sta PROMPT
        jsr OUTDO
        jsr INLINE
        jsr SETIN
        bra @item
@data:  jsr FNDDATA
@item:  jsr CHRGET
        bit VALTYP
        bmi @str
        jsr FIN
        jsr CHRGOT
        beq :+
        cmp #','
        bne @bad
:       pla
        sta INTFLG
        jsr LETNUM
        bra @next
@str:   ldx #','
        stx CHARAC
        ldx #':'
        stx ENDCHR
        cmp #'"'
        bne :+
        sta CHARAC              ; quoted: only the closing quote ends it
        sta ENDCHR
        inc TXTPTR
        bne :+
        inc TXTPTR+1
:       lda TXTPTR
        ldy TXTPTR+1
        jsr STRLT2
        jsr TXTEND
        pla
        jsr LETSTR
@next:  lda TXTPTR
        sta INPTR
        lda TXTPTR+1
        sta INPTR+1
        pla
        sta TXTPTR
        pla
        sta TXTPTR+1
        jsr CHRGOT
        cmp #','
        bne @done
        jsr CHRGET
        jmp RDVARS
@done:  jmp RDDONE
@bad:   bit INPFLG
        bmi @rdbad
        bit ERRFLG
        bpl :+
        ldx #E_INPUT
        jmp ERROR
:       jsr REENTR
        ldx REMSTK              ; the whole INPUT again
        txs
        lda OLDTXT
        sta TXTPTR
        lda OLDTXT+1
        sta TXTPTR+1
        jmp NEWSTT
@rdbad: lda DATLIN
        sta CURLIN
        lda DATLIN+1
        sta CURLIN+1
        jmp SNERR


; RETURN, and POP: the same GOSUB frame dropped, without going back.
POP:    sec
        .byte $24               ; skips the CLC
RETURN: clc
        ror COUNT
        lda #$FF                ; no FOR matches: skip them all
        sta FORPNT+1
        pla
        pla
        jsr FNDFOR
        txs
        cmp #TK_GOSUB
        beq :+
        ldx #E_RETURN
        jmp ERROR
:       bit COUNT
        bpl :+
        pla
        pla
        pla
        pla
        pla
        jmp NEWSTT
:       pla
        pla
        sta CURLIN
        pla
        sta CURLIN+1
        pla
        sta TXTPTR
        pla
        sta TXTPTR+1
        jsr DATA                ; past the rest of the GOSUB statement
        jmp NEWSTT

        ORGAT $DAFB
CRDO:   lda #$0D
        jmp OUTDO


; Take the string FAC points at (it must be one); see FRETMP.
FREFAC: jsr CHKSTR
        lda FACMO
        ldy FACLO
; The descriptor at Y,A: A = length (Z set for none), INDEX = its text. A
; temporary is given back, and its space too when it is the lowest string.
FRETMP: jsr POPTMP
        bcc @read
        ldy #1                  ; popped: is its text at FRETOP?
        lda (INDEX),y
        cmp FRETOP
        bne @read
        iny
        lda (INDEX),y
        cmp FRETOP+1
        bne @read
        lda (INDEX)
        clc
        adc FRETOP
        sta FRETOP
        bcc @read
        inc FRETOP+1
@read:  ldy #1
        lda (INDEX),y
        tax
        iny
        lda (INDEX),y
        pha
        lda (INDEX)
        stx INDEX
        ply
        sty INDEX+1
        tay
        rts
        ORGAT $DB3A
STROUTE:
        jmp STROUT              ; the customary entry
; Give back the descriptor at Y,A if it is the newest temporary (C set).
; INDEX = the descriptor.
POPTMP: sta INDEX
        sty INDEX+1
        cpy #0
        bne @no
        lda TEMPPT
        sec
        sbc #3
        cmp INDEX
        bne @no
        sta TEMPPT
        sbc #3
        sta LASTPT
        sec
        rts
@no:    clc
        rts

        ORGAT $DB5C
; One character to COUT: bit 7 set, FLASH's bit added to printing ones.
OUTDO:  ora #$80
        cmp #$A0
        bcc :+
        ora FLASHBIT
:       jsr OUTSPD
        and #$7F
        rts


OPPREC: .byte $79, $79, $7B, $7B, $7F, $50, $46, $64, $64, $64
RELBIT: .byte 1, 2, 4
RELMASK: .byte 1, 2, 4          ; left > right, equal, left < right
OPJMP:  .word FADDT, FSUBT, FMULTT, FDIVT, FPWRT


ONERR:  lda #TK_GOTO
        jsr SYNCHR
        lda TXTPTR
        sta TXTPSV
        lda TXTPTR+1
        sta TXTPSV+1
        lda CURLIN
        sta CURLSV
        lda CURLIN+1
        sta CURLSV+1
        lda #$80
        sta ERRFLG
        jmp REM


; ON n GOTO/GOSUB l1, l2, ...: the n-th line, or on past the statement.
ON:     jsr GETBYT
        pha                     ; the GOTO or GOSUB token
        stx COUNT               ; 0 runs off the list's end
@next:  jsr CHRGET              ; past the token or a comma
        dec COUNT
        beq @go
        jsr LINGET
        jsr CHRGOT
        cmp #','
        beq @next
@out:   pla
        jmp DATA
@go:    pla
        cmp #TK_GOSUB
        bne :+
        jmp GOSUB
:       jsr CHRGOT
        jmp GOTO


; GETLN with the line stripped to 7 bits and ended by 0 instead of CR.
INLINE: jsr GETLN
        ldy #0
@l:     lda IN,y
        and #$7F
        cmp #$0D
        bne :+
        lda #0
:       sta IN,y
        beq @r
        iny
        bne @l
@r:     rts


; After a string item: TXTPTR past its text and a closing quote.
TXTEND: lda DSCTMP
        clc
        adc INDEX
        sta TXTPTR
        lda INDEX+1
        adc #0
        sta TXTPTR+1
        jsr CHRGOT
        cmp #'"'
        bne :+
        jsr CHRGET
:       rts



HTAB:   jsr GETBYT
        txa
        bne :+
        jmp ILLQ
:       dex
        stx CH
        rts

; The integer variable at INDEX (high byte first) into FAC.
IVALUE: ldy #1
        lda (INDEX),y
        tay
        lda (INDEX)
        jmp GIVAYF

ASC:    jsr FREFAC
        bne :+
        jmp ILLQ
:       lda (INDEX)
        tay
        jmp SNGFLT


; A fresh copy of the string FAC points at (A = its length, not 0) in
; string space: DSCTMP describes it; a temporary is given back.
COPYSTR:
        jsr STRSPA
        lda FACMO
        ldy FACLO
        jsr FRETMP
        pha
        lda FRESPC
        sta DEST
        lda FRESPC+1
        sta DEST+1
        pla
        jmp MOVSTR


; The string FAC points at, through OUTDO.
STRPRT: jsr FREFAC
        tax
        ldy #0
        inx
@l:     dex
        beq @r
        lda (INDEX),y
        jsr OUTDO
        iny
        bne @l
@r:     rts


; Copy [INDEX, VARTAB) down to DEST; DEST ends past the copy (in the
; internal ROM).
MOVEDN: ldx #<MOVEDNI
        stx JMPADRS+1
        ldx #>MOVEDNI
        stx JMPADRS+2
; Run the internal-ROM routine at (JMPADRS+1) with INTCXROM on, back as the
; caller had it; A, X, Y go in and come back as it leaves them.
ICALL:  bit RDCXROM
        php
        sta SETINTCXROM
        jsr @go
        plp
        bmi :+
        sta SETSLOTCXROM
:       rts
@go:    jmp (JMPADRS+1)


; GOTO: LINNUM from the text; forward from this line when it lies ahead.
GOTO:   jsr LINGET
        jsr FNDLIN
        bcs :+
        jmp UNDSTM
:       lda LOWTR
        sbc #1
        sta TXTPTR
        lda LOWTR+1
        sbc #0
        sta TXTPTR+1
        rts


; Copy A bytes from INDEX to DEST; DEST moves past them.
MOVSTR: tax
        beq @r
        ldy #0
:       lda (INDEX),y
        sta (DEST),y
        iny
        dex
        bne :-
        tya
        clc
        adc DEST
        sta DEST
        bcc @r
        inc DEST+1
@r:     rts

; ---------------------------------------------------------------------------
; Variables. PTRGET: the variable named at TXTPTR, found or made (made as
; zero only to read it when SUBFLG has $20); VARPNT = Y,A = its value.
; SUBFLG $80: no array (FOR, DEF's argument); $40: an FN name.

CONT:   pla
        pla
        ldy OLDTXT+1
        bne :+
        ldx #E_CONT
        jmp ERROR
:       lda OLDTXT
        sta TXTPTR
        sty TXTPTR+1
        lda OLDLIN
        sta CURLIN
        lda OLDLIN+1
        sta CURLIN+1
        jmp NEWSTT


FLASH:  ldx #$7F
        lda #$40
        bne SETFLG
NORMAL:
NORMAL_impl:
        ldx #$FF
        .byte $2C               ; skips the LDX
INVERSE:
        ldx #$3F
        lda #0
SETFLG: stx INVFLG
        sta FLASHBIT
        rts


; Error: "?" text " ERROR", the bell, then the line when running.
ERRMSG: jsr CRDO
        lda #'?'
        jsr OUTDO
        jsr PRMSG
        ldx #MSG_ERROR
        jsr PRMSG
        jsr BELL
        jmp ERRIN

; Y,A (low in A) must stay below FRETOP; collect the strings once if not.

DIM:    lda #$80
        sta DIMFLG
        jsr PTRGET
        stz DIMFLG
        jsr CHRGOT
        cmp #','
        bne :+
        jsr CHRGET
        bra DIM
:       rts


; The zero-ended text at Y,A (low in A).
STROUT: sta INDEX
        sty INDEX+1
        ldy #0
@l:     lda (INDEX),y
        beq @r
        jsr OUTDO
        iny
        bne @l
@r:     rts



CHR:    jsr CONINT
        phx
        lda #1
        jsr STRSPA
        pla
        sta (FRESPC)
        jmp PUTNEW


; A = the size of one element: 5 real, 3 string, 2 integer.
ESIZE:  lda #5
        ldx VALTYP
        bpl :+
        lda #3
:       bit INTFLG
        bpl :+
        lda #2
:       rts


; PR# and IN#: the monitor takes the slot modulo 8.
PRNUM:  jsr GETBYT
        txa
        jmp OUTPORT
INNUM:  jsr GETBYT
        txa
        jmp INPORT


; The program's end (VARTAB and PRGEND) := Y,A.
SETEND: sta VARTAB
        sta PRGEND
        sty VARTAB+1
        sty PRGEND+1
        rts


; PEEK(a): LINNUM kept, as POKE, WAIT and HPLOT hold their address there.
PEEK:   lda LINNUM+1
        pha
        lda LINNUM
        pha
        jsr GETADR
        lda (LINNUM)
        tay
        pla
        sta LINNUM
        pla
        sta LINNUM+1
        jmp SNGFLT


        ORGAT $DD67
FRMNUM: jsr FRMEVL
        .assert * = $DD6A, error, "CHKNUM"
CHKNUM: clc
        .byte $24
CHKSTR: sec
CHKVAL: bit VALTYP
        bmi @str
        bcs @mis
@ok:    rts
@str:   bcs @ok
@mis:   ldx #E_TYPE
        jmp ERROR
        .assert * = $DD7B, error, "FRMEVL"
FRMEVL: lda #0
EXPR:   pha
        tsx
        cpx #$30
        bcs :+
        ldx #E_COMPLEX
        jmp ERROR
EDONE:  pla
        rts
:       jsr TERM
ELOOP:  jsr CHRGOT
        cmp #TK_PLUS
        bcc EDONE
        cmp #TK_EQUAL+2
        bcs EDONE
        tay
        lda OPPREC-TK_PLUS,y
        tsx
        cmp $0101,x
        bcc EDONE
        beq EDONE
        sta TMPLEN              ; the operator's precedence
        sty CPRTYP              ; and the operator
        cpy #TK_GREATER
        bcc @push
        lda #0                  ; > = < in any order: a mask 1, 2, 4
@rel:   ora RELBIT-TK_GREATER,y
        pha
        jsr CHRGET
        tay
        pla
        cpy #TK_GREATER
        bcc :+
        cpy #TK_EQUAL+2
        bcc @rel
:       sta CPRTYP
@push:  bit VALTYP
        bmi @pstr
        jsr PUSHFAC
        lda #0
        bra @ptyp
@pstr:  lda FACLO
        pha
        lda FACMO
        pha
        lda #$FF
@ptyp:  pha
        lda CPRTYP
        pha
        cmp #TK_PLUS
        bcc :+
        jsr CHRGET              ; past an arithmetic operator
:       ldy CPRTYP              ; the right side binds tighter than it
        lda #$64
        cpy #TK_PLUS
        bcc :+
        lda OPPREC-TK_PLUS,y
:       jsr EXPR
        pla
        sta CPRTYP
        pla                     ; the left operand's type
        bpl :+
        jmp LSTR
:
        jsr CHKNUM
        lda CPRTYP
        cmp #TK_PLUS
        bcs :+
        jmp RELNUM
:       cmp #TK_PLUS+5
        bcc :+
        jmp LOGIC
:
        sbc #TK_PLUS-1          ; C clear here: index 0-4
        asl a
        tax
        lda OPJMP,x
        sta JMPADRS+1
        lda OPJMP+1,x
        sta JMPADRS+2
        pla                     ; the left operand, packed on the stack,
        sta ARG                 ; into ARG as CONUPK unpacks it
        pla
        sta ARGSIGN
        eor FACSIGN
        sta SGNCPR
        lda ARGSIGN
        ora #$80
        sta ARG+1
        pla
        sta ARG+2
        pla
        sta ARG+3
        pla
        sta ARG+4
        stz ARGEXT
        lda FAC
        jsr JMPADRS
        jmp ELOOP


; ---------------------------------------------------------------------------
; PRINT.
PRINT:  bne PRINT1
        jmp CRDO
PRINT1: beq @ret
        cmp #TK_TAB
        beq @tab
        cmp #TK_SPC
        beq @tab
        cmp #','
        beq @comma
        cmp #';'
        beq @semi
        jsr FRMEVL
        bit VALTYP
        bmi @str
        jsr FOUT
        jsr STROUT
        bra @item
@str:   jsr STRPRT
@item:  jsr CHRGOT
        bne PRINT1
        jmp CRDO
@comma: lda CH
        cmp #24
        bcc :+
        jsr CRDO
        bra @semi
:       lda #' '
        jsr OUTDO
        lda CH
        and #$0F
        bne :-
@semi:  jsr CHRGET
        bra PRINT1
@tab:   pha
        jsr CHRGET
        jsr GETBYT
        lda #')'
        jsr SYNCHR
        pla
        cmp #TK_SPC
        beq @spc
        dex                     ; TAB(n): to column n-1, never back
        txa
        sec
        sbc CH
        bcc @sp2
        beq @sp2
        tax
@spc:   inx
@sp:    dex
        beq @sp2
        lda #' '
        jsr OUTDO
        bra @sp
@sp2:   jsr CHRGOT
        bra PRINT1
@ret:   rts



        ORGAT $DEB2
PARCHK: jsr CHKOPN
        jsr FRMEVL
        .assert * = $DEB8, error, "CHKCLS"
CHKCLS: lda #')'
        .byte $2C
CHKOPN: lda #'('
        .byte $2C
CHKCOM: lda #','
        .assert * = $DEC0, error, "SYNCHR"
SYNCHR: ldy #0
        cmp (TXTPTR),y
        bne :+
        jmp CHRGET
:       jmp SNERR


; One operand: a number, string, variable, function, (expression), or a
; unary -, + or NOT applied to one.
TERMP:  jsr CHRGET              ; a unary + means nothing
TERM:   stz VALTYP
        jsr CHRGOT
        bcs :+
@num:   jmp FIN
:       cmp #'.'
        beq @num
        jsr ISLETC
        bcs @var
        cmp #'"'
        beq @str
        cmp #'('
        beq @paren
        cmp #TK_MINUS
        beq @neg
        cmp #TK_PLUS
        beq TERMP
        cmp #TK_NOT
        beq @not
        cmp #TK_FN
        bne :+
        jmp FNCALL
:       cmp #TK_SGN
        bcc @syn
        cmp #TK_LEFT+3
        bcc FUNC
@syn:   jmp SNERR
@neg:   jsr CHRGET
        lda #$7D
        jsr EXPR
        jsr CHKNUM
        jmp NEGOP
@not:   jsr CHRGET
        lda #$5A
        jsr EXPR
        jsr CHKNUM
        ldy #0
        lda FAC
        bne :+
        iny
:       jmp SNGFLT
@paren: jsr CHRGET
        jsr FRMEVL
        jmp CHKCLS
@str:   lda TXTPTR
        ldy TXTPTR+1
        clc
        adc #1
        bcc :+
        iny
:       jsr STRLIT
        jmp TXTEND
@var:   jsr PTRGET
        ldx VALTYP
        bmi @svar
        ldx INTFLG
        bmi @ivar
        jmp MOVFM
@svar:  sta FACMO
        sty FACLO
        rts
@ivar:  sta INDEX
        sty INDEX+1
        jmp IVALUE

; Functions $D2-$EA. The handler's address goes on the stack first, so the
; argument's type check returns into it.
FUNC:   cmp #TK_SCRN
        bne :+
        jsr CHRGET
        jmp FN_SCRN
:       cmp #TK_LEFT
        bcc :+
        jmp LRMID
:
        sbc #TK_SGN-1           ; C clear: index
        asl a
        tay
        lda FNTAB+1,y
        pha
        lda FNTAB,y
        pha
        phy
        jsr CHRGET
        jsr PARCHK
        pla
        cmp #($E3 - TK_SGN) * 2 ; LEN, VAL, ASC take a string
        beq @s
        cmp #($E5 - TK_SGN) * 2
        beq @s
        cmp #($E6 - TK_SGN) * 2
        beq @s
        jmp CHKNUM
@s:     jmp CHKSTR

FNTAB:  .word FN_SGN-1, FN_INT-1, FN_ABS-1, USRVEC-1, FRE-1, FN_SCRN-1, PDL-1, POS-1
        .word FN_SQR-1, FN_RND-1, FN_LOG-1, FN_EXP-1, FN_COS-1, FN_SIN-1, FN_TAN-1, FN_ATN-1
        .word PEEK-1, LEN-1, STR-1, VAL-1, ASC-1, CHR-1


GOSUB:  tsx
        cpx #$40
        bcs :+
        jmp MEMERR
:
        pla
        pla
        lda TXTPTR+1
        pha
        lda TXTPTR
        pha
        lda CURLIN+1
        pha
        lda CURLIN
        pha
        lda #TK_GOSUB
        pha
        jsr CHRGOT
        jsr GOTO
        jmp NEWSTT


        ORGAT $DFE3
PTRGET: jsr PTRNAM
        jmp PTRFND

; ISLETC at $E07D; the cold start sits in between.

; RESUME: back to the start of the statement that failed.
RESUME:
RESUME_impl:
        lda ERRLIN
        sta CURLIN
        lda ERRLIN+1
        sta CURLIN+1
        lda ERRPOS
        sta TXTPTR
        lda ERRPOS+1
        sta TXTPTR+1
; CALL -3288 comes in here: the stack as the last error found it.
STKRST_impl:
        ldx ERRSTK
        txs
        jmp NEWSTT


        ORGAT $E000
BASIC:  jmp COLD
BASIC2: jmp RESTRT

COLD:   cld
        ldx #$FF
        txs
        ldx #<CHRCOPY           ; CHRGET into zero page
        stx JMPADRS+1
        ldx #>CHRCOPY
        stx JMPADRS+2
        jsr ICALL
        lda #$4C                ; JMP opcodes: warm entry, USR, operators
        sta GOWARM
        sta USRVEC
        sta JMPADRS
        lda #<RESTRT
        sta GOWARM+1
        lda #>RESTRT
        sta GOWARM+2
        lda #<ILLQ
        sta USRVEC+1
        lda #>ILLQ
        sta USRVEC+2
        ldx #0
        stx TRCFLG
        stx ERRFLG
        stx LOCK
        stx MEMSIZ              ; HIMEM on a page: BASIC.SYSTEM sets the high bytes
        stx $0800
        lda #$C0
        sta MEMSIZ+1
        lda #$01
        sta TXTTAB
        lda #$08
        sta TXTTAB+1
        jmp COLD2


; Token A as " WORD ": the keyword's text comes from the internal ROM.
PRTOKEN:
        ldx #<KWCOPY
        stx JMPADRS+1
        ldx #>KWCOPY
        stx JMPADRS+2
        jsr ICALL
        lda #' '
        jsr OUTDO
        ldy #0
:       lda FBUFFR,y
        pha
        jsr OUTDO
        iny
        pla
        bpl :-
        lda #' '
        jmp OUTDO

; One character to COUT, then the SPEED= delay.
OUTSPD: jsr COUT
        pha
        lda SPEEDZ
        beq :+
        jsr WAIT
:       pla
        rts

; ---------------------------------------------------------------------------
; Signed Y (low), A (high) into FAC.
        ORGAT $E07D
; C set when A is a letter.
ISLETC: cmp #'A'
        bcc :+
        sbc #'Z' + 1
        sec
        sbc #$A5
:       rts


; Store the crunched line (LINNUM, body at IN, Y bytes) in the program,
; replacing a line of that number; an empty body only deletes.
INSLIN: sty TMPLEN
        jsr FNDLIN
        bcc @ins
        lda (LOWTR)             ; the next line follows the link
        sta INDEX
        ldy #1
        lda (LOWTR),y
        sta INDEX+1
        lda LOWTR
        sta DEST
        lda LOWTR+1
        sta DEST+1
        jsr MOVEDN
        lda DEST
        ldy DEST+1
        jsr SETEND
@ins:   lda IN
        beq @fix
        lda VARTAB              ; open a gap of body + 4 at LOWTR
        sta HIGHTR
        ldy VARTAB+1
        sty HIGHTR+1
        clc
        adc TMPLEN
        bcc :+
        iny
        clc
:       adc #4
        bcc :+
        iny
:       sta HIGHDS
        sty HIGHDS+1
        jsr BLTU
        lda STREND
        ldy STREND+1
        jsr SETEND
        ldy #0
        lda #1                  ; any link: LNKPRG sets it
        sta (LOWTR),y
        iny
        sta (LOWTR),y
        iny
        lda LINNUM
        sta (LOWTR),y
        iny
        lda LINNUM+1
        sta (LOWTR),y
        ldx #0
:       iny
        lda IN,x
        sta (LOWTR),y
        inx
        cpx TMPLEN
        bne :-
@fix:   jsr LNKPRG
        jmp CLEARC


GET:    jsr ERRDIR
        jsr RDKEY
        and #$7F
        sta IN
        stz IN+1
        lda #$40
        sta INPFLG
        jmp INPUT2

        ORGAT $E10C
AYINT:  lda FAC
        cmp #$90
        bcc :+
        jmp ILLQ
:       jmp QINT


; ---------------------------------------------------------------------------
; END, STOP, BREAK.
STOP:   sec
        .byte $24               ; skips the CLC
END:    clc
ENDSTP: php
        ldx CURLIN+1
        inx
        beq :+
        lda TXTPTR              ; CONT goes on from here
        sta OLDTXT
        lda TXTPTR+1
        sta OLDTXT+1
        lda CURLIN
        sta OLDLIN
        lda CURLIN+1
        sta OLDLIN+1
:       plp
        bcs :+
        jmp RESTRT
:       jsr CRDO
        ldx #MSG_BREAK
        jsr PRMSG
ERRIN:  ldx CURLIN+1
        inx
        beq :+
        jsr INPRT
:       jmp RESTRT

CTRLC:  bit KBDSTRB
        ldx #E_CTRLC
        bit ERRFLG
        bpl STOP
        ldy CURLIN+1
        iny
        beq STOP

; ONERR: note where and why, then GOTO the ONERR line with the stack as it
; was at the statement's start.
HANDLERR:
HANDLERR_impl:
        stx ERRNUM
        lda CURLIN
        sta ERRLIN
        lda CURLIN+1
        sta ERRLIN+1
        lda OLDTXT
        sta ERRPOS
        lda OLDTXT+1
        sta ERRPOS+1
        ldx REMSTK
        stx ERRSTK
        txs
        lda #TEMPST
        sta TEMPPT
        lda TXTPSV
        sta TXTPTR
        lda TXTPSV+1
        sta TXTPTR+1
        lda CURLSV
        sta CURLIN
        lda CURLSV+1
        sta CURLIN+1
        jsr CHRGOT
        jsr GOTO
        jmp NEWSTT


; The name at TXTPTR into VARNAM, VALTYP, INTFLG; A = the next character.
PTRNAM: jsr CHRGOT
        cmp #'A'                ; ISLETC's test, here and below
        bcc @syn
        cmp #'Z'+1
        bcc :+
@syn:   jmp SNERR
:       sta VARNAM
        ldx #0
        stx VALTYP
        stx INTFLG
        stx VARNAM+1
        jsr CHRGET
        bcc @c2
        cmp #'A'
        bcc @sfx
        cmp #'Z'+1
        bcs @sfx
@c2:    sta VARNAM+1
:       jsr CHRGET              ; further letters and digits do not count
        bcc :-
        jsr ISLETC
        bcs :-
@sfx:   cmp #'$'
        bne :+
        lda #$FF
        sta VALTYP
        bra @two
:       cmp #'%'
        bne @nosfx
        bit SUBFLG              ; FOR and DEF FN take a real variable only
        bmi @syn
        lda #$80
        sta INTFLG
        ora VARNAM
        sta VARNAM
@two:   lda VARNAM+1
        ora #$80
        sta VARNAM+1
        jsr CHRGET
@nosfx: bit SUBFLG
        bvc :+
        pha
        lda VARNAM
        ora #$80
        sta VARNAM
        pla
:       rts


; Operands on the stack: FAC packed (rounded), and back into FTEMP.
PUSHFAC:
        ldx #<FTEMP
        ldy #>FTEMP
        jsr MOVMF
        ply                     ; the return address stays on top
        plx
        lda FTEMP+4
        pha
        lda FTEMP+3
        pha
        lda FTEMP+2
        pha
        lda FTEMP+1
        pha
        lda FTEMP
        pha
        phx
        phy
        rts

; ---------------------------------------------------------------------------
; Strings: temporaries, space, the collector.


; INDEX = INDEX * DEST (DEST is used up); OUT OF MEMORY past 64K. X, Y kept.
; The multiplier's bits from the low end: as many steps as it has bits.
UMUL:   stz LASTOP
        stz LASTOP+1
@l:     lsr DEST+1
        ror DEST
        bcc @n
        clc
        lda LASTOP
        adc INDEX
        sta LASTOP
        lda LASTOP+1
        adc INDEX+1
        sta LASTOP+1
        bcs @ovf
@n:     lda DEST
        ora DEST+1
        beq @d
        asl INDEX
        rol INDEX+1
        bcc @l
        bra @ovf
@d:     lda LASTOP
        sta INDEX
        lda LASTOP+1
        sta INDEX+1
        rts
@ovf:   jmp MEMERR


; A line number at TXTPTR (CHRGOT's carry clear for a digit) into LINNUM;
; 64000 and beyond are a SYNTAX ERROR.
LINGET: ldx #0
        stx LINNUM
        stx LINNUM+1
@l:     bcs @r
        sbc #$2F                ; C clear: the digit's value
        sta CHARAC
        lda LINNUM+1
        cmp #25
        bcc :+
        jmp SNERR
:       lda LINNUM
        ldy LINNUM+1
        asl LINNUM
        rol LINNUM+1
        asl LINNUM
        rol LINNUM+1
        clc
        adc LINNUM
        sta LINNUM
        tya
        adc LINNUM+1
        sta LINNUM+1
        asl LINNUM
        rol LINNUM+1
        lda LINNUM
        clc
        adc CHARAC
        sta LINNUM
        bcc :+
        inc LINNUM+1
:       jsr CHRGET
        bra @l
@r:     rts


; Re-chain the line links from TXTTAB (in the internal ROM).
LNKPRG: ldx #<LNKPRGI
        stx JMPADRS+1
        ldx #>LNKPRGI
        stx JMPADRS+2
        jmp ICALL

; HIMEM:addr: the top of string space; not below the arrays' end.
HIMEM:  jsr FRMNUM
        jsr GETADR
        lda LINNUM
        cmp STREND
        lda LINNUM+1
        sbc STREND+1
        bcc MEMER3
        lda LINNUM
        ldy LINNUM+1
        sta MEMSIZ
        sty MEMSIZ+1
        sta FRETOP
        sty FRETOP+1
        rts
MEMER3: jmp MEMERR

; DOS after LOAD: links for this TXTTAB, variables cleared above the loaded
; bytes (VARTAB as DOS set it), then the prompt.

; The array VARNAM from ARYTAB: C set and LOWTR at it, or C clear and LOWTR
; at STREND.
FINDARY:
        lda ARYTAB
        ldx ARYTAB+1
@look:  sta LOWTR
        stx LOWTR+1
        cpx STREND+1
        bne :+
        cmp STREND
        clc
        beq @r
:       lda (LOWTR)
        cmp VARNAM
        bne @nx
        ldy #1
        lda (LOWTR),y
        cmp VARNAM+1
        beq @r                  ; C set by the compare
@nx:    ldy #2
        lda (LOWTR),y
        clc
        adc LOWTR
        pha
        iny
        lda (LOWTR),y
        adc LOWTR+1
        tax
        pla
        bra @look
@r:     rts



; LOAD, SAVE, STORE, RECALL: no cassette, a SYNTAX ERROR. & is $03F5.
TAPE    = SNERR
AMPER   = $03F5
REM:    jsr REMN
        jmp ADDON
CALL:   jsr FRMNUM
        jsr GETADR
        jmp (LINNUM)

        ORGAT $E2F2
GIVAYF: stz VALTYP
        jmp FLOAT16
        ; seven spare bytes
        FALLTO $E301
SNGFLT: lda #0
        beq GIVAYF
        FALLTO $E306
ERRDIR: ldx CURLIN+1
        inx
        bne :+
        ldx #E_DIRECT
        jmp ERROR
:       rts


; An array element (or, with DIMFLG, the array's creation). Subscripts wait
; on the stack, the last one on top; the dimensions are kept in the same
; order from +5, so the first subscript varies fastest.
ARRAY:  stz COUNT
@sub:   lda VARNAM
        pha
        lda VARNAM+1
        pha
        lda VALTYP
        pha
        lda INTFLG
        pha
        lda DIMFLG
        pha
        lda COUNT
        pha
        stz DIMFLG
        jsr CHRGET
        jsr FRMNUM
        lda FACSIGN
        bpl :+
        jmp ILLQ
:       jsr AYINT
        pla
        sta COUNT
        pla
        sta DIMFLG
        pla
        sta INTFLG
        pla
        sta VALTYP
        pla
        sta VARNAM+1
        pla
        sta VARNAM
        lda FACLO
        pha
        lda FACMO
        pha
        inc COUNT
        jsr CHRGOT
        cmp #','
        beq @sub
        jsr CHKCLS
        jsr FINDARY
        bcc @new
        lda DIMFLG
        beq :+
        ldx #E_REDIM
        jmp ERROR
:       ldy #4
        lda (LOWTR),y
        cmp COUNT
        bne :+
        jmp @index
:       jmp BADSUB
@new:   jsr ESIZE
        sta INDEX
        stz INDEX+1
        lda COUNT               ; header: 5 + 2 per dimension
        asl a
        adc #5
        sta TMPLEN
        adc STREND              ; the header must fit before it is written
        ldy STREND+1
        bcc :+
        iny
:       jsr REASON
        lda STREND
        sta LOWTR
        lda STREND+1
        sta LOWTR+1
        ldy #5
        ldx COUNT
@dim:   lda #0                  ; 11 unless DIM gives it
        sta DEST+1
        lda #11
        bit DIMFLG
        bpl :+
        pla
        sta DEST+1
        pla
        clc
        adc #1
        bcc :+
        inc DEST+1
:       sta DEST
        lda DEST+1
        sta (LOWTR),y
        iny
        lda DEST
        sta (LOWTR),y
        iny
        jsr UMUL                ; INDEX = bytes of elements so far
        dex
        bne @dim
        lda INDEX               ; total = elements + header
        clc
        adc TMPLEN
        sta INDEX
        bcc :+
        inc INDEX+1
        beq @mem
:       clc
        adc LOWTR
        tax
        lda INDEX+1
        adc LOWTR+1
        bcs @mem
        tay
        txa
        jsr REASON
        sta STREND
        sty STREND+1
        ldy #0
        lda VARNAM
        sta (LOWTR),y
        iny
        lda VARNAM+1
        sta (LOWTR),y
        iny
        lda INDEX
        sta (LOWTR),y
        iny
        lda INDEX+1
        sta (LOWTR),y
        iny
        lda COUNT
        sta (LOWTR),y
        lda LOWTR               ; zero the elements
        clc
        adc TMPLEN
        sta DEST
        lda LOWTR+1
        adc #0
        sta DEST+1
@zero:  lda DEST
        cmp STREND
        bne :+
        lda DEST+1
        cmp STREND+1
        beq @zdone
:       lda #0
        sta (DEST)
        inc DEST
        bne @zero
        inc DEST+1
        bra @zero
@zdone:
        bit DIMFLG
        bpl @index
        rts
@mem:   jmp MEMERR
@index: stz INDEX               ; element number: acc * d + i, last first
        stz INDEX+1
        ldy #5
        ldx COUNT
@ix:    lda (LOWTR),y
        sta DEST+1
        iny
        lda (LOWTR),y
        sta DEST
        iny
        pla                     ; i, high byte first
        sta TMPLEN
        pla
        sta CPRTYP
        cmp DEST                ; i < d
        lda TMPLEN
        sbc DEST+1
        bcc :+
        jmp BADSUB
:       jsr UMUL
        lda INDEX
        clc
        adc CPRTYP
        sta INDEX
        lda INDEX+1
        adc TMPLEN
        sta INDEX+1
        dex
        bne @ix
        jsr ESIZE
        sta DEST
        stz DEST+1
        jsr UMUL
        tya                     ; past the header
        clc
        adc INDEX
        sta INDEX
        bcc :+
        inc INDEX+1
:       clc                     ; A: INDEX's low byte
        adc LOWTR
        sta VARPNT
        lda INDEX+1
        adc LOWTR+1
        sta VARPNT+1
        tay
        lda VARPNT
        rts


        ORGAT $E484
; The collector (GCBODY) runs mostly in the internal ROM: it reads and
; writes only memory below HIMEM, and raises no error.
GARBAG: bit RDCXROM
        php
        sta SETINTCXROM
        jsr GCBODY
        plp
        bmi :+
        sta SETSLOTCXROM
:       rts


; LEFT$(s,n) RIGHT$(s,n) MID$(s,n[,m]).
LRMID:  pha
        jsr CHRGET
        jsr CHKOPN
        jsr FRMEVL
        jsr CHKSTR
        pla
        tax
        lda FACLO
        pha
        lda FACMO
        pha
        phx
        jsr COMBYTE
        phx
        ldx #255
        jsr CHRGOT
        cmp #','
        bne :+
        jsr COMBYTE
:       jsr CHKCLS
        stx TMPLEN              ; m
        pla
        sta COUNT               ; n
        pla
        sta CPRTYP              ; the function
        pla
        sta LASTOP
        pla
        sta LASTOP+1
        lda COUNT
        bne :+
        jmp ILLQ
:       lda (LASTOP)            ; L
        sta FTEMP
        ldy COUNT
        ldx CPRTYP
        cpx #TK_LEFT+2
        bne @lr
        dey                     ; MID$ starts at n-1
        tya
        bra @st
@lr:    sty TMPLEN              ; LEFT$, RIGHT$ take n
        lda #0
        cpx #TK_LEFT
        beq @st
        lda FTEMP               ; RIGHT$ starts at L-n, or 0
        sec
        sbc COUNT
        bcs @st
        lda #0
@st:    sta FTEMP+2
        lda FTEMP               ; at most m, at most what is left
        sec
        sbc FTEMP+2
        bcs :+
        lda #0
:       cmp TMPLEN
        bcc :+
        lda TMPLEN
:       sta FTEMP+1
@go:    lda FTEMP+1
        jsr STRSPA
        lda LASTOP
        ldy LASTOP+1
        jsr FRETMP
        lda FRESPC
        sta DEST
        lda FRESPC+1
        sta DEST+1
        lda INDEX
        clc
        adc FTEMP+2
        sta INDEX
        bcc :+
        inc INDEX+1
:       lda FTEMP+1
        jsr MOVSTR
        jmp PUTNEW


; ---------------------------------------------------------------------------
; Assignment.
LET:    jsr PTRGET
        sta FORPNT
        sty FORPNT+1
        lda #TK_EQUAL
        jsr SYNCHR
        lda INTFLG
        pha
        lda VALTYP
        pha
        lda FORPNT+1
        pha
        lda FORPNT
        pha
        jsr FRMEVL
        pla
        sta FORPNT
        pla
        sta FORPNT+1
        pla
        asl a
        jsr CHKVAL
        pla
        sta INTFLG
        bcs LETSTR
; FAC into the number at FORPNT (an integer when INTFLG says so).
LETNUM: bit INTFLG
        bmi :+
        ldx FORPNT
        ldy FORPNT+1
        jmp MOVMF
:       jsr AYINT
        ldy #0
        lda FACMO
        sta (FORPNT),y
        iny
        lda FACLO
        sta (FORPNT),y
        rts

; The string FAC points at into the descriptor at FORPNT: a temporary is
; taken over, a variable's string is copied.
LETSTR: lda FACLO
        bne @copy
        ldy #2                  ; text in pages 0-2 (input, FOUT) is copied
        lda (FACMO),y
        cmp #3
        bcc @copy
        jsr @put
        lda FACMO
        ldy FACLO
        jmp POPTMP
@copy:  lda (FACMO)
        beq @put
        jsr COPYSTR
        ldy #2
:       lda DSCTMP,y
        sta (FORPNT),y
        dey
        bpl :-
        rts
@put:   ldy #2
:       lda (FACMO),y
        sta (FORPNT),y
        dey
        bpl :-
        rts


PTRFND: ldx SUBFLG
        stz SUBFLG
        cmp #'('
        bne @simple
        cpx #0
        bne @simple             ; not for FOR, DEF and FN names
        jmp ARRAY
@simple:
        lda VARTAB
        ldy VARTAB+1
@look:  sta LOWTR
        sty LOWTR+1
        cpy ARYTAB+1
        bne :+
        cmp ARYTAB
        beq @new
:       lda (LOWTR)
        cmp VARNAM
        bne @nx
        ldy #1
        lda (LOWTR),y
        cmp VARNAM+1
        beq @found
@nx:    lda LOWTR
        ldy LOWTR+1
        clc
        adc #7
        bcc @look
        iny
        bra @look
@new:  lda STREND              ; the arrays move up by an entry
        sta HIGHTR
        lda STREND+1
        sta HIGHTR+1
        lda STREND
        clc
        adc #7
        sta HIGHDS
        ldy STREND+1
        bcc :+
        iny
:       sty HIGHDS+1
        jsr BLTU
        lda ARYTAB
        clc
        adc #7
        sta ARYTAB
        bcc :+
        inc ARYTAB+1
:       ldy #0
        lda VARNAM
        sta (LOWTR),y
        iny
        lda VARNAM+1
        sta (LOWTR),y
        lda #0
:       iny
        sta (LOWTR),y
        cpy #6
        bne :-
@found: lda LOWTR
        ldy LOWTR+1
        clc
        adc #2
        bcc @ret
        iny
@ret:   sta VARPNT
        sty VARPNT+1
        rts

; FIN's digits (basicfp.s). While the number read so far is a whole one
; that ten times a digit cannot take past 32 bits, FIN keeps it as a plain
; integer in FAC's mantissa with FACEXP 0 and adds each digit by integer
; arithmetic: exact, as the float path is on such numbers, and the same
; number once FINFLT makes it a float.
; FINZERO: FAC := 0, its mantissa too.
FINZERO:
        stz FAC+1
        stz FAC+2
        stz FAC+3
        stz FAC+4
        jmp ZEROFAC
; FAC := 10 FAC + the digit in A.
FINDIG: and #$0F
        ldx FAC
        bne @fl
        tay
        lda FAC+1
        ora FAC+2
        bne @w
        lda FAC+3
        cmp #$19
        bcs @w
        lda FAC+4               ; below 6400: 16 bits, 5n then 10n
        sta DSCTMP
        lda FAC+3
        sta DSCTMP+1
        asl FAC+4
        rol FAC+3
        asl FAC+4
        rol FAC+3
        lda FAC+4
        adc DSCTMP
        sta FAC+4
        lda FAC+3
        adc DSCTMP+1
        asl FAC+4
        rol a
        sta FAC+3
        tya
        adc FAC+4
        sta FAC+4
        bcc @r
        inc FAC+3
        rts
@w:     lda FAC+1
        cmp #$19
        bcs @big
        jsr @x2                 ; 2n to DSCTMP
        ldx #3
:       lda FAC+1,x
        sta DSCTMP,x
        dex
        bpl :-
        jsr @x2
        jsr @x2                 ; 8n + 2n: no carry out below $19000000
        clc
        ldx #3
:       lda FAC+1,x
        adc DSCTMP,x
        sta FAC+1,x
        dex
        bpl :-
        tya
        adc FAC+4
        sta FAC+4
        bcc @r
        inc FAC+3
        bne @r
        inc FAC+2
        bne @r
        inc FAC+1
@r:     rts
@x2:    asl FAC+4
        rol FAC+3
        rol FAC+2
        rol FAC+1
        rts
@big:   tya
        pha
        jsr FINFLT
        pla
@fl:    pha                     ; a float: 10 FAC, then + the digit
        jsr MUL10
        jsr MOV1F
        pla
        jsr FLOAT
        lda #<FTEMP1
        ldy #>FTEMP1
        jmp FADD
; An integer FIN still holds becomes a float.
FINFLT: lda FAC
        bne fnrts
        lda #$A0
        sta FAC
        jmp NORMFAC
; FIN's end: the digits as a float, scaled by their power of ten, signed.
FINEND: jsr FINFLT
        lda FINEXP
        jsr SCALE10
        bit FINSGN
        bpl fnrts
        jmp NEGOP
fnrts:  rts


PDL:    jsr CONINT
        jsr PREAD
        jmp SNGFLT

        ORGAT $E6F5
GTBYTC: jsr CHRGET
GETBYT: jsr FRMNUM
        .assert * = $E6FB, error, "CONINT"
CONINT: jsr AYINT
        ldx FACMO
        beq :+
        jmp ILLQ
:       ldx FACLO
        jmp CHRGOT


; A string is true when it is not empty; its temporary is given back.
IF:     jsr FRMEVL
        lda FAC
        bit VALTYP
        bpl :+
        jsr FREFAC              ; A = its length
:       tax
        jsr CHRGOT
        cmp #TK_GOTO
        beq @goto
        lda #TK_THEN
        jsr SYNCHR
        txa
        beq @false
        jsr CHRGOT
        bcs :+
        jmp GOTO
:       jmp EXECUTE
@goto:  txa
        beq @false
        jsr CHRGOT
        jmp EXECUTE
@false: jmp REM


        ORGAT $E746
GETNUM: jsr FRMNUM
        jsr GETADR
        .assert * = $E74C, error, "COMBYTE"
COMBYTE:
        jsr CHKCOM
        jmp GETBYT
        .assert * = $E752, error, "GETADR"
; FAC to 0..65535 in LINNUM (a negative number counts from 65536).
GETADR: lda FAC
        cmp #$91
        bcc :+
        jmp ILLQ
:       jsr QINT
        lda FACMO
        ldy FACLO
        sty LINNUM
        sta LINNUM+1
        rts


; Find the FOR frame of FORPNT (any FOR when FORPNT+1 is 0), skipping other
; FOR frames. X = the S that puts the frame found at S+1, A = its token.
FNDFOR: tsx
        inx
        inx
@loop:  cpx #$F8
        bcs @none
        lda $0101,x
        cmp #TK_FOR
        bne @r
        lda FORPNT+1
        beq @r0
        cmp $0103,x
        bne @skip
        lda FORPNT
        cmp $0102,x
        beq @r0
@skip:  txa
        clc
        adc #18
        tax
        bra @loop
@none:  lda #0
        rts
@r0:    lda #TK_FOR
@r:     rts


STR:    jsr FOUT              ; FOUT's buffer is used again at once: copy
        jsr STRLIT
        lda DSCTMP
        jsr COPYSTR
        jmp PUTNEW

; ---------------------------------------------------------------------------
; Statements after the numbers' constants in $D000-$D25F (BASIC0B).

        .segment "BASIC0B"
        .reloc

; FN name(x): the argument variable takes x while the expression is
; evaluated, and its own value afterwards.
FNCALL: jsr CHRGET
        jsr FNNAME
        ldy #1
        lda (VARPNT),y
        bne :+
        ldx #E_UNDEFFN
        jmp ERROR
:       lda VARPNT+1
        pha
        lda VARPNT
        pha
        jsr PARCHK
        jsr CHKNUM
        pla
        sta INDEX
        pla
        sta INDEX+1
        lda TXTPTR+1
        pha
        lda TXTPTR
        pha
        ldy #3
        lda (INDEX),y
        sta VARPNT+1
        dey
        lda (INDEX),y
        sta VARPNT
        dey
        lda (INDEX),y
        sta TXTPTR+1
        lda (INDEX)
        sta TXTPTR
        ldy #4
:       lda (VARPNT),y
        pha
        dey
        bpl :-
        lda VARPNT+1
        pha
        lda VARPNT
        pha
        ldx VARPNT
        ldy VARPNT+1
        jsr MOVMF
        jsr FRMNUM
        jsr CHRGOT
        beq :+
        jmp SNERR
:       pla
        sta INDEX
        pla
        sta INDEX+1
        ldy #0
:       pla
        sta (INDEX),y
        iny
        cpy #5
        bne :-
        pla
        sta TXTPTR
        pla
        sta TXTPTR+1
        rts

; INPUT: a number it cannot read asks for the whole statement again. The
; first statement after RUN left no OLDTXT: it is the start of line CURLIN.
REENTR: lda #<MSGREE
        ldy #>MSGREE
        jsr STROUT
        lda OLDTXT+1
        bne @r
        lda CURLIN
        sta LINNUM
        lda CURLIN+1
        sta LINNUM+1
        jsr FNDLIN
        lda LOWTR
        bne :+
        dec LOWTR+1
:       dec LOWTR
        lda LOWTR
        sta OLDTXT
        lda LOWTR+1
        sta OLDTXT+1
@r:     rts


; ---------------------------------------------------------------------------
; Statements after the numbers, below the hi-res package (BASIC3C).

        .segment "BASIC3C"
        .reloc

; LOMEM:addr: the variables start there, between the program's end and
; HIMEM:; they are cleared.
LOMEM:  jsr FRMNUM
        jsr GETADR
        lda LINNUM
        cmp MEMSIZ
        lda LINNUM+1
        sbc MEMSIZ+1
        bcs MEMER4
        lda LINNUM
        cmp PRGEND
        lda LINNUM+1
        sbc PRGEND+1
        bcc MEMER4
        lda LINNUM
        ldy LINNUM+1
        sta VARTAB
        sty VARTAB+1
        jmp CLEARC
MEMER4: jmp MEMERR

; "#line " before each statement while TRACE is on and a program runs; the
; "#" goes through one JSR to COUT, the number and blank through OUTDO.
TRACEPR:
        ldx CURLIN+1
        inx
        beq @r
        lda #'#' | $80
        ora FLASHBIT
        jsr COUT                ; a JSR: BASIC.SYSTEM looks for $D812 above it
        ldx CURLIN
        lda CURLIN+1
        jsr LINPRT
        lda #' '
        jmp OUTDO
@r:     rts


; ---------------------------------------------------------------------------
; Statements after the hi-res package (BASIC3).

        .segment "BASIC3"
        .reloc

; The FN name at TXTPTR: its entry's value at VARPNT (made empty when new).
FNNAME: lda #$40
        sta SUBFLG
        jsr PTRGET
        jmp CHKNUM

; WAIT addr,mask[,xor]: until (PEEK(addr) EOR xor) AND mask is not 0.
WAITS:  jsr GETNUM
        stx FTEMP+1
        stz FTEMP
        jsr CHRGOT
        beq @w
        lda LINNUM+1            ; the xor's expression may use them
        pha
        lda LINNUM
        pha
        phx
        jsr COMBYTE
        stx FTEMP
        pla
        sta FTEMP+1
        pla
        sta LINNUM
        pla
        sta LINNUM+1
@w:     lda (LINNUM)
        eor FTEMP
        and FTEMP+1
        beq @w
        rts

; The end of READ, INPUT, GET: READ keeps its place in the DATA; INPUT (not
; GET) with text left after its last variable says so.
RDDONE: lda INPTR
        ldy INPTR+1
        bit INPFLG
        bpl XTRIGN
        sta DATPTR
        sty DATPTR+1
        rts
XTRIGN: sta INDEX
        sty INDEX+1
        bit INPFLG
        bvs :+
        lda (INDEX)
        beq :+
        lda #<MSGXTR
        ldy #>MSGXTR
        jmp STROUT
:       rts

COLD2:  jsr NORMAL
        stz SPEEDZ
        jsr SCRTCH
        jmp RESTRT


; ---------------------------------------------------------------------------
; After the GETARYPT jump (BASIC3E).

        .segment "BASIC3E"
        .reloc

MSGREE: .byte "?REENTER", $0D, 0
MSGXTR: .byte "?EXTRA IGNORED", $0D, 0


; ---------------------------------------------------------------------------
; The internal ROM's part, $CB80 on (segment BASICXI): the keywords, the
; cruncher, the keyword lister's copy, the relinker and the mover. They touch
; only memory and raise no error; ICALL runs them with INTCXROM on.

        .segment "BASICXI"
        .reloc

; Keywords in token order, $80 END to $EA MID$.
KEYWORDS:
        KW "END"
        KW "FOR"
        KW "NEXT"
        KW "DATA"
        KW "INPUT"
        KW "DEL"
        KW "DIM"
        KW "READ"
        KW "GR"
        KW "TEXT"
        KW "PR#"
        KW "IN#"
        KW "CALL"
        KW "PLOT"
        KW "HLIN"
        KW "VLIN"
        KW "HGR2"
        KW "HGR"
        KW "HCOLOR="
        KW "HPLOT"
        KW "DRAW"
        KW "XDRAW"
        KW "HTAB"
        KW "HOME"
        KW "ROT="
        KW "SCALE="
        KW "SHLOAD"
        KW "TRACE"
        KW "NOTRACE"
        KW "NORMAL"
        KW "INVERSE"
        KW "FLASH"
        KW "COLOR="
        KW "POP"
        KW "VTAB"
        KW "HIMEM:"
        KW "LOMEM:"
        KW "ONERR"
        KW "RESUME"
        KW "RECALL"
        KW "STORE"
        KW "SPEED="
        KW "LET"
        KW "GOTO"
        KW "RUN"
        KW "IF"
        KW "RESTORE"
        KW "&"
        KW "GOSUB"
        KW "RETURN"
        KW "REM"
        KW "STOP"
        KW "ON"
        KW "WAIT"
        KW "LOAD"
        KW "SAVE"
        KW "DEF"
        KW "POKE"
        KW "PRINT"
        KW "CONT"
        KW "LIST"
        KW "CLEAR"
        KW "GET"
        KW "NEW"
        KW "TAB("
        KW "TO"
        KW "FN"
        KW "SPC("
        KW "THEN"
        KW "AT"
        KW "NOT"
        KW "STEP"
        KW "+"
        KW "-"
        KW "*"
        KW "/"
        KW "^"
        KW "AND"
        KW "OR"
        KW ">"
        KW "="
        KW "<"
        KW "SGN"
        KW "INT"
        KW "ABS"
        KW "USR"
        KW "FRE"
        KW "SCRN("
        KW "PDL"
        KW "POS"
        KW "SQR"
        KW "RND"
        KW "LOG"
        KW "EXP"
        KW "COS"
        KW "SIN"
        KW "TAN"
        KW "ATN"
        KW "PEEK"
        KW "LEN"
        KW "STR$"
        KW "VAL"
        KW "ASC"
        KW "CHR$"
        KW "LEFT$"
        KW "RIGHT$"
        KW "MID$"
        .byte 0                 ; end of the table

; CHRGET's image for zero page.
CHRGIMG:
        inc TXTPTR
        bne :+
        inc TXTPTR+1
:       lda $EA60               ; TXTPTR lives in this operand
        cmp #':'
        bcs @r
        cmp #' '
        beq CHRGIMG
        sec
        sbc #'0'
        sec
        sbc #$D0
@r:     rts
CHRGEND:
        .assert CHRGEND - CHRGIMG = 24, error, "CHRGET image"

; The image into zero page at CHRGET, from the cold start.
CHRCOPY:
        ldx #CHRGEND - CHRGIMG - 1
:       lda CHRGIMG,x
        sta CHRGET,x
        dex
        bpl :-
        rts

; The keyword of token A into FBUFFR, its last character with bit 7 set.
KWCOPY: sec
        sbc #$7F
        tax
        lda #<KEYWORDS
        sta INDEX
        lda #>KEYWORDS
        sta INDEX+1
@skip:  dex
        beq @cp
:       lda (INDEX)
        inc INDEX
        bne :+
        inc INDEX+1
:       asl a
        bcc :--
        bra @skip
@cp:    ldy #0
:       lda (INDEX),y
        sta FBUFFR,y
        iny
        asl a
        bcc :-
        rts

; Re-chain the line links from TXTTAB.
LNKPRGI: lda TXTTAB
        ldx TXTTAB+1
@line:  sta INDEX
        stx INDEX+1
        ldy #1
        lda (INDEX),y
        beq @done
        ldy #4
:       lda (INDEX),y
        beq :+
        iny
        bne :-
:       iny
        tya
        clc
        adc INDEX
        pha
        lda INDEX+1
        adc #0
        tax
        ldy #1
        sta (INDEX),y
        pla
        sta (INDEX)
        bra @line
@done:  rts

; Copy [INDEX, VARTAB) down to DEST; DEST ends past the copy.
MOVEDNI:
@loop:  lda INDEX
        cmp VARTAB
        lda INDEX+1
        sbc VARTAB+1
        bcs @done
        lda (INDEX)
        sta (DEST)
        inc INDEX
        bne :+
        inc INDEX+1
:       inc DEST
        bne @loop
        inc DEST+1
        bra @loop
@done:  rts


CRUNCH: ldy #0
        sty DATAFLG
        sty CPRMASK             ; bit 7: inside quotes
@next:  lda IN,x
        beq @end
        cmp #'"'
        bne :+
        lda #$80
        eor CPRMASK
        sta CPRMASK
        lda #'"'
        bra @copy
:       bit CPRMASK
        bmi @copy
        bit DATAFLG
        bpl @plain
        cmp #':'
        bne @copy
        stz DATAFLG
        bra @copy
@plain: cmp #' '
        bne :+
        inx
        bra @next
:       cmp #'?'
        bne :+
        lda #TK_PRINT
        inx
        bra @store
:       jsr MATCHKW
        bcs @store
        lda IN,x                ; names are kept in capitals too
        jsr UPPER
@copy:  sta IN,y
        inx
        iny
        bra @next
@store: sta IN,y
        iny
        cmp #TK_DATA
        bne :+
        sec
        ror DATAFLG
:       cmp #TK_REM
        bne @next
@rem:   lda IN,x                ; the rest as typed
        sta IN,y
        beq @end2
        inx
        iny
        bne @rem
@end:   sta IN,y
@end2:  sta IN+1,y              ; two more zeros: a direct line's end link
        sta IN+2,y
        iny                     ; Y = length with its terminator
        rts



; Try every keyword at IN + X (input spaces inside a keyword are skipped).
; C set: A = token, X past it. C clear: no keyword starts here.
MATCHKW:
        stx CHARAC
        sty COUNT
        lda #<KEYWORDS
        sta INDEX
        lda #>KEYWORDS
        sta INDEX+1
        lda #$80
        sta ENDCHR
@kw:    lda (INDEX)
        beq @none
        ldx CHARAC
        ldy #0
@ch:    lda IN,x
        cmp #' '
        bne :+
        inx
        bra @ch
:       jsr UPPER               ; keywords typed in lowercase too
        eor (INDEX),y
        asl a
        bne @fail
        lda (INDEX),y
        bmi @full
        inx
        iny
        bra @ch
@full:  inx
        lda ENDCHR
        cmp #TK_AT              ; AT before N or O is ATN or A TO
        bne @yes
:       lda IN,x
        cmp #' '
        bne :+
        inx
        bra :-
:       jsr UPPER
        cmp #'N'
        beq @fail
        cmp #'O'
        beq @fail
@yes:   ldy COUNT
        lda ENDCHR
        sec
        rts
@fail:  lda (INDEX),y
        iny
        asl a
        bcc @fail
        tya
        clc
        adc INDEX
        sta INDEX
        bcc :+
        inc INDEX+1
:       inc ENDCHR
        bra @kw
@none:  ldx CHARAC
        ldy COUNT
        clc
        rts

; A lowercase letter in A as its capital.
UPPER:  cmp #'a'
        bcc :+
        cmp #'z' + 1
        bcs :+
        and #$DF
:       rts

; ---------------------------------------------------------------------------
; The string collector, entered through GARBAG with INTCXROM on, all in
; the internal ROM: its walk and its moves after the cruncher (segment
; BASICX2), its table insertion at the end of the monitor's part
; (BASICX3), two table steps after the reset work (BASICX4).
;
; Each pass walks every descriptor (the temporaries, the simple string
; variables, the string arrays) and keeps, sorted by address from the
; highest down, the strings still to pack (text in [STREND, FRESPC)) in a
; table in the free space between STREND and FRETOP; then it moves them up
; below FRESPC in that order and points their descriptors at the new place.
; When the table holds them all, as it does whenever the free space has
; four bytes for each and four more, one pass packs everything; with less
; room a pass packs the highest that fit, and with hardly any the table is
; eight bytes on the stack, a string a pass. The table's last entry is a
; spare: an insertion into a full table pushes the lowest string into it,
; and it is not kept. Moving from the highest down, each string goes up
; over garbage or over its own old place only.
; Zero page: FRESPC, DSCPTR, LOWTR, $94-$97, ARG's cells $A3-$AA and
; $AD-$AE; INDEX, DEST and the FAC are left as they were.


        .segment "BASICX2"
        .reloc

GCBODY: lda MEMSIZ
        sta FRESPC
        lda MEMSIZ+1
        sta FRESPC+1
        tsx                     ; eight bytes of stack: a table of one
        txa
        sec
        sbc #8
        tax
        txs
GCPASS: lda FRETOP              ; room: the free space in whole entries,
        sec                     ; less the spare
        sbc STREND
        and #$FC
        tay
        lda FRETOP+1
        sbc STREND+1
        bne @gap
        cpy #8
        bcs @gap
        tsx                     ; too little: the stack's eight bytes
        inx
        stx GCTBL
        lda #1
        sta GCTBL+1
        lda #0
        ldy #8
        bra @lim
@gap:   ldx STREND
        stx GCTBL
        ldx STREND+1
        stx GCTBL+1
@lim:   sta GCLIM+1             ; GCLIM := GCTBL + A:Y - 4
        tya
        sec
        sbc #4
        bcs :+
        dec GCLIM+1
:       clc
        adc GCTBL
        sta GCLIM
        lda GCLIM+1
        adc GCTBL+1
        sta GCLIM+1
        lda GCTBL
        sta GCEND
        lda GCTBL+1
        sta GCEND+1
        lda STREND              ; no string below STREND is in string space
        sta GCFLOOR
        lda STREND+1
        sta GCFLOOR+1
        lda #TEMPST             ; the temporaries
        sta DSCPTR
        stz DSCPTR+1
@t:     lda DSCPTR
        cmp TEMPPT
        beq @vars
        jsr GCVIS3
        bra @t
@vars:  lda VARTAB              ; the simple variables, 7 bytes each
        ldx VARTAB+1
@v:     sta DSCPTR
        stx DSCPTR+1
        cpx ARYTAB+1
        bne :+
        cmp ARYTAB
        beq @arys
:       lda (DSCPTR)
        bmi @vn
        ldy #1
        lda (DSCPTR),y
        bpl @vn
        lda #2
        jsr GCADD
        jsr GCVIS
        lda #5
        bra @vadd
@vn:    lda #7
@vadd:  clc
        adc DSCPTR
        ldx DSCPTR+1
        bcc @v
        inx
        bra @v
@arys:  sta LOWTR               ; the arrays
        stx LOWTR+1
        cpx STREND+1
        bne :+
        cmp STREND
        beq @move
:       ldy #2
        lda (LOWTR),y
        clc
        adc LOWTR
        sta GCAEND
        iny
        lda (LOWTR),y
        adc LOWTR+1
        sta GCAEND+1
        lda (LOWTR)
        bmi @anext
        ldy #1
        lda (LOWTR),y
        bpl @anext
        ldy #4
        lda (LOWTR),y
        asl a
        adc #5
        adc LOWTR
        sta DSCPTR
        lda LOWTR+1
        adc #0
        sta DSCPTR+1
@e:     lda DSCPTR
        cmp GCAEND
        lda DSCPTR+1
        sbc GCAEND+1
        bcs @anext
        jsr GCVIS3
        bra @e
@anext: lda GCAEND
        ldx GCAEND+1
        bra @arys
@move:  lda GCTBL               ; an empty table: all packed
        ldx GCTBL+1
        cmp GCEND
        bne :+
        cpx GCEND+1
        bne :+
        tsx                     ; the stack's table goes
        txa
        clc
        adc #8
        tax
        txs
        lda FRESPC
        sta FRETOP
        lda FRESPC+1
        sta FRETOP+1
        rts
:       jmp GCMOVE

GCADD:  clc
        adc DSCPTR
        sta DSCPTR
        bcc gcrts
        inc DSCPTR+1
gcrts:  rts

; The descriptor at DSCPTR, then DSCPTR past it.
GCVIS3: jsr GCVIS
        lda #3
        bra GCADD


; The moves: the table's strings, highest first, each to just below
; FRESPC and its descriptor after it; then the next pass.
GCMOVE: sta LOWTR
        stx LOWTR+1
@m1:    ldy #3                  ; the string's address, its descriptor
:       lda (LOWTR),y
        sta GCSTR,y
        dey
        bpl :-
        lda (DSCPTR)            ; FRESPC -= its length
        tay
        eor #$FF
        sec
        adc FRESPC
        sta FRESPC
        bcs :+
        dec FRESPC+1
:       dey                     ; the text, from its end down
        lda (GCSTR),y
        sta (FRESPC),y
        tya
        bne :-
        ldy #1
        lda FRESPC
        sta (DSCPTR),y
        iny
        lda FRESPC+1
        sta (DSCPTR),y
        lda LOWTR
        clc
        adc #4
        sta LOWTR
        bcc :+
        inc LOWTR+1
:       cmp GCEND
        bne @m1
        lda LOWTR+1
        cmp GCEND+1
        bne @m1
        jmp GCPASS

; C set when the entry at GCIP lies at or above the string.
GCCMP:  ldy #1
        lda (GCIP),y
        cmp GCSTR+1
        bne :+
        dey
        lda (GCIP),y
        cmp GCSTR
:       rts

; A string still to pack goes into the table in its place; in a full
; table the lowest falls into the spare entry.
        .segment "BASICX3"
        .reloc

GCVIS:  lda (DSCPTR)
        beq @r
        ldy #1
        lda (DSCPTR),y
        tax
        iny
        lda (DSCPTR),y
        cmp FRESPC+1
        bcc :+
        bne @r
        cpx FRESPC
        bcs @r
:       cmp GCFLOOR+1
        bcc @r
        bne :+
        cpx GCFLOOR
        bcc @r
:       stx GCSTR
        sta GCSTR+1
        jsr GCIPE
@sh:    lda GCIP                ; the lower entries move down one place
        cmp GCTBL
        lda GCIP+1
        sbc GCTBL+1
        bcc @put
        jsr GCCMP
        bcs @put
        ldy #0
:       lda (GCIP),y
        iny
        iny
        iny
        iny
        sta (GCIP),y
        dey
        dey
        dey
        cpy #4
        bne :-
        jsr GCIP4
        bra @sh
@put:   ldy #7                  ; the entry: GCSTR and DSCPTR
        ldx #3
:       lda GCSTR,x
        sta (GCIP),y
        dey
        dex
        bpl :-
        lda GCEND               ; one more, unless that was the spare
        cmp GCLIM
        bne :+
        lda GCEND+1
        cmp GCLIM+1
        bne :+
        lda (GCLIM)             ; full: what falls out sets the floor
        sta GCFLOOR
        ldy #1
        lda (GCLIM),y
        sta GCFLOOR+1
        rts
:       lda GCEND
        clc
        adc #4
        sta GCEND
        bcc @r
        inc GCEND+1
@r:     rts

; The table's steps, in the internal ROM's first pages after the reset
; work (segment BASICX4).
        .segment "BASICX4"
        .reloc

; GCIP := GCEND - 4 (GCIPE), GCIP := GCIP - 4 (GCIP4).
GCIPE:  lda GCEND
        sta GCIP
        lda GCEND+1
        sta GCIP+1
GCIP4:  lda GCIP
        sec
        sbc #4
        sta GCIP
        bcs :+
        dec GCIP+1
:       rts

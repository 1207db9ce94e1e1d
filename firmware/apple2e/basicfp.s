; The BASIC's numbers and graphics, $E7A0-$F7FF of the system ROM (segment
; BASIC2), after basic.s. Empty for now.

        .include "equates.inc"
        .include "macros.inc"

        .segment "BASIC2"
        .org $E7A0

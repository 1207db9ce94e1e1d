; Placeholder: an empty slot ROM.
        .segment "CODE"
        .byte $00

; What the package takes from the interpreter, for linking the package on
; its own: each entry just returns. Nothing of it goes into the image.
        .export NORMAL_impl, HANDLERR_impl, RESUME_impl, STKRST_impl
        .export GETARYPT_impl
        .export FINZERO, FINDIG, FINFLT, FINEND, SIGNCH
        .segment "STUB"
NORMAL_impl:
HANDLERR_impl:
RESUME_impl:
STKRST_impl:
GETARYPT_impl:
FINZERO:
FINDIG:
FINFLT:
FINEND:
SIGNCH:
        rts

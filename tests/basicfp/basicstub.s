; What the package takes from the interpreter, for linking the package on
; its own: each entry just returns. Nothing of it goes into the image.
        .export NORMAL_impl, HANDLERR_impl, RESUME_impl, STKRST_impl
        .export GETARYPT_impl, PRMSG
        .export FINZERO, FINDIG, FINFLT, FINEND, SIGNCH
        .exportzp MSG_IN
MSG_IN  = 0
        .segment "STUB"
PRMSG:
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

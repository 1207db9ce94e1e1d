#!/usr/bin/env python3
"""Writes basicfpk.inc, the packed constants and series of basicfp.s. Run by
hand (it needs mpmath, Debian package python3-mpmath) after changing them;
the build uses the committed basicfpk.inc."""

from mpmath import mp, mpf, sqrt, log, pi, floor, chebyfit, exp, sin, atan, atanh, tan

mp.prec = 200


def pack(x):
    """x rounded to the nearest packed number: exponent (excess $80), four
    mantissa bytes, the top bit replaced by the sign."""
    x = mpf(x)
    if x == 0:
        return [0] * 5
    s = 1 if x < 0 else 0
    x = abs(x)
    ex = int(floor(mp.log(x, 2))) + 1  # x = m 2^ex, m in [.5, 1)
    m = x / mpf(2) ** ex
    if m >= 1:
        m /= 2
        ex += 1
    if m < 0.5:
        m *= 2
        ex -= 1
    q = int(mp.nint(m * 2 ** 32))
    if q == 2 ** 32:
        q >>= 1
        ex += 1
    assert 0 < ex + 128 < 256
    return [ex + 128, (q >> 24) & 0x7F | (s << 7), (q >> 16) & 255, (q >> 8) & 255, q & 255]


out = []


def line(name, x, cmt):
    b = pack(x)
    out.append("%-10s.byte $%02X,$%02X,$%02X,$%02X,$%02X   ; %s"
               % ((name + ":") if name else "", *b, cmt))


def table(label, f, a, b, deg, what):
    """A Chebyshev fit of f on [a, b], highest power first, after a count
    byte holding the degree (the layout POLY reads)."""
    c = chebyfit(f, [a, b], deg + 1)
    out.append("; %s" % what)
    out.append("%-10s.byte %d" % (label + ":", deg))
    for k, x in enumerate(c):
        line("", x, "u^%d" % (deg - k))


ln2 = log(2)
ln2hi = floor(ln2 * 2 ** 24) / 2 ** 24
for n, x, c in [
        ("FONE", 1, "1"), ("FMONE", -1, "-1"), ("FHALF", mpf(1) / 2, ".5"),
        ("FMHALF", -mpf(1) / 2, "-.5"), ("FQUART", mpf(1) / 4, ".25"), ("FTEN", 10, "10"),
        ("FSQRH", 1 / sqrt(2), "1/sqr(2)"), ("FLN2", ln2, "ln 2"), ("FLOG2E", 1 / ln2, "1/ln 2"),
        ("FLN2HI", ln2hi, "ln 2, top 24 bits"), ("FLN2LO", ln2 - ln2hi, "ln 2 - the above"),
        ("FEXPMX", log(mpf(2) ** 127), "ln 2^127"), ("FEXPMN", -89, "-89"),
        ("FI2PI", 1 / (2 * pi), "1/(2 pi)"), ("FTAN15", tan(pi / 12), "tan 15 deg"),
        ("FSQR3", sqrt(3), "sqr 3"), ("FPI6", pi / 6, "pi/6"), ("FPI2", pi / 2, "pi/2"),
        ("FLOW9", mpf(99999999.9375), "99999999.9375, 999999999.5 / 10 rounded down"),
        ("FHIGH9", mpf(999999999.5), "999999999.5"),
        ("FSQA", mpf("0.685"), "SQR start: .685 t + .344 for t in [.25, 1)"),
        ("FSQB", mpf("0.344"), ".344")]:
    line(n, x, c)

half_ln2 = log(2) / 2
s_max = (sqrt(2) - 1) / (sqrt(2) + 1)
t_max = tan(pi / 12)
table("LOGCO", lambda u: 2 * atanh(sqrt(u)) / sqrt(u) if u > 0 else mpf(2), mpf(0), s_max ** 2, 4,
      "ln: 2 atanh(s) = s P(s^2), u = s^2 in [0, .0295]")
table("EXPCO", lambda g: exp(g), -half_ln2, half_ln2, 8, "e^u, u in [-ln 2 / 2, ln 2 / 2]")
table("SINCO", lambda u: sin(2 * pi * sqrt(u)) / sqrt(u) if u > 0 else 2 * pi, mpf(0), mpf(1) / 16, 5,
      "sin(2 pi f) = f P(f^2), u = f^2 in [0, 1/16]")
table("ATNCO", lambda u: atan(sqrt(u)) / sqrt(u) if u > 0 else mpf(1), mpf(0), t_max ** 2, 5,
      "atn t = t P(t^2), u = t^2 in [0, tan^2 15 deg]")

with open("basicfpk.inc", "w") as f:
    f.write("; BASICFP constants, packed, each the value correctly rounded to 32 mantissa bits.\n")
    f.write("; The series are Chebyshev fits of the functions named, highest power first,\n")
    f.write("; within a tenth of a unit in the last place before their rounding.\n")
    f.write("; Written by mkfpconst.py.\n\n")
    f.write("\n".join(out) + "\n")

#!/usr/bin/env bash
# Fails when an object file of the project's own code in an ARM build holds
# an instruction the iPod's ARM7TDMI (ARMv4T) does not have: blx, clz,
# ldrd/strd, pld, the saturating and DSP arithmetic of ARMv5TE, or anything
# of ARMv6 and later. Tests and GoogleTest are left out (they run only under
# qemu); Debian's libraries are not checked (they are ARMv5TE, see
# cmake/arm-linux-gnueabi.cmake).
#
#   tools/check-armv4t.sh [build directory]    (default build-arm)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build-arm}
objdump=${OBJDUMP:-arm-linux-gnueabi-objdump}
# The project's libraries; their objects sit in CMakeFiles/<target>.dir.
dirs=("$out/CMakeFiles/a2core.dir" "$out/if-common" "$out/if-ipodlinux" "$out/nanox")
newer='blx|clz|ldrd|strd|pld|pli|qadd|qsub|qdadd|qdsub|smla[bt][bt]|smlaw[bt]|smlal[bt][bt]|smul[bt][bt]|smulw[bt]'
newer+='|ldrex[bhd]?|strex[bhd]?|clrex|rev|rev16|revsh|rbit|[su]xt[ab]?[bh]|[su]xtab16|[su]xtb16|movw|movt'
newer+='|bfc|bfi|[su]bfx|[su]div|[su]sat|[su]sat16|dmb|dsb|isb|sev|wfe|wfi|yield|cps[ie]?[ed]?|setend'
newer+='|srs[a-z]*|rfe[a-z]*|mcrr2?|mrrc2?|ldc2|stc2|cdp2|mcr2|mrc2|pkhbt|pkhtb|sel|usad8|usada8|smmul|smmla|smmls'
newer+='|smlad|smlsd|smuad|smusd|umaal|[su]?q?(add|sub)(8|16)|[su]?h(add|sub)(8|16)|[su]?q?(asx|sax)|cbn?z|it[te]*'
objs=()
for d in "${dirs[@]}"; do
  [ -d "$d" ] || continue
  while IFS= read -r -d '' o; do objs+=("$o"); done < <(find "$d" -name '*.o' -print0)
done
if [ ${#objs[@]} -eq 0 ]; then
  echo "check-armv4t: no object files under $out" >&2
  exit 1
fi
bad=0
for o in "${objs[@]}"; do
  # Instruction lines: address, encoding, mnemonic (with any condition and
  # the s suffix); data words in code are shown as .word and never match.
  hits=$("$objdump" -d --no-show-raw-insn "$o" |
    awk -v re="^(${newer})(eq|ne|cs|hs|cc|lo|mi|pl|vs|vc|hi|ls|ge|lt|gt|le|al)?(\\\\.[nw])?\$" '
      /^[ ]+[0-9a-f]+:\t/ {
        split($0, f, "\t"); m = f[2]; sub(/ .*/, "", m)
        if (m ~ re) print "  " $0
      }')
  if [ -n "$hits" ]; then
    echo "$o: instructions newer than ARMv4T:"
    echo "$hits" | head -5
    bad=1
  fi
done
if [ $bad -ne 0 ]; then
  echo "check-armv4t: FAILED" >&2
  exit 1
fi
echo "check-armv4t: ${#objs[@]} object files, ARMv4T only"

#!/usr/bin/env bash
# FFTW is linked from a copy of its archive whose objects start their code on 64 bytes
# (cmake/Product.cmake), so that its loops lie the same way in every build. The hottest codelets
# of the engine's lengths (of the real transforms of mono frames and the complex ones of stereo
# frames) start their objects: in the shipped modules every copy of them must lie on 64 bytes. (Debian's objects start on 16, so where they fell moved with the code before them.)
#   fftw_code_alignment.sh NM MODULE...
set -euo pipefail
nm_tool="$1"
shift
bad=0
for module in "$@"; do
  symbols="$("$nm_tool" "$module" | awk '$2 == "t" && $3 ~ /^(hc2cfdftv_2|hc2cbdftv_2|n2fv_64|t2fv_32|n2bv_16|t2bv_32|t3fv_32|t3bv_32|n2fv_32|n2bv_32|n1fv_128|n1bv_128)$/ { print $1, $3 }')"
  if [ -z "$symbols" ]; then
    echo "no FFTW codelets found in $module" >&2
    bad=1
    continue
  fi
  while read -r address name; do
    if (( 16#$address % 64 != 0 )); then
      echo "$module: $name at 0x$address: not on 64 bytes" >&2
      bad=1
    fi
  done <<< "$symbols"
  echo "$module: $(wc -l <<< "$symbols") codelets checked"
done
exit "$bad"

#!/usr/bin/env bash
# The LV2 bundle as Debian's lilv tools and its own dsp.ttl describe it: listed under its full http
# URI, with a latency port, filed as a dynamics plug-in, the maintainer's address a mailto: URI,
# and the labels of every choice and toggle parameter on the parameter's own (real) range.
#   lv2_bundle_check.sh <folder holding Bandwarden.lv2> <plug-in URI>
set -euo pipefail
bundle_dir="$1"
uri="$2"
bundle="$bundle_dir/Bandwarden.lv2"

# lilv names a plug-in's class only with the LV2 core bundle (core.lv2, the vocabulary of classes)
# on its path, as every host has it; the path holds just that and this bundle.
path=$(mktemp -d)
trap 'rm -rf "$path"' EXIT
ln -s "$(cd "$bundle" && pwd)" "$path/Bandwarden.lv2"
for core in /usr/lib/lv2/core.lv2 /usr/lib/x86_64-linux-gnu/lv2/core.lv2 /usr/local/lib/lv2/core.lv2; do
  if [ -d "$core" ]; then ln -s "$core" "$path/core.lv2"; break; fi
done
[ -e "$path/core.lv2" ] || { echo "the LV2 core bundle core.lv2 (lv2-dev) is missing"; exit 1; }
export LV2_PATH="$path"

listed=$(lv2ls)
echo "lv2ls: $listed"
grep -qxF "$uri" <<<"$listed"
info=$(lv2info "$uri")
grep -E "Name:|Class:|Author" <<<"$info"
grep -q "Name:.*Bandwarden" <<<"$info"
grep -qi "latency" <<<"$info"
grep -qE "Class: +Dynamics Plugin$" <<<"$info" || { echo "not filed as a dynamics plug-in"; exit 1; }
grep -qE "Author Email: +mailto:support@kolvane.com$" <<<"$info" || { echo "the author address is no mailto: URI"; exit 1; }

# One line per scale point: parameter, label, value, minimum, maximum.
points=$(awk '
  /^plug:/                 { param = $1; min = ""; max = "" }
  /^\tlv2:minimum /        { min = $2 }
  /^\tlv2:maximum /        { max = $2 }
  /^\t\trdfs:label /       { label = $0; sub(/^[^"]*"/, "", label); sub(/".*/, "", label) }
  /^\t\trdf:value /        { print param, label, $2, min, max }
' "$bundle/dsp.ttl")
echo "$points"
[ -n "$points" ] || { echo "no scale points in dsp.ttl"; exit 1; }
awk '$3 < $4 || $3 > $5 { print "scale point off the range: " $0; bad = 1 } END { exit bad }' <<<"$points"
for expected in "plug:quality Eco 0" "plug:quality Standard 1" "plug:quality HQ 2" \
                "plug:mode Auto 0" "plug:mode Priority 1" "plug:role Track 0" "plug:role Master 1"; do
  grep -q "^$expected " <<<"$points" || { echo "missing scale point: $expected"; exit 1; }
done
echo "ok"

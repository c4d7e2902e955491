#!/usr/bin/env bash
# Replays every input kept for one fuzz target, each once and in name order: its seeds
# (corpus/<target>/) and the inputs that once broke it (found/<target>/). Deterministic, no
# exploration (that is scripts/fuzz.sh). A crash, a sanitizer report or a broken property fails
# the run and names the input.
#   replay.sh TARGET DRIVER FOLDER...
set -euo pipefail
target="$1"
driver="$2"
shift 2

inputs=()
for folder in "$@"; do
  [ -d "$folder" ] || continue
  for file in "$folder"/*; do
    [ -f "$file" ] && inputs+=("$file")
  done
done
if [ "${#inputs[@]}" -eq 0 ]; then
  echo "fuzz_$target: no inputs in $*" >&2
  exit 1
fi

# A bus object of its own, removed even when the driver dies.
bus="/bwf-replay-$$-$target"
log="$(mktemp)"
trap 'rm -f "/dev/shm$bus" "$log"' EXIT

if KLVN_BW_BUS="$bus" ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" \
    UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" "$driver" -timeout=60 -rss_limit_mb=2048 \
    "${inputs[@]}" > "$log" 2>&1; then
  echo "fuzz_$target: ${#inputs[@]} inputs replayed"
  exit 0
fi
# libFuzzer announces each input before it runs it: the last one announced is the one that failed.
failed="$(grep '^Running: ' "$log" | tail -1 | sed 's/^Running: //')"
echo "fuzz_$target FAILED on ${failed:-its first input}"
tail -60 "$log"
exit 1

#!/usr/bin/env bash
# Runs every libFuzzer target for the given number of seconds (default 60) on a copy of its seed
# corpus in tests/fuzz/corpus/. Needs the ASan build of scripts/sanitize.sh asan (built here if
# missing). Any crash, sanitizer report or broken property fails the run; the failing input is
# kept in out/fuzz/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"

if [ ! -x build-asan/tests/fuzz/fuzz_state ]; then
  bash scripts/setup.sh
  CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBW_SANITIZE=address,undefined -DBW_BUILD_FUZZ=ON
fi
cmake --build build-asan --parallel "${BW_JOBS:-$(nproc)}" --target fuzz_state fuzz_preset fuzz_frequency fuzz_busslot

status=0
for target in state preset frequency busslot; do
  work="out/fuzz/$target"
  rm -rf "$work"; mkdir -p "$work/corpus"
  cp tests/fuzz/corpus/"$target"/* "$work/corpus/"
  echo "fuzz_$target: ${seconds}s"
  bus="/bwf-sh-$$-$target"
  if ! KLVN_BW_BUS="$bus" ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
      build-asan/tests/fuzz/fuzz_"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$work/" -print_final_stats=1 "$work/corpus" > "$work/log.txt" 2>&1; then
    echo "fuzz_$target FAILED, see $work/log.txt"; tail -40 "$work/log.txt"; status=1
  else
    grep -E "stat::number_of_executed_units" "$work/log.txt" || true
  fi
  rm -f "/dev/shm${bus}"
done
exit $status

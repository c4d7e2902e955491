#!/usr/bin/env bash
# Explores: runs every libFuzzer target (or those named after the seconds:
#   bash scripts/fuzz.sh 600 stem) for the given number of seconds (default 60), with
# BW_FUZZ_WORKERS processes each (default 1), on a copy of its seeds (tests/fuzz/corpus/<target>/)
# and of the inputs that once broke it (tests/fuzz/found/<target>/). The test command does not
# explore; it replays those folders (the FuzzReplay tests). The targets are the ones
# tests/fuzz/CMakeLists.txt declares; the build writes them, with their drivers and folders, into
# tests/fuzz/targets.txt. Runs in the ASan build of scripts/sanitize.sh asan
# (${BW_BUILD_DIR:-build}-asan, configured here if missing). Any crash, sanitizer report or broken
# property fails the run; the failing input is kept in out/fuzz/<target>/, and the grown corpus in
# out/fuzz/<target>/corpus/. Each run uses a bus object of its own, removed when the run ends and,
# should the script be interrupted, on the way out.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
only=("$@")
workers="${BW_FUZZ_WORKERS:-1}"
if ! [[ "$workers" =~ ^[1-9][0-9]*$ ]]; then
  echo "fuzz: BW_FUZZ_WORKERS must be a positive number, not '$workers'" >&2
  exit 2
fi
build="${BW_BUILD_DIR:-build}"
build="${build%/}-asan"
list="$build/tests/fuzz/targets.txt"

buses=()
remove_buses() {
  local bus
  for bus in "${buses[@]}"; do
    rm -f "/dev/shm$bus"
  done
}
trap remove_buses EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if [ ! -f "$list" ]; then
  bash scripts/setup.sh
  CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBW_SANITIZE=address,undefined -DBW_BUILD_FUZZ=ON
fi
cmake --build "$build" --parallel "${BW_JOBS:-$(nproc)}" --target fuzz_all

mapfile -t targets < "$list"
status=0
for line in "${targets[@]}"; do
  IFS=$'\t' read -r target driver corpus found <<< "$line"
  if [ "${#only[@]}" -gt 0 ] && [[ " ${only[*]} " != *" $target "* ]]; then
    continue
  fi
  work="out/fuzz/$target"
  rm -rf "$work"; mkdir -p "$work/corpus"
  cp "$corpus"/* "$work/corpus/"
  if [ -d "$found" ]; then
    cp "$found"/* "$work/corpus/"
  fi
  # Several workers: libFuzzer's fork mode, its processes sharing one corpus.
  parallel=()
  if [ "$workers" -gt 1 ]; then
    parallel=(-fork="$workers")
  fi
  echo "fuzz_$target: ${seconds}s, $workers worker(s)"
  bus="/bwf-sh-$$-$target"
  buses+=("$bus")
  if ! KLVN_BW_BUS="$bus" ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
      "$driver" "${parallel[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$work/" -print_final_stats=1 "$work/corpus" > "$work/log.txt" 2>&1; then
    echo "fuzz_$target FAILED, see $work/log.txt"; tail -40 "$work/log.txt"; status=1
  else
    # One worker prints its final statistics, fork mode a status line now and then.
    grep -E "stat::number_of_executed_units" "$work/log.txt" || grep -E "^#[0-9]+: cov" "$work/log.txt" | tail -1 || true
    echo "fuzz_$target: corpus of $(find "$work/corpus" -type f | wc -l) inputs in $work/corpus"
  fi
  rm -f "/dev/shm$bus"
done
exit $status

#!/usr/bin/env bash
# Builds the test suite with sanitizers and runs it.
#   bash scripts/sanitize.sh asan   AddressSanitizer + UndefinedBehaviorSanitizer (build-asan)
#   bash scripts/sanitize.sh tsan   ThreadSanitizer (build-tsan)
#   bash scripts/sanitize.sh        both
# The folders are named after BW_BUILD_DIR (default build) with -asan and -tsan appended. The ASan
# build is also instrumented for libFuzzer, so scripts/fuzz.sh reuses it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
jobs="${BW_JOBS:-$(nproc)}"
which="${1:-all}"
build="${BW_BUILD_DIR:-build}"
build="${build%/}"

run_asan() {
  CC=clang-14 CXX=clang++-14 cmake -S . -B "$build-asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBW_SANITIZE=address,undefined -DBW_BUILD_FUZZ=ON
  cmake --build "$build-asan" --parallel "$jobs" --target bandwarden_tests bw_test_child fuzz_all
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    ctest --test-dir "$build-asan" --output-on-failure --parallel "$jobs" --timeout 900 -L unit
}

run_tsan() {
  CC=clang-14 CXX=clang++-14 cmake -S . -B "$build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBW_SANITIZE=thread
  cmake --build "$build-tsan" --parallel "$jobs" --target bandwarden_tests bw_test_child
  TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp" \
    ctest --test-dir "$build-tsan" --output-on-failure --parallel "$jobs" --timeout 900 -L unit
}

case "$which" in
  asan) run_asan ;;
  tsan) run_tsan ;;
  all) run_asan; run_tsan ;;
  *) echo "usage: $0 [asan|tsan|all]" >&2; exit 2 ;;
esac

#!/usr/bin/env bash
# Builds the benchmarks in Release (build-bench) and runs them; prints the console table of every
# benchmark and then the summary of figures that the README quotes.
#   bash scripts/bench.sh                      # the whole suite, 5 repetitions
#   BW_BENCH_REPETITIONS=9 bash scripts/bench.sh
#   bash scripts/bench.sh --benchmark_filter=ProcessBlock   # extra arguments go to the binary
# The machine may be busy with other work: every figure is a median over repetitions, the
# repetitions of all benchmarks are interleaved, and the summary compares only figures of the
# same run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
jobs="${BW_JOBS:-$(nproc)}"
build="${BW_BENCH_BUILD_DIR:-build-bench}"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBW_BUILD_BENCH=ON -DBW_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --parallel "$jobs" --target bandwarden_bench

"$build/bench/bandwarden_bench" \
  --benchmark_repetitions="${BW_BENCH_REPETITIONS:-5}" \
  --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=false \
  --benchmark_counters_tabular=false \
  "$@"

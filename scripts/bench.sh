#!/usr/bin/env bash
# Builds the benchmarks in Release (build-bench) and runs them; prints the console table of every
# benchmark and then the summary of figures that the README quotes.
#   bash scripts/bench.sh                      # the whole suite, 5 repetitions
#   BW_BENCH_REPETITIONS=9 bash scripts/bench.sh
#   bash scripts/bench.sh --benchmark_filter=ProcessBlock   # extra arguments go to the binary
#   BW_BENCH_BASELINE=main bash scripts/bench.sh             # before (that commit) and after, side by side
#   taskset -c 11-14 bash scripts/bench.sh                   # on cores of your choice (four for 4 threads)
# The machine may be busy with other work: every figure is a median over repetitions, the
# repetitions of all benchmarks are interleaved, and the summary compares only figures of the
# same run. Every ratio is to the floor of the same moment: the bare transforms (two r2c, two c2r
# per hop and instance) through FFTW's measured plans on warm arrays (bench/FloorTransforms.h).
#
# With BW_BENCH_BASELINE set to a commit, that commit's VST3 is built from a copy of its tree in
# build-bench/baseline-<commit>/ and the hosted benchmarks measure it beside this build's, in the
# same run, interleaved.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
jobs="${BW_JOBS:-$(nproc)}"
build="${BW_BENCH_BUILD_DIR:-build-bench}"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBW_BUILD_BENCH=ON -DBW_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --parallel "$jobs" --target bandwarden_bench

if [ -n "${BW_BENCH_BASELINE:-}" ]; then
  rev="$(git rev-parse --short "${BW_BENCH_BASELINE}^{commit}")"
  base="$build/baseline-$rev"
  if [ ! -f "$base/src/CMakeLists.txt" ]; then
    rm -rf "$base/src"
    mkdir -p "$base/src"
    git archive "$rev" | tar -x -C "$base/src"
  fi
  cmake -S "$base/src" -B "$base/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBW_BUILD_TESTS=OFF >/dev/null
  cmake --build "$base/build" --parallel "$jobs" --target Bandwarden_VST3
  export BW_BENCH_BASELINE_VST3="$base/build/Bandwarden_artefacts/Release/VST3/Bandwarden.vst3"
  export BW_BENCH_BASELINE_LABEL="${BW_BENCH_BASELINE} ($rev)"
fi

"$build/bench/bandwarden_bench" \
  --benchmark_repetitions="${BW_BENCH_REPETITIONS:-5}" \
  --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=false \
  --benchmark_counters_tabular=false \
  "$@"

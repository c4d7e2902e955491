#!/usr/bin/env bash
# Sets everything up and runs every test:
#   0. the format check: every C++ file follows .clang-format (scripts/format.sh);
#   1. the Release build of the plug-ins, tools and tests, and all tests (unit tests, the shipped
#      VST3/LV2 binaries hosted through JUCE with the real-time watch on their process calls, the
#      renderer, the framework patches, both plug-ins in Ardour, the install and the Debian
#      package);
#   2. the unit tests again under AddressSanitizer + UndefinedBehaviorSanitizer;
#   3. every fuzz target once on each of its seeds and on each input that once broke it
#      (tests/fuzz/corpus/, tests/fuzz/found/), through the sanitizer build: a replay, the same
#      every time; exploring is scripts/fuzz.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/format.sh

jobs="${BW_JOBS:-$(nproc)}"
build="${BW_BUILD_DIR:-build}"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --parallel "$jobs"
if ! command -v ardour7-lua >/dev/null; then
  echo "test: Ardour 7 is not installed: the DAW tests (ArdourSession.*) are skipped"
fi
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 600 -LE daw
# Ardour 7.3's own tools crash now and then, also without any plug-in (tests/daw/ardour_session.sh
# retries each step): a DAW test that still fails gets one more whole run, and its output stays.
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 600 -L daw --repeat until-pass:2

bash scripts/sanitize.sh asan
ctest --test-dir "${build%/}-asan" --output-on-failure --parallel "$jobs" -L fuzz
echo "all tests passed"

#!/usr/bin/env bash
# Sets everything up, builds the plug-ins and the test suite, and runs all tests.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

jobs="${BW_JOBS:-$(nproc)}"
build="${BW_BUILD_DIR:-build}"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --parallel "$jobs"
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 600

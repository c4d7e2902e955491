#!/usr/bin/env bash
# Sets everything up, builds the plug-ins and runs the main job.
#
# Until the offline renderer exists, the main job is a smoke run of the real plug-in: the
# Standalone build runs headless under Xvfb for a few seconds with its own bus and log, and
# the lines it logged are printed.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

jobs="${BW_JOBS:-$(nproc)}"
build="${BW_BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --parallel "$jobs" --target Bandwarden_VST3 Bandwarden_LV2 Bandwarden_Standalone

out="${BW_DEMO_OUT:-$PWD/out/demo}"
mkdir -p "$out"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

echo "Running the Standalone for 4 s (private bus, temporary HOME)..."
HOME="$home" KLVN_BW_BUS="/bw-demo-$$" timeout 4 xvfb-run -a \
  "$build/Bandwarden_artefacts/Release/Standalone/Bandwarden" >/dev/null 2>&1 || true
rm -f "/dev/shm/bw-demo-$$"

echo "Diagnostic log of the run:"
cat "$home/.config/Logs/Kolvane/Bandwarden.log" | tee "$out/standalone.log"
echo "Plug-ins: $build/Bandwarden_artefacts/Release/VST3/Bandwarden.vst3 and .../LV2/Bandwarden.lv2"

#!/usr/bin/env bash
# Sets everything up, builds the plug-ins and the offline renderer, and runs the main job: the
# built-in demo session (kick, bass, pad, voice) rendered through the real VST3, one instance per
# stem, into out/demo. The report is printed; out/demo also holds the processed stems, both
# mixes and report.png.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

jobs="${BW_JOBS:-$(nproc)}"
build="${BW_BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --parallel "$jobs" --target Bandwarden_VST3 Bandwarden_LV2 Bandwarden_Standalone bandwarden-render

out="${BW_DEMO_OUT:-$PWD/out/demo}"

# The renderer works on a private bus of its own; a temporary HOME keeps the plug-in's
# diagnostic log of this run out of the user's folders and lets us show it afterwards.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

HOME="$home" "$build/tools/bandwarden-render" --demo --out "$out"

mkdir -p "$out"
log="$home/.config/Logs/Kolvane/Bandwarden.log"
if [ -f "$log" ]; then
  cp "$log" "$out/plugin.log"
fi
echo
echo "Hören: $out/mix-original.wav gegen $out/mix-processed.wav, einzeln in $out/stems/"
echo "Sehen: $out/report.png"
echo "Plug-ins: $build/Bandwarden_artefacts/Release/VST3/Bandwarden.vst3 and .../LV2/Bandwarden.lv2"

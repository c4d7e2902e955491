#!/usr/bin/env bash
# The pictures of the user's guide, made again from the built plug-in, into docs/bilder/:
#   editor-track.png, editor-master.png, bus-health.png, preset-menu.png
#       the built VST3 hosted with live Kick, Bass, Pad, Vocal and Master instances
#       (bw_editor_shots --manual), as docs/handbuch.md shows them
#   report.png
#       the renderer's report of its demo session (bandwarden-render --demo)
# Each is stored with a palette of 64 colours, a quarter to a third of its size as taken.
# Everything runs under a private Xvfb display, a temporary HOME and private bus names, so the
# user's folders and the default bus are never touched.
#   bash scripts/manual-pictures.sh          uses build/ (BW_BUILD_DIR=... for another one)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
build="${BW_BUILD_DIR:-build}"
jobs="${BW_JOBS:-$(nproc)}"
out="docs/bilder"

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build" --parallel "$jobs" --target bw_editor_shots bandwarden-render

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

xvfb-run -a -s "-screen 0 1600x1000x24" "$build/tools/bw_editor_shots" --manual "$work/shots" >/dev/null
HOME="$work/home" "$build/tools/bandwarden-render" --demo --quiet -o "$work/render"

mkdir -p "$out"
for picture in "$work"/shots/*.png "$work/render/report.png"; do
  # Without dithering the flat areas of the interface stay flat; 64 colours keep its gradients.
  convert "$picture" -strip +dither -colors 64 "PNG8:$out/$(basename "$picture")"
  echo "$out/$(basename "$picture") $(identify -format '%wx%h' "$out/$(basename "$picture")") $(stat -c %s "$out/$(basename "$picture")") bytes"
done

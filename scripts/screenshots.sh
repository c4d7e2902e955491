#!/usr/bin/env bash
# Pictures of the plug-in window for people, in out/screenshots/:
#   editor-track.png, editor-master.png, editor-track-large.png, editor-master-small.png
#       the built VST3 hosted with live Kick, Bass, Vocal and Master instances (bw_editor_shots)
#   standalone.png
#       the Standalone build's window
# Everything runs under a private Xvfb display, a temporary HOME and private bus names, so the
# user's folders and the default bus are never touched.
#   bash scripts/screenshots.sh            uses build/ (BW_BUILD_DIR=... for another one)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
build="${BW_BUILD_DIR:-build}"
jobs="${BW_JOBS:-$(nproc)}"
out="out/screenshots"
screen="-screen 0 1600x1000x24"

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build" --parallel "$jobs" --target bw_editor_shots Bandwarden_Standalone

mkdir -p "$out"
xvfb-run -a -s "$screen" "$build/tools/bw_editor_shots" "$out"

standalone="$(grep -m1 '^CMAKE_BUILD_TYPE:' "$build/CMakeCache.txt" | cut -d= -f2)"
standalone="$build/Bandwarden_artefacts/${standalone:-Release}/Standalone/Bandwarden"
home="$(mktemp -d)"
bus="/bw-standalone-$$"
cleanup() {
  rm -rf "$home"
  rm -f "/dev/shm${bus}"
}
trap cleanup EXIT

# Inside the virtual display: start the app, wait for its window, let it draw, capture, quit.
HOME="$home" KLVN_BW_BUS="$bus" xvfb-run -a -s "$screen" bash -c '
  set -euo pipefail
  "$1" &
  app=$!
  window=""
  for _ in $(seq 1 100); do
    window="$(xwininfo -root -tree 2>/dev/null | grep -m1 "\"Bandwarden\"" | awk "{print \$1}" || true)"
    [ -n "$window" ] && break
    sleep 0.1
  done
  if [ -z "$window" ]; then
    echo "screenshots: the Standalone window did not appear" >&2
    kill "$app" 2>/dev/null || true
    exit 1
  fi
  sleep 2
  import -window "$window" "$2"
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
' screenshot "$standalone" "$out/standalone.png"
echo "$PWD/$out/standalone.png"

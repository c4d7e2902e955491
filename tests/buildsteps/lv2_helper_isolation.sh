#!/usr/bin/env bash
# JUCE's LV2 build step, juce_lv2_helper run on the built plug-in, leaves the builder's session
# alone: no diagnostic log in the HOME it was started with, no default bus, and nothing of its own
# left behind.
#   lv2_helper_isolation.sh HELPER PLUGIN_SO
set -euo pipefail
helper=$(realpath "$1") plugin=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/home" "$work/tmp" "$work/bundle"
# A copy of the binary: the helper writes the Turtle files beside the one it is given.
cp "$plugin" "$work/bundle/"
so="$work/bundle/$(basename "$plugin")"
run_helper=(env -u KLVN_BW_BUS -u XDG_CONFIG_HOME HOME="$work/home" TMPDIR="$work/tmp" "$helper" "$so")

# The helper sees a /dev/shm of its own (a mount namespace with an empty tmpfs), so whatever it
# leaves there shows, whatever else runs on the machine. Without namespaces: the real /dev/shm.
if unshare --mount --map-root-user true 2>/dev/null; then
  shm=$(unshare --mount --map-root-user bash -c 'mount -t tmpfs tmpfs /dev/shm && "$@" >&2 && ls -A /dev/shm' _ "${run_helper[@]}")
else
  echo "no mount namespace: looking at the real /dev/shm"
  before=$(stat -c %Y.%s /dev/shm/klvn-bw-b1 2>/dev/null || echo none)
  touch "$work/stamp"
  "${run_helper[@]}"
  after=$(stat -c %Y.%s /dev/shm/klvn-bw-b1 2>/dev/null || echo none)
  [ "$before" = "$after" ] || { echo "the default bus /klvn-bw-b1 was created or touched"; exit 1; }
  shm=$(find /dev/shm -maxdepth 1 -name 'bw-lv2-helper-*' -newer "$work/stamp" -printf '%f\n')
fi

for ttl in manifest.ttl dsp.ttl; do
  [ -s "$work/bundle/$ttl" ] || { echo "the helper wrote no $ttl: the plug-in did not run"; exit 1; }
done
[ -z "$shm" ] || { echo "left in /dev/shm: $shm"; exit 1; }
left=$(find "$work/home" "$work/tmp" -mindepth 1)
[ -z "$left" ] || { echo "written into the builder's HOME or left in TMPDIR:"; echo "$left"; exit 1; }
echo "ok: no log, no bus, nothing left"

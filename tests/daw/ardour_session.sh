#!/usr/bin/env bash
# Bandwarden in Debian's Ardour 7, driven without a window: a session with four tracks named
# Kick, Bass, Pad and Vocal and one Bandwarden (VST3 or LV2) on each, the stems on the tracks,
# exported; then reopened, saved and exported again. Two silent buses with an instance each try
# Ardour's preset menu and its controls (build_session.lua).
#
#   ardour_session.sh vst3|lv2 PLUGIN_BUNDLE STEMS_DIR WORK_DIR PRESET_LABELS [VST3_PRESETS_DIR]
#
# STEMS_DIR holds Kick.wav, Bass.wav, Pad.wav and Vocal.wav (`bandwarden-render --demo` writes
# them into its originals/ folder). PRESET_LABELS holds the preset names to look up in Ardour's
# preset menu, one per line. VST3_PRESETS_DIR, for the VST3, holds its preset files. WORK_DIR
# afterwards:
#   bandwarden/bandwarden.ardour  the session as built and saved
#   bandwarden/reopened.ardour    the same session after opening and saving it again
#   export-1.wav, export-2.wav    the master bus exported from each: eight channels, the tracks'
#                                 outputs as stereo pairs in the order Kick, Bass, Pad, Vocal
#   presets.txt, controls.txt     what Ardour's preset menu and controls showed (build_session.lua)
#   home/                         the private HOME of Ardour and the plug-in (diagnostic log in
#                                 home/.config/Logs/Kolvane/Bandwarden.log)
#   ardour.log                    what Ardour printed
set -euo pipefail
[ $# -eq 5 ] || [ $# -eq 6 ] || { sed -n '2,21p' "$0" >&2; exit 2; }
format=$1 bundle=$(realpath "$2") stems=$(realpath "$3") work=$4 labels=$(realpath "$5")
presets=${6:+$(realpath "$6")}
here=$(cd "$(dirname "$0")" && pwd)
ardour_lib=/usr/lib/ardour7

rm -rf "$work"
mkdir -p "$work"
work=$(realpath "$work")
log="$work/ardour.log"
session="$work/bandwarden"

# Nothing here touches the user's own Ardour settings, plug-in folders and log.
export HOME="$work/home"
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME

# The Lua tool offers the dummy backend only when it is not hidden. One processing thread makes
# every export of a session bit-identical: with several, each track's instance reads whatever
# its peers published last. A mono file on a stereo track plays on both sides.
mkdir -p "$HOME/.config/ardour7"
cat >"$HOME/.config/ardour7/config" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="processor-usage" value="1"/>
    <Option name="replicate-missing-region-channels" value="1"/>
  </Config>
</Ardour>
XML

# Every Ardour process gets a bus of its own, never the default one: a process that crashes
# leaves its instances' slots fresh for a second, and the next one's instances would duck
# against them.
runs=0
trap 'rm -f /dev/shm/bw-ardour-$$-*' EXIT
run() {
  runs=$((runs + 1))
  echo "== $*" >>"$log"
  # In a subshell that outlives the command, so that its note on a crash goes to the log too.
  (
    export KLVN_BW_BUS="/bw-ardour-$$-$runs"
    timeout 60 "$@"
    exit $?
  ) >>"$log" 2>&1
}

# Ardour 7.3's tools crash now and then on races of their own (also without any plug-in):
# its latency thread walks port connections while another thread changes them.
attempt() {
  local what=$1 try
  shift
  echo "ardour: $what" >&2
  for try in 1 2 3; do
    "$@" && return
  done
  tail -n 30 "$log" >&2
  echo "ardour: failed three times: $what" >&2
  exit 1
}

new_session() {
  rm -rf "$session"
  run ardour7-new_session -s 48000 -m 8 "$session" bandwarden &&
    run ardour7-lua "$here/build_session.lua" "$session" bandwarden "$format" "$labels" "$work"
}

# Ardour 7.3's exporter (also in a session without any plug-in) now and then writes a damaged or
# unfinished file before it crashes, and on a busy machine an export that is shifted by a few
# samples or has a bad sample every 2048 in one channel, the same way twice. With one processing
# thread a session exports to the same bits every time, so the export is the file that three
# complete runs agree on. 32-bit integer samples: a float file's PEAK chunk has the time of writing.
export_session() {
  local snapshot=$1 out=$2 try sum # out: file name without .wav
  local -A seen=()
  echo "ardour: export $snapshot" >&2
  for try in $(seq 1 12); do
    run ardour7-export -b 32 -o "$out-run$try.wav" "$session" "$snapshot" || true
    complete "$out-run$try.wav" || continue
    sum=$(md5sum <"$out-run$try.wav")
    seen[$sum]=$((${seen[$sum]:-0} + 1))
    if [ "${seen[$sum]}" -eq 3 ]; then
      mv "$out-run$try.wav" "$out.wav"
      rm -f "$out"-run*.wav
      return
    fi
  done
  echo "ardour: no three exports of $snapshot agree" >&2
  exit 1
}

# A finished WAV file: its RIFF size covers the whole file.
complete() {
  [ -s "$1" ] && [ "$(($(od -An -tu4 -j4 -N4 "$1") + 8))" -eq "$(stat -c %s "$1")" ]
}

# Installed where a user installs it, the VST3's presets where Ardour looks for a user's. Ardour's
# tools only read its VST3 scan cache, so the bundle is scanned first; cp -a keeps the bundle's
# time (one copied and scanned within the same second would count as changed since the scan).
case $format in
  vst3)
    [ -n "$presets" ] || { echo "the VST3 needs its presets folder" >&2; exit 2; }
    mkdir -p "$HOME/.vst3/presets/Kolvane"
    cp -a "$bundle" "$HOME/.vst3/"
    cp -a "$presets" "$HOME/.vst3/presets/Kolvane/Bandwarden"
    attempt "scan the VST3" run env LD_LIBRARY_PATH="$ardour_lib" "$ardour_lib/ardour-vst3-scanner" \
      "$HOME/.vst3/$(basename "$bundle")" ;;
  lv2)
    mkdir -p "$HOME/.lv2"
    cp -a "$bundle" "$HOME/.lv2/" ;;
  *) echo "format must be vst3 or lv2" >&2; exit 2 ;;
esac

attempt "new session at 48 kHz with four tracks and the plug-in" new_session
attempt "stems on the tracks" python3 "$here/add_stems.py" "$session" bandwarden "$stems"
export_session bandwarden "$work/export-1"
attempt "reopen and save" run ardour7-lua "$here/reopen_session.lua" "$session" bandwarden reopened
export_session reopened "$work/export-2"
echo "ardour: done, in $work" >&2

#!/usr/bin/env bash
# Installs Bandwarden for this user, as Linux plug-ins are installed, and removes it again:
#   bash scripts/install.sh              install under ~/.local (cmake --install) and link the
#                                        plug-ins into ~/.vst3 and ~/.lv2 and the VST3's factory
#                                        presets into ~/.vst3/presets, where hosts look
#   bash scripts/install.sh --uninstall  remove exactly what the install put there
# --prefix DIR installs elsewhere than ~/.local. Builds first if the build folder (build/, or
# BW_BUILD_DIR) holds no plug-ins yet. A second install replaces the first. When man does not
# find the installed pages (PREFIX/bin is not on PATH), PREFIX/share/man goes into ~/.manpath.
set -euo pipefail
cd "$(dirname "$0")/.."

prefix="$HOME/.local"
mode=install
while [ $# -gt 0 ]; do
  case $1 in
    --prefix) prefix=${2:?--prefix needs a folder}; shift 2 ;;
    --uninstall) mode=uninstall; shift ;;
    -h | --help) sed -n '2,9p' "$0"; exit 0 ;;
    *) echo "install: unknown option $1" >&2; exit 2 ;;
  esac
done
prefix=$(realpath -m "$prefix")
build="${BW_BUILD_DIR:-build}"
# What the install wrote, one "file PATH", "link PATH" or "dir PATH" per line, and
# "manpath FILE" when it added its man folder to FILE (kept, since it existed before) or
# "manpath-file FILE" (made by the install, removed when nothing else is left in it).
record="$prefix/share/bandwarden/installed-paths"
# man-db finds PREFIX/share/man by itself for every PREFIX/bin on PATH; ~/.manpath is its file
# for the folders of one user.
manpath_file="$HOME/.manpath"
manpath_line="MANDATORY_MANPATH $prefix/share/man"
# Host scan folders: link -> installed bundle.
links=("$HOME/.vst3/Bandwarden.vst3" "$prefix/lib/vst3/Bandwarden.vst3"
       "$HOME/.lv2/Bandwarden.lv2" "$prefix/lib/lv2/Bandwarden.lv2")
vst3_presets=share/vst3/presets/Kolvane/Bandwarden

remove_install() {
  [ -f "$record" ] || { echo "install: nothing installed under $prefix"; return 0; }
  local lines line
  mapfile -t lines <"$record" # the record is one of the files it lists
  for line in "${lines[@]}"; do
    case $line in
      "file "*) if [ -f "${line#file }" ] || [ -L "${line#file }" ]; then rm -f "${line#file }"; fi ;;
      "link "*) if [ -L "${line#link }" ]; then rm -f "${line#link }"; fi ;;
      "manpath "* | "manpath-file "*) remove_manpath_line "${line#* }" "${line%% *}" ;;
    esac
  done
  # Folders the install created, the deepest first; one that now holds something else stays.
  printf '%s\n' "${lines[@]}" | sed -n 's/^dir //p' | sort -r | while IFS= read -r line; do
    rmdir "$line" 2>/dev/null || true
  done
  echo "install: removed Bandwarden from $prefix"
}

# Takes the install's line out of the man-db file $1; a file the install made ($2 manpath-file)
# goes when nothing else is left in it.
remove_manpath_line() {
  local file=$1 kind=$2 kept
  [ -f "$file" ] || return 0
  kept=$(grep -vxF "$manpath_line" "$file" || true)
  if [ -z "$kept" ] && [ "$kind" = manpath-file ]; then
    rm -f "$file"
  elif [ -z "$kept" ]; then
    : >"$file"
  else
    printf '%s\n' "$kept" >"$file"
  fi
}

# Makes `man bandwarden-render` work: when man does not find the installed page, the man folder
# goes into ~/.manpath (recorded for the uninstall). Prints what the user needs to know.
register_manpath() {
  command -v man >/dev/null || return 0
  if man -w bandwarden-render >/dev/null 2>&1; then
    return 0
  fi
  if [ -n "${MANPATH:-}" ]; then
    echo "  man pages in $prefix/share/man: add it to MANPATH (set in your environment) to read them"
    return 0
  fi
  case $prefix in
    *[[:space:]]*)
      echo "  man pages in $prefix/share/man: man -M \"$prefix/share/man\" bandwarden-render"
      return 0 ;;
  esac
  if [ -e "$manpath_file" ]; then
    echo "manpath $manpath_file" >>"$stage/record"
  else
    echo "manpath-file $manpath_file" >>"$stage/record"
  fi
  if ! grep -qxF "$manpath_line" "$manpath_file" 2>/dev/null; then
    # A last line without its line end would run into ours.
    if [ -s "$manpath_file" ] && [ -n "$(tail -c 1 "$manpath_file")" ]; then echo >>"$manpath_file"; fi
    echo "$manpath_line" >>"$manpath_file"
  fi
  echo "  man pages in $prefix/share/man, added to $manpath_file ($prefix/bin is not on PATH)"
}

# Every folder on the way to $1 that does not exist yet, as record lines.
new_dirs() {
  local path=$1
  while [ ! -e "$path" ]; do
    echo "dir $path"
    path=$(dirname "$path")
  done
}

make_install() {
  local i link target
  for ((i = 0; i < ${#links[@]}; i += 2)); do
    link=${links[i]} target=${links[i + 1]}
    if [ -e "$link" ] || [ -L "$link" ]; then
      if [ "$(readlink "$link")" != "$target" ] && ! grep -qxF "link $link" "$record" 2>/dev/null; then
        echo "install: $link exists and is not this install's link; move it away first" >&2
        exit 1
      fi
    fi
  done
  if [ -f "$record" ]; then
    remove_install >/dev/null
  fi
  if [ ! -d "$build/Bandwarden_artefacts/Release/VST3/Bandwarden.vst3" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
    cmake --build "$build" --parallel "${BW_JOBS:-$(nproc)}"
  fi

  # The files the install will write, learnt from an install into a staging folder.
  local stage
  stage=$(mktemp -d)
  DESTDIR="$stage" cmake --install "$build" --prefix "$prefix" >/dev/null
  # Hosts look for a user's VST3 presets in ~/.vst3/presets/<vendor>/<plug-in> only: each factory
  # preset is linked there. A file of that name is the user's own preset and stays.
  local preset
  for preset in "$stage$prefix/$vst3_presets"/*.vstpreset; do
    [ -e "$preset" ] || continue
    link="$HOME/.vst3/presets/Kolvane/Bandwarden/$(basename "$preset")"
    if [ -e "$link" ] || [ -L "$link" ]; then
      echo "install: $link is a preset of your own, kept" >&2
      continue
    fi
    links+=("$link" "$prefix/$vst3_presets/$(basename "$preset")")
  done
  {
    (cd "$stage$prefix" && find . -mindepth 1 -type d) | while IFS= read -r path; do
      new_dirs "$prefix/${path#./}"
    done
    (cd "$stage$prefix" && find . \( -type f -o -type l \)) | while IFS= read -r path; do
      echo "file $prefix/${path#./}"
    done
    new_dirs "$(dirname "$record")"
    echo "file $record"
    for ((i = 0; i < ${#links[@]}; i += 2)); do
      new_dirs "$(dirname "${links[i]}")"
      echo "link ${links[i]}"
    done
  } | sort -u >"$stage/record"

  cmake --install "$build" --prefix "$prefix" >/dev/null
  for ((i = 0; i < ${#links[@]}; i += 2)); do
    mkdir -p "$(dirname "${links[i]}")"
    ln -sfn "${links[i + 1]}" "${links[i]}"
  done
  local man_note
  man_note=$(register_manpath)
  mkdir -p "$(dirname "$record")"
  mv "$stage/record" "$record"
  rm -rf "$stage"

  echo "install: Bandwarden installed under $prefix"
  echo "  VST3 $prefix/lib/vst3/Bandwarden.vst3 (linked from ~/.vst3)"
  echo "  LV2  $prefix/lib/lv2/Bandwarden.lv2 (linked from ~/.lv2)"
  echo "  VST3 presets $prefix/$vst3_presets (linked from ~/.vst3/presets)"
  echo "  $prefix/bin/bandwarden (Standalone), $prefix/bin/bandwarden-render"
  echo "  user's guide in $prefix/share/doc/bandwarden; man bandwarden, man bandwarden-render"
  if [ -n "$man_note" ]; then echo "$man_note"; fi
}

if [ "$mode" = install ]; then make_install; else remove_install; fi

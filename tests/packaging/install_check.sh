#!/usr/bin/env bash
# cmake --install lays Bandwarden out as Linux plug-ins are laid out, with its manual pages and
# user's guide, and scripts/install.sh installs it for a user, so that `man bandwarden-render`
# works, and removes exactly what it put there.
#   install_check.sh SOURCE_DIR BUILD_DIR LV2_URI
set -euo pipefail
src=$(realpath "$1") build=$(realpath "$2") uri=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
command -v man >/dev/null || fail "man is not installed (scripts/setup.sh installs man-db)"

# The user's guide under PREFIX with every picture it shows, and both manual pages, which man
# formats without a warning.
check_docs() {
  local prefix=$1 doc=$1/share/doc/bandwarden picture page warnings
  [ -s "$doc/handbuch.md" ] || fail "no share/doc/bandwarden/handbuch.md"
  if [ -f "$build/docs/handbuch.html" ]; then
    [ -s "$doc/handbuch.html" ] || fail "the guide's HTML was built but not installed"
  fi
  for picture in $(grep -o '](bilder/[^)]*)' "$doc/handbuch.md" | sed 's/^](//; s/)$//'); do
    [ -s "$doc/$picture" ] || fail "the guide shows $picture, not installed"
  done
  for page in bandwarden bandwarden-render; do
    [ -s "$prefix/share/man/man1/$page.1.gz" ] || fail "no share/man/man1/$page.1.gz"
    warnings=$(zcat "$prefix/share/man/man1/$page.1.gz" | preconv -e utf-8 | groff -man -Tutf8 -ww -z 2>&1)
    [ -z "$warnings" ] || fail "$page(1) does not format cleanly: $warnings"
  done
}

# 1. The layout under a prefix.
prefix="$work/usr"
cmake --install "$build" --prefix "$prefix" >/dev/null
for path in lib/vst3/Bandwarden.vst3/Contents/x86_64-linux/Bandwarden.so \
  lib/lv2/Bandwarden.lv2/manifest.ttl lib/lv2/Bandwarden.lv2/dsp.ttl lib/lv2/Bandwarden.lv2/libBandwarden.so \
  lib/lv2/Bandwarden.lv2/presets.ttl lib/lv2/Bandwarden.lv2/parameters.ttl \
  share/vst3/presets/Kolvane/Bandwarden/Kick.vstpreset \
  share/applications/com.kolvane.bandwarden.desktop share/icons/hicolor/scalable/apps/com.kolvane.bandwarden.svg; do
  [ -s "$prefix/$path" ] || fail "no $path"
done
for program in bin/bandwarden bin/bandwarden-render; do
  [ -x "$prefix/$program" ] || fail "$program is missing or not executable"
done
stray=$(cd "$prefix" && find . -type f | grep -v -E '^\./(lib/vst3/Bandwarden\.vst3|lib/lv2/Bandwarden\.lv2|bin|share/applications|share/icons|share/man/man1|share/doc/bandwarden|share/vst3/presets/Kolvane/Bandwarden)/' || true)
[ -z "$stray" ] || fail "installed outside the plug-in, program, desktop, preset and documentation folders: $stray"
check_docs "$prefix"
grep -qx 'Exec=bandwarden' "$prefix/share/applications/com.kolvane.bandwarden.desktop" || fail "desktop entry does not start bin/bandwarden"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/com.kolvane.bandwarden.desktop" || fail "desktop entry"
fi
LV2_PATH="$prefix/lib/lv2" lv2ls | grep -qxF "$uri" || fail "lilv does not find the installed LV2"
presets=$(find "$prefix/share/vst3/presets/Kolvane/Bandwarden" -name '*.vstpreset' | wc -l)
[ "$presets" -eq 17 ] || fail "$presets VST3 factory presets installed, not 17"
HOME="$work" "$prefix/bin/bandwarden-render" --help >/dev/null || fail "the installed renderer does not run"
echo "ok: cmake --install layout"

# Without --plugin the installed renderer loads the VST3 installed with it, also when started
# through a link; once that is gone, the build's again.
renderer="$prefix/bin/bandwarden-render"
installed=$(realpath "$prefix/lib/vst3/Bandwarden.vst3")
names_default() { HOME="$work" "$1" --help | grep -qxF "                         $2"; }
names_default "$renderer" "$installed" || fail "the installed renderer's default is not $installed"
ln -s "$renderer" "$work/linked-render"
names_default "$work/linked-render" "$installed" || fail "through a link the installed renderer misses $installed"
HOME="$work" "$renderer" --demo --demo-seconds 1 --quiet -o "$work/render" || fail "the installed renderer does not render"
grep -qxF "Plug-in: $installed" "$work/render/report.txt" || fail "the render did not load $installed"
mv "$installed" "$work/aside.vst3"
HOME="$work" "$renderer" --help | grep -qF "$build/" || fail "without the installed VST3 the default is not the build's"
mv "$work/aside.vst3" "$installed"
echo "ok: the installed renderer's default plug-in"

# 2. For a user: ~/.local plus the links in ~/.vst3 and ~/.lv2, then removed again. Something of
# the user's own beside it stays, his own man-db file among it. ~/.local/bin is not on PATH, as
# on the day of a user's first install, so man learns the folder from ~/.manpath.
home="$work/home"
mkdir -p "$home/.local/share/applications" "$home/.lv2/other.lv2"
echo "[Desktop Entry]" >"$home/.local/share/applications/other.desktop"
echo "MANDATORY_MANPATH /opt/other/man" >"$home/.manpath"
own_manpath=$(cat "$home/.manpath")
user_presets="$home/.vst3/presets/Kolvane/Bandwarden"
mkdir -p "$user_presets"
echo "my own" >"$user_presets/Bass.vstpreset"
before=$(cd "$home" && find . | sort)
user_man() { env -u MANPATH HOME="$1" PATH=/usr/bin:/bin man -w "$2" 2>/dev/null; }
HOME="$home" BW_BUILD_DIR="$build" bash "$src/scripts/install.sh" >/dev/null
for page in bandwarden bandwarden-render; do
  [ "$(user_man "$home" "$page")" = "$home/.local/share/man/man1/$page.1.gz" ] ||
    fail "after the user install man does not find $page(1): '$(user_man "$home" "$page")'"
done
check_docs "$home/.local"
[ "$(readlink -f "$home/.vst3/Bandwarden.vst3")" = "$home/.local/lib/vst3/Bandwarden.vst3" ] || fail "no ~/.vst3 link"
[ -s "$home/.vst3/Bandwarden.vst3/Contents/x86_64-linux/Bandwarden.so" ] || fail "the ~/.vst3 link leads nowhere"
LV2_PATH="$home/.lv2" lv2ls | grep -qxF "$uri" || fail "lilv does not find the LV2 through ~/.lv2"
[ -x "$home/.local/bin/bandwarden" ] || fail "no ~/.local/bin/bandwarden"
for preset in Kick "HiHat∕Cyms"; do
  [ -s "$user_presets/$preset.vstpreset" ] || fail "no VST3 preset $preset in ~/.vst3/presets"
done
[ ! -L "$user_presets/Bass.vstpreset" ] && [ "$(cat "$user_presets/Bass.vstpreset")" = "my own" ] ||
  fail "the user's own preset Bass was replaced"
HOME="$home" BW_BUILD_DIR="$build" bash "$src/scripts/install.sh" >/dev/null || fail "a second install"
HOME="$home" bash "$src/scripts/install.sh" --uninstall >/dev/null
after=$(cd "$home" && find . | sort)
[ "$before" = "$after" ] || fail "the uninstall left or removed: $(diff <(echo "$before") <(echo "$after"))"
[ "$(cat "$home/.manpath")" = "$own_manpath" ] || fail "the uninstall changed the user's ~/.manpath: $(cat "$home/.manpath")"

# A user without a ~/.manpath: the install makes it, the uninstall takes it away again.
fresh="$work/fresh"
mkdir -p "$fresh"
HOME="$fresh" BW_BUILD_DIR="$build" bash "$src/scripts/install.sh" >/dev/null
[ "$(user_man "$fresh" bandwarden-render)" = "$fresh/.local/share/man/man1/bandwarden-render.1.gz" ] ||
  fail "man does not find bandwarden-render(1) for a user without a ~/.manpath"
HOME="$fresh" bash "$src/scripts/install.sh" --uninstall >/dev/null
[ -z "$(ls -A "$fresh")" ] || fail "the uninstall left in a fresh home: $(cd "$fresh" && find . -mindepth 1)"
echo "ok: scripts/install.sh and --uninstall, man finds the pages"

#!/usr/bin/env bash
# The Debian package from cpack -G DEB holds the plug-ins where Debian's hosts look, the manual
# pages and the user's guide with its pictures, and installs into and removes from a root of its
# own without leaving anything behind.
#   deb_check.sh BUILD_DIR VERSION
set -euo pipefail
build=$(realpath "$1") version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# File names beyond ASCII (the VST3 presets' "∕") pass cpack's archiver only in a UTF-8 locale:
# under C/POSIX, a machine without LANG, it cannot read them.
(cd "$work" && LC_ALL=C.UTF-8 cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >/dev/null)
deb=$(echo "$work"/pkg/bandwarden_"$version"_*.deb)
[ -f "$deb" ] || fail "no package bandwarden_${version}_*.deb: $(ls "$work/pkg")"

[ "$(dpkg-deb --field "$deb" Package)" = bandwarden ] || fail "package name"
[ "$(dpkg-deb --field "$deb" Version)" = "$version" ] || fail "package version"
dpkg-deb --field "$deb" Depends | grep -q 'libc6' || fail "no shared-library dependencies: $(dpkg-deb --field "$deb" Depends)"

contents=$(dpkg-deb --contents "$deb")
for path in ./usr/lib/vst3/Bandwarden.vst3/Contents/x86_64-linux/Bandwarden.so \
  ./usr/lib/lv2/Bandwarden.lv2/manifest.ttl ./usr/lib/lv2/Bandwarden.lv2/libBandwarden.so \
  ./usr/lib/lv2/Bandwarden.lv2/presets.ttl ./usr/share/vst3/presets/Kolvane/Bandwarden/Kick.vstpreset \
  ./usr/bin/bandwarden ./usr/bin/bandwarden-render \
  ./usr/share/applications/com.kolvane.bandwarden.desktop \
  ./usr/share/icons/hicolor/scalable/apps/com.kolvane.bandwarden.svg; do
  grep -q " $path\$" <<<"$contents" || fail "not in the package: $path"
done
guide=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/bandwarden/handbuch.md) ||
  fail "not in the package: the user's guide ./usr/share/doc/bandwarden/handbuch.md"
docs=(./usr/share/man/man1/bandwarden.1.gz ./usr/share/man/man1/bandwarden-render.1.gz)
for picture in $(grep -o '](bilder/[^)]*)' <<<"$guide" | sed 's/^](//; s/)$//'); do
  docs+=("./usr/share/doc/bandwarden/$picture")
done
if [ -f "$build/docs/handbuch.html" ]; then docs+=(./usr/share/doc/bandwarden/handbuch.html); fi
for path in "${docs[@]}"; do
  grep -q " $path\$" <<<"$contents" || fail "not in the package: $path"
done
outside=$(awk '{print $6}' <<<"$contents" | grep -v -E '^\./(usr/?.*)?$' || true)
[ -z "$outside" ] || fail "outside /usr: $outside"
owners=$(awk '{print $2}' <<<"$contents" | sort -u)
[ "$owners" = root/root ] || fail "files not owned by root: $owners"

# Installed and removed with dpkg in a root of its own (its dependencies are those of this system).
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg_root=(dpkg --root="$root" --force-not-root --force-depends --log=/dev/null)
"${dpkg_root[@]}" --install "$deb" >/dev/null
[ -s "$root/usr/lib/vst3/Bandwarden.vst3/Contents/x86_64-linux/Bandwarden.so" ] || fail "dpkg did not install the VST3"
[ -x "$root/usr/bin/bandwarden" ] || fail "dpkg did not install the Standalone"
"${dpkg_root[@]}" --status bandwarden | grep -q '^Status: install ok installed' || fail "dpkg does not list it as installed"
"${dpkg_root[@]}" --remove bandwarden >/dev/null
left=$(cd "$root" && find . -mindepth 1 -not -path './var/lib/dpkg*' -not -path './var/lib' -not -path './var')
[ -z "$left" ] || fail "left after removal: $left"
echo "ok: $(basename "$deb") installs and removes cleanly"

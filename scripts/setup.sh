#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the demo need.
# Idempotent: packages that are already there are skipped, and `apt-get update`
# runs at most once, only when something has to be installed.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  file dpkg-dev                # the Debian package: cpack's deb generator runs file and dpkg-shlibdeps
  patch                        # applies our fixes in patches/juce to a copy of the framework
  juce-modules-source          # JUCE 7 modules and its CMake package
  lv2-dev lilv-utils           # LV2 headers; lv2ls/lv2info to check the bundle
  liblilv-dev                  # the generic LV2 host of the tests of the shipped bundle
  libfftw3-dev                 # the engine's FFT backend
  libsndfile1-dev              # the renderer reads stems with it
  libexpat1-dev                # the parser of XML from outside (state blocks, preset files)
  locales-all                  # the value-text tests run under a German number locale too
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang-14 libclang-rt-14-dev  # sanitizer and fuzzer builds
  llvm-14                      # llvm-symbolizer: sanitizer and fuzzer reports name functions and lines
  clang-format-14              # the test command checks the code's format
  git                          # the format check lists the project's files with git ls-files
  xvfb xauth x11-apps x11-utils imagemagick fonts-dejavu-core  # headless window, screenshots, a UI font
  ardour python3               # the DAW test: Ardour 7's session tools; stems into its session file
  desktop-file-utils           # checks the Standalone's desktop entry
  man-db python3-markdown      # the install test reads the manual pages; the user's guide as HTML
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

echo "setup: installing ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  # sudo resets the environment: the front end goes through env, or debconf looks for a terminal.
  sudo_cmd=(sudo env DEBIAN_FRONTEND=noninteractive)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"

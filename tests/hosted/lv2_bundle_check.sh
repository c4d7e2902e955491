#!/usr/bin/env bash
# The LV2 bundle carries the full http URI, and Debian's lilv tools list and describe it.
set -euo pipefail
bundle_dir="$1"
uri="$2"
export LV2_PATH="$bundle_dir"
listed=$(lv2ls)
echo "lv2ls: $listed"
grep -qxF "$uri" <<<"$listed"
info=$(lv2info "$uri")
grep -q "Name:.*Bandwarden" <<<"$info"
grep -q "Latency" <<<"$info" || grep -q "latency" <<<"$info"
echo "ok"

#!/usr/bin/env bash
# The hosted real-time watch catches an allocation planted in the engine and one planted in the
# wrapper path, in both formats: run on the planted variants of the plug-ins, the watch test
# fails, and its message names the planted call and where it was called from. Without a plant
# the same run says nothing about one.
#   planted_allocation_check.sh <bandwarden_hosted_tests> <folder of the planted variants>
set -uo pipefail
tests="$1"
planted="$2"
export BW_WATCH_VST3="$planted/VST3/Bandwarden.vst3"
export BW_WATCH_LV2_DIR="$planted/LV2"
status=0

run() { # format plant
  BW_PLANT="$2" "$tests" --gtest_filter="Formats/HostedRealtime.*/$1_48000Hz_512" 2>&1
}

expect_caught() { # format plant planted-function caller
  local output code
  output=$(run "$1" "$2")
  code=$?
  if [ "$code" -eq 0 ]; then
    echo "FAIL: $1 with an allocation planted in the $2: the watch test passed"
    status=1
    return
  fi
  local event
  event=$(grep -A 4 -m 1 "allocation: operator new" <<<"$(grep -B 1 -A 4 "$3" <<<"$output")")
  if ! grep -q "$3" <<<"$output" || ! grep -q "$4" <<<"$event"; then
    echo "FAIL: $1 with an allocation planted in the $2: no violation at $3 called from $4"
    echo "$output" | tail -40
    status=1
    return
  fi
  echo "ok: $1, planted in the $2, caught:"
  echo "$event"
}

expect_caught VST3 engine plantedEngineAllocation "bw::SpectralGain::"
expect_caught VST3 wrapper plantedWrapperAllocation "juce::JuceVST3Component::process"
expect_caught LV2 engine plantedEngineAllocation "bw::SpectralGain::"
expect_caught LV2 wrapper plantedWrapperAllocation "juce::lv2_client::LV2PluginInstance::run"

for format in VST3 LV2; do
  if run "$format" none | grep -q "planted"; then
    echo "FAIL: $format without a plant reports a planted call"
    status=1
  fi
done
exit $status

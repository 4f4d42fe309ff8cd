#!/usr/bin/env bash
# What a listener gets through the real reflector behind a lossy, jittery path, with and without the receive
# path's loss recovery: for 0/2/5/10 % loss and 20/40 ms jitter (fixed seed), the recording's envelope
# correlation with the spoken source, its silent 20 ms holes inside speech and its length error.
#   bench/impairment_sweep.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
bin="$build/tests/audio/audio_impairment_tests"
[ -x "$bin" ] || { echo "impairment_sweep.sh: $bin not built" >&2; exit 2; }
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
HOME="$home" XDG_RUNTIME_DIR="$home" QT_QPA_PLATFORM=offscreen \
  "$bin" --gtest_also_run_disabled_tests --gtest_filter='Impaired.DISABLED_Sweep'

#!/usr/bin/env bash
# Crashes and peak thread counts of `orvenda-cli --connect` and of the window under a burst of talker start/stop
# pairs from the reflector. Repeats the burst test (tests/gui/test_talker_burst.cpp: the scripted peer in front of
# the real reflector, the private sound server, 100 pairs back to back, then a real transmission) RUNS times for
# each program, each run in a fresh test process, and prints per program the crashes (the client process, or the
# test process holding the window, ended by a signal or never reported) and the highest thread count seen,
# beside the count just before the burst.
#   bench/talker_burst.sh [BUILD_DIR (build)] [RUNS (20)]
set -uo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"; runs="${2:-20}"
bin="$build/tests/gui/gui_talker_burst_tests"
[ -x "$bin" ] || { echo "talker_burst.sh: $bin not built" >&2; exit 2; }

work="$(mktemp -d)"
mkdir -p "$work/home"
# A crashed test process cannot stop its peers: the reflectors run under a folder of ours and are ended after
# each run; after a crash, so are the sound servers made during the run (new /tmp/orvenda-audio-* folders: run
# the bench on a machine where no other tests start sound servers meanwhile).
. bench/lib/test_reflectors.sh
audio_dirs() { find /tmp -maxdepth 1 -name 'orvenda-audio-*' -type d 2>/dev/null | sort; }
leftovers() {
  stop_test_reflectors
  [ "${1:-}" = crashed ] || return 0
  local d
  comm -13 "$work/audio_before" <(audio_dirs) | while read -r d; do
    VIRTUAL_AUDIO_DIR="$d" bash tests/peers/audio/virtual-audio.sh stop >/dev/null 2>&1
    rm -rf "$d"
  done
}
trap 'leftovers; rm -rf "$work"' EXIT

for case in "orvenda-cli:HeadlessClient" "orvenda:Window"; do
  program="${case%%:*}"; filter="TalkerBurst.${case#*:}*"
  crashes=0; failures=0; peak=0; before=0
  for run in $(seq 1 "$runs"); do
    audio_dirs >"$work/audio_before"
    HOME="$work/home" XDG_RUNTIME_DIR="$work/home" QT_QPA_PLATFORM=offscreen \
      ORVENDA_TEST_DATA="$PWD/tests/data" "$bin" --gtest_filter="$filter" >"$work/run.log" 2>&1
    rc=$?
    line="$(grep -m1 "^talker burst $program: survived" "$work/run.log" || true)"
    if [ -z "$line" ] || [ "$rc" -gt 128 ] || grep -q "survived 0" <<<"$line"; then
      crashes=$((crashes + 1))
      cp "$work/run.log" "$work/crash-$program-$run.log"
      leftovers crashed
    elif [ "$rc" -ne 0 ]; then
      failures=$((failures + 1))  # lived, but a check failed (a missing recording, too many threads)
    fi
    leftovers
    # Each new high is printed as it happens, so a run that crashed still tells how far it got.
    p="$(sed -n "s/^talker burst $program: threads \([0-9]*\)\$/\1/p" "$work/run.log" | sort -n | tail -n1)"
    b="$(sed -n "s/^talker burst $program: threads before \([0-9]*\)\$/\1/p" "$work/run.log" | head -n1)"
    [ -n "$p" ] && [ "$p" -gt "$peak" ] && { peak=$p; before=$b; }
  done
  echo "$program: $crashes crashes in $runs bursts of 100 talker pairs, $failures other failures;" \
    "peak $peak threads ($before before the burst; goal: 0 crashes, peak <= before + 6)"
  for f in "$work"/crash-"$program"-*.log; do
    [ -e "$f" ] && { echo "  first crash:"; grep -E "Assertion|Segmentation|Abort|signal|CRASH|Failure" "$f" | head -5 | sed 's/^/    /'; }
    break
  done
done

#!/usr/bin/env bash
# Resident size and lag of the window and of `orvenda-cli --events` under a flood from the reflector. Runs the
# flood test (tests/gui/test_hub_flood.cpp: the scripted peer in front of the real reflector) at full size, each
# case in a fresh test process: PAIRS talker start/stop pairs ending with a talker who goes on talking (resident
# size before, at the peak and after; the time from the flood's end to that talker shown), and PRIO_STARTS starts
# on a monitored talk group of higher priority (the alert boxes left open, resident size).
#   bench/hub_flood.sh [BUILD_DIR (build)] [PAIRS (1000000)] [PRIO_STARTS (3000)]
set -uo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"; pairs="${2:-1000000}"; prio="${3:-3000}"
bin="$build/tests/gui/gui_hub_flood_tests"
[ -x "$bin" ] || { echo "hub_flood.sh: $bin not built" >&2; exit 2; }

work="$(mktemp -d)"
mkdir -p "$work/home"
. bench/lib/test_reflectors.sh
trap 'stop_test_reflectors; rm -rf "$work"' EXIT

echo "hub flood: $pairs talker pairs, $prio starts on a priority group ($build)"
for filter in "HubFlood.Window*Newest*" "HubFlood.Headless*" "HubFlood.Window*Priority*"; do
  HOME="$work/home" XDG_RUNTIME_DIR="$work/home" QT_QPA_PLATFORM=offscreen ORVENDA_TEST_DATA="$PWD/tests/data" \
    ORVENDA_FLOOD_PAIRS="$pairs" ORVENDA_FLOOD_PRIO_STARTS="$prio" \
    timeout 600 "$bin" --gtest_filter="$filter" >"$work/run.log" 2>&1
  rc=$?
  grep "^hub flood " "$work/run.log" || echo "hub flood $filter: no figures"
  [ "$rc" -eq 0 ] || echo "  $filter: exit $rc ($(grep -m1 -E 'Failure|Segmentation|Abort|signal' "$work/run.log" || echo failed))"
  stop_test_reflectors
done

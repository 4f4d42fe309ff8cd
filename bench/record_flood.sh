#!/usr/bin/env bash
# Files a recording client (`orvenda-cli --record`) makes under a flood of one-frame talkers from the scripted
# reflector (tests/reflector/test_scripted_peer.cpp, the record-flood test at full size). CLI names another build
# of orvenda-cli for the figures before a change.
#   bench/record_flood.sh [BUILD_DIR (build)] [TALKERS (3000)] [CLI]
set -uo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"; talkers="${2:-3000}"; cli="${3:-}"
bin="$build/tests/reflector/reflector_link_tests"
[ -x "$bin" ] || { echo "record_flood.sh: $bin not built" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
[ -n "$cli" ] && export ORVENDA_CLI="$(realpath "$cli")"
HOME="$work" ORVENDA_FLOOD_TALKERS="$talkers" timeout 300 "$bin" --gtest_filter='ScriptedPeer.TalkerFloodIntoTheRecorder*' >"$work/run.log" 2>&1
rc=$?
grep "^record flood: " "$work/run.log" || echo "record flood: no figures"
[ "$rc" -eq 0 ] || echo "  exit $rc ($(grep -m1 -E 'Failure|Segmentation|Abort' "$work/run.log" || echo failed))"

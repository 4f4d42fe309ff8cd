#!/bin/bash
# The window of the demo network read by a real screen reader (Orca) on a private accessibility desktop; what
# Orca speaks is asserted by orca_e2e.py. One run, at most about three minutes.
#   orca-e2e.sh SOURCE_DIR BUILD_DIR [TRANSCRIPT_FILE]
# Outside CI a missing Orca, Xvfb or pyatspi skips (exit 77) with the reason; in CI (CI=true) it fails.
set -u
src=$1 build=$2 transcript=${3:-}
here="$(cd "$(dirname "$0")" && pwd)"
missing=""
for c in Xvfb xprop xdotool dbus-daemon orca speech-dispatcher espeak-ng; do command -v "$c" >/dev/null || missing+=" $c"; done
[ -x /usr/libexec/at-spi-bus-launcher ] || missing+=" at-spi2-core"
/usr/bin/python3 -c "import pyatspi" 2>/dev/null || missing+=" python3-pyatspi"
if [ -n "$missing" ]; then
  echo "orca-e2e: missing:$missing (bash tools/install-deps.sh)"
  [ "${CI:-}" = true ] && exit 1
  exit 77
fi
# Three ports for the demo (reflector, its status, the broker) that nothing else listens on.
in_use() { [ -n "$(ss -Hntul "( sport = :$1 )" 2>/dev/null)" ]; }
base=""
for _ in $(seq 1 50); do
  b=$((47000 + (RANDOM % 300) * 3))
  in_use "$b" || in_use $((b + 1)) || in_use $((b + 2)) || { base=$b; break; }
done
[ -n "$base" ] || { echo "orca-e2e: no free ports for the demo"; exit 1; }
out=$(mktemp -d "${TMPDIR:-/tmp}/orca-e2e.XXXX")
unset QT_QPA_PLATFORM  # the window on the private X server, where the reader and the keys are
export A11Y_ROOT="$src" ORCA_E2E_BUILD="$build" ORCA_E2E_TRANSCRIPT="${transcript:-$out/transcript.txt}"
bash "$here/run.sh" --build "$build" --demo "$base" --orca --out "$out" --seconds 170 -- \
  /usr/bin/python3 "$here/orca_e2e.py"
rc=$?
# The run's folder stays only when it failed: Orca's debug file and the logs tell why.
if ((rc == 0)); then rm -rf "$out"; else echo "orca-e2e: logs in $out"; fi
exit $rc

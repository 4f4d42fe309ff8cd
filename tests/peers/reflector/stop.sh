#!/bin/bash
# Stops the test reflector started by start.sh PORT [BIND_ADDR]; with --kill it is killed at once (SIGKILL).
BASE="${ORVENDA_REFLECTOR_DIR:-/tmp/orvenda-reflector}"
SIG=TERM
if [ "${1:-}" = "--kill" ]; then SIG=KILL; shift; fi
PORT="${1:?usage: stop.sh [--kill] PORT [BIND_ADDR]}"; BIND="${2:-127.0.0.1}"
RUN="$BASE/run-$BIND-$PORT"
PIDF="$RUN/reflector.pid"
[ -s "$PIDF" ] || exit 0
PID="$(cat "$PIDF")"
if tr '\0' ' ' < "/proc/$PID/cmdline" 2>/dev/null | grep -q svxreflector; then
  kill "-$SIG" "$PID" 2>/dev/null
  for _ in $(seq 1 100); do kill -0 "$PID" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$PID" 2>/dev/null && kill -KILL "$PID"
fi
# The run folder (configuration, log) goes with it; keep it with ORVENDA_KEEP_REFLECTOR_RUN=1 to read the log.
if [ -n "${ORVENDA_KEEP_REFLECTOR_RUN:-}" ]; then rm -f "$PIDF"; else rm -rf "$RUN"; fi

#!/usr/bin/env bash
# Stops a broker started by start-broker.sh, by the pid in its pid file, and waits until it is gone.
#   stop-broker.sh [--kill] RUN_DIR TCP_PORT      --kill: SIGKILL at once, as a crash would end it
set -euo pipefail
SIG=TERM
if [[ "${1:-}" == "--kill" ]]; then SIG=KILL; shift; fi
[[ $# -eq 2 ]] || { echo "usage: $0 [--kill] RUN_DIR TCP_PORT" >&2; exit 2; }
RUN="$1/broker-$2"
PIDF="$RUN/mosquitto.pid"
[[ -s "$PIDF" ]] || exit 0
pid="$(cat "$PIDF")"
# Only our own mosquitto, never a reused pid.
if [[ -r /proc/$pid/cmdline ]] && tr '\0' ' ' < "/proc/$pid/cmdline" | grep -q -- "$RUN/mosquitto.conf"; then
  kill "-$SIG" "$pid"
  for _ in $(seq 1 100); do [[ -e /proc/$pid ]] || break; sleep 0.05; done
  [[ -e /proc/$pid ]] && kill -KILL "$pid"
fi
rm -f "$PIDF"

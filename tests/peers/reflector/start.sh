#!/bin/bash
# Starts the test reflector server on loopback.
#   start.sh PORT [BIND_ADDR] [CONF]   TCP and UDP on BIND_ADDR:PORT (default 127.0.0.1), HTTP status on PORT+1
# Run data in $ORVENDA_REFLECTOR_DIR/run-ADDR-PORT (config, pid file, log). stop.sh PORT [BIND_ADDR] stops it.
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
BASE="${ORVENDA_REFLECTOR_DIR:-/tmp/orvenda-reflector}"
PORT="${1:?usage: start.sh PORT [BIND_ADDR] [CONF]}"
BIND="${2:-127.0.0.1}"
SRC="${3:-$HERE/reflector.conf}"
case "$BIND" in 127.*) ;; *) echo "start.sh: loopback addresses only" >&2; exit 2 ;; esac
ROOT="$BASE/v2/root"
[ -x "$ROOT/usr/bin/svxreflector" ] || "$HERE/fetch.sh"
LIB="$ROOT/usr/lib/x86_64-linux-gnu"
RUN="$BASE/run-$BIND-$PORT"
mkdir -p "$RUN"
SHIM="$BASE/bind_loopback.so"
if [ ! -f "$SHIM" ] || [ "$HERE/bind_loopback.c" -nt "$SHIM" ]; then
  gcc -shared -fPIC -O2 -o "$SHIM.$$" "$HERE/bind_loopback.c" -ldl && mv -f "$SHIM.$$" "$SHIM"
fi
PIDF="$RUN/reflector.pid"; LOG="$RUN/reflector.log"; CONF="$RUN/reflector.conf"
if [ -s "$PIDF" ] && kill -0 "$(cat "$PIDF")" 2>/dev/null; then echo "start.sh: already running" >&2; exit 1; fi
sed -e "s/^LISTEN_PORT=.*/LISTEN_PORT=$PORT/" -e "s/^HTTP_SRV_PORT=.*/HTTP_SRV_PORT=$((PORT + 1))/" "$SRC" > "$CONF"
rm -f "$PIDF"; : > "$LOG"
LD_PRELOAD="$SHIM" ORVENDA_BIND_ADDR="$BIND" setsid "$LIB/ld-linux-x86-64.so.2" --library-path "$LIB" \
  "$ROOT/usr/bin/svxreflector" --config="$CONF" --pidfile="$PIDF" --logfile="$LOG" </dev/null >/dev/null 2>&1 &
STARTED=$!
# Up means both the reflector port and its status port listen (the tests read the status).
listens_on() { ss -Htln "( sport = :$1 )" | awk '{print $4}' | grep -Eqx "($BIND|0\.0\.0\.0|\*):$1"; }
listening() { listens_on "$PORT" && listens_on "$((PORT + 1))"; }
for _ in $(seq 1 100); do
  [ -s "$PIDF" ] && listening && break
  sleep 0.05
done
if ! listening; then
  # A server that bound only some of its ports (one was taken) would hold them until someone noticed.
  kill "$STARTED" 2>/dev/null || true
  rm -f "$PIDF"
  echo "start.sh: reflector did not come up on $PORT and $((PORT + 1)); log:" >&2; cat "$LOG" >&2; exit 1
fi
echo "reflector pid $(cat "$PIDF") on $BIND:$PORT"

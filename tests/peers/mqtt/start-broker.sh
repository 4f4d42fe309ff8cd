#!/usr/bin/env bash
# Starts one mosquitto on 127.0.0.1 for a test; the TCP port names the instance.
#   start-broker.sh RUN_DIR TCP_PORT [WS_PORT|0] [WSS_PORT|0]
# WSS uses RUN_DIR/../certs (made when missing): a server certificate for "localhost" from a throw-away CA.
# MQTT_PEER_ANONYMOUS=false makes the broker refuse clients without credentials (refusal code 5).
# Stop with stop-broker.sh RUN_DIR TCP_PORT.
set -euo pipefail
[[ $# -ge 2 && $# -le 4 ]] || { echo "usage: $0 RUN_DIR TCP_PORT [WS_PORT|0] [WSS_PORT|0]" >&2; exit 2; }
BASE="$1"; TCP="$2"; WS="${3:-0}"; WSS="${4:-0}"
for p in "$TCP" "$WS" "$WSS"; do [[ "$p" =~ ^[0-9]+$ && "$p" -le 65535 ]] || { echo "bad port $p" >&2; exit 2; }; done
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
MOSQ="$(command -v mosquitto || echo /usr/sbin/mosquitto)"
[[ -x "$MOSQ" ]] || { echo "mosquitto is not installed (tools/install-deps.sh)" >&2; exit 1; }
mkdir -p "$BASE"
BASE="$(cd "$BASE" && pwd)"
CERTS="$BASE/certs"
RUN="$BASE/broker-$TCP"
mkdir -p "$RUN"
CONF="$RUN/mosquitto.conf"; PIDF="$RUN/mosquitto.pid"; LOG="$RUN/mosquitto.log"

port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
for p in "$TCP" "$WS" "$WSS"; do
  if [[ "$p" -gt 0 ]] && port_open "$p"; then echo "port $p is in use" >&2; exit 1; fi
done
[[ "$WSS" -gt 0 ]] && bash "$HERE/gen-certs.sh" "$CERTS"

{
  echo "per_listener_settings false"
  echo "allow_anonymous ${MQTT_PEER_ANONYMOUS:-true}"
  echo "persistence false"
  echo "user root"
  echo "pid_file $PIDF"
  echo "log_dest file $LOG"
  echo "log_type all"
  echo "connection_messages true"
  echo "max_queued_messages 100000"
  echo "listener $TCP 127.0.0.1"
  echo "protocol mqtt"
  if [[ "$WS" -gt 0 ]]; then
    echo "listener $WS 127.0.0.1"; echo "protocol websockets"; echo "socket_domain ipv4"
  fi
  if [[ "$WSS" -gt 0 ]]; then
    echo "listener $WSS 127.0.0.1"; echo "protocol websockets"; echo "socket_domain ipv4"
    echo "certfile $CERTS/server.crt"; echo "keyfile $CERTS/server.key"
  fi
} > "$CONF"
: > "$LOG"
rm -f "$PIDF"
if ! "$MOSQ" -c "$CONF" -d 2> "$RUN/start.err"; then
  echo "mosquitto did not start:" >&2; cat "$RUN/start.err" "$LOG" >&2; exit 1
fi
for _ in $(seq 1 100); do
  up=1
  for p in "$TCP" "$WS" "$WSS"; do [[ "$p" -gt 0 ]] && ! port_open "$p" && up=0; done
  [[ $up -eq 1 && -s "$PIDF" ]] && break
  sleep 0.05
done
if [[ $up -ne 1 ]]; then
  echo "broker on $TCP did not come up:" >&2; cat "$LOG" >&2
  [[ -s "$PIDF" ]] && kill "$(cat "$PIDF")" 2>/dev/null
  exit 1
fi
echo "broker $TCP up (pid $(cat "$PIDF"))"

#!/usr/bin/env bash
# CPU of the main window's thread while the live feed is busy, under a private Xvfb with a real mosquitto:
# 2,000 nodes known (retained node records and active-client lists), then RATE talker events a second (starts
# and stops of about 20 stations at a time) for SECONDS. The window's thread is measured beside the same
# window with a silent feed (the baseline), as bench/window_idle.sh measures idle.
#   bench/window_live_feed.sh [BUILD_DIR] [SECONDS (60)] [RATE (50)]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"; seconds="${2:-60}"; rate="${3:-50}"
bin="$build/orvenda"
[ -x "$bin" ] || { echo "window_live_feed.sh: $bin not built" >&2; exit 2; }
for tool in Xvfb xdotool mosquitto_pub python3; do
  command -v "$tool" >/dev/null || { echo "window_live_feed.sh: $tool missing" >&2; exit 2; }
done
. bench/lib/proc.sh
. bench/lib/window.sh

work="$(mktemp -d)"
port=$((40000 + RANDOM % 20000))
xvfb_pid=""; app_pid=""; feed_pid=""
cleanup() {
  [ -n "$feed_pid" ] && kill "$feed_pid" 2>/dev/null && wait "$feed_pid" 2>/dev/null || true
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null || true
  bash tests/peers/mqtt/stop-broker.sh "$work/mqtt" "$port" >/dev/null 2>&1 || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

start_xvfb
bash tests/peers/mqtt/start-broker.sh "$work/mqtt" "$port" >/dev/null

mkdir -p -m 700 "$work/home"
cat >"$work/network.json" <<JSON
{"live_servers": [{"key": "bench", "name": "Bench Net", "host": "127.0.0.1", "port": $port, "transport": "tcp",
  "tls": false}], "tg_names": {"262": "Deutschland", "263": "Sachsen", "264": "Bayern", "265": "Nord"}}
JSON
cat >"$work/home/.orvenda_settings.json" <<JSON
{"call": "T01", "key": "k", "host": "127.0.0.1", "port": 1, "mqtt_live_server": "bench", "chat_status": "offline",
 "show_tg_names": true, "buddies": [{"call": "N7CALL", "sound": "off", "enabled": true}]}
JSON

# 2,000 nodes and 200 talk groups with their clients, retained, before the window starts.
python3 - "$work" <<'PY'
import json, sys
w = sys.argv[1]
with open(w + "/nodes.txt", "w") as f:
    for k in range(2000):
        f.write(json.dumps({"location": "Town %d" % k, "lat": "48.%d" % k, "lon": 11.7, "locator": "JN58vd"}) + "\n")
PY
i=0
while read -r line; do
  mosquitto_pub -p "$port" -r -t "/server/state/nodes/N${i}CALL-TRX" -m "$line"; i=$((i + 1))
done <"$work/nodes.txt" &
nodes_pid=$!
for tg in $(seq 262 461); do
  mosquitto_pub -p "$port" -r -t "/server/state/activeTG/$tg" -m "[\"N${tg}CALL-TRX\",\"N$((tg + 1))CALL-TRX\"]"
done
wait "$nodes_pid"

ui_ticks() { proc_ticks "$app_pid" "$app_pid"; }
HOME="$work/home" XDG_RUNTIME_DIR="$work/home" QT_QPA_PLATFORM=xcb "$bin" --network "$work/network.json" \
  >"$work/app.log" 2>&1 &
app_pid=$!
wait_log "$work/app.log" "Verbunden mit Bench Net"
sleep 3  # retained records and first paints are not what is measured

a=$(ui_ticks); sleep "$seconds"; b=$(ui_ticks)
base=$(proc_pct $((b - a)) "$seconds")
echo "window thread, silent feed (baseline): $((b - a)) ticks in ${seconds} s = ${base} % of one core"

# RATE events a second for a little longer than measured.
python3 bench/lib/talker_feed.py "$rate" $((seconds + 5)) | mosquitto_pub -p "$port" -t /server/statethr/1 -l &
feed_pid=$!
sleep 2
# PERF=FILE: a profile of the window's thread while it is measured.
[ -n "${PERF:-}" ] && { perf record -g -t "$app_pid" -o "$PERF" -- sleep "$seconds" >/dev/null 2>&1 & }
a=$(ui_ticks); sleep "$seconds"; b=$(ui_ticks)
pct=$(proc_pct $((b - a)) "$seconds")
echo "window thread, ${rate} talker events/s, 2000 nodes: $((b - a)) ticks in ${seconds} s = ${pct} % of one core (goal <= 5 %)"
# SHOT=FILE.png: the screen while the feed is busy.
[ -n "${SHOT:-}" ] && xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"$SHOT" 2>/dev/null
wait "$feed_pid" 2>/dev/null || true; feed_pid=""

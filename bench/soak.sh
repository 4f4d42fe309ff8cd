#!/usr/bin/env bash
# Endurance run: the main window (private Xvfb, virtual audio) and a recording `orvenda-cli --connect --record`
# listen for MINUTES to the real reflector and mosquitto on loopback while
#   - four nodes (T11…T14, one `orvenda-cli --tx-wav` per turn) talk in turns, 2 s each, each on its own talk
#     group (262…265) that both listeners monitor; after a turn, a 1 s pause and then until both listeners are
#     back in scan (idle time-out 1 s, checked every 0.5 s): a node that starts while a listener still sits on
#     the last turn's talk group is not followed there, by design, so starting earlier would test the pause,
#     not the station,
#   - a live feed sends 50 talker events a second into the broker the window's live server points to,
#   - an `orvenda-cli --chat-only` types one group-chat message a second.
# Every minute a row: resident size, CPU (% of one core over the minute), open files and threads of both
# listeners. At the end: transmissions sent vs recorded (each recording of the node and talk group that started
# within its turn, and within 60 ms of the sent length) and
# heard by the window, chat messages typed vs shown in the window (the log line it writes as it draws the
# bubble) and vs received by a second `orvenda-cli --chat-only` (T03), and PASS/FAIL for the goals; exit 1 when
# one fails.
#   bench/soak.sh [BUILD_DIR] MINUTES
# Below 10 minutes the resident-size growth is measured from minute 1 and only reported (too short to judge).
# SOAK_LOADS (default "talk feed chat") leaves out the loads not named, to tell which one a growth follows.
# SOAK_KEEP=DIR keeps the logs of the listeners and peers there (the temporary folder goes at the end).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -ge 2 ]; then build="$1"; minutes="$2"; else build="build"; minutes="${1:-}"; fi
[[ "$minutes" =~ ^[1-9][0-9]*$ ]] || { echo "usage: bench/soak.sh [BUILD_DIR] MINUTES" >&2; exit 2; }
bin="$build/orvenda"; cli="$build/orvenda-cli"
for b in "$bin" "$cli"; do [ -x "$b" ] || { echo "soak.sh: $b not built" >&2; exit 2; }; done
for tool in Xvfb xdotool ss espeak-ng sox mosquitto_pub python3; do
  command -v "$tool" >/dev/null || { echo "soak.sh: $tool missing" >&2; exit 2; }
done
. bench/lib/proc.sh
. bench/lib/window.sh

TX_SECONDS=2         # each turn's speech
PAUSE_SECONDS=1      # after a node's transmission has ended, before the next node logs in
SCAN_WAIT_SECONDS=10 # at most this long for both listeners to be back in scan; then the turn starts anyway
FEED_RATE=50         # live-feed messages a second
LENGTH_TOLERANCE=0.060
RSS_GROWTH_MB=2.0
WARMUP_MINUTES=5     # the resident size may grow until then (caches, first paints, directory work)
loads=" ${SOAK_LOADS:-talk feed chat} "
load_on() { [[ "$loads" == *" $1 "* ]]; }

work="$(mktemp -d)"
export ORVENDA_REFLECTOR_DIR="$work/reflector" VIRTUAL_AUDIO_DIR="$work/audio"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/home"
xvfb_pid=""; app_pid=""; rec_pid=""; chat_rx_pid=""; chat_tx_pid=""; chat_loop_pid=""; feed_pid=""; pub_pid=""
talk_pid=""; nap_pid=""; refl_port=""; mqtt_port=""
stop_pid() { [ -n "$1" ] && kill "$1" 2>/dev/null && wait "$1" 2>/dev/null || true; }
cleanup() {
  if [ -n "${SOAK_KEEP:-}" ]; then
    mkdir -p "$SOAK_KEEP" && cp "$work"/*.log "$work"/*.err "$work/rows" "$work/sent" "$SOAK_KEEP/" 2>/dev/null || true
    cp "$work"/reflector/run-*/reflector.log "$SOAK_KEEP/" 2>/dev/null || true
    ls "$work/rec" >"$SOAK_KEEP/recordings" 2>/dev/null || true
  fi
  stop_pid "$nap_pid"; stop_pid "$talk_pid"; stop_pid "$chat_loop_pid"; stop_pid "$feed_pid"; stop_pid "$pub_pid"
  stop_pid "$chat_tx_pid"; stop_pid "$chat_rx_pid"; stop_pid "$rec_pid"; stop_pid "$app_pid"
  [ -z "$mqtt_port" ] || bash tests/peers/mqtt/stop-broker.sh "$work/mqtt" "$mqtt_port" >/dev/null 2>&1 || true
  [ -z "$refl_port" ] || bash tests/peers/reflector/stop.sh "$refl_port" >/dev/null 2>&1 || true
  bash tests/peers/audio/virtual-audio.sh stop >/dev/null 2>&1 || true
  stop_pid "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A random high port on 127.0.0.1 that nothing uses, nor the one above it (the reflector's status page).
free_port() {
  local p
  while :; do
    p=$((40000 + RANDOM % 20000))
    [ -z "$(ss -Htuan "( sport = :$p or sport = :$((p + 1)) )")" ] && echo "$p" && return
  done
}
now_s() { date +%s.%N; }

# --- peers ---------------------------------------------------------------------------------------------------
mkdir -p -m 700 "$HOME" "$ORVENDA_REFLECTOR_DIR" "$work/rec"
[ -d /tmp/orvenda-reflector/v2 ] && ln -s /tmp/orvenda-reflector/v2 "$ORVENDA_REFLECTOR_DIR/v2"
start_xvfb
refl_port=$(free_port)
bash tests/peers/reflector/start.sh "$refl_port" >/dev/null
mqtt_port=$(free_port)
bash tests/peers/mqtt/start-broker.sh "$work/mqtt" "$mqtt_port" >/dev/null
PULSE_SERVER="$(bash tests/peers/audio/virtual-audio.sh start 2>/dev/null | sed -n 's/^PULSE_SERVER=//p')"
export PULSE_SERVER

# Each node its own 2 s of speech (16 kHz mono 16-bit, as --tx-wav takes).
declare -a tx_len
for k in 0 1 2 3; do
  espeak-ng -v en -s 170 -w "$work/raw$k.wav" "Node $((k + 1)) on talk group $((262 + k)), soak test, over." 2>/dev/null
  sox "$work/raw$k.wav" -r 16000 -c 1 -b 16 "$work/tx$k.wav" repeat 1 trim 0 "$TX_SECONDS"
  tx_len[$k]=$(soxi -D "$work/tx$k.wav")
done

# The chat key is made for this run: nothing secret is built in.
chat_key="$(cat /proc/sys/kernel/random/uuid)"
network="$work/network.json"
cat >"$network" <<JSON
{"live_servers": [{"key": "soak", "name": "Soak Net", "host": "127.0.0.1", "port": $mqtt_port, "transport": "tcp",
  "tls": false}], "chat_broker_host": "127.0.0.1", "chat_broker_port": $mqtt_port, "chat_network_key": "$chat_key",
 "tg_names": {"262": "Deutschland", "263": "Sachsen", "264": "Bayern", "265": "Nord"}}
JSON
settings="$HOME/.orvenda_settings.json"
cat >"$settings" <<JSON
{"call": "T01", "key": "shared secret key", "host": "127.0.0.1", "port": $refl_port, "default_tg": 262,
 "monitor": "262,263,264,265", "idle": 1, "chat_status": "online", "roger_enabled": false,
 "mqtt_live_server": "soak"}
JSON
with_files=(--settings "$settings" --network "$network")

# --- listeners -----------------------------------------------------------------------------------------------
QT_QPA_PLATFORM=xcb "$bin" --network "$network" >"$work/app.log" 2>&1 &
app_pid=$!
find_window "$app_pid" || { echo "soak.sh: no window" >&2; cat "$work/app.log" >&2; exit 1; }
sleep 1  # the first paints
press_connect
wait_log "$work/app.log" "Verbunden mit 127.0.0.1:$refl_port"
wait_log "$work/app.log" "Verbunden mit Soak Net"
wait_log "$work/app.log" "Chat-MQTT: Verbunden als T01"

"$cli" "${with_files[@]}" --connect --record "$work/rec" --call T02 >"$work/rec.log" 2>&1 &
rec_pid=$!
wait_log "$work/rec.log" "Verbunden mit"

"$cli" "${with_files[@]}" --chat-only --call T03 --chat-status online >"$work/chat_rx.log" 2>"$work/chat_rx.err" </dev/null &
chat_rx_pid=$!
mkfifo "$work/chat.in"
"$cli" "${with_files[@]}" --chat-only --call T04 --chat-status online <"$work/chat.in" >"$work/chat_tx.log" 2>"$work/chat_tx.err" &
chat_tx_pid=$!
exec 7>"$work/chat.in"  # held open so the sender never sees the end of its input between lines
wait_log "$work/chat_rx.log" '"status":"connected"'
wait_log "$work/chat_tx.log" '"status":"connected"'

# --- load ----------------------------------------------------------------------------------------------------
mkfifo "$work/feed.in"
mosquitto_pub -p "$mqtt_port" -t /server/statethr/1 -l <"$work/feed.in" &
pub_pid=$!
if load_on feed; then
  python3 bench/lib/talker_feed.py "$FEED_RATE" >"$work/feed.in" &
  feed_pid=$!
else
  : >"$work/feed.in" &
fi

# A listener is in scan when its last roaming line says so (or it has none yet: it logs in scanning).
in_scan() {
  local last
  last=$(grep -E '^\[info\] (Scan|Talker Start: |→ TG )' "$1" | tail -n1)
  [ -z "$last" ] || [ "$last" = "[info] Scan" ]
}
# One node at a time: log in, send, flush, leave; then the pause, and the listeners back in scan.
# Each sent line: call, talk group, length, and the turn's start and end (epoch seconds).
talkers() {
  local turn=0 k tx="" t0 i
  trap '[ -n "$tx" ] && kill "$tx" 2>/dev/null; exit 0' TERM
  load_on talk || return 0
  while [ ! -e "$work/stop" ]; do
    k=$((turn % 4))
    t0=$(now_s)
    "$cli" "${with_files[@]}" --tx-wav "$work/tx$k.wav" --tx-tg $((262 + k)) --call "T1$((k + 1))" >>"$work/tx.log" 2>&1 &
    tx=$!
    if wait "$tx"; then
      echo "T1$((k + 1)) $((262 + k)) ${tx_len[$k]} $t0 $(now_s)" >>"$work/sent"
    else
      echo "T1$((k + 1))" >>"$work/tx_failed"
    fi
    tx=""
    turn=$((turn + 1))
    sleep "$PAUSE_SECONDS"
    for i in $(seq 1 $((SCAN_WAIT_SECONDS * 10))); do
      in_scan "$work/app.log" && in_scan "$work/rec.log" && break
      [ "$i" = $((SCAN_WAIT_SECONDS * 10)) ] && echo "turn $turn" >>"$work/scan_late"
      sleep 0.1
    done
  done
}
: >"$work/sent"; : >"$work/tx_failed"; : >"$work/scan_late"
talkers &
talk_pid=$!

chat_loop() {
  local n=0
  load_on chat || return 0
  while [ ! -e "$work/stop" ]; do
    n=$((n + 1))
    echo "soak chat $n" >&7
    echo "$n" >"$work/chat_typed"
    sleep 1
  done
}
echo 0 >"$work/chat_typed"
chat_loop &
chat_loop_pid=$!

# --- measuring -----------------------------------------------------------------------------------------------
# Counts are the least of three looks half a second apart: a thread or a file that lives only while a
# transmission plays is not a leak.
least_of_three() {
  local a b c
  a=$("$1" "$2"); sleep 0.5; b=$("$1" "$2"); sleep 0.5; c=$("$1" "$2")
  printf '%s\n%s\n%s\n' "$a" "$b" "$c" | sort -n | head -n1
}
recorded() { find "$work/rec" -name '*.wav' | wc -l; }
shown() { grep -c "💬 T04: soak chat " "$work/app.log" || true; }
received() { grep -c '"event":"chat_message".*"text":"soak chat ' "$work/chat_rx.log" || true; }
echo "soak: $minutes min from $(date -u +%H:%M) UTC; loads: ${loads# }; window pid $app_pid, recorder pid $rec_pid"
declare -A last_ticks cpu
t_start=$(now_s); t_last=$t_start
for p in "$app_pid" "$rec_pid"; do last_ticks[$p]=$(proc_ticks "$p"); done
rows="$work/rows"; : >"$rows"
printf '%4s | %8s %6s %4s %4s | %8s %6s %4s %4s | %5s %5s %5s %5s\n' min "win MB" "CPU %" fds thr \
  "rec MB" "CPU %" fds thr sent recd typed shown
for m in $(seq 1 "$minutes"); do
  wake=$(awk -v s="$t_start" -v m="$m" -v n="$(now_s)" 'BEGIN { d = s + 60 * m - n; print (d > 0 ? d : 0) }')
  sleep "$wake" &  # waited for, so that a TERM to the script is handled at once
  nap_pid=$!
  wait "$nap_pid"; nap_pid=""
  row="$m"
  t_now=$(now_s)
  for p in "$app_pid" "$rec_pid"; do
    kill -0 "$p" 2>/dev/null || { echo "soak.sh: a listener (pid $p) ended; logs:" >&2; tail -n 20 "$work"/*.log >&2; exit 1; }
    ticks=$(proc_ticks "$p")
    cpu[$p]=$(proc_pct $((ticks - ${last_ticks[$p]})) "$(awk -v a="$t_last" -v b="$t_now" 'BEGIN { print b - a }')")
    last_ticks[$p]=$ticks
  done
  t_last=$t_now
  for p in "$app_pid" "$rec_pid"; do
    row="$row $(proc_rss_mb "$p") ${cpu[$p]} $(least_of_three proc_fds "$p") $(least_of_three proc_threads "$p")"
  done
  row="$row $(wc -l <"$work/sent") $(recorded) $(cat "$work/chat_typed") $(shown)"
  echo "$row" >>"$rows"
  # shellcheck disable=SC2086
  printf '%4s | %8s %6s %4s %4s | %8s %6s %4s %4s | %5s %5s %5s %5s\n' $row
done

# --- the end: let the last turn and chat line finish, then count -----------------------------------------------
touch "$work/stop"
wait "$talk_pid" 2>/dev/null || true; talk_pid=""
wait "$chat_loop_pid" 2>/dev/null || true; chat_loop_pid=""
stop_pid "$feed_pid"; feed_pid=""
sleep 2  # the last chat message and the last transmission's tail reach the listeners
typed=$(cat "$work/chat_typed")
for _ in $(seq 1 100); do [ "$(shown)" -ge "$typed" ] && [ "$(received)" -ge "$typed" ] && break; sleep 0.1; done
# The recorder writes the transmission still open when it ends.
stop_pid "$rec_pid"; rec_pid=""

fail=0
goal() {  # OK(0/1) TEXT
  if [ "$1" = 1 ]; then echo "PASS: $2"; else echo "FAIL: $2"; fail=1; fi
}
echo
sent=$(wc -l <"$work/sent"); tx_failed=$(wc -l <"$work/tx_failed")
python3 - "$work/sent" "$work/rec" "$LENGTH_TOLERANCE" >"$work/compare" <<'PY'
# Pairs each sent transmission with the recording of the same node and talk group that started during its turn
# (the recording is named after its local start time), so one lost transmission counts once; prints
# "matched short_or_long missing extra" and then a line for each problem (at most ten).
import os, sys, time, wave
sent = [l.split() for l in open(sys.argv[1]) if l.strip()]
tol = float(sys.argv[3])
recs = []
for name in sorted(os.listdir(sys.argv[2])):
    if not name.endswith(".wav"):
        continue
    stamp, call, tg = name[:-4].split("_")[:3]
    start = time.mktime(time.strptime(stamp[:15], "%Y%m%d-%H%M%S")) + int(stamp[16:19]) / 1000
    with wave.open(os.path.join(sys.argv[2], name)) as w:
        recs.append([call, tg.removeprefix("TG"), start, w.getnframes() / w.getframerate(), name, False])
problems, matched, off, missing = [], 0, 0, 0
for call, tg, secs, t0, t1 in sent:
    # Half a second of slack either side: the recording's start is stamped by the recorder, the turn by this script.
    rec = next((r for r in recs if not r[5] and (r[0], r[1]) == (call, tg) and float(t0) - 0.5 <= r[2] <= float(t1) + 0.5),
               None)
    if rec is None:
        missing += 1
        problems.append("missing: %s on TG %s at %s" % (call, tg, time.strftime("%H:%M:%S", time.localtime(float(t0)))))
        continue
    rec[5] = True
    matched += 1
    if abs(rec[3] - float(secs)) > tol:
        off += 1
        problems.append("%s: %.3f s, sent %s s" % (rec[4], rec[3], secs))
problems += ["not sent: " + r[4] for r in recs if not r[5]]
extra = len(recs) - matched
print(matched, off, missing, extra)
print("\n".join(problems[:10]))
PY
read -r matched off missing extra <"$work/compare"
heard=$(grep -c "Talker Start: T1[1-4] " "$work/app.log" || true)
echo "transmissions: $sent sent ($tx_failed more failed to send), $matched recorded ($off outside ${LENGTH_TOLERANCE} s" \
  "of the sent length, $missing missing, $extra not sent), $heard heard by the window"
tail -n +2 "$work/compare" | sed '/^$/d; s/^/  /'
late=$(wc -l <"$work/scan_late")
[ "$late" = 0 ] || echo "  $late turns started with a listener not back in scan after ${SCAN_WAIT_SECONDS} s"
shown_n=$(shown); received_n=$(received)
chat_sent=$(grep -c '"event":"chat_sent"' "$work/chat_tx.log" || true)
echo "chat: $typed typed, $chat_sent sent, $shown_n shown in the window, $received_n received by orvenda-cli T03"

# Resident size: from the end of the warm-up (minute 1 in a short run) to the last row.
from=$WARMUP_MINUTES; [ "$minutes" -lt 10 ] && from=1
for col in 2 6; do
  who=window; [ "$col" = 6 ] && who="recording client"
  growth=$(awk -v c="$col" -v f="$from" '$1 == f { a = $c } { b = $c } END { printf "%.1f", b - a }' "$rows")
  text="$who resident size grew ${growth} MB from minute $from to $minutes (goal <= ${RSS_GROWTH_MB} MB)"
  if [ "$minutes" -lt 10 ]; then
    echo "INFO: $text; too short to judge"
  else
    goal "$(awk -v g="$growth" -v l="$RSS_GROWTH_MB" 'BEGIN { print (g <= l) ? 1 : 0 }')" "$text"
  fi
  for c in $((col + 2)) $((col + 3)); do
    what=files; [ $((c - col)) = 3 ] && what=threads
    range=$(awk -v c="$c" 'NR == 1 { lo = hi = $c } { if ($c < lo) lo = $c; if ($c > hi) hi = $c; last = $c }
      END { print lo, hi, last }' "$rows")
    read -r lo hi last <<<"$range"
    first=$(awk -v c="$c" 'NR == 1 { print $c }' "$rows")
    goal "$([ "$last" -le "$first" ] && echo 1 || echo 0)" \
      "$who open $what flat: $first at minute 1, $last at minute $minutes (range $lo-$hi)"
  done
done
goal "$([ "$tx_failed" = 0 ] && [ "$matched" = "$sent" ] && [ "$off" = 0 ] && [ "$extra" = 0 ] && echo 1 || echo 0)" \
  "every transmission recorded, each within ${LENGTH_TOLERANCE} s ($matched of $sent)"
goal "$([ "$heard" -ge "$sent" ] && echo 1 || echo 0)" "the window heard every transmission ($heard of $sent)"
goal "$([ "$shown_n" = "$typed" ] && [ "$received_n" = "$typed" ] && echo 1 || echo 0)" \
  "every chat message shown in the window ($shown_n of $typed) and received by the other client ($received_n)"
exit "$fail"

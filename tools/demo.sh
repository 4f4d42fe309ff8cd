#!/usr/bin/env bash
# A demo network on this machine, on loopback only: the reflector server with demo users, a mosquitto broker for
# the live feed and the chat, the live feed taken from the reflector's status document, two demo stations that
# speak in turns on talk groups 262 (German) and 91 (English), one of them answering in the chat, and the window
# with its own demo home folder, connected and monitoring both talk groups.
#   tools/demo.sh [--headless] [--seconds N] [--build DIR] [--port BASE] [--home DIR]
#     --headless   no window: orvenda-cli --connect --record listens instead and prints what it hears
#     --seconds N  stop everything after N seconds (default: run until Ctrl+C or until the window closes)
#     --build DIR  build folder with orvenda and orvenda-cli (default: build)
#     --port BASE  reflector on BASE (TCP and UDP), its status on BASE+1, the broker on BASE+2 (default 45300)
#     --home DIR   keep the demo folder (settings, network.json, logs, recordings) in DIR instead of a
#                  temporary one that is removed at the end
# Ctrl+C stops every process the demo started, by process id; nothing else is touched. The operator's own
# settings are never read or written: the window runs with HOME set to the demo folder.
# ORVENDA_DEMO_LANGUAGE=de opens the window in German (default en).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

headless=0; seconds=0; build=build; base=45300; home=""
while (($#)); do
  case "$1" in
    --headless) headless=1; shift ;;
    --seconds) seconds="${2:?--seconds needs a number}"; shift 2 ;;
    --build) build="${2:?--build needs a folder}"; shift 2 ;;
    --port) base="${2:?--port needs a number}"; shift 2 ;;
    --home) home="${2:?--home needs a folder}"; shift 2 ;;
    -h|--help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "demo.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "demo.sh: --seconds needs a whole number" >&2; exit 2; }
[[ "$base" =~ ^[0-9]+$ && "$base" -ge 1024 && "$base" -le 65530 ]] || { echo "demo.sh: --port needs 1024-65530" >&2; exit 2; }

say() { echo "demo: $*"; }
fail() { echo "demo: $*" >&2; exit 1; }

# Everything that can be checked before anything starts.
cli="$build/orvenda-cli"; gui="$build/orvenda"
[ -x "$cli" ] || fail "$cli is not built (cmake -S . -B build -G Ninja && cmake --build build)"
if ((headless == 0)); then
  [ -x "$gui" ] || fail "$gui is not built (cmake --build build)"
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    fail "no display (DISPLAY is not set), so the window cannot open. Nothing was started.
      The same demo network without a window, with orvenda-cli as the listener:  tools/demo.sh --headless"
  fi
fi
for tool in espeak-ng sox ss; do
  command -v "$tool" >/dev/null || fail "$tool is missing (bash tools/install-deps.sh). Nothing was started."
done
command -v mosquitto >/dev/null || [ -x /usr/sbin/mosquitto ] || fail "mosquitto is missing (bash tools/install-deps.sh). Nothing was started."

reflector_port=$base; status_port=$((base + 1)); broker_port=$((base + 2))
in_use() {  # PROTO PORT: is anything on this machine listening there?
  [ -n "$(ss -Hn"$1"l "( sport = :$2 )" 2>/dev/null)" ]
}
for check in "t $reflector_port reflector (TCP)" "u $reflector_port reflector voice (UDP)" \
             "t $status_port reflector status (HTTP)" "t $broker_port MQTT broker"; do
  read -r proto port what <<<"$check"
  in_use "$proto" "$port" && fail "port $port for the $what is in use. Nothing was started.
      Stop what uses it, or pick other ports:  tools/demo.sh --port BASE   (uses BASE, BASE+1, BASE+2)"
done

# From here on, whatever was started is stopped again on every way out.
if [ -n "$home" ]; then mkdir -p "$home"; work="$(cd "$home" && pwd)"; keep=1; else work="$(mktemp -d /tmp/orvenda-demo.XXXXXX)"; keep=0; fi
pids=()           # our own child processes, in start order
reflector_up=0; broker_up=0
ours() { [ "$(ps -o ppid= -p "$1" 2>/dev/null | tr -d ' ')" = "$$" ]; }  # a live child of this script
stop_pids() {  # PID...: TERM to each that is still our child, up to 5 s for all of them, then KILL
  local pid live=() i
  for pid in "$@"; do ours "$pid" && kill -TERM "$pid" 2>/dev/null && live+=("$pid"); done
  for i in $(seq 1 50); do
    local left=()
    for pid in "${live[@]}"; do kill -0 "$pid" 2>/dev/null && left+=("$pid"); done
    ((${#left[@]})) || break
    sleep 0.1
  done
  for pid in "${live[@]}"; do ours "$pid" && kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true; done
}
cleanup() {
  local rc=$?
  trap - EXIT INT TERM
  ((${#pids[@]})) && stop_pids "${pids[@]}"
  # The two daemons stop by their pid files, side by side.
  ((broker_up)) && bash tests/peers/mqtt/stop-broker.sh "$work/mqtt" "$broker_port" &
  ((reflector_up)) && bash tests/peers/reflector/stop.sh "$reflector_port" &
  wait
  if ((keep)); then say "demo folder kept: $work"; else rm -rf "$work"; fi
  say "stopped everything it started"
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
start() {  # LOG CMD...: a child in the background, remembered by pid
  local log=$1; shift
  "$@" >"$log" 2>&1 </dev/null &
  pids+=($!)
}

rm -rf "$work/recordings" "$work/chat.fifo"
mkdir -p "$work/home/.config/orvenda" "$work/logs" "$work/recordings"
network="$work/network.json"
cat >"$network" <<EOF
{
  "reflector_host": "127.0.0.1",
  "website": "",
  "live_servers": [
    {"key": "demo", "name": "Orvenda Demo", "host": "127.0.0.1", "port": $broker_port, "transport": "tcp", "tls": false}
  ],
  "carrier_names": [["127.0.0.1", "Orvenda Demo"]],
  "tg_names": {"91": "Worldwide", "262": "Deutschland", "9": "Local"},
  "chat_broker_host": "127.0.0.1",
  "chat_broker_port": $broker_port,
  "chat_network_key": "orvenda-demo-network-key-on-loopback-only",
  "home_domains": [],
  "call_whitelist": []
}
EOF
cp "$network" "$work/home/.config/orvenda/network.json"
settings() {  # FILE CALL TG MONITOR LOCATION LAT LON LOCATOR LANGUAGE [DEV_MODE]
  cat >"$1" <<EOF
{"host": "127.0.0.1", "port": $reflector_port, "call": "$2", "key": "demo", "default_tg": $3, "monitor": "$4",
 "idle": 3, "location": "$5", "lat": "$6", "lon": "$7", "locator": "$8", "language": "$9",
 "mqtt_live_server": "demo", "dev_mode": ${10:-false}, "chat_status": "online", "tts_enabled": false}
EOF
  chmod 600 "$1"
}
settings "$work/home/.orvenda_settings.json" N0DEMO 262 "262, 91" "Demo QTH" 52.52 13.40 JO62QM "${ORVENDA_DEMO_LANGUAGE:-en}"
settings "$work/listener.json" N0DEMO-1 262 "262, 91" "Demo QTH" 52.52 13.40 JO62QM en
settings "$work/dl0demo.json" DL0DEMO 262 262 "Frankfurt am Main" 50.11 8.68 JO40HC de
settings "$work/w0demo.json" W0DEMO 91 91 "Boston" 42.36 -71.06 FN42LI en
# The chat answers go out from a second, silent client of the same station, so its presence stays unbroken.
settings "$work/w0demo-reply.json" W0DEMO 91 91 "Boston" 42.36 -71.06 FN42LI en true

say "speaking the announcements (espeak-ng)"
speak() {  # VOICE TEXT OUT: 16 kHz mono 16-bit, as the transmitter wants it
  espeak-ng -v "$1" -s 150 -w "$work/raw.wav" "$2" && sox -q "$work/raw.wav" -r 16000 -c 1 -b 16 "$3" && rm -f "$work/raw.wav"
}
speak de "Hier ist D L null Demo auf Sprechgruppe zwei sechs zwei. Willkommen im Orvenda Demo-Netz." "$work/de.wav"
speak en "This is W zero demo on talk group ninety one. Welcome to the Orvenda demo network." "$work/en.wav"

say "starting the reflector on 127.0.0.1:$reflector_port (status on $status_port)"
bash tests/peers/reflector/start.sh "$reflector_port" 127.0.0.1 "$root/tools/demo/reflector.conf" >"$work/logs/reflector-start.log" 2>&1 \
  || { cat "$work/logs/reflector-start.log" >&2; fail "the reflector did not start"; }
reflector_up=1
say "starting the MQTT broker on 127.0.0.1:$broker_port"
bash tests/peers/mqtt/start-broker.sh "$work/mqtt" "$broker_port" >"$work/logs/broker-start.log" 2>&1 \
  || { cat "$work/logs/broker-start.log" >&2; fail "the broker did not start"; }
broker_up=1

start "$work/logs/feed.log" "$cli" --settings "$work/feed.json" --network "$network" --feed-from-reflector "http://127.0.0.1:$status_port/status" \
  --broker "127.0.0.1:$broker_port" --feed-interval 0.5
for _ in $(seq 1 100); do grep -q '^\[ok\] publishing' "$work/logs/feed.log" && break; sleep 0.1; done
grep -q '^\[ok\] publishing' "$work/logs/feed.log" || { cat "$work/logs/feed.log" >&2; fail "the live feed did not start"; }
say "live feed: reflector status → broker"

# One station: logs in, speaks its announcement (about 6 s), stays a while, logs out; again every PERIOD seconds.
# The two take turns half a period apart, long enough for a listener to fall back to scanning (idle 3 s) in between.
period=30
station() {  # SETTINGS WAV TG DELAY LOG
  local child=""
  trap '[ -n "$child" ] && kill -TERM "$child" 2>/dev/null; wait 2>/dev/null; exit 0' TERM
  sleep "$4" & child=$!; wait "$child"
  while true; do
    "$cli" --settings "$1" --network "$network" --tx-wav "$2" --tx-tg "$3" --duration "$period" >>"$5" 2>&1 </dev/null &
    child=$!
    wait "$child" || sleep 2
  done
}
station "$work/dl0demo.json" "$work/de.wav" 262 1 "$work/logs/dl0demo.log" &
pids+=($!)
station "$work/w0demo.json" "$work/en.wav" 91 $((1 + period / 2)) "$work/logs/w0demo.log" &
pids+=($!)

# W0DEMO in the chat: a welcome, then an answer to every message from someone else.
mkfifo "$work/chat.fifo"
"$cli" --settings "$work/w0demo.json" --network "$network" --chat-only \
  --chat-send "Welcome to the Orvenda demo network! Write here and W0DEMO answers." >"$work/chat.fifo" 2>"$work/logs/chat-client.log" </dev/null &
pids+=($!)
answer() {
  local line from type text greeted=" " child=""
  trap '[ -n "$child" ] && kill -TERM "$child" 2>/dev/null; wait 2>/dev/null; exit 0' TERM
  while IFS= read -r line; do
    echo "$line" >>"$work/logs/chat.log"
    local to=()
    # Only callsign-shaped senders are answered, and the text of a message is never used: nothing a chat user
    # writes reaches a command line.
    if [[ "$line" == '{"event":"chat_presence"'* ]]; then
      from=$(sed -n 's/^{"event":"chat_presence","call":"\([A-Z0-9-]\{1,16\}\)","visible":true}$/\1/p' <<<"$line")
      [ -n "$from" ] && [ "${from%%-*}" != W0DEMO ] && [ "$from" != DL0DEMO ] && [[ "$greeted" != *" $from "* ]] || continue
      greeted+="$from "
      text="Welcome to the demo network, $from! Listen to DL0DEMO on TG 262 and W0DEMO on TG 91, and write here: W0DEMO answers."
    elif [[ "$line" == '{"event":"chat_message"'* ]]; then
      from=$(sed -n 's/^{"event":"chat_message","message":{"from":"\([A-Z0-9-]\{1,16\}\)".*/\1/p' <<<"$line")
      type=$(sed -n 's/.*,"type":"\(group\|direct\)",.*/\1/p' <<<"$line")
      [ -n "$from" ] && [ -n "$type" ] && [ "${from%%-*}" != W0DEMO ] && [ "$from" != DL0DEMO ] || continue
      [ "$type" = direct ] && to=(--to "$from")
      text="Hello $from, W0DEMO here: got your message, 73! (This is an automatic demo station.)"
    else
      continue
    fi
    "$cli" --settings "$work/w0demo-reply.json" --network "$network" "${to[@]}" --chat-send "$text" \
      >>"$work/logs/chat-replies.log" 2>&1 </dev/null &
    child=$!; wait "$child" || true; child=""
  done <"$work/chat.fifo"
}
answer &
pids+=($!)

if ((headless)); then
  say "listening headless as N0DEMO-1 on talk groups 262 and 91, recording to $work/recordings"
  "$cli" --settings "$work/listener.json" --network "$network" --record "$work/recordings" \
    > >(tee "$work/logs/listener.log" | grep --line-buffered -E '^\[(info|ok|warn|err)\] ') 2>&1 </dev/null &
  listener=$!
  pids+=($listener)
  watched=$listener
else
  say "opening the window (demo home: $work/home)"
  # Another HOME must not cost the window its display or its sound: both find their keys through HOME.
  [ -z "${XAUTHORITY:-}" ] && [ -f "$HOME/.Xauthority" ] && export XAUTHORITY="$HOME/.Xauthority"
  [ -z "${PULSE_COOKIE:-}" ] && [ -f "$HOME/.config/pulse/cookie" ] && export PULSE_COOKIE="$HOME/.config/pulse/cookie"
  HOME="$work/home" "$gui" --network "$network" --connect >"$work/logs/window.log" 2>&1 </dev/null &
  watched=$!
  pids+=($watched)
fi
say "running: reflector 127.0.0.1:$reflector_port, status http://127.0.0.1:$status_port/status, broker 127.0.0.1:$broker_port"
if ((seconds)); then say "stops after $seconds s"; else say "Ctrl+C stops everything"; fi

deadline=$((SECONDS + seconds))
while kill -0 "$watched" 2>/dev/null; do
  ((seconds)) && ((SECONDS >= deadline)) && break
  sleep 0.5
done
kill -0 "$watched" 2>/dev/null || { ((headless)) && fail "the listener ended early (see above)"; say "the window was closed"; }

if ((headless)); then
  stop_pids "$listener"
  heard=$(find "$work/recordings" -name '*.wav' | wc -l)
  say "heard $heard transmission(s):"
  find "$work/recordings" -name '*.wav' -printf '      %f  %s bytes\n' | sort
  ((heard > 0)) || fail "nothing was heard"
fi

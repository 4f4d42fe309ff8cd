#!/usr/bin/env bash
# Measures the main window under a private Xvfb with the real reflector server and the virtual audio devices:
#   - time from the program's start to its window being shown (three starts, the first one cold),
#   - CPU time of the idle window, first disconnected (the baseline), then connected with no traffic.
#   bench/window_idle.sh [BUILD_DIR] [CONNECTED_SECONDS (60)] [BASELINE_SECONDS (20)]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"; connected_s="${2:-60}"; baseline_s="${3:-20}"
bin="$build/orvenda"
[ -x "$bin" ] || { echo "window_idle.sh: $bin not built" >&2; exit 2; }
for tool in Xvfb xdotool ss; do command -v "$tool" >/dev/null || { echo "window_idle.sh: $tool missing" >&2; exit 2; }; done
. bench/lib/proc.sh
. bench/lib/window.sh

work="$(mktemp -d)"
port=$((40000 + RANDOM % 20000))
export ORVENDA_REFLECTOR_DIR="$work/reflector" VIRTUAL_AUDIO_DIR="$work/audio"
xvfb_pid=""; app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null || true
  bash tests/peers/reflector/stop.sh "$port" >/dev/null 2>&1 || true
  bash tests/peers/audio/virtual-audio.sh stop >/dev/null 2>&1 || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

start_xvfb
start_reflector_and_audio "$port"

mkdir -p -m 700 "$work/home"
cat >"$work/home/.orvenda_settings.json" <<JSON
{"call": "T01", "key": "shared secret key", "host": "127.0.0.1", "port": $port, "default_tg": 262,
 "monitor": "262", "chat_status": "offline"}
JSON
now_ns() { date +%s%N; }

# Starts the program and waits for its window; sets app_pid, start_ms and win.
start_app() {
  local t0
  t0=$(now_ns)
  HOME="$work/home" XDG_RUNTIME_DIR="$work/home" QT_QPA_PLATFORM=xcb "$bin" >"$work/app.log" 2>&1 &
  app_pid=$!
  find_window "$app_pid" 0.005 || { echo "window_idle.sh: no window" >&2; cat "$work/app.log" >&2; exit 1; }
  start_ms=$(( ($(now_ns) - t0) / 1000000 ))
}
stop_app() { kill "$app_pid"; wait "$app_pid" 2>/dev/null || true; app_pid=""; }

starts=()
for i in 1 2 3; do
  start_app
  starts+=("$start_ms")
  [ "$i" -lt 3 ] && stop_app
done
echo "start to window shown: ${starts[*]} ms (first cold)"

sleep 2  # start-up work (directories, first paints) is not idle time
a=$(proc_ticks "$app_pid"); sleep "$baseline_s"; b=$(proc_ticks "$app_pid")
base_pct=$(proc_pct $((b - a)) "$baseline_s")
echo "idle, disconnected (baseline): $((b - a)) ticks in ${baseline_s} s = ${base_pct} % of one core"

press_connect
wait_log "$work/app.log" "Verbunden mit" 1 300
sleep 2
proc_thread_ticks "$app_pid" >"$work/threads.a"
a=$(proc_ticks "$app_pid"); sleep "$connected_s"; b=$(proc_ticks "$app_pid")
proc_thread_ticks "$app_pid" >"$work/threads.b"
echo "per thread (ticks while connected; the user-interface thread has the process id):"
proc_thread_diff "$work/threads.a" "$work/threads.b" "$app_pid"
pct=$(proc_pct $((b - a)) "$connected_s")
echo "idle, connected, no traffic: $((b - a)) ticks in ${connected_s} s = ${pct} % of one core (goal <= 1 %)"
stop_app

# Baseline: the headless client with the same workers (connection, receive playback), no window.
cli="$build/orvenda-cli"
if [ -x "$cli" ]; then
  HOME="$work/home" XDG_RUNTIME_DIR="$work/home" "$cli" --connect --settings "$work/home/.orvenda_settings.json" \
    --call T02 --duration $((connected_s + 10)) >"$work/cli.log" 2>&1 &
  cli_pid=$!
  for _ in $(seq 1 300); do grep -q "Verbunden mit" "$work/cli.log" && break; sleep 0.05; done
  sleep 2
  a=$(proc_ticks "$cli_pid"); sleep "$connected_s"; b=$(proc_ticks "$cli_pid")
  cli_pct=$(proc_pct $((b - a)) "$connected_s")
  echo "baseline, headless client connected, no traffic: $((b - a)) ticks = ${cli_pct} % of one core"
  kill "$cli_pid" 2>/dev/null; wait "$cli_pid" 2>/dev/null || true
fi

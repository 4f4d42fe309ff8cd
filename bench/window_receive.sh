#!/usr/bin/env bash
# CPU and resident size of the main window while it receives speech through the real reflector, beside the
# headless client receiving the same transmission in the same run. Under a private Xvfb with the virtual audio
# devices: the window and `orvenda-cli --connect` listen on one talk group; a third process sends SECONDS of
# spoken text with `orvenda-cli --tx-wav`. Both listeners are measured over the same interval (CPU time of the
# whole process from /proc, and of the window's user-interface thread), then their VmRSS.
#   bench/window_receive.sh [BUILD_DIR] [SECONDS (60)] [RUNS (1)]
# PERF=FILE records a profile of the window's process during the (first) transmission (perf record options in
# PERF_OPTS, default -g; e.g. "--call-graph dwarf -F 500" for full call chains; the user-interface thread has
# the process id). SMAPS=FILE keeps the window's /proc/PID/smaps after receiving (what its resident size is).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"; seconds="${2:-60}"; runs="${3:-1}"
bin="$build/orvenda"; cli="$build/orvenda-cli"
for b in "$bin" "$cli"; do [ -x "$b" ] || { echo "window_receive.sh: $b not built" >&2; exit 2; }; done
for tool in Xvfb xdotool ss espeak-ng sox; do
  command -v "$tool" >/dev/null || { echo "window_receive.sh: $tool missing" >&2; exit 2; }
done
. bench/lib/proc.sh
. bench/lib/window.sh

work="$(mktemp -d)"
port=$((40000 + RANDOM % 20000))
export ORVENDA_REFLECTOR_DIR="$work/reflector" VIRTUAL_AUDIO_DIR="$work/audio"
xvfb_pid=""; app_pid=""; cli_pid=""; tx_pid=""
stop_pid() { [ -n "$1" ] && kill "$1" 2>/dev/null && wait "$1" 2>/dev/null || true; }
cleanup() {
  stop_pid "$tx_pid"; stop_pid "$cli_pid"; stop_pid "$app_pid"
  bash tests/peers/reflector/stop.sh "$port" >/dev/null 2>&1 || true
  bash tests/peers/audio/virtual-audio.sh stop >/dev/null 2>&1 || true
  stop_pid "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT

# SECONDS of speech: one spoken paragraph, repeated and cut to length (16 kHz mono 16-bit, as --tx-wav takes).
espeak-ng -v en -s 150 -w "$work/raw.wav" "This is a measuring run through the reflector. The window shows the \
talker, the meters and the timers while the voice plays; one two three four five, the quick brown fox jumps over \
the lazy dog, and then a short pause." 2>/dev/null
sox "$work/raw.wav" -r 16000 -c 1 -b 16 "$work/one.wav"
sox "$work/one.wav" "$work/speech.wav" repeat $((seconds / 5 + 1)) trim 0 "$seconds"

start_xvfb
start_reflector_and_audio "$port"

mkdir -p -m 700 "$work/home"
cat >"$work/home/.orvenda_settings.json" <<JSON
{"call": "T01", "key": "shared secret key", "host": "127.0.0.1", "port": $port, "default_tg": 262,
 "monitor": "262", "chat_status": "offline", "roger_enabled": false}
JSON
settings="$work/home/.orvenda_settings.json"

HOME="$work/home" XDG_RUNTIME_DIR="$work/home" QT_QPA_PLATFORM=xcb "$bin" >"$work/app.log" 2>&1 &
app_pid=$!
find_window "$app_pid" || { echo "window_receive.sh: no window" >&2; cat "$work/app.log" >&2; exit 1; }
sleep 1
press_connect
wait_log "$work/app.log" "Verbunden mit"

HOME="$work/home" XDG_RUNTIME_DIR="$work/home" "$cli" --connect --settings "$settings" --call T02 \
  --duration $(((seconds + 20) * runs + 30)) >"$work/cli.log" 2>&1 &
cli_pid=$!
wait_log "$work/cli.log" "Verbunden mit"
sleep 3  # logins, first paints and directory work are not what is measured

for run in $(seq 1 "$runs"); do
  HOME="$work/home" XDG_RUNTIME_DIR="$work/home" "$cli" --tx-wav "$work/speech.wav" --tx-tg 262 --call T03 \
    --settings "$settings" >"$work/tx.log" 2>&1 &
  tx_pid=$!
  wait_log "$work/cli.log" "Talker Start: T03" "$run"
  sleep 1  # the first frames and the talker display's change
  window=$((seconds - 3))
  [ "$run" = 1 ] && [ -n "${PERF:-}" ] && {
    # shellcheck disable=SC2086
    perf record ${PERF_OPTS:--g} -p "$app_pid" -o "$PERF" -- sleep "$window" >/dev/null 2>&1 &
  }
  proc_thread_ticks "$app_pid" >"$work/threads.a"
  a_app=$(proc_ticks "$app_pid"); a_ui=$(proc_ticks "$app_pid" "$app_pid"); a_cli=$(proc_ticks "$cli_pid")
  sleep "$window"
  b_app=$(proc_ticks "$app_pid"); b_ui=$(proc_ticks "$app_pid" "$app_pid"); b_cli=$(proc_ticks "$cli_pid")
  proc_thread_ticks "$app_pid" >"$work/threads.b"
  [ "$(grep -c "Talker Stop: T03" "$work/cli.log" || true)" -ge "$run" ] &&
    echo "warning: the transmission ended inside the interval" >&2
  d_app=$((b_app - a_app)); d_ui=$((b_ui - a_ui)); d_cli=$((b_cli - a_cli))
  ratio=$(awk -v w="$d_app" -v c="$d_cli" 'BEGIN { if (c > 0) printf "%.2f", w / c; else print "n/a" }')
  echo "run $run, ${window} s of speech received: window $(proc_pct "$d_app" "$window") % of one core" \
    "(ui thread $(proc_pct "$d_ui" "$window") %), headless client $(proc_pct "$d_cli" "$window") %," \
    "window/client ${ratio} (goals: <= 3 %, <= 1.3x)"
  echo "  window threads (ticks):"
  proc_thread_diff "$work/threads.a" "$work/threads.b" "$app_pid" "    "
  wait "$tx_pid" 2>/dev/null || true; tx_pid=""
  sleep 2
done
[ -n "${SMAPS:-}" ] && cp "/proc/$app_pid/smaps" "$SMAPS"
echo "resident size after receiving: window $(proc_rss_mb "$app_pid") MB, headless client $(proc_rss_mb "$cli_pid") MB" \
  "(goal: window <= 80 MB)"

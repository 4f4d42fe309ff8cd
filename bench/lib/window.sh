# Sourced by the bench scripts that measure the main window: a private Xvfb, the test peers and the window's start.
# The caller sets `work` (its temporary folder) first.

# PORT: the test reflector on PORT (its server copied into $ORVENDA_REFLECTOR_DIR) and the private sound server
# in $VIRTUAL_AUDIO_DIR, both set by the caller; exports what the window needs to reach the sound server.
start_reflector_and_audio() {
  mkdir -p "$ORVENDA_REFLECTOR_DIR" && cp -r /tmp/orvenda-reflector/v2 "$ORVENDA_REFLECTOR_DIR/" 2>/dev/null || true
  bash tests/peers/reflector/start.sh "$1" >/dev/null
  local info
  info="$(bash tests/peers/audio/virtual-audio.sh start)"
  PULSE_SERVER="$(sed -n 's/^PULSE_SERVER=//p' <<<"$info")"
  PULSE_COOKIE="$(sed -n 's/^PULSE_COOKIE=//p' <<<"$info")"
  export PULSE_SERVER PULSE_COOKIE
}

# Starts Xvfb on a free display; sets xvfb_pid and exports DISPLAY.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  local i
  for i in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.05; done
  export DISPLAY=":$(head -n1 "$work/display")"
  kill -0 "$xvfb_pid" 2>/dev/null || { echo "$(basename "$0"): Xvfb did not start" >&2; exit 1; }
}

# PID [POLL_SECONDS (0.01)]: waits up to 2,000 polls for the process's main window to be shown; sets win.
find_window() {
  win=""
  local i
  for i in $(seq 1 2000); do
    win="$(xdotool search --onlyvisible --pid "$1" --name '^Orvenda$' 2>/dev/null | head -n1 || true)"
    [ -n "$win" ] && return 0
    sleep "${2:-0.01}"
  done
  return 1
}

# Connects the shown window to its reflector, as the operator's Ctrl+K does.
press_connect() {
  xdotool windowactivate --sync "$win" >/dev/null 2>&1 || xdotool windowfocus --sync "$win" >/dev/null 2>&1 || true
  xdotool key --window "$win" --clearmodifiers ctrl+k
}

# FILE TEXT [COUNT (1)] [TRIES (400)]: waits (0.05 s a try) for the COUNTth line with TEXT in FILE; on time-out
# prints the file and fails.
wait_log() {
  local i
  local n
  for i in $(seq 1 "${4:-400}"); do
    n=$(grep -c -- "$2" "$1" 2>/dev/null || true)  # the file may not be there yet
    [ "${n:-0}" -ge "${3:-1}" ] && return 0
    sleep 0.05
  done
  echo "$(basename "$0"): no \"$2\" in $1" >&2; cat "$1" >&2; return 1
}

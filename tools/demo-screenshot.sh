#!/usr/bin/env bash
# The README's demo picture: the demo network (tools/demo.sh) with its window on a private virtual X server, the
# chat window opened beside it (Ctrl+Shift+C) and a message written to W0DEMO, grabbed while a demo station talks.
#   tools/demo-screenshot.sh OUT.png [--build DIR] [--port BASE]
#     --build DIR  build folder with orvenda and orvenda-cli (default: build)
#     --port BASE  the demo's ports BASE..BASE+2 (default 45300)
# Stops the demo and the X server it started, by process id, on every way out.
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:?usage: demo-screenshot.sh OUT.png [--build DIR] [--port BASE]}"
shift
build=build; base=45300
while (($#)); do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --port) base="$2"; shift 2 ;;
    *) echo "demo-screenshot.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
for tool in Xvfb xwd xwdtopnm pnmcut pnmtopng xdotool; do
  command -v "$tool" >/dev/null || { echo "demo-screenshot.sh: $tool missing (tools/install-deps.sh)" >&2; exit 2; }
done

work="$(mktemp -d)"
xvfb_pid=""; demo_pid=""
cleanup() {
  [ -n "$demo_pid" ] && kill -TERM "$demo_pid" 2>/dev/null && wait "$demo_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "demo-screenshot.sh: $*" >&2; [ -f "$work/demo.log" ] && cat "$work/demo.log" >&2; exit 1; }
# COMMAND... run again until it succeeds, up to 60 s (a function, so that what it looks at is read anew).
wait_for() { for _ in $(seq 1 600); do "$@" && return 0; sleep 0.1; done; return 1; }

Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
wait_for test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"

bash tools/demo.sh --build "$build" --port "$base" --home "$work/demo" --seconds 300 >"$work/demo.log" 2>&1 &
demo_pid=$!
log="$work/demo/logs/window.log"
talks() { grep -c 'Talker Start' "$log" 2>/dev/null || true; }
main_window() { xdotool search --onlyvisible --name '^Orvenda$' 2>/dev/null | head -n1; }
chat_window() { xdotool search --onlyvisible --name '^Orvenda Chat$' 2>/dev/null | head -n1; }
shown() { [ -n "$("$1")" ]; }
more() { [ "$("$1")" -gt "$2" ]; }  # COUNTER N: the counter went past N
wait_for shown main_window || fail "no window appeared"
wait_for more talks 0 || fail "the window heard no demo station"

# The chat window, below the live list and the last-heard list, and a message for W0DEMO to answer.
xdotool windowfocus --sync "$(main_window)"
xdotool key --clearmodifiers ctrl+shift+c
wait_for shown chat_window || fail "the chat window did not open"
chat=$(chat_window)
xdotool windowsize --sync "$chat" 700 520 windowmove --sync "$chat" 600 395
replies() { grep -c '"chat_sent"' "$work/demo/logs/chat-replies.log" 2>/dev/null || true; }
answered=$(replies)
xdotool mousemove --window "$chat" 520 502 click 1  # the message field
xdotool type --delay 30 "Hello W0DEMO, 73 from the demo!"
xdotool key Return
wait_for more replies "$answered" || fail "W0DEMO did not answer"

# Grabbed two seconds into the next transmission, so the live list shows the talker.
before=$(talks)
wait_for more talks "$before" || fail "no further transmission"
sleep 2
xwd -silent -root | xwdtopnm 2>/dev/null | pnmcut -left 0 -top 0 -width 1300 -height 915 | pnmtopng >"$out"
echo "saved $out"

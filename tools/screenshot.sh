#!/usr/bin/env bash
# Starts the program under a private virtual X server with a given settings file and saves a PNG of the main
# window, for reviewing the look.
#   tools/screenshot.sh SETTINGS OUT.png [options]
#     --build DIR       build folder with the orvenda binary (default: build)
#     --network FILE    installation file network.json to use (default: none)
#     --keys KEYS       keys sent to the window once it is shown, e.g. "ctrl+k" (xdotool names)
#     --wait SECONDS    time between the window appearing (or the keys) and the grab (default 1)
#     --size WxH        screen size (default 1400x900)
set -euo pipefail
cd "$(dirname "$0")/.."
settings="${1:?usage: screenshot.sh SETTINGS OUT.png [--build DIR] [--network FILE] [--keys KEYS] [--wait S]}"
out="${2:?usage: screenshot.sh SETTINGS OUT.png ...}"
shift 2
build=build; network=""; keys=""; wait_s=1; size=1400x900
while (($#)); do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --network) network="$2"; shift 2 ;;
    --keys) keys="$2"; shift 2 ;;
    --wait) wait_s="$2"; shift 2 ;;
    --size) size="$2"; shift 2 ;;
    *) echo "screenshot.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
for tool in Xvfb xwd xwdtopnm pnmtopng xdotool; do
  command -v "$tool" >/dev/null || { echo "screenshot.sh: $tool missing (tools/install-deps.sh)" >&2; exit 2; }
done
bin="$build/orvenda"
[ -x "$bin" ] || { echo "screenshot.sh: $bin not built" >&2; exit 2; }

work="$(mktemp -d)"
xvfb_pid=""; app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display number itself and writes it to the given descriptor.
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "screenshot.sh: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

mkdir -p "$work/home/.config/orvenda"
cp "$settings" "$work/home/.orvenda_settings.json"
[ -n "$network" ] && cp "$network" "$work/home/.config/orvenda/network.json"
HOME="$work/home" XDG_RUNTIME_DIR="$work/home" QT_QPA_PLATFORM=xcb "$bin" >"$work/app.log" 2>&1 &
app_pid=$!

win=""
for _ in $(seq 1 200); do
  win="$(xdotool search --onlyvisible --name '^Orvenda$' 2>/dev/null | head -n1 || true)"
  [ -n "$win" ] && break
  kill -0 "$app_pid" 2>/dev/null || { echo "screenshot.sh: the program ended" >&2; cat "$work/app.log" >&2; exit 1; }
  sleep 0.05
done
[ -n "$win" ] || { echo "screenshot.sh: no window appeared" >&2; cat "$work/app.log" >&2; exit 1; }
sleep 0.5  # first paint
if [ -n "$keys" ]; then
  xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win"
  xdotool key --window "$win" --clearmodifiers $keys
fi
sleep "$wait_s"
xwd -silent -id "$win" | xwdtopnm 2>/dev/null | pnmtopng >"$out"
echo "saved $out ($(xdotool getwindowgeometry "$win" | sed -n 's/ *Geometry: //p'))"
cp "$work/app.log" "${out%.png}.log"

#!/usr/bin/env bash
# Resident size of a chat client (`orvenda-cli --chat-only`) under presence floods from tests/peers/mqtt/flood.py
# through a real mosquitto: 40 presences of 15 MB, then 200,000 small ones from different callsigns, each flood
# sent twice. Prints VmRSS before and after every flood; a second identical flood should add next to nothing.
#   bench/chat_flood.sh [BUILD_DIR] [BIG_COUNT (40)] [BIG_MB (15)] [SMALL_COUNT (200000)]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"; big_count="${2:-40}"; big_mb="${3:-15}"; small_count="${4:-200000}"
cli="$build/orvenda-cli"
[ -x "$cli" ] || { echo "chat_flood.sh: $cli not built" >&2; exit 2; }
. bench/lib/proc.sh

work="$(mktemp -d)"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cli_pid=""
cleanup() {
  [ -n "$cli_pid" ] && kill "$cli_pid" 2>/dev/null && wait "$cli_pid" 2>/dev/null || true
  bash tests/peers/mqtt/stop-broker.sh "$work/mqtt" "$port" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

bash tests/peers/mqtt/start-broker.sh "$work/mqtt" "$port" >/dev/null
cat >"$work/network.json" <<JSON
{"chat_broker_host": "127.0.0.1", "chat_broker_port": $port, "chat_network_key": "bench-key"}
JSON
cat >"$work/settings.json" <<JSON
{"call": "DL1AB", "chat_status": "online"}
JSON
# Standard input held open and empty: --chat-only sends what it reads there.
mkfifo "$work/stdin"
"$cli" --chat-only --settings "$work/settings.json" --network "$work/network.json" \
  <"$work/stdin" >"$work/out.jsonl" 2>"$work/err.log" &
cli_pid=$!
exec 9>"$work/stdin"
for _ in $(seq 100); do grep -q '"status":"connected"' "$work/out.jsonl" && break; sleep 0.1; done
grep -q '"status":"connected"' "$work/out.jsonl" || { echo "chat_flood.sh: chat not connected" >&2; cat "$work/err.log" >&2; exit 1; }
sleep 0.5

flood() { python3 tests/peers/mqtt/flood.py --port "$port" "$@" 2>/dev/null; }
# Waits until the client printed the marker presence, i.e. it has taken everything sent before it.
settle() {
  local marker="$1"
  flood --topic "/server/mqtt/orvenda/chat/presence/$marker" \
    --payload "{\"call\": \"$marker\", \"status\": \"online\"}"
  for _ in $(seq 1200); do grep -q "\"call\":\"$marker\"" "$work/out.jsonl" && return; sleep 0.1; done
  echo "chat_flood.sh: $marker not seen" >&2
}
rss() { proc_rss_mb "$cli_pid"; }

echo "chat client: $cli"
printf "%-44s %10s\n" "after" "VmRSS MB"
printf "%-44s %10s\n" "connected" "$(rss)"
big=$((big_mb * 1024 * 1024))
for round in 1 2; do
  flood --topic '/server/mqtt/orvenda/chat/presence/BIG{n}' --count "$big_count" --pad "$big" \
    --payload '{"call": "BIG{n}", "status": "online", "chat": "online", "pad": "{pad}"}'
  settle "MARKA$round"
  printf "%-44s %10s\n" "$big_count presences of $big_mb MB, round $round" "$(rss)"
done
for round in 1 2; do
  flood --topic '/server/mqtt/orvenda/chat/presence/S{n}' --count "$small_count" \
    --payload '{"call": "S{n}", "status": "online", "chat": "online", "tg": 262, "build": "V1.65.18", "carrier": "bench"}'
  settle "MARKB$round"
  printf "%-44s %10s\n" "$small_count small presences, round $round" "$(rss)"
done

#!/usr/bin/env bash
# virtual-midi.sh start|stop|status
#
# A JACK server with the dummy driver: MIDI ports without a sound card or an ALSA sequencer.
# RtMidi's JACK back end then lists, creates and connects MIDI ports.
#
# The server runs under the name $VIRTUAL_MIDI_SERVER (default orvenda-midi-test), so it never meets a
# JACK server of the desktop or of another test; clients find it through JACK_DEFAULT_SERVER=<name>
# (printed by start and status). Its pid and log live in $VIRTUAL_MIDI_DIR (default /tmp/<name>).
# stop ends only the server whose pid this script wrote.
set -u
export PATH="${PATH:-/usr/bin:/bin}:/usr/local/sbin:/usr/sbin:/sbin"

NAME="${VIRTUAL_MIDI_SERVER:-orvenda-midi-test}"
DIR="${VIRTUAL_MIDI_DIR:-/tmp/$NAME}"
PIDFILE="$DIR/jackd.pid"
RATE="${VIRTUAL_MIDI_RATE:-16000}"

log() { printf 'virtual-midi: %s\n' "$*" >&2; }
DAEMON_PIDFILE="$PIDFILE" DAEMON_COMM=jackd
. "$(dirname "${BASH_SOURCE[0]}")/../daemon.sh"
up() { JACK_DEFAULT_SERVER="$NAME" JACK_NO_START_SERVER=1 timeout 5 jack_lsp >/dev/null 2>&1; }

info() {
    echo "JACK_DEFAULT_SERVER=$NAME"
    echo "pid=$(cat "$PIDFILE")"
    echo "log=$DIR/jackd.log"
}

start() {
    mkdir -p "$DIR" || return 1
    if our_pid >/dev/null && up; then log "already running"; info; return 0; fi
    local p
    for p in jackd jack_lsp; do
        command -v "$p" >/dev/null || { log "$p is missing (tools/install-deps.sh installs jackd2)"; return 1; }
    done
    if up; then log "a JACK server named $NAME that this script did not start is running; leaving it alone"; return 1; fi
    local t0; t0=$(date +%s%N)
    # setsid and every descriptor redirected: the server must not keep the caller's pipes open.
    # A client that misses a cycle for longer than the time-out is dropped from the graph and hears nothing
    # again; on a loaded machine, or under a thread checker, 10 s instead of the default keeps the test clients.
    setsid jackd --no-realtime -t 10000 -n "$NAME" -d dummy -r "$RATE" -p 256 </dev/null >"$DIR/jackd.log" 2>&1 &
    echo $! >"$PIDFILE"
    local i
    for i in $(seq 1 100); do
        up && break
        alive "$(cat "$PIDFILE")" || { log "jackd exited; its log:"; cat "$DIR/jackd.log" >&2; rm -f "$PIDFILE"; return 1; }
        sleep 0.1
    done
    up || { log "jackd did not answer within 10 s"; stop; return 1; }
    log "started in $(( ($(date +%s%N) - t0) / 1000000 )) ms"
    info
}

stop() {
    stop_daemon
    return 0
}

case "${1:-}" in
    start) start ;;
    stop) stop ;;
    status) if our_pid >/dev/null && up; then info; JACK_DEFAULT_SERVER="$NAME" JACK_NO_START_SERVER=1 jack_lsp -t 2>/dev/null; else echo "not running"; exit 1; fi ;;
    *) echo "usage: $0 start|stop|status" >&2; exit 64 ;;
esac

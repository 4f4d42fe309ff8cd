#!/usr/bin/env bash
# virtual-audio.sh start|stop|status
#
# A private PulseAudio daemon with clocked null sinks, for audio and speech tests on a machine
# without a sound card:
#
#   program under test                    test
#   ------------------                    ----
#   records source "mic" (default)    <-  plays into sink "mic_feed"
#   plays to sink "speaker" (default) ->  records source "speaker.monitor"
#
# Everything lives in $VIRTUAL_AUDIO_DIR (default /tmp/orvenda-virtual-audio), so several instances
# can run side by side. Clients reach the daemon only through PULSE_SERVER=unix:$VIRTUAL_AUDIO_DIR/native
# (printed by start and status, with PULSE_COOKIE: a client cookie of this instance's own, because every client
# takes a blocking lock on the cookie it uses); nothing is exported and no system-wide socket is created.
# Rate and channels: VIRTUAL_AUDIO_RATE (16000), VIRTUAL_AUDIO_CHANNELS (1).
# stop ends only the daemon whose pid this script wrote.
set -u
export PATH="${PATH:-/usr/bin:/bin}:/usr/local/sbin:/usr/sbin:/sbin"

DIR="${VIRTUAL_AUDIO_DIR:-/tmp/orvenda-virtual-audio}"
PIDFILE="$DIR/pulseaudio.pid"
SOCK="$DIR/native"
RATE="${VIRTUAL_AUDIO_RATE:-16000}"
CHANNELS="${VIRTUAL_AUDIO_CHANNELS:-1}"

log() { printf 'virtual-audio: %s\n' "$*" >&2; }

DAEMON_PIDFILE="$PIDFILE" DAEMON_COMM=pulseaudio
. "$(dirname "${BASH_SOURCE[0]}")/../daemon.sh"

pactl_here() { PULSE_SERVER="unix:$SOCK" PULSE_COOKIE="$DIR/client-cookie" timeout 5 pactl "$@"; }

running() { our_pid >/dev/null && pactl_here info >/dev/null 2>&1; }

print_info() {
    echo "PULSE_SERVER=unix:$SOCK"
    echo "PULSE_COOKIE=$DIR/client-cookie"
    echo "pid=$(cat "$PIDFILE")"
    echo "log=$DIR/pulseaudio.log"
    echo "speaker_sink=speaker record_from=speaker.monitor"
    echo "mic_source=mic feed_into=mic_feed"
}

start() {
    mkdir -p "$DIR" || return 1
    if running; then log "already running"; print_info; return 0; fi
    local p
    for p in pulseaudio pactl parec; do
        command -v "$p" >/dev/null || { log "$p is missing (tools/install-deps.sh installs it)"; return 1; }
    done
    rm -f "$PIDFILE" "$SOCK"
    mkdir -p "$DIR/runtime" "$DIR/state" "$DIR/home"
    chmod 700 "$DIR/runtime" "$DIR/state"
    # -n below: only these modules, no hardware, udev, D-Bus or X11 modules.
    cat >"$DIR/virtual.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$SOCK
load-module module-null-sink sink_name=speaker rate=$RATE channels=$CHANNELS norewinds=1 sink_properties=device.description=Virtual_Speaker
load-module module-null-sink sink_name=mic_feed rate=$RATE channels=$CHANNELS norewinds=1 sink_properties=device.description=Virtual_Mic_Feed
load-module module-remap-source source_name=mic master=mic_feed.monitor rate=$RATE channels=$CHANNELS source_properties=device.description=Virtual_Microphone
set-default-sink speaker
set-default-source mic
PA
    local t0; t0=$(date +%s%N)
    # setsid and every descriptor redirected: the daemon must not keep the caller's pipes open
    # (a test waiting for this script's output would wait for ever).
    PULSE_RUNTIME_PATH="$DIR/runtime" PULSE_STATE_PATH="$DIR/state" XDG_RUNTIME_DIR="$DIR/runtime" HOME="$DIR/home" \
        setsid pulseaudio --daemonize=no --system=false --exit-idle-time=-1 --use-pid-file=no -n \
            -F "$DIR/virtual.pa" --log-target="file:$DIR/pulseaudio.log" --log-level=notice --log-time=1 \
            </dev/null >/dev/null 2>&1 &
    echo $! >"$PIDFILE"
    local i
    for i in $(seq 1 100); do
        pactl_here info >/dev/null 2>&1 && break
        if ! alive "$(cat "$PIDFILE")"; then
            log "pulseaudio exited; its log:"; cat "$DIR/pulseaudio.log" >&2; rm -f "$PIDFILE"; return 1
        fi
        sleep 0.1
    done
    if ! pactl_here info >/dev/null 2>&1; then log "pulseaudio did not answer within 10 s"; stop; return 1; fi
    log "started in $(( ($(date +%s%N) - t0) / 1000000 )) ms"
    print_info
}

stop() {
    stop_daemon
    rm -f "$SOCK" "$DIR/virtual.pa"
    return 0
}

case "${1:-}" in
    start) start ;;
    stop) stop ;;
    status) if running; then print_info; pactl_here list short sinks; pactl_here list short sources; else echo "not running"; exit 1; fi ;;
    *) echo "usage: $0 start|stop|status" >&2; exit 64 ;;
esac

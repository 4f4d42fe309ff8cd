# Sourced by the peer scripts that run a daemon of their own: DAEMON_PIDFILE and DAEMON_COMM (the process
# name in /proc/PID/comm) must be set first.

# An exited daemon stays a zombie until it is reaped: that does not count as alive.
alive() { local st; st=$(ps -o stat= -p "$1" 2>/dev/null) && [ -n "$st" ] && [ "${st#Z}" = "$st" ]; }

# The pid this script wrote, when that process still runs and is still the daemon.
our_pid() {
    [ -f "$DAEMON_PIDFILE" ] || return 1
    local pid; pid=$(cat "$DAEMON_PIDFILE" 2>/dev/null) || return 1
    [ -n "$pid" ] && alive "$pid" && [ "$(cat /proc/"$pid"/comm 2>/dev/null)" = "$DAEMON_COMM" ] || return 1
    echo "$pid"
}

# Ends our daemon: TERM, up to 5 s to go, then KILL.
stop_daemon() {
    local pid
    if pid=$(our_pid); then
        kill -TERM "$pid"
        local i
        for i in $(seq 1 50); do alive "$pid" || break; sleep 0.1; done
        alive "$pid" && kill -KILL "$pid"
        log "stopped pid $pid"
    else
        log "not running"
    fi
    rm -f "$DAEMON_PIDFILE"
}

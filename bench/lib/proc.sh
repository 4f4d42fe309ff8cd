# Sourced by the bench scripts: what /proc tells about a running process. Sizes in MB, CPU in clock ticks.
proc_tick=$(getconf CLK_TCK)

# CPU time (user + system) of a process, or of one of its threads with TID.
proc_ticks() { awk '{print $14 + $15}' "/proc/$1${2:+/task/$2}/stat"; }
proc_rss_mb() { awk '/^VmRSS:/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }
proc_threads() { awk '/^Threads:/ { print $2 }' "/proc/$1/status"; }
proc_fds() { find "/proc/$1/fd" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l; }
# Percent of one core for TICKS spent in SECONDS.
proc_pct() { awk -v t="$1" -v hz="$proc_tick" -v s="$2" 'BEGIN { printf "%.2f", 100 * t / hz / s }'; }

# One line per thread: tid, ticks, name; two of these lists compared by proc_thread_diff.
proc_thread_ticks() {
  local t
  for t in /proc/"$1"/task/*; do echo "$(basename "$t") $(awk '{print $14 + $15}' "$t/stat") $(cat "$t/comm")"; done
}
# BEFORE AFTER PID [INDENT]: the threads that used CPU in between, the user-interface thread (the pid) marked.
proc_thread_diff() {
  join <(sort "$1") <(sort "$2") | awk -v main="$3" -v pad="${4:-  }" \
    '{ d = $4 - $2; if (d > 0) printf "%s%s%s: %d\n", pad, $3, ($1 == main ? " (ui)" : ""), d }'
}

# Sourced by the program's test scripts. watch_runs SECONDS BIN: when the
# script still runs after SECONDS (short of ctest's limit, which kills the
# script and loses what the stuck run was doing), every run of BIN started
# by this script prints its threads' stacks to standard output and is
# killed, so the step waiting on it fails with its own message.
descendants() {
  local child
  for child in $(pgrep -P "$1"); do
    echo "$child"
    descendants "$child"
  done
}

print_threads() {
  echo "--- a run still going after ${watch_seconds} s: pid $1, $(tr '\0' ' ' < "/proc/$1/cmdline")"
  if command -v gdb > /dev/null; then
    gdb -p "$1" -batch -ex "thread apply all bt" 2> /dev/null | grep -v '^\[New LWP' || true
  else
    local task
    for task in /proc/"$1"/task/*; do
      echo "thread $(cat "$task/comm"): waits in $(cat "$task/wchan" 2> /dev/null), syscall $(cut -d' ' -f1 "$task/syscall" 2> /dev/null)"
    done
  fi
}

watch_runs() {
  watch_seconds=$1
  local target script=$$
  target=$(readlink -f "$2")
  (
    # The sleep dies with the watchdog: a left-over one would hold ctest's
    # output pipe open until it ends.
    trap 'kill "$sleeper" 2> /dev/null; exit 0' TERM
    sleep "$watch_seconds" &
    sleeper=$!
    wait "$sleeper"
    for pid in $(descendants "$script"); do
      [ "$(readlink -f "/proc/$pid/exe" 2> /dev/null)" = "$target" ] || continue
      print_threads "$pid"
      kill -KILL "$pid" 2> /dev/null || true
    done
  ) &
  watchdog=$!
}

stop_watching() {
  [ -n "${watchdog:-}" ] && kill "$watchdog" 2> /dev/null || true
}

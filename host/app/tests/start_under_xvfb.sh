#!/usr/bin/env bash
# Corvane starts with a project file on its command line, builds its main
# frame and keeps running until it is stopped; with a third argument, its log
# holds that text by then. The script waits for each of these as long as a
# loaded machine may need (at most a minute), not for a fixed time.
#
#   start_under_xvfb.sh <Corvane> <project file> [log text]
set -u
program=$1
project=$2
logged=${3:-}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export CORVANE_SETTINGS=$tmp/settings.reg XDG_DATA_HOME=$tmp/data XDG_CONFIG_HOME=$tmp/config XDG_STATE_HOME=$tmp/state
log=$XDG_STATE_HOME/corvane/log/corvane.log
"$program" "$project" 2>"$tmp/stderr" &
runner=$!

# Waits (0.1 s a look, at most 60 s) until the command succeeds while the program runs.
wait_for() {
  for _ in $(seq 600); do
    "$@" && return 0
    kill -0 "$runner" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
# Where the program stands, thread by thread, when it did not get on (gdb, where installed).
stacks() {
  command -v gdb >/dev/null || return 0
  local pid
  for pid in $(pgrep -P "$runner") "$runner"; do
    [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "$(basename "$program" | cut -c1-15)" ] || continue
    echo "--- the threads of $pid" >&2
    timeout 60 gdb -p "$pid" -batch -nx -ex "set pagination off" -ex "thread apply all bt 30" 2>/dev/null \
      | grep -E '^(Thread|#)' >&2
  done
}
fail() {
  kill -0 "$runner" 2>/dev/null && stacks
  [ -f "$log" ] && { echo "--- the program's log" >&2; tail -20 "$log" >&2; }
  kill "$runner" 2>/dev/null
  wait "$runner" 2>/dev/null
  cat "$tmp/stderr" >&2
  echo "$1" >&2
  exit 1
}

# Where the system gives huge pages on request, the program runs with its heap
# on them (it starts itself again for that at once).
if grep -q '\[madvise\]' /sys/kernel/mm/transparent_hugepage/enabled 2>/dev/null && [ "${CORVANE_SANITIZED:-}" != 1 ]; then
  restarted() { pid=$(pgrep -P "$runner" | head -n 1); [ -n "$pid" ]; }
  wait_for restarted || fail "Corvane did not start itself again"
  if ! tr '\0' '\n' <"/proc/$pid/environ" | grep -q '^GLIBC_TUNABLES=.*glibc.malloc.hugetlb=1'; then
    fail "Corvane does not run with its heap on huge pages"
  fi
  # Started again under its own name, as the system lists it.
  if [ "$(cat "/proc/$pid/comm")" != "$(basename "$program" | cut -c1-15)" ]; then
    fail "Corvane runs under the name $(cat "/proc/$pid/comm")"
  fi
fi

# The frame is complete once the last steps of its creation wrote the profile.
built() { grep -q bGridLinkage "$CORVANE_SETTINGS" 2>/dev/null; }
wait_for built || fail "Corvane did not finish building its main frame"
if [ -n "$logged" ]; then
  said() { grep -qF "$logged" "$log" 2>/dev/null; }
  wait_for said || fail "Corvane's log does not say: $logged"
fi
# Still running a moment later: it keeps running until it is stopped.
sleep 1
kill -0 "$runner" 2>/dev/null || { wait "$runner"; fail "Corvane ended by itself with status $?"; }
kill -TERM "$runner"
wait "$runner"
cat "$tmp/stderr" >&2
exit 0

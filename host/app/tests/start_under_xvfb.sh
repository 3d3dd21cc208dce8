#!/usr/bin/env bash
# Corvane starts with a project file on its command line, builds its main
# frame and keeps running until it is stopped; with a third argument, its log
# holds that text by then.
#
#   start_under_xvfb.sh <Corvane> <project file> [log text]
set -u
program=$1
project=$2
logged=${3:-}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export CORVANE_SETTINGS=$tmp/settings.reg XDG_DATA_HOME=$tmp/data XDG_CONFIG_HOME=$tmp/config XDG_STATE_HOME=$tmp/state
timeout -s TERM 5 "$program" "$project" 2>"$tmp/stderr" &
runner=$!
# Where the system gives huge pages on request, the program runs with its heap
# on them (it starts itself again for that at once).
sleep 2
if grep -q '\[madvise\]' /sys/kernel/mm/transparent_hugepage/enabled 2>/dev/null && [ "${CORVANE_SANITIZED:-}" != 1 ]; then
  pid=$(pgrep -P "$runner" | head -n 1)
  if [ -z "$pid" ] || ! tr '\0' '\n' <"/proc/$pid/environ" | grep -q '^GLIBC_TUNABLES=.*glibc.malloc.hugetlb=1'; then
    echo "Corvane does not run with its heap on huge pages" >&2
    kill "$runner" 2>/dev/null
    exit 1
  fi
  # Started again under its own name, as the system lists it.
  if [ "$(cat "/proc/$pid/comm")" != "$(basename "$program" | cut -c1-15)" ]; then
    echo "Corvane runs under the name $(cat "/proc/$pid/comm")" >&2
    kill "$runner" 2>/dev/null
    exit 1
  fi
fi
wait "$runner"
code=$?
cat "$tmp/stderr" >&2
if [ "$code" -ne 124 ]; then
  echo "Corvane ended by itself with status $code" >&2
  exit 1
fi
# The frame was complete: the last steps of its creation wrote the profile.
if ! grep -q bGridLinkage "$CORVANE_SETTINGS"; then
  echo "Corvane did not finish building its main frame" >&2
  exit 1
fi
if [ -n "$logged" ] && ! grep -qF "$logged" "$XDG_STATE_HOME/corvane/log/corvane.log" 2>/dev/null; then
  echo "Corvane's log does not say: $logged" >&2
  exit 1
fi

# Shared by the walks: sourced, not run.
# Waits until process $1 shows a visible window; prints the id of its largest
# one, its main window (the program's title changes with the project it opens,
# and its window can be made anew as the frame takes its look, so the window
# is found by its process and looked up again before each use).
window_of() {
  local id
  for _ in $(seq 1 450); do
    id=$(for w in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
           xdotool getwindowgeometry "$w" 2>/dev/null |
             sed -n "s/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2 $w/p"
         done | awk '{ print $1 * $2, $3 }' | sort -n | tail -1 | cut -d' ' -f2)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}
# The start of every walk: a temporary folder ($tmp) that holds the settings
# store and the program's folders, and the processes the walk starts ($pids),
# ended with the folder when the walk ends.
begin_walk() {
  tmp=$(mktemp -d)
  pids=()
  trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done; rm -rf "$tmp"' EXIT
  export CORVANE_SETTINGS=$tmp/settings.reg XDG_DATA_HOME=$tmp/data XDG_CONFIG_HOME=$tmp/config XDG_STATE_HOME=$tmp/state
  export QT_QPA_PLATFORM=xcb
}
# Starts openbox, as on a desktop, and waits until it manages the screen (its
# output to file $1, its process id to the walk's pids); a walk's fail() tells
# why it could not.
start_window_manager() {
  command -v openbox >/dev/null || fail "openbox is not installed (tools/install-deps.sh)"
  openbox --sm-disable >"$1" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && return 0
    sleep 0.2
  done
  fail "openbox did not start: $(tail -3 "$1")"
}
# Registers the component libraries of folder $3 with corvane-regsvr ($1) and
# describes them for the palette with corvane-libinfo ($2) in the suite's
# "scada" folder; their output goes to the walk's folder $tmp.
register_components() {
  "$1" "$3" >"$tmp/regsvr.out" 2>&1 || fail "corvane-regsvr failed: $(tail -3 "$tmp/regsvr.out")"
  "$2" -o "$XDG_DATA_HOME/corvane/scada" "$3" >"$tmp/libinfo.out" 2>&1 ||
    fail "corvane-libinfo failed: $(tail -3 "$tmp/libinfo.out")"
}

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

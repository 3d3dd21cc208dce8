#!/usr/bin/env bash
# The main road as a user walks it, on the real program under a virtual X
# server: Corvane opens a copy of the demo, F5 runs it (the pages show their
# operator views and the timer drives the count), F5 stops it, Save As writes it under a new name (the
# count the run reached is in the file), the saved file opened again and saved
# once more gives the same file but for its ProjectGUID, and with the compile
# option on, F5 saves the project and builds it into a program that then runs
# the project by itself. Pictures of the design and operator pages go to the output folder.
#
#   walk.sh <Corvane> <corvane_e2e_tool> <corvane-regsvr> <component folder>
#           <outside controls folder> <demo.cvp> <output folder>
set -u
corvane=$1 tool=$2 regsvr=$3 components=$4 controls=$5 demo=$6 out=$7
tmp=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  rm -rf "$tmp"
}
trap cleanup EXIT
export CORVANE_SETTINGS=$tmp/settings.reg XDG_DATA_HOME=$tmp/data XDG_CONFIG_HOME=$tmp/config XDG_STATE_HOME=$tmp/state
export QT_QPA_PLATFORM=xcb
mkdir -p "$out" "$tmp/projects"
rm -f "$out/failed.png"
log=$XDG_STATE_HOME/corvane/log/corvane.log

fail() {
  echo "walk: $*" >&2
  for f in "$tmp"/*.stderr; do [ -s "$f" ] && { echo "--- $f" >&2; tail -20 "$f" >&2; }; done
  [ -f "$log" ] && { echo "--- program log" >&2; tail -20 "$log" >&2; }
  "$tool" grab "$out/failed.png" 2>/dev/null && echo "walk: the screen at the failure: $out/failed.png" >&2
  exit 1
}
step() { echo "walk: $*"; }

# Waits until a visible top-level window whose name matches $1 exists; prints
# its id. $2: how many fifths of a second to wait (90 s by default: a busy
# machine starts a program slowly).
window_named() {
  local id
  for _ in $(seq 1 "${2:-450}"); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}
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
# Waits until file $1 exists and is not empty.
file_appears() {
  for _ in $(seq 1 300); do [ -s "$1" ] && return 0; sleep 0.2; done
  return 1
}
# Starts Corvane on a project and waits until it comes to rest.
start_corvane() {
  "$corvane" "$1" 2>"$tmp/corvane$2.stderr" &
  pids+=($!)
  frame=$(window_of "${pids[-1]}") || fail "Corvane showed no main window"
  # The project opens from the frame's message queue and its pages come up.
  "$tool" settle "$tmp/started$2.png" || fail "Corvane never came to rest after its start"
}
stop_corvane() {
  kill "${pids[-1]}" 2>/dev/null
  wait "${pids[-1]}" 2>/dev/null
}
key() {
  frame=$(window_of "${pids[-1]}") || fail "the program's window is gone"
  xdotool windowfocus --sync "$frame" 2>/dev/null
  xdotool key --clearmodifiers "$@"
}
click() {
  frame=$(window_of "${pids[-1]}") || fail "the program's window is gone"
  xdotool mousemove --window "$frame" "$1" "$2" click 1
}
# Waits until process $1 shows a second window (a menu it opened).
menu_opens() {
  for _ in $(seq 1 50); do
    [ "$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | wc -l)" -ge 2 ] && return 0
    sleep 0.2
  done
  return 1
}
# Save As through the application menu and its file dialog. The menu opens on
# the click and takes the command's key once it shows; a menu that did not
# open, or a key it did not take, is tried again.
save_as() {
  local dialog=
  for _ in 1 2 3; do
    click ${where[application-button]}
    menu_opens "${pids[-1]}" || continue
    sleep 0.3
    xdotool key Cyrillic_ka
    dialog=$(window_named "Сохранение файла" 25) && break
    key Escape
    sleep 0.5
  done
  [ -n "$dialog" ] || fail "Save As showed no file dialog"
  xdotool windowfocus --sync "$dialog" 2>/dev/null
  sleep 0.5
  xdotool type --delay 20 "$1"
  xdotool key Return
  file_appears "$1" || fail "Save As did not write $1"
  sleep 0.5
}
# F5 until the screen differs from picture $1 (a key that came before the
# window had the focus is pressed again); the settled screen goes to $2.
run_key() {
  for _ in 1 2 3; do
    key F5
    sleep 1
    "$tool" settle "$2" || fail "Corvane never came to rest after F5"
    "$tool" differ "$1" "$2" && return 0
  done
  fail "F5 changed nothing on the screen"
}
increment_value() { grep -o 'ProgID="ORV.Increment.1"[^>]*' "$1" | head -1 | sed -n 's/.* Value="\([^"]*\)".*/\1/p'; }
without_project_guid() { sed -E 's/ ProjectGUID="[^"]*"//' "$1"; }

step "the component libraries are registered"
"$regsvr" "$components" >"$tmp/regsvr.out" 2>&1 || fail "corvane-regsvr failed: $(tail -3 "$tmp/regsvr.out")"

step "Corvane opens a copy of the demo"
cp "$demo" "$tmp/projects/walk.cvp"
start_corvane "$tmp/projects/walk.cvp" 1
frame=$(window_of "${pids[-1]}")
read -r width height < <(xdotool getwindowgeometry "$frame" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')
declare -A where
while read -r name x y; do
  [ "$x" = hidden ] && fail "the main frame hides its $name"
  where[$name]="$x $y"
done < <("$tool" layout "$controls" "$width" "$height" 2>"$tmp/layout.stderr")
[ -n "${where[application-button]:-}" ] && [ -n "${where[compile-option]:-}" ] || fail "the frame's layout is unknown"
key Tab  # the next page: the calculation page with the blocks and their links
"$tool" settle "$out/design-page.png" || fail "no picture of the design page"

step "F5 runs the project: the pages show their operator views, the watch pane comes up"
run_key "$out/design-page.png" "$out/operator-page.png"
sleep 2  # the timer counts

step "F5 stops it; Save As writes it under a new name with the count the run reached"
run_key "$out/operator-page.png" "$tmp/stopped.png"
save_as "$tmp/projects/saved.cvp"
count=$(increment_value "$tmp/projects/saved.cvp")
[ -n "$count" ] || fail "the saved project has no increment"
awk -v c="$count" 'BEGIN { exit !(c >= 5) }' || fail "the count in the saved project is $count: the run did not count"
stop_corvane

step "the saved project opened again and saved once more is the same file"
start_corvane "$tmp/projects/saved.cvp" 2
save_as "$tmp/projects/again.cvp"
diff <(without_project_guid "$tmp/projects/saved.cvp") <(without_project_guid "$tmp/projects/again.cvp") >"$tmp/resaved.diff" ||
  fail "saving the reopened project changed it: $(head -20 "$tmp/resaved.diff")"

step "with the compile option on, F5 builds the project into a program"
click ${where[compile-option]}
sleep 0.5
key F5
question=$(window_named "Внимание") || fail "the build asked nothing (no program built?)"
xdotool windowfocus --sync "$question" 2>/dev/null
xdotool key Escape  # "No": the walk starts the program itself
[ -x "$tmp/projects/again.exe" ] || fail "no program was built beside the project"
stop_corvane

step "the built program runs the project by itself"
before=$(grep -c "Запущен проект" "$log" 2>/dev/null || true)
(cd "$tmp/projects" && exec "$tmp/projects/again.exe" 2>"$tmp/program.stderr") &
pids+=($!)
frame=$(window_of "${pids[-1]}") || fail "the built program showed no window"
for _ in $(seq 1 300); do
  after=$(grep -c "Запущен проект" "$log" 2>/dev/null || true)
  [ "${after:-0}" -gt "${before:-0}" ] && break
  sleep 0.2
done
[ "${after:-0}" -gt "${before:-0}" ] || fail "the built program did not start its project"
"$tool" settle "$out/compiled-program.png" || fail "no picture of the built program"
stop_corvane
step "done; pictures in $out"

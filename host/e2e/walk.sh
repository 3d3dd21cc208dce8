#!/usr/bin/env bash
# The main road as a user walks it, on the real program under a virtual X
# server with a window manager (openbox), in four walks.
#
# The demo: Corvane opens a copy of the demo, F5 runs it (the pages show their
# operator views and the timer drives the count, which the operator page's
# indicators follow), F5 stops it, Save As writes
# it under a new name (the count the run reached is in the file), the saved
# file opened again and saved once more gives the same file but for its
# ProjectGUID, and with the compile option on, F5 saves the project and builds
# it into a program that then runs the project by itself.
#
# A new project: Corvane starts without a project, Ctrl+N makes a page, a
# constant, a timer and an increment are found in the palette and dragged
# onto the design page, the constant is linked to the timer's period and the
# timer's pulse to the increment, the properties pane sets the constant and
# switches the timer on, the increment's menu adds it to the watch pane, F5
# runs the project for 2 s and stops it, Ctrl+S saves the untitled project
# through Save As (the count matches the timer period within one tick), and
# the saved project opened again has the same components, links and values.
#
# A ring: two sums, each feeding the other, open, run for 2 s, stop and save
# as any project does.
#
# The designer's road, with the mouse: six components of six palette groups
# are dragged onto a new page, each to a point of its own (the saved file
# holds those points), two pairs are linked by dragging from pin to pin, the
# ribbon turns the page to its operator view, where every operator control is
# dragged to a place of its own and the properties pane sets one's Left (its
# size stays) and shows the slider's value; the run shows the indicator
# following the slider; the saved project opened again is the same.
#
# Pictures of the steps go to the output folder; every step's time since the
# start goes to the walk's log (walk.log there) as well as to the output.
#
#   walk.sh <Corvane> <corvane_e2e_tool> <corvane-regsvr> <corvane-libinfo> <component folder>
#           <outside controls folder> <demo.cvp> <output folder>
set -u
source "$(dirname "${BASH_SOURCE[0]}")/windows.sh"
corvane=$1 tool=$2 regsvr=$3 libinfo=$4 components=$5 controls=$6 demo=$7 out=$8
begin_walk
mkdir -p "$out" "$tmp/projects"
rm -f "$out/failed.png" "$out/walk.log"
log=$XDG_STATE_HOME/corvane/log/corvane.log
started=$(date +%s.%N)

fail() {
  echo "walk: $*" >&2
  for f in "$tmp"/*.stderr; do [ -s "$f" ] && { echo "--- $f" >&2; tail -20 "$f" >&2; }; done
  [ -f "$log" ] && { echo "--- program log" >&2; tail -20 "$log" >&2; }
  "$tool" grab "$out/failed.png" 2>/dev/null && echo "walk: the screen at the failure: $out/failed.png" >&2
  exit 1
}
# A step, with the seconds since the walk started, to the output and the walk's log.
step() {
  local line
  line=$(awk -v now="$(date +%s.%N)" -v from="$started" -v what="$*" 'BEGIN { printf "walk: [%6.1f s] %s", now - from, what }')
  echo "$line"
  echo "$line" >>"$out/walk.log"
}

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
# Waits until file $1 exists and is not empty.
file_appears() {
  for _ in $(seq 1 "${2:-300}"); do [ -s "$1" ] && return 0; sleep 0.2; done
  return 1
}
# Types the file name $2 into the file dialog $1 and accepts it with Return. A
# busy program (a sanitizer build on a loaded machine) may drop the Return while
# it still takes in the name: while the dialog stays open, Return is pressed again.
accept_file_name() {
  xdotool windowfocus --sync "$1" 2>/dev/null
  sleep 0.5
  xdotool type --delay 20 "$2"
  for _ in 1 2 3; do
    xdotool key Return
    file_appears "$2" 100 && return 0
    xdotool search --onlyvisible --name "Сохранение файла" >/dev/null 2>&1 || break
    xdotool windowfocus --sync "$1" 2>/dev/null
  done
  file_appears "$2"
}
# Starts Corvane on a project (none for an empty name) and waits until it comes to rest.
start_corvane() {
  if [ -n "$1" ]; then "$corvane" "$1" 2>"$tmp/corvane$2.stderr" &
  else "$corvane" 2>"$tmp/corvane$2.stderr" &
  fi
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
  for _ in 1 2 3 4 5; do
    click ${where[application-button]}
    menu_opens "${pids[-1]}" || continue
    sleep 0.3
    xdotool key Cyrillic_ka
    dialog=$(window_named "Сохранение файла" 25) && break
    key Escape
    sleep 0.5
  done
  [ -n "$dialog" ] || fail "Save As showed no file dialog"
  accept_file_name "$dialog" "$1" || fail "Save As did not write $1"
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
# F5 that starts the demo: its operator panel keeps changing while it runs, so
# the picture is taken once the frame shows the operator views, not at rest.
run_moving() {
  for _ in 1 2 3; do
    key F5
    sleep 2
    "$tool" grab "$2" || fail "no picture after F5"
    "$tool" differ "$1" "$2" && return 0
  done
  fail "F5 changed nothing on the screen"
}
increment_value() { grep -o 'ProgID="ORV.Increment.1"[^>]*' "$1" | head -1 | sed -n 's/.* Value="\([^"]*\)".*/\1/p'; }
without_project_guid() { sed -E 's/ ProjectGUID="[^"]*"//' "$1"; }

# A window manager, as on a desktop: the program's windows are managed and decorated.
start_window_manager "$tmp/openbox.stderr"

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
run_moving "$out/design-page.png" "$out/operator-page.png"
sleep 2  # the timer counts

step "while the demo runs its operator page changes: the indicators follow the count"
"$tool" grab "$out/operator-running.png" || fail "no picture of the running operator page"
"$tool" differ "$out/operator-page.png" "$out/operator-running.png" ||
  fail "the operator page stood still while the demo ran"

step "the oscilloscope on the operator page follows the stand's vibration"
"$tool" grab "$tmp/scope-1.png" || fail "no picture of the oscilloscope"
sleep 1
"$tool" grab "$out/oscilloscope-running.png" || fail "no picture of the oscilloscope"
# The oscilloscope's chart is known by its background colour (ECE9D8).
"$tool" differ "$tmp/scope-1.png" "$out/oscilloscope-running.png" ECE9D8 ||
  fail "the oscilloscope stood still while the demo ran (or is not on the operator page)"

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
sleep 2  # its operator panel follows the count, never at rest
"$tool" grab "$out/compiled-program.png" || fail "no picture of the built program"
stop_corvane

# ---- the second walk: a new project --------------------------------------------------------------

# Where the program's controls lie: the tool runs the program at the same size
# and does what the walk does; prints "<name> <x> <y>" lines.
locate() {
  "$tool" locate "$controls" "$corvane" "$width" "$height" "$@" 2>>"$tmp/locate.stderr" ||
    fail "the tool could not locate $*: $(tail -3 "$tmp/locate.stderr")"
}
at() { sed -n "s/^$1 //p" <<<"$2" | head -1; }
# Drags from one point of the window to another with the first button held.
drag() {
  local x0=$1 y0=$2 x1=$3 y1=$4 i
  frame=$(window_of "${pids[-1]}") || fail "the program's window is gone"
  xdotool mousemove --window "$frame" "$x0" "$y0"
  sleep 0.3
  xdotool mousedown 1
  for i in $(seq 1 16); do
    xdotool mousemove --window "$frame" $((x0 + (x1 - x0) * i / 16)) $((y0 + (y1 - y0) * i / 16))
    sleep 0.05
  done
  sleep 0.4
  xdotool mouseup 1
  sleep 0.5
}
# A key name for each character of a search text: Cyrillic letters by their
# names, the rest as they are.
key_names() {
  local text=$1 i c names=()
  declare -A cyr=([а]=a [б]=be [в]=ve [г]=ghe [д]=de [е]=ie [ж]=zhe [з]=ze [и]=i [й]=shorti [к]=ka [л]=el [м]=em
                  [н]=en [о]=o [п]=pe [р]=er [с]=es [т]=te [у]=u [ф]=ef [х]=ha [ц]=tse [ч]=che [ш]=sha [щ]=shcha
                  [ы]=yeru [ь]=softsign [э]=e [ю]=yu [я]=ya)
  for ((i = 0; i < ${#text}; i++)); do
    c=${text:i:1}
    if [ -n "${cyr[$c]:-}" ]; then names+=("Cyrillic_${cyr[$c]}"); else names+=("$c"); fi
  done
  echo "${names[@]}"
}
# Types text $3 into the palette's search box at ($1, $2) and moves the focus on.
# Cyrillic letters come from a Russian keyboard layout while they are typed: a
# keyboard remapped for every letter loses letters on a busy machine.
search_palette() {
  local keys k
  keys=$(key_names "$3")
  click "$1" "$2"
  xdotool key --clearmodifiers ctrl+a BackSpace
  [[ $keys == *Cyrillic_* ]] && command -v setxkbmap >/dev/null && setxkbmap ru
  for k in $keys; do xdotool key --clearmodifiers "$k"; sleep 0.3; done
  command -v setxkbmap >/dev/null && setxkbmap us
  sleep 1.2  # the palette searches 500 ms after the last key
  xdotool key Tab  # the focus leaves the search box: its blinking caret would keep the screen moving
}
# Finds a class in the palette by typing in its search box and drags it to
# (x, y). A drag the busy program did not take (the page looks the same after
# it) is tried again.
place() {
  local where_found search found attempt
  where_found=$(locate "find:$1")
  search=$(at search "$where_found")
  found=$(at found "$where_found")
  [ -n "$search" ] && [ -n "$found" ] || fail "the palette did not find $1"
  for attempt in 1 2 3; do
    search_palette $search "$1"
    "$tool" settle "$tmp/before-drop.png" || fail "Corvane never came to rest before the drop"
    drag $found "$2" "$3"
    "$tool" settle "$tmp/after-drop.png" || fail "Corvane never came to rest after the drop"
    "$tool" differ "$tmp/before-drop.png" "$tmp/after-drop.png" && return 0
    step "the drop of $1 placed nothing (try $attempt)"
  done
  fail "$1 could not be dragged onto the page"
}
value_of() { grep -o "ProgID=\"$2\"[^>]*" "$1" | head -1 | sed -n "s/.* $3=\"\([^\"]*\)\".*/\1/p"; }

step "the component library description goes to the suite's scada folder"
"$libinfo" -o "$XDG_DATA_HOME/corvane/scada" "$components" >"$tmp/libinfo.out" 2>&1 ||
  fail "corvane-libinfo failed: $(tail -3 "$tmp/libinfo.out")"
[ -f "$XDG_DATA_HOME/corvane/scada/_IgnoreInfo.inf" ] || fail "no ignore list beside the description"

step "Corvane starts without a project; Ctrl+N makes a page"
start_corvane "" 3
key ctrl+n
"$tool" settle "$out/new-page.png" || fail "no picture of the new page"
page=$(locate page)
read -r cx cy <<<"$(at page "$page")"
[ -n "$cx" ] || fail "the design page is not known"
# Drop points inside the page whatever the palette's width: a box's lower left corner lands at its point.
const_at="$((cx - 170)) $((cy + 40))" timer_at="$((cx - 60)) $((cy + 40))" increment_at="$((cx + 120)) $((cy + 40))"

step "a constant, a timer and an increment are dragged from the palette onto the page"
place "конст" $const_at
place "таймер" $timer_at
place "инкрем" $increment_at
"$tool" settle "$out/placed.png" || fail "no picture of the placed blocks"
grep -q "Таймер\|Константа" "$tmp/corvane3.stderr" 2>/dev/null && fail "the program complained: $(tail -3 "$tmp/corvane3.stderr")"
geometry=$(locate "drop:ORV.Const.1@${const_at/ /,}" "drop:ORV.Timer.1@${timer_at/ /,}" \
                  "drop:ORV.Increment.1@${increment_at/ /,}" pins properties:ORV.Const.1 properties:ORV.Timer.1)
echo "$geometry" >"$tmp/geometry.txt"

step "the constant is linked to the timer's period, the timer's pulse to the increment"
for link in "pin:ORV.Const.1:1 pin:ORV.Timer.1:5" "pin:ORV.Timer.1:2 pin:ORV.Increment.1:2"; do
  read -r from to <<<"$link"
  [ -n "$(at "$from" "$geometry")" ] && [ -n "$(at "$to" "$geometry")" ] || fail "no place for $from or $to"
  click $(at "$from" "$geometry")
  sleep 0.3
  xdotool mousemove --window "$frame" $(at "$to" "$geometry")
  sleep 0.3
  click $(at "$to" "$geometry")
  sleep 0.5
done
"$tool" settle "$out/linked.png" || fail "no picture of the links"

step "the properties pane sets the constant to 0.5 and switches the timer on"
for edit in "ORV.Const.1 Value 0.5" "ORV.Timer.1 status 1"; do
  read -r progid name value <<<"$edit"
  click $(at "body:$progid" "$geometry")
  sleep 0.8
  cell=$(locate "drop:ORV.Const.1@${const_at/ /,}" "drop:ORV.Timer.1@${timer_at/ /,}" \
                "drop:ORV.Increment.1@${increment_at/ /,}" "properties:$progid" | sed -n "s/^property:$name //p" | head -1)
  [ -n "$cell" ] || fail "the properties pane shows no $name for $progid"
  click $cell
  sleep 0.2
  click $cell
  sleep 0.4
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 30 "$value"
  xdotool key Return
  sleep 0.5
done
"$tool" settle "$out/properties.png" || fail "no picture of the properties"

step "the increment's menu adds it to the watch pane"
frame=$(window_of "${pids[-1]}")
xdotool mousemove --window "$frame" $(at "body:ORV.Increment.1" "$geometry") click 3
menu_opens "${pids[-1]}" || fail "the increment's menu did not open"
sleep 0.3
xdotool key Down Down Down Return
sleep 0.8
"$tool" settle "$out/watched.png" || fail "no picture of the watch pane"

step "F5 runs the new project for 2 s, F5 stops it"
frame=$(window_of "${pids[-1]}") || fail "the program's window is gone"
xdotool windowfocus --sync "$frame" 2>/dev/null
xdotool key --clearmodifiers F5
run_from=$(date +%s.%N)
sleep 2
"$tool" grab "$out/new-project-running.png" || fail "no picture of the run"
run_to=$(date +%s.%N)
xdotool key --clearmodifiers F5
"$tool" settle "$tmp/stopped3.png" || fail "Corvane never came to rest after the stop"

step "Ctrl+S saves the untitled project through Save As"
key ctrl+s
dialog=$(window_named "Сохранение файла" 50) || fail "Ctrl+S on an untitled project showed no Save As"
accept_file_name "$dialog" "$tmp/projects/new.cvp" || fail "Save As did not write the new project"
sleep 0.5
new=$tmp/projects/new.cvp
for progid in ORV.Const.1 ORV.Timer.1 ORV.Increment.1; do
  [ "$(grep -c "ProgID=\"$progid\"" "$new")" = 1 ] || fail "the saved project does not hold one $progid"
done
[ "$(grep -c "<ConnectionLink" "$new")" = 2 ] || fail "the saved project does not hold the two links"
[ "$(value_of "$new" ORV.Const.1 Value)" = 0.5 ] || fail "the constant is $(value_of "$new" ORV.Const.1 Value), not 0.5"
count=$(value_of "$new" ORV.Increment.1 Value)
seconds=$(awk -v a="$run_from" -v b="$run_to" 'BEGIN { printf "%.2f", b - a }')
# One count per period, within one tick; the increment also takes the pulse
# the timer holds when it pulls its inputs in the passes of the start and the stop.
awk -v c="$count" -v s="$seconds" 'BEGIN { t = s / 0.5; exit !(c >= int(t) - 1 && c <= int(t) + 3) }' ||
  fail "the count is $count after $seconds s at 0.5 s: not one tick per period"
step "the run counted $count in $seconds s at a period of 0.5 s"
stop_corvane

step "the new project opened again has the same components, links and values"
start_corvane "$new" 4
"$tool" settle "$out/new-project-reopened.png" || fail "no picture of the reopened project"
save_as "$tmp/projects/new-again.cvp"
# The same but for the ProjectGUID and the sort indexes, which the load renumbers.
without_sort_index() { without_project_guid "$1" | sed -E 's/ SortIndex="[^"]*"//'; }
diff <(without_sort_index "$new") <(without_sort_index "$tmp/projects/new-again.cvp") >"$tmp/new-resaved.diff" ||
  fail "the reopened project is not the saved one: $(head -20 "$tmp/new-resaved.diff")"
stop_corvane

# ---- the third walk: blocks wired in a ring ------------------------------------------------------

step "a project of two sums wired in a ring opens, runs for 2 s, stops and saves"
ring=$tmp/projects/ring.cvp
sum() {  # $1 GUID's last digits, $2 left
  printf '    <Component GUID="{00000000-0000-0000-0000-0000000000%s}" ProgID="ORV.Sum.1" CLSID="{2DFD2774-7098-4D12-A7EE-947F36B2413E}" IsOperatorView="False" Caption="Sum%s" m_sHelpString="Sum%s" Width="62" height="68" Left="%s" Top="60" />\n' "$1" "$1" "$1" "$2"
}
link() {  # $1 GUID's last digits, $2 from, $3 to
  printf '  <ConnectionLink ownGUID="{00000000-0000-0000-0000-0000000000%s}" firstContNum="3" firstCont_hostGUID="{00000000-0000-0000-0000-0000000000%s}" secondContNum="1" secondCont_hostGUID="{00000000-0000-0000-0000-0000000000%s}" linkColor="16744448" isVertical="False" />\n' "$1" "$2" "$3"
}
{
  printf '<?xml version="1.0" encoding="UTF-8"?>\n<Project ProjectXMLVersion="1.1" ComponentCount="2" ConnLinkCount="2">\n'
  printf '  <CompileParams AsDialog="False" CX="640" CY="480" SaveConfigOnClose="False" ProjectGUID="{00000000-0000-0000-0000-000000000041}"/>\n'
  printf '  <Page name="Кольцо" StartVisibility="True">\n'
  sum 01 40; sum 02 200
  printf '  </Page>\n'
  link 11 01 02; link 12 02 01
  printf '</Project>\n'
} >"$ring"
start_corvane "$ring" 5
"$tool" settle "$out/ring.png" || fail "no picture of the ring"
run_key "$out/ring.png" "$tmp/ring-running.png"
sleep 2
run_key "$tmp/ring-running.png" "$tmp/ring-stopped.png"
kill -0 "${pids[-1]}" 2>/dev/null || fail "Corvane died running the ring"
save_as "$tmp/projects/ring-saved.cvp"
[ "$(grep -c 'ProgID="ORV.Sum.1"' "$tmp/projects/ring-saved.cvp")" = 2 ] || fail "the saved ring does not hold its two sums"
[ "$(grep -c "<ConnectionLink" "$tmp/projects/ring-saved.cvp")" = 2 ] || fail "the saved ring does not hold its two links"
stop_corvane
# ---- the fourth walk: the designer's road -------------------------------------------------------

# The value of attribute $3 of the component $2 ("<ProgID> <True|False>" for
# its operator or design copy) in file $1.
copy_value() {
  local file=$1 progid=${2% *} operator=${2#* } name=$3
  grep -o "<Component [^>]*ProgID=\"$progid\"[^>]*IsOperatorView=\"$operator\"[^>]*" "$file" | head -1 |
    sed -n "s/.* $name=\"\([^\"]*\)\".*/\1/p"
}
near() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; exit !(d >= -1 && d <= 1) }'; }
# Sets property $1 of the component just selected to the text $2 in the properties pane (cell at $3 $4).
pane_value() {
  click "$3" "$4"
  sleep 0.3
  click "$3" "$4"
  sleep 0.4
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 40 "$2"
  xdotool key Return
  sleep 0.6
}

designer_walk() {
  step "the designer's road: Corvane starts without a project; Ctrl+N makes a page"
  start_corvane "" 6
  key ctrl+n
  "$tool" settle "$tmp/designer-new.png" || fail "no picture of the new page"
  local page cx cy geometry i spec search keys progid px py x y
  page=$(locate page)
  read -r cx cy <<<"$(at page "$page")"
  [ -n "$cx" ] || fail "the design page is not known"
  # Six components of six groups, each with the lower left corner of its box
  # at its point of the page (x right, y down from the page's centre).
  local specs=(
    "конст|ORV.Const.1|-200|-40"
    "горизонт|ORV.HorSliderCtrl.1|-200|90"
    "цифров|ORV.TableCtrl.1|-50|90"
    "многокан|ORV.MultiOsc.1|120|170"
    "постоян|ORV.VoltmetrDC.1|-50|-40"
    "m1|ORV.ORV_M1.1|120|-40"
  )
  local drops=()
  step "six components of six groups are dragged from the palette to six points of the page"
  for spec in "${specs[@]}"; do
    IFS='|' read -r search progid px py <<<"$spec"
    x=$((cx + px)) y=$((cy + py))
    local where_found s f attempt placed=
    where_found=$(locate "find:$search")
    s=$(at search "$where_found") f=$(at found "$where_found")
    [ -n "$s" ] && [ -n "$f" ] || fail "the palette did not find $search"
    for attempt in 1 2 3; do
      search_palette $s "$search"
      "$tool" settle "$tmp/designer-before.png" || fail "Corvane never came to rest before the drop"
      drag $f $x $y
      "$tool" settle "$tmp/designer-after.png" || fail "Corvane never came to rest after the drop"
      "$tool" differ "$tmp/designer-before.png" "$tmp/designer-after.png" && { placed=yes; break; }
    done
    [ -n "$placed" ] || fail "$progid could not be dragged onto the page"
    drops+=("drop:$progid@$x,$y")
  done
  "$tool" settle "$out/designer-placed.png" || fail "no picture of the placed components"

  step "two pairs are linked by pressing on a pin, dragging to the other and releasing"
  geometry=$(locate "${drops[@]}" pins)
  local link from to
  for link in "pin:ORV.HorSliderCtrl.1:1 pin:ORV.TableCtrl.1:1" "pin:ORV.Const.1:1 pin:ORV.ORV_M1.1:1"; do
    read -r from to <<<"$link"
    [ -n "$(at "$from" "$geometry")" ] && [ -n "$(at "$to" "$geometry")" ] || fail "no place for $from or $to"
    drag $(at "$from" "$geometry") $(at "$to" "$geometry")
  done
  "$tool" settle "$out/designer-linked.png" || fail "no picture of the links"

  step "the ribbon's button turns the page to its operator view"
  click ${where[switch-interface]}
  "$tool" settle "$out/designer-operator.png" || fail "no picture of the operator view"
  local operate ox oy
  operate=$(locate "${drops[@]}" operate)
  read -r ox oy <<<"$(at operate "$operate")"
  [ -n "$ox" ] || fail "the operator view is not known"

  step "each operator control is dragged from where the palette put it to a place of its own"
  # They all came at (0, 25), the newest on top: each drag takes the one on top.
  local target tx ty
  for target in "340 20" "60 120" "10 260"; do
    read -r tx ty <<<"$target"
    drag $((ox + 5)) $((oy + 30)) $((ox + tx + 5)) $((oy + ty + 5))
  done
  "$tool" settle "$out/designer-moved.png" || fail "no picture of the moved controls"

  step "the properties pane sets the indicator's Left; its size stays"
  click $((ox + 60 + 50)) $((oy + 120 + 20))
  sleep 0.8
  local cell
  cell=$(locate "${drops[@]}" operate "properties:ORV.TableCtrl.1" | sed -n "s/^property:Left //p" | head -1)
  [ -n "$cell" ] || fail "the properties pane shows no Left for the indicator"
  pane_value Left 80 $cell
  "$tool" settle "$out/designer-left.png" || fail "no picture after the Left was set"
  step "the run: the indicator follows the slider"
  click ${where[run]}
  # The run shows the operator view with the indicator (known by its colour 7F7F00) once it has started.
  local box= bx0 by0 bx1 by1
  for _ in $(seq 1 150); do
    "$tool" settle "$tmp/designer-run-1.png" || fail "Corvane never came to rest after the start"
    box=$("$tool" box "$tmp/designer-run-1.png" 7F7F00 2>/dev/null) && break
    sleep 0.2
  done
  [ -n "$box" ] || fail "the indicator is not on the running operator page"
  read -r bx0 by0 bx1 by1 <<<"$box"
  # The slider's right side rectangle, found from the indicator's place: the
  # indicator's top left is (80, 120) of the page; the slider, 500 x 45 at
  # (10, 260), has its track and side rectangles 22 to 40 down from its top.
  xdotool mousemove $((bx0 + 510 - 12 - 80)) $((by0 + 260 + 31 - 120)) click 1
  local followed=
  for _ in $(seq 1 100); do
    "$tool" settle "$out/designer-running.png" || fail "Corvane never came to rest after the slider moved"
    "$tool" differ "$tmp/designer-run-1.png" "$out/designer-running.png" 7F7F00 && { followed=yes; break; }
    sleep 0.2
  done
  [ -n "$followed" ] || fail "the indicator stood still when the slider moved"
  key F5
  "$tool" settle "$tmp/designer-stopped.png" || fail "Corvane never came to rest after the stop"
  kill -0 "${pids[-1]}" 2>/dev/null || fail "Corvane died running the designer's project"

  step "the properties pane shows the slider's value above its track"
  # The stop gave the page its design view back: the ribbon's button turns it again.
  click ${where[switch-interface]}
  "$tool" settle "$tmp/designer-operator-again.png" || fail "no picture of the operator view"
  click $((ox + 10 + 250)) $((oy + 260 + 8))
  sleep 0.8
  cell=$(locate "${drops[@]}" operate "properties:ORV.HorSliderCtrl.1" | sed -n "s/^property:CurrentValVisible //p" | head -1)
  [ -n "$cell" ] || fail "the properties pane shows no CurrentValVisible for the slider"
  pane_value CurrentValVisible True $cell
  "$tool" settle "$out/designer-value-shown.png" || fail "Corvane never came to rest"

  step "the project is saved, opened again and saved again: the same components at the same places"
  save_as "$tmp/projects/designer.cvp"
  local saved=$tmp/projects/designer.cvp
  grep -q "Компонент устарел" "$log" 2>/dev/null && fail "the save found an outdated component: $(grep "Компонент устарел" "$log" | tail -1)"
  [ "$(grep -c "<ConnectionLink" "$saved")" = 2 ] || fail "the saved project does not hold the two links"
  for spec in "${specs[@]}"; do
    IFS='|' read -r search progid px py <<<"$spec"
    local left top
    left=$(copy_value "$saved" "$progid False" Left) top=$(copy_value "$saved" "$progid False" Top)
    near "$left" "$px" && near "$top" "$py" ||
      fail "$progid landed at ($left, $top) of the page, not at its point ($px, $py)"
  done
  local moved=("ORV.MultiOsc.1 340 20 160 160" "ORV.TableCtrl.1 80 120 100 40" "ORV.HorSliderCtrl.1 10 260 500 45")
  local m w h
  for m in "${moved[@]}"; do
    read -r progid tx ty w h <<<"$m"
    [ "$(copy_value "$saved" "$progid True" Left)" = "$tx" ] && [ "$(copy_value "$saved" "$progid True" Top)" = "$ty" ] ||
      fail "the operator copy of $progid is at ($(copy_value "$saved" "$progid True" Left), $(copy_value "$saved" "$progid True" Top)), not ($tx, $ty)"
    [ "$(copy_value "$saved" "$progid True" Width)" = "$w" ] && [ "$(copy_value "$saved" "$progid True" height)" = "$h" ] ||
      fail "the operator copy of $progid is $(copy_value "$saved" "$progid True" Width) x $(copy_value "$saved" "$progid True" height), not $w x $h"
  done
  [ "$(copy_value "$saved" "ORV.HorSliderCtrl.1 True" CurrentValVisible)" = True ] ||
    fail "the slider's CurrentValVisible was not saved as set"
  stop_corvane
  start_corvane "$saved" 7
  "$tool" settle "$out/designer-reopened.png" || fail "no picture of the reopened project"
  save_as "$tmp/projects/designer-again.cvp"
  # Element by element, whatever their order: a load makes the operator copies first.
  elements_of() { without_project_guid "$1" | sed -E 's/ SortIndex="[^"]*"//' | sort; }
  diff <(elements_of "$saved") <(elements_of "$tmp/projects/designer-again.cvp") >"$tmp/designer.diff" ||
    fail "the reopened project is not the saved one: $(head -20 "$tmp/designer.diff")"
  stop_corvane
}
designer_walk

# ---- the hostile step: a long chain of sums with both copies --------------------------------------

# A chain of 5,000 sums saved as every project is (each sum with its design
# copy and its operator copy, every copy linked with both copies of the next)
# opens usable, runs and stops without its memory running away (the time to
# the usable window and the memory are written to the walk's log; their goals,
# 10 s and 500 MB on a release build, are corvane_chain_bench's).
hostile_chain_walk() {
  local sums=5000 chain=$tmp/projects/hostile-chain.cvp runaway=2000
  step "a chain of $sums sums with both copies opens usable, runs and stops"
  awk -v n="$sums" 'function guid(i) { return sprintf("{55555555-0000-4000-8000-%012X}", i) }
    BEGIN {
      printf "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Project ProjectXMLVersion=\"1.1\" ComponentCount=\"%d\" ConnLinkCount=\"%d\">\n", 2 * n, n - 1
      printf "  <CompileParams AsDialog=\"False\" CX=\"640\" CY=\"480\" SaveConfigOnClose=\"False\" ProjectGUID=\"{00000000-0000-0000-0000-000000000051}\"/>\n"
      printf "  <Page name=\"Цепочка\" StartVisibility=\"True\">\n"
      for (i = 0; i < n; i++)
        for (v = 0; v < 2; v++)
          printf "    <Component GUID=\"%s\" ProgID=\"ORV.Sum.1\" CLSID=\"{2DFD2774-7098-4D12-A7EE-947F36B2413E}\" IsOperatorView=\"%s\" Caption=\"Sum%d\" m_sHelpString=\"Sum%d\" Width=\"80\" height=\"52\" Left=\"%d\" Top=\"%d\" />\n", guid(i), v ? "False" : "True", i, i, (i % 40) * 90, int(i / 40) * 60
      printf "  </Page>\n"
      for (i = 0; i + 1 < n; i++)
        printf "  <ConnectionLink ownGUID=\"%s\" firstContNum=\"3\" firstCont_hostGUID=\"%s\" secondContNum=\"1\" secondCont_hostGUID=\"%s\" linkColor=\"16744448\" isVertical=\"False\" />\n", guid(1000000 + i), guid(i), guid(i + 1)
      printf "</Project>\n"
    }' >"$chain"
  local from usable rss
  from=$(date +%s.%N)
  "$corvane" "$chain" 2>"$tmp/corvane-chain.stderr" &
  pids+=($!)
  # Usable: the window shows, titled with the project once the load has ended,
  # and the event loop answers (a key reaches the page).
  window_named "hostile-chain" 300 >/dev/null || fail "the chain of $sums sums never became usable"
  usable=$(awk -v now="$(date +%s.%N)" -v from="$from" 'BEGIN { printf "%.1f", now - from }')
  rss=$(awk '/^VmRSS:/ { printf "%d", $2 / 1024 }' "/proc/${pids[-1]}/status")
  step "the chain was usable after $usable s at $rss MB"
  "$tool" settle "$out/hostile-chain.png" || fail "no picture of the chain"
  [ "$rss" -lt "$runaway" ] || fail "the chain of $sums sums holds $rss MB (runaway memory)"
  run_key "$out/hostile-chain.png" "$tmp/hostile-chain-running.png"
  sleep 1
  run_key "$tmp/hostile-chain-running.png" "$out/hostile-chain-stopped.png"
  kill -0 "${pids[-1]}" 2>/dev/null || fail "Corvane died running the chain"
  rss=$(awk '/^VmRSS:/ { printf "%d", $2 / 1024 }' "/proc/${pids[-1]}/status")
  [ "$rss" -lt "$runaway" ] || fail "the chain of $sums sums holds $rss MB after its run (runaway memory)"
  stop_corvane
}
hostile_chain_walk
step "done; pictures in $out"

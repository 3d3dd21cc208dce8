#!/usr/bin/env bash
# The component icons as a user sees them, on the real program under a
# virtual X server with a window manager: Corvane opens a copy of the demo
# with the palette of every built library; the calculation page's design view
# shows each block with the icon its library carries, and a search in the
# palette opens its groups with their icons and their classes' icons.
#
#   icons.sh <Corvane> <corvane_e2e_tool> <corvane-regsvr> <corvane-libinfo> <component folder>
#            <outside controls folder> <demo.cvp> <output folder>
#
# Pictures: icons-design-page.png, icons-palette.png in the output folder.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/windows.sh"
corvane=$1 tool=$2 regsvr=$3 libinfo=$4 components=$5 controls=$6 demo=$7 out=$8
begin_walk
mkdir -p "$out" "$tmp/projects"
rm -f "$out/icons-failed.png"

fail() {
  echo "icons: $*" >&2
  [ -s "$tmp/corvane.stderr" ] && { echo "--- Corvane" >&2; tail -20 "$tmp/corvane.stderr" >&2; }
  "$tool" grab "$out/icons-failed.png" 2>/dev/null && echo "icons: the screen at the failure: $out/icons-failed.png" >&2
  exit 1
}

start_window_manager "$tmp/openbox.stderr"

echo "icons: the component libraries are registered and described for the palette"
register_components "$regsvr" "$libinfo" "$components"

echo "icons: Corvane opens a copy of the demo; its calculation page shows each block's icon"
cp "$demo" "$tmp/projects/icons.cvp"
"$corvane" "$tmp/projects/icons.cvp" 2>"$tmp/corvane.stderr" &
pids+=($!)
frame=$(window_of "${pids[-1]}") || fail "Corvane showed no main window"
"$tool" settle "$tmp/started.png" || fail "Corvane never came to rest after its start"
read -r width height < <(xdotool getwindowgeometry "$frame" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')
xdotool windowfocus --sync "$frame" 2>/dev/null
xdotool key --clearmodifiers Tab  # the calculation page, with the blocks
"$tool" settle "$out/icons-design-page.png" || fail "no picture of the design page"

echo "icons: a search in the palette opens its groups with the classes' icons"
found=$("$tool" locate "$controls" "$corvane" "$width" "$height" "find:Сумма" 2>"$tmp/locate.stderr") ||
  fail "the tool could not find the palette's search box: $(tail -3 "$tmp/locate.stderr")"
search=$(sed -n 's/^search //p' <<<"$found" | head -1)
[ -n "$search" ] || fail "the palette's search box is not known"
frame=$(window_of "${pids[-1]}") || fail "the program's window is gone"
xdotool mousemove --window "$frame" $search click 1
sleep 0.3
# "о": a letter nearly every class's name has, so nearly every group opens.
xdotool key --clearmodifiers Cyrillic_o
sleep 1.2  # the palette searches 500 ms after the last key
xdotool key Tab  # the caret leaves the search box: its blinking would keep the screen moving
"$tool" settle "$out/icons-palette.png" || fail "no picture of the palette"
"$tool" differ "$out/icons-design-page.png" "$out/icons-palette.png" || fail "the search changed nothing in the palette"
echo "icons: pictures in $out: icons-design-page.png, icons-palette.png"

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
rm -f "$out/icons-failed.png"

fail() {
  echo "icons: $*" >&2
  [ -s "$tmp/corvane.stderr" ] && { echo "--- Corvane" >&2; tail -20 "$tmp/corvane.stderr" >&2; }
  "$tool" grab "$out/icons-failed.png" 2>/dev/null && echo "icons: the screen at the failure: $out/icons-failed.png" >&2
  exit 1
}

command -v openbox >/dev/null || fail "openbox is not installed (tools/install-deps.sh)"
openbox --sm-disable >"$tmp/openbox.stderr" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.2
done

echo "icons: the component libraries are registered and described for the palette"
"$regsvr" "$components" >"$tmp/regsvr.out" 2>&1 || fail "corvane-regsvr failed: $(tail -3 "$tmp/regsvr.out")"
"$libinfo" -o "$XDG_DATA_HOME/corvane/scada" "$components" >"$tmp/libinfo.out" 2>&1 ||
  fail "corvane-libinfo failed: $(tail -3 "$tmp/libinfo.out")"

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

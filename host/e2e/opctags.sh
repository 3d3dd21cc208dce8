#!/usr/bin/env bash
# The OPC tag browser as a designer uses it, on the real program under a
# virtual X server with a window manager: with the simulated OPC transport
# chosen in the settings ("OPC"/"Transport" = "sim"), Corvane starts without a
# project and Ctrl+N makes a page; "Теги OPC" on the ribbon's workspace tab
# opens the browser, "Подключиться" connects it to the built-in demo server,
# its node and the branch Line1 open with a double click and the tags show
# their values as they change; "ADD TAG" on Line1.Temp places an OPC input on
# the page, the browser's window is closed (it only hides), and the project
# saved holds the input with the tag, its server and its host.
#
#   opctags.sh <Corvane> <corvane_e2e_tool> <corvane-regsvr> <corvane-libinfo> <component folder>
#              <outside controls folder> <output folder>
#
# Pictures: opc-tags.png (the browser with live values), opc-placed.png (the
# page with the placed input) in the output folder.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/windows.sh"
corvane=$1 tool=$2 regsvr=$3 libinfo=$4 components=$5 controls=$6 out=$7
begin_walk
mkdir -p "$out" "$tmp/projects"
rm -f "$out/opc-failed.png"
server=Corvane.Sim.1 host=localhost branch=Line1 tag=Temp

fail() {
  echo "opc: $*" >&2
  [ -s "$tmp/corvane.stderr" ] && { echo "--- Corvane" >&2; tail -20 "$tmp/corvane.stderr" >&2; }
  "$tool" grab "$out/opc-failed.png" 2>/dev/null && echo "opc: the screen at the failure: $out/opc-failed.png" >&2
  exit 1
}
# Waits until a visible window whose name matches $1 exists (or, with $3 = gone, no longer does); prints its id.
window_named() {
  local id
  for _ in $(seq 1 "${2:-300}"); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -1)
    if [ "${3:-}" = gone ]; then [ -z "$id" ] && return 0
    elif [ -n "$id" ]; then echo "$id"; return 0
    fi
    sleep 0.2
  done
  return 1
}
frame_click() {
  frame=$(window_of "${pids[-1]}") || fail "the program's window is gone"
  xdotool mousemove --window "$frame" $1 click 1
}
at() { sed -n "s/^$1 //p" "$tmp/where.txt" | head -1; }

start_window_manager "$tmp/openbox.stderr"

echo "opc: the component libraries are registered and described; the settings choose the simulated OPC transport"
register_components "$regsvr" "$libinfo" "$components"
printf '\n[HKEY_CURRENT_USER\\Software\\ORV\\Corvane\\OPC]\n"Transport"=sz:"sim"\n' >>"$CORVANE_SETTINGS"

echo "opc: Corvane starts without a project; Ctrl+N makes a page"
"$corvane" 2>"$tmp/corvane.stderr" &
pids+=($!)
frame=$(window_of "${pids[-1]}") || fail "Corvane showed no main window"
"$tool" settle "$tmp/started.png" || fail "Corvane never came to rest after its start"
frame=$(window_of "${pids[-1]}") || fail "the program's window is gone"
xdotool windowfocus --sync "$frame" 2>/dev/null
xdotool key --clearmodifiers ctrl+n
"$tool" settle "$tmp/new-page.png" || fail "Corvane never came to rest after Ctrl+N"
frame=$(window_of "${pids[-1]}") || fail "the program's window is gone"
read -r width height < <(xdotool getwindowgeometry "$frame" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')
"$tool" layout "$controls" "$width" "$height" >"$tmp/where.txt" 2>"$tmp/layout.stderr" ||
  fail "the frame's layout is unknown: $(tail -3 "$tmp/layout.stderr")"
"$tool" locate "$controls" "$corvane" "$width" "$height" "opc:$host,$server,$branch,$tag" >>"$tmp/where.txt" \
  2>"$tmp/locate.stderr" || fail "the tool could not locate the browser's rows: $(tail -3 "$tmp/locate.stderr")"
for name in workspace-tab opc-tags opc-connect opc-server opc-branch opc-tag; do
  [ -n "$(at $name)" ] && [ "$(at $name)" != hidden ] || fail "the place of $name is unknown"
done

echo "opc: \"Теги OPC\" on the workspace tab opens the tag browser"
frame_click "$(at workspace-tab)"
sleep 0.5
frame_click "$(at opc-tags)"
tags=$(window_named "Теги OPC") || fail "\"Теги OPC\" opened no browser"

echo "opc: \"Подключиться\" connects it to the demo server"
xdotool mousemove --window "$tags" $(at opc-connect) click 1
dialog=$(window_named "Connect to OPC server" 100) || fail "\"Подключиться\" opened no connect dialog"
xdotool windowfocus --sync "$dialog" 2>/dev/null
sleep 0.3
xdotool key --clearmodifiers Tab ctrl+a
xdotool type --delay 20 "$server"
xdotool key Return
window_named "Connect to OPC server" 100 gone || fail "the connect dialog stayed open"

echo "opc: the server's node and $branch open; its tags show their values as they change"
for row in opc-server opc-branch; do
  sleep 0.5
  xdotool mousemove --window "$tags" $(at $row) click --repeat 2 --delay 80 1
done
sleep 2
"$tool" grab "$tmp/values-1.png" || fail "no picture of the browser"
sleep 1.5
"$tool" grab "$out/opc-tags.png" || fail "no picture of the browser"
"$tool" differ "$tmp/values-1.png" "$out/opc-tags.png" || fail "the browser's values stood still"

echo "opc: \"ADD TAG\" on $branch.$tag places an OPC input on the page"
xdotool mousemove --window "$tags" $(at opc-tag) click 1
sleep 0.3
xdotool mousemove --window "$tags" $(at opc-tag) click 3
for _ in $(seq 1 50); do
  [ "$(xdotool search --onlyvisible --pid "${pids[-1]}" 2>/dev/null | wc -l)" -ge 3 ] && break
  sleep 0.2
done
sleep 0.3
xdotool key Down Return
sleep 0.5

echo "opc: closing the browser's window (Alt+F4) only hides it"
xdotool windowactivate --sync "$tags" 2>/dev/null
xdotool key --clearmodifiers alt+F4
window_named "Теги OPC" 50 gone || fail "the browser did not close"
ps -p "${pids[-1]}" >/dev/null || fail "closing the browser ended Corvane"
"$tool" settle "$out/opc-placed.png" || fail "no picture of the page"

echo "opc: the project saved holds the OPC input with the tag, its server and its host"
frame=$(window_of "${pids[-1]}") || fail "the program's window is gone"
xdotool windowfocus --sync "$frame" 2>/dev/null
xdotool key --clearmodifiers ctrl+s
save=$(window_named "Сохранение файла" 50) || fail "Ctrl+S showed no Save As"
xdotool windowfocus --sync "$save" 2>/dev/null
sleep 0.5
xdotool type --delay 20 "$tmp/projects/opc.cvp"
for _ in 1 2 3; do
  xdotool key Return
  for _ in $(seq 1 100); do [ -s "$tmp/projects/opc.cvp" ] && break 2; sleep 0.2; done
done
[ -s "$tmp/projects/opc.cvp" ] || fail "Save As did not write the project"
input=$(grep -o 'ProgID="ORV.OPCInput.1"[^>]*' "$tmp/projects/opc.cvp" | head -1)
[ -n "$input" ] || fail "the saved project holds no OPC input"
for attribute in "CurrTag=\"$branch.$tag\"" "CurrSrv=\"$server\"" "CurrHost=\"$host\""; do
  grep -q "$attribute" <<<"$input" || fail "the OPC input lacks $attribute: $input"
done
echo "opc: pictures in $out: opc-tags.png, opc-placed.png"

#!/usr/bin/env bash
# The OPC demo as tools/run.sh --opc-server runs it, on the real program under a
# virtual X server with a window manager: the OPC UA test server runs (on a
# free port of 127.0.0.1: a copy of examples/opc-demo.cvp names that port in
# place of the demo's own), the settings choose the OPC UA transport, Corvane
# opens the copy and F5 runs it; its operator panel follows the server's
# counter and wave. Without node or the server's npm packages it says so and
# ends without a picture.
#
#   opcdemo.sh <Corvane> <corvane_e2e_tool> <corvane-regsvr> <corvane-libinfo> <component folder>
#              <opc-demo.cvp> <test server folder> <output folder>
#
# Pictures: opc-demo-running.png (the running panel) in the output folder.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/windows.sh"
corvane=$1 tool=$2 regsvr=$3 libinfo=$4 components=$5 demo=$6 server_dir=$7 out=$8
begin_walk
mkdir -p "$out" "$tmp/projects"
rm -f "$out/opc-demo-failed.png"

fail() {
  echo "opc demo: $*" >&2
  for f in "$tmp"/*.stderr; do [ -s "$f" ] && { echo "--- $f" >&2; tail -20 "$f" >&2; }; done
  "$tool" grab "$out/opc-demo-failed.png" 2>/dev/null && echo "opc demo: the screen at the failure: $out/opc-demo-failed.png" >&2
  exit 1
}

if ! command -v node >/dev/null || [ ! -d "$server_dir/node_modules/node-opcua" ]; then
  echo "opc demo: skipped: the OPC UA test server needs node and its npm packages (tools/install-deps.sh installs them)"
  exit 0
fi

start_window_manager "$tmp/openbox.stderr"

echo "opc demo: the OPC UA test server starts"
mkfifo "$tmp/server.stdin"
node "$server_dir/server.js" --pki "$tmp/pki" <"$tmp/server.stdin" >"$tmp/server.out" 2>"$tmp/server.stderr" &
pids+=($!)
exec {keep}>"$tmp/server.stdin"  # the server ends when the walk does
for _ in $(seq 1 600); do
  grep -q '^listening ' "$tmp/server.out" 2>/dev/null && break
  kill -0 "${pids[-1]}" 2>/dev/null || break
  sleep 0.2
done
port=$(sed -n 's/^listening \([0-9]*\)$/\1/p' "$tmp/server.out" | head -1)
[ -n "$port" ] || fail "the OPC UA test server did not start"
sed "s/127\.0\.0\.1:48410/127.0.0.1:$port/g" "$demo" >"$tmp/projects/opc-demo.cvp"
grep -q "127.0.0.1:$port" "$tmp/projects/opc-demo.cvp" || fail "the demo names no host of the test server"

echo "opc demo: the component libraries are registered and described; the settings choose the OPC UA transport"
register_components "$regsvr" "$libinfo" "$components"
printf '\n[HKEY_CURRENT_USER\\Software\\ORV\\Corvane\\OPC]\n"Transport"=sz:"ua"\n' >>"$CORVANE_SETTINGS"

echo "opc demo: Corvane opens the demo"
"$corvane" "$tmp/projects/opc-demo.cvp" 2>"$tmp/corvane.stderr" &
pids+=($!)
frame=$(window_of "${pids[-1]}") || fail "Corvane showed no main window"
"$tool" settle "$tmp/opened.png" || fail "Corvane never came to rest after its start"

echo "opc demo: F5 runs it; its operator panel follows the server's counter and wave"
for _ in 1 2 3; do
  frame=$(window_of "${pids[-1]}") || fail "the program's window is gone"
  xdotool windowfocus --sync "$frame" 2>/dev/null
  xdotool key --clearmodifiers F5
  sleep 4
  "$tool" grab "$tmp/running-1.png" || fail "no picture after F5"
  "$tool" differ "$tmp/opened.png" "$tmp/running-1.png" && break
done
sleep 2
"$tool" grab "$out/opc-demo-running.png" || fail "no picture of the running panel"
"$tool" differ "$tmp/running-1.png" "$out/opc-demo-running.png" || fail "the operator panel stood still while the demo ran"

echo "opc demo: F5 stops it"
frame=$(window_of "${pids[-1]}") || fail "the program's window is gone"
xdotool windowfocus --sync "$frame" 2>/dev/null
xdotool key --clearmodifiers F5
"$tool" settle "$tmp/stopped.png" || fail "Corvane never came to rest after the stop"
echo "opc demo: pictures in $out: opc-demo-running.png"

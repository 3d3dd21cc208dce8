#!/usr/bin/env bash
# Installs what the build needs, builds Corvane and runs its main job.
#
#   bash tools/run.sh [PROJECT.cvp]                 examples/demo.cvp by default
#   bash tools/run.sh --opc-server [PROJECT.cvp]    examples/opc-demo.cvp by default
#
# --opc-server starts the OPC UA test server (platform/opc/ua/tests/server) on
# the OPC demo's port (127.0.0.1:48410) before the program and stops it when
# the program ends; the program runs on a copy of the settings store that
# chooses the OPC UA transport ("OPC"/"Transport" = "ua"), so the store itself
# keeps its own choice.
set -euo pipefail
cd "$(dirname "$0")/.."
opc_server=
if [ "${1:-}" = --opc-server ]; then
  opc_server=1
  shift
fi
project=${1:-examples/demo.cvp}
[ -n "$opc_server" ] && project=${1:-examples/opc-demo.cvp}
bash tools/install-deps.sh
source tools/ccache-env.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${CORVANE_CCACHE_ARGS[@]}"
cmake --build build -j "$(nproc)"
# The component libraries the build made are registered before the program
# starts (the outside controls register themselves at its start).
if ! build/bin/corvane-regsvr build/components; then
  echo "run.sh: some component libraries could not be registered (see above)" >&2
fi
# The palette is filled from the library description in the suite's "scada"
# folder, written here for the component libraries the build made.
if ! build/bin/corvane-libinfo build/components; then
  echo "run.sh: the component library description is incomplete (see above)" >&2
fi

run=(build/bin/Corvane "$project")
# Without a display of its own the program runs on a virtual X server.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  echo "run.sh: there is no display here, so Corvane runs on a virtual X server (xvfb-run) until it is stopped" >&2
  echo "run.sh: (Ctrl+C). To see its window, run this where DISPLAY names a display; pictures of what the" >&2
  echo "run.sh: program shows are made by the walk test: build-check/screenshots/ after tools/test.sh." >&2
  run=(xvfb-run -a -s "-screen 0 1280x800x24" "${run[@]}")
fi
[ -n "$opc_server" ] || exec "${run[@]}"

# The OPC UA test server for the OPC demo, for as long as the program runs.
server_dir=platform/opc/ua/tests/server
if ! command -v node >/dev/null || [ ! -d "$server_dir/node_modules/node-opcua" ]; then
  echo "run.sh: the OPC UA test server needs node and its npm packages (tools/install-deps.sh installs them)" >&2
  exit 1
fi
work=$(mktemp -d /tmp/corvane-opc-demo-XXXXXX)
server_pid=
stop_server() {
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap stop_server EXIT
trap 'exit 130' INT TERM
mkfifo "$work/stdin"
# The server ends when its standard input closes, so it never outlives this script.
node "$server_dir/server.js" --pki "$work/pki" --port 48410 <"$work/stdin" >"$work/server.out" 2>"$work/server.err" &
server_pid=$!
exec {keep}>"$work/stdin"
for _ in $(seq 1 600); do
  grep -q '^listening ' "$work/server.out" 2>/dev/null && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.2
done
if ! grep -q '^listening ' "$work/server.out" 2>/dev/null; then
  echo "run.sh: the OPC UA test server did not start on 127.0.0.1:48410:" >&2
  tail -5 "$work/server.err" >&2
  exit 1
fi
echo "run.sh: the OPC UA test server answers at opc.tcp://127.0.0.1:48410 (urn:corvane:test-server)" >&2

# A copy of the settings store that chooses the OPC UA transport.
store=${CORVANE_SETTINGS:-${XDG_CONFIG_HOME:-$HOME/.config}/corvane/settings.reg}
[ -f "$store" ] && cp "$store" "$work/settings.reg"
printf '\n[HKEY_CURRENT_USER\\Software\\ORV\\Corvane\\OPC]\n"Transport"=sz:"ua"\n' >>"$work/settings.reg"
CORVANE_SETTINGS="$work/settings.reg" "${run[@]}"

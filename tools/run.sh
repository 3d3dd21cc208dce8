#!/usr/bin/env bash
# Installs what the build needs, builds Corvane and runs its main job.
set -euo pipefail
cd "$(dirname "$0")/.."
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
# Without a display of its own the program runs on a virtual X server.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  echo "run.sh: there is no display here, so Corvane runs on a virtual X server (xvfb-run) until it is stopped" >&2
  echo "run.sh: (Ctrl+C). To see its window, run this where DISPLAY names a display; pictures of what the" >&2
  echo "run.sh: program shows are made by the walk test: build-check/screenshots/ after tools/test.sh." >&2
  exec xvfb-run -a -s "-screen 0 1280x800x24" build/bin/Corvane "${1:-examples/demo.cvp}"
fi
exec build/bin/Corvane "${1:-examples/demo.cvp}"

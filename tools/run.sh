#!/usr/bin/env bash
# Installs what the build needs, builds Corvane and runs its main job.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
if [ -x build/bin/Corvane ]; then
  exec build/bin/Corvane "${1:-examples/demo.cvp}"
fi
# Until the host program exists, the first tool of the system runs instead:
# it registers the built component libraries into the settings store.
exec build/bin/corvane-regsvr --list build/components

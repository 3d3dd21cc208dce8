#!/usr/bin/env bash
# Installs what the build needs, builds everything once under AddressSanitizer and
# UndefinedBehaviorSanitizer (build type Check: the program and its libraries at -O1, the
# benchmarks compiled too, not run) and runs every test there.
#   --fast   leaves out the tests labelled "slow" (those that start the whole program,
#            and the conformance test of every component library)
set -euo pipefail
cd "$(dirname "$0")/.."

ctest_args=()
for arg in "$@"; do
  case "$arg" in
    --fast) ctest_args+=(-LE slow) ;;
    *) echo "test.sh: unknown option $arg" >&2; exit 2 ;;
  esac
done

bash tools/install-deps.sh

source tools/ccache-env.sh

jobs=$(nproc)
cmake -S . -B build-check -G Ninja -DCMAKE_BUILD_TYPE=Check -DCORVANE_ASAN=ON "${CORVANE_CCACHE_ARGS[@]}"
cmake --build build-check -j "$jobs"
# Without a session bus, Qt's platform plugin asks libdbus for one, which forks dbus-launch
# from the threaded program; under the sanitizers such a child can hang on a lock another thread
# held at the fork. The tests name a bus that does not exist (a test that needs one starts its own).
export DBUS_SESSION_BUS_ADDRESS=${DBUS_SESSION_BUS_ADDRESS:-unix:path=/nonexistent/corvane-tests-have-no-bus}
# Twice as many tests as cores: most of them wait on a clock, a window or a child process.
ASAN_OPTIONS=detect_leaks=0 ctest --test-dir build-check -j $((2 * jobs)) --output-on-failure "${ctest_args[@]}"

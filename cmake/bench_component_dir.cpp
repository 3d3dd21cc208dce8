// Linked into every benchmark: a bench finds the component libraries and the
// outside controls of the build it belongs to, without an environment
// variable. A folder named in CORVANE_COMPONENT_DIR still takes precedence.
#include <cstdlib>

namespace {

const bool g_componentDirSet = [] {
    setenv("CORVANE_COMPONENT_DIR", CORVANE_BENCH_COMPONENT_DIR, 0);
    return true;
}();

}  // namespace

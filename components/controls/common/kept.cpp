#include "components/controls/common/kept.h"

#include <atomic>

namespace orv::controls {

namespace {
std::atomic<std::uint64_t> made{0};
}

std::uint64_t PaintObjectsMade() { return made.load(std::memory_order_relaxed); }
void CountPaintObjectMade() { made.fetch_add(1, std::memory_order_relaxed); }

}  // namespace orv::controls

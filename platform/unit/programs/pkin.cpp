// "PKIN": the PKiN unit's self-test (unitsim.h: port, working mode, the
// parameter under test and the mode at 0 to 3). Every second the level of
// the parameter under test (index 0) and, in test mode, the memory tests of
// D3, D4 and D5 (index 1: ROM and RAM of each).

#include <vector>

#include "platform/unit/programs/installationunits.h"
#include "platform/unit/programs/unitsim.h"

namespace orv::unit {
namespace {

sim::SelfTestUnit::Unit& pkin() {
    static sim::SelfTestUnit::Unit unit;
    return unit;
}

class Pkin : public sim::SelfTestUnit {
public:
    Pkin() : SelfTestUnit("PKIN", pkin()) {}
};

}  // namespace

void SetPkinControlLevels(std::vector<float> levels) { pkin().levels.set(std::move(levels)); }
void SetPkinMemoryTests(std::vector<float> results) { pkin().memory.set(sim::MemoryTestsOr(std::move(results))); }

}  // namespace orv::unit

ORV_UNIT_PROGRAM(orv::unit::Pkin, "PKIN")

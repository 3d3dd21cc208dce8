// "BRT_PKIN": the link that passes the BRT unit's data on to PKIN (unitsim.h:
// the port and the state at 0 and 1). While on, every second index 0 with
// the data block passed (12 values). A block set for the link
// (installationunits.h) is reported as it stands.

#include <vector>

#include "platform/unit/programs/installationunits.h"
#include "platform/unit/programs/unitsim.h"

namespace orv::unit {
namespace {

sim::Shared<std::vector<float>>& data() {
    static sim::Shared<std::vector<float>> d{{}};
    return d;
}

// Twelve counters, each one ahead of the one before, stepping every report.
std::vector<float> OwnData(int report) {
    std::vector<float> v(kBrtPkinDataValues);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>((report + static_cast<int>(i)) % 256);
    return v;
}

class BrtPkin : public sim::DataLink {
public:
    BrtPkin() : DataLink("BRT_PKIN") {}

protected:
    void report(Context& ctx) override { sim::Report(ctx, 0, sim::BlockOr(data(), OwnData(reports_++))); }

private:
    int reports_ = 0;
};

}  // namespace

void SetBrtPkinData(std::vector<float> block) { data().set(std::move(block)); }

}  // namespace orv::unit

ORV_UNIT_PROGRAM(orv::unit::BrtPkin, "BRT_PKIN")

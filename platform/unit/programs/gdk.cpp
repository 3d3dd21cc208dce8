// "GDK": the link that passes the PKiN unit's data on to GDK (unitsim.h:
// the port and the state at 0 and 1), and
//   2 mode (0 normal, 1 test).
// While on, every second index 0 with the data block passed (11 values)
// and, in test mode, index 1 with the D4 tests (ROM, RAM: 1 passed).
// A block set for the link (installationunits.h) is reported as it stands.

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "platform/unit/programs/installationunits.h"
#include "platform/unit/programs/unitsim.h"

namespace orv::unit {
namespace {

sim::Shared<std::vector<float>>& data() {
    static sim::Shared<std::vector<float>> d{{}};
    return d;
}
sim::Shared<std::pair<float, float>>& memory() {
    static sim::Shared<std::pair<float, float>> m{{1.0f, 1.0f}};
    return m;
}

// Eleven readings a tenth of a turn apart, turning a little every report.
std::vector<float> OwnData(int report) {
    std::vector<float> v(kGdkDataValues);
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * (0.05 * report + 0.1 * static_cast<double>(i))));
    return v;
}

class Gdk : public sim::DataLink {
public:
    Gdk() : DataLink("GDK") {}

protected:
    int setOwn(Context& ctx, int index, double value) override {
        if (index != 2) return DataLink::setOwn(ctx, index, value);
        return sim::WholeSetting(ctx, name(), "the mode", value, 0, 1, mode_);
    }

    void report(Context& ctx) override {
        sim::Report(ctx, 0, sim::BlockOr(data(), OwnData(reports_++)));
        if (mode_ != 1) return;
        const auto [rom, ram] = memory().get();
        sim::Report(ctx, 1, {rom, ram});
    }

private:
    int mode_ = 0;
    int reports_ = 0;
};

}  // namespace

void SetGdkData(std::vector<float> block) { data().set(std::move(block)); }
void SetGdkMemoryTests(float rom, float ram) { memory().set({rom, ram}); }

}  // namespace orv::unit

ORV_UNIT_PROGRAM(orv::unit::Gdk, "GDK")

// "PKIN_BRT": the link that sends the lines of a file to the BRT unit.
//   0 the number of the line to send (from 0).
// The program keeps it for the line it sends and reports nothing.

#include "platform/unit/programs/unitsim.h"

namespace orv::unit {
namespace {

class PkinBrt : public Program {
public:
    int setParameter(Context& ctx, int index, double value) override {
        if (index != 0) return sim::NoParameter(ctx, "PKIN_BRT", index);
        return sim::WholeSetting(ctx, "PKIN_BRT", "the line number", value, 0, sim::kMaxWhole, line_);
    }

private:
    int line_ = 0;
};

}  // namespace
}  // namespace orv::unit

ORV_UNIT_PROGRAM(orv::unit::PkinBrt, "PKIN_BRT")

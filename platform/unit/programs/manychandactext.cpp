// "ManyChanDacText": the link that sends the lines of a file to the PKiN unit.
//   0 the number of the line to send (from 0), 1 synchronisation (0
//   internal, 1 external).
// The program keeps both for the line it sends and reports nothing.

#include "platform/unit/programs/unitsim.h"

namespace orv::unit {
namespace {

class ManyChanDacText : public Program {
public:
    int setParameter(Context& ctx, int index, double value) override {
        switch (index) {
        case 0: return sim::WholeSetting(ctx, "ManyChanDacText", "the line number", value, 0, sim::kMaxWhole, line_);
        case 1: return sim::WholeSetting(ctx, "ManyChanDacText", "the synchronisation", value, 0, 1, sync_);
        default: return sim::NoParameter(ctx, "ManyChanDacText", index);
        }
    }

private:
    int line_ = 0;
    int sync_ = 0;
};

}  // namespace
}  // namespace orv::unit

ORV_UNIT_PROGRAM(orv::unit::ManyChanDacText, "ManyChanDacText")

// A front-end of the tests' own whose program emits one result of six
// blocks of 500 values, more than its buffers of 408 hold. For the analysis
// tests only.
#include "components/analysis/common/analysisfrontend.h"
#include "platform/unit/program.h"

using namespace orv::proto;

namespace {

// One result of six blocks of 500 values each, value block·1000 + i.
class SixBlocks : public orv::unit::Program {
public:
    // Emits on the first call alone: done_ turns later calls into no-ops, so however often the
    // program is stepped, one result goes out and each linked pin receives one array. The test
    // counts on exactly three.
    void step(orv::unit::Context& ctx) override {
        if (done_) return;
        orv::unit::Result r{.code = 0, .values = {}, .index = 0, .codeIsCount = true};
        // The value tells where it came from: block 2, position 7 holds 2007. A receiver can
        // therefore check both that the right block reached a pin and that the cut kept its
        // beginning.
        for (int block = 0; block < 6; ++block)
            for (int i = 0; i < 500; ++i) r.values.push_back(static_cast<float>(block * 1000 + i));
        ctx.emitResult(std::move(r));
        done_ = true;
    }

private:
    bool done_ = false;
};

}  // namespace

// The name must stay the same text that CBlocks hands to its base, since that is how the front-end
// asks for this program.
ORV_UNIT_PROGRAM(SixBlocks, "analysis-test-six-blocks")

namespace {

// The ids 1 to 3, not the names "0" to "2", are what the test links by.
constexpr orv::kit::Out<orv::kit::Floats> kBlock0{{.id = 1, .name = "0", .comment = "", .y = 0.1f, .multiLink = true,
                                                   .hostMark = true}};
constexpr orv::kit::Out<orv::kit::Floats> kBlock2{{.id = 2, .name = "1", .comment = "", .y = 0.3f, .multiLink = true,
                                                   .hostMark = true}};
constexpr orv::kit::Out<orv::kit::Floats> kBlock5{{.id = 3, .name = "2", .comment = "", .y = 0.5f, .multiLink = true,
                                                   .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kBlock0, &kBlock2, &kBlock5};
constexpr orv::kit::Shape kShape{.displayName = "Блоки", .sides = {.right = true}, .width = 100, .height = 60,
                                 .version = 0x10000, .serverClient = false,
                                 .layout = kPins};
// Blocks 0, 2 and 5 go out; block 2 through buffer 0.
constexpr CSpectrumFrontEnd::Route kRoutes[] = {
    {.pin = &kBlock0, .name = 1, .buffer = 1}, {.pin = nullptr, .name = 0, .buffer = 1},
    {.pin = &kBlock2, .name = 2, .buffer = 0}, {.pin = nullptr, .name = 0, .buffer = 1},
    {.pin = nullptr, .name = 0, .buffer = 1},  {.pin = &kBlock5, .name = 3, .buffer = 2}};

// The buffers hold 408 values against blocks of 500, so the last 92 of each pushed block are
// dropped.
struct CBlocks : CSpectrumFrontEnd {
    ORV_DECLARE_MEMBERS()
    CBlocks()
        : CSpectrumFrontEnd(kShape, "analysis-test-six-blocks",
                            {.capacity = orv::proto::kMaxArrayCount, .buffers = 3, .bufferCapacity = 408,
                             .rangeParam = 0, .fileText = 1, .defaultFile = "", .startsOn = true, .server = false,
                             .queue = 20, .rangeFirst = 0.5, .activateInEdit = false}) {}
    void SendFields() override {}
    void OnUnitResult() override {
        // Indexed by block like kRoutes, and true exactly where a route has a pin: 0, 2 and 5.
        // Change both together.
        const bool wanted[] = {true, false, true, false, false, true};
        PushBlocks(kRoutes, wanted);
    }
};

}  // namespace

ORV_BEGIN_MEMBERS(CBlocks, CSpectrumFrontEnd)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CBlocks)

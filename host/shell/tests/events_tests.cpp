// Events of the outside controls: a change on the data server reaches the
// components that asked for channels; meter results reach their meter.

#include "host/shell/tests/shelltest.h"
#include "platform/win/window.h"

using namespace orv::shell;
using orv::com::Variant;

namespace {

// A Unit control whose GetResult (5) answers a fixed code, values and row index.
class FakeUnit : public RecordingControl {
public:
    orv::com::HRESULT invoke(orv::com::DispId id, std::uint16_t kind, std::span<const Variant> args, Variant* result,
                             unsigned* argError) override {
        if (id != 5) return RecordingControl::invoke(id, kind, args, result, argError);
        ++results;
        if (args.size() < 3) return orv::com::DISP_E_BADPARAMCOUNT;
        args[0].setReferenced(Variant(std::int32_t(0)));
        if (args[1].type() == (orv::com::VT_BYREF | orv::com::VT_ARRAY | orv::com::VT_R4)) {
            auto* array = static_cast<orv::com::FloatArray*>(args[1].refPointer());
            const std::size_t capacity = std::size_t(args.size() > 3 ? args[3].to<std::int32_t>().value_or(1) : 1);
            array->assign(values.begin(), values.begin() + std::min(capacity, values.size()));
        }
        args[2].setReferenced(Variant(index));
        if (result) *result = Variant(std::int32_t(values.size()));
        return orv::com::S_OK;
    }
    std::vector<float> values;
    std::int32_t index = -1;
    int results = 0;
};

}  // namespace

TEST_F(ShellTest, ServerEventsPushChannelsToLiveRequesters) {
    auto frame = makeFrame();
    ASSERT_EQ(frame->Create(), 0);
    orv::com::Ref<RecordingControl> asked(new RecordingControl);
    ASSERT_TRUE(asked->CreateControlWindow(frame->handle(), {}, 34000));
    orv::com::Ref<RecordingControl> gone(new RecordingControl);
    ASSERT_TRUE(gone->CreateControlWindow(frame->handle(), {}, 34001));
    const orv::win::HWND goneWindow = gone->handle();
    gone->Close();
    model.channelSubscribers = {{goneWindow, 0}, {asked->handle(), 0}};

    for (orv::com::DispId event : {1, 2, 3, 4}) {
        SCOPED_TRACE(event);
        asked->calls.clear();
        Variant arg = event == 4 ? Variant(1.5f) : Variant(std::int32_t(7));
        model.server.object()->fireEvent(event, {&arg, 1});
        ASSERT_FALSE(asked->calls.empty());
        EXPECT_EQ(asked->calls.front().id, 241);  // removeAllChannels
        EXPECT_EQ(asked->calls.back().id, 242);   // applyChannels
    }
    // Other events of the Server control push nothing.
    asked->calls.clear();
    Variant arg(std::int32_t(0));
    model.server.object()->fireEvent(5, {&arg, 1});
    EXPECT_TRUE(asked->calls.empty());
    asked->Close();
}

TEST_F(ShellTest, MeterResultsReachTheirComponent) {
    struct Case {
        const char* name;
        int unitId;
        std::size_t list;
        std::vector<float> values;
        std::int32_t index;  // the row the unit names; the list has two rows
        orv::com::DispId method;  // 0: no call
        std::vector<float> passed;
    };
    const Case cases[] = {
        {"DC voltmeter", 33995, 1, {2.5f}, 1, 4, {2.5f}},
        {"AC voltmeter", 33993, 0, {0.75f}, 0, 10, {0.75f}},
        {"vibrometer", 33994, 2, {1.f, 2.f, 3.f}, 1, 6, {1.f, 2.f, 3.f}},
        {"no new result", 33995, 1, {2.5f}, -1, 0, {}},
        {"row past the list", 33995, 1, {2.5f}, 2, 0, {}},
        {"formula channels' unit", 33997, 1, {2.5f}, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        orv::com::Ref<FakeUnit> unit(new FakeUnit);
        unit->values = c.values;
        unit->index = c.index;
        replacements.clear();
        replacements[c.unitId] = unit;
        auto frame = makeFrame();
        ASSERT_EQ(frame->Create(), 0);
        orv::com::Ref<RecordingControl> meters[2] = {new RecordingControl, new RecordingControl};
        for (int i = 0; i < 2; ++i) ASSERT_TRUE(meters[i]->CreateControlWindow(frame->handle(), {}, 34000 + i));
        for (auto& list : model.meterLists) list.clear();
        for (auto& m : meters) model.meterLists[c.list].push_back({-1, 20, 1, std::int32_t(m->handle())});

        Variant arg(std::int32_t(0));
        unit->fireEvent(1, {&arg, 1});
        if (c.method == 0) {
            for (auto& m : meters) EXPECT_TRUE(m->calls.empty());
        } else {
            EXPECT_EQ(unit->results, 1);
            const auto& hit = meters[c.index]->calls;
            ASSERT_EQ(hit.size(), 1u);
            EXPECT_EQ(hit[0].id, c.method);
            EXPECT_EQ(hit[0].floats, c.passed);
            EXPECT_TRUE(meters[1 - c.index]->calls.empty());
        }
        for (auto& m : meters) m->Close();
    }
}

// The BP05mc scales through the program "BP05MC": the program is started at
// the run start and set running three seconds later, when the scales are
// ready; each weight it reports goes to the output.
#include "components/instruments/common/unitinstrument.h"

using namespace orv::proto;

namespace {

constexpr orv::kit::Out<float> kWeight{
    {.id = 1, .name = "Вес", .comment = "Выходные значения весов", .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kWeight};

constexpr orv::kit::Shape kShape{.displayName = "Весы BP05mc", .sides = {.right = true}, .width = 115, .height = 40,
                                 .version = 0x30000, .managerPin = false, .layout = kPins};

constexpr std::int32_t kQueue = 10;
constexpr std::uintptr_t kReadyTimer = 1;
constexpr unsigned kReadyMs = 3000;

}  // namespace

class COrvBP05MCCtrl : public CUnitInstrument {
    ORV_DECLARE_MEMBERS()

public:
    COrvBP05MCCtrl() : CUnitInstrument(kShape, "BP05MC", kQueue, 1) {}

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        // A switch to edit before the scales were ready leaves no run mode behind.
        if (!wParam) KillOwnTimer(kReadyTimer);
        return CUnitInstrument::OnRunModeChanged(wParam, lParam);
    }

protected:
    void OnProgramStarted() override { SetOwnTimer(kReadyTimer, kReadyMs); }

    void OnOwnTimer(std::uintptr_t id) override {
        if (id != kReadyTimer) return;
        KillOwnTimer(kReadyTimer);
        Unit().SetRunMode(0);
    }

    void OnResult(std::span<const float> values) override { Send(kWeight, values[0]); }
};

ORV_BEGIN_MEMBERS(COrvBP05MCCtrl, CUnitInstrument)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvBP05MCCtrl)

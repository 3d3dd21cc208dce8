// The adder block: N float inputs; once every input has received a new value
// it sends their sum and waits for a new value on every input again. N is a
// property: the kit declares the pins again and tells the host.
#include <algorithm>
#include <vector>

#include "components/logic/common/block.h"
#include "framework/glue/module.h"

class COrvAdderCtrl : public CLogicBlock {
    ORV_DECLARE_MEMBERS()

public:
    // The host keeps 250 pins of a component: the output and 249 inputs.
    static constexpr std::int32_t kMaxInputs = 249;

    static constexpr orv::kit::Out<float> kSum{
        {.id = 1, .name = "Выход", .comment = "Выход сумматора", .multiLink = true, .hostMark = true}};
    static constexpr orv::kit::InGroup<float> kInputs{{.name = "Вход %d", .comment = "Вход сумматора"},
                                                      {.countProperty = 1, .pitch = 16, .margin = 20, .least = 40}};
    static constexpr const orv::kit::PinHandle* kLayout[] = {&kSum, &kInputs};
    static constexpr orv::kit::Shape kShape{.displayName = "Сумматор",
                                            .sides = {.left = true, .right = true},
                                            .width = 180,
                                            .height = 40,
                                            .managerPin = false,
                                            .layout = kLayout};

    COrvAdderCtrl() : CLogicBlock(kShape) {}

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        COrvBasicOle::OnRunModeChanged(wParam, lParam);
        ResetSlots();
        return 0;
    }

private:
    struct Slot {
        float value = 0;
        bool arrived = false;
    };

    void OnPinsBuilt() override { ResetSlots(); }

    void OnInput(int index, float v) {
        const auto s = static_cast<std::size_t>(index);
        if (s >= slots_.size()) return;
        slots_[s] = {v, true};
        if (!std::all_of(slots_.begin(), slots_.end(), [](const Slot& x) { return x.arrived; })) return;
        float sum = 0.0f;
        for (auto& x : slots_) {
            sum += x.value;
            x.arrived = false;
        }
        Send(kSum, sum);
    }

    void ResetSlots() { slots_.assign(static_cast<std::size_t>(GroupSize(kInputs)), Slot{}); }

    std::int32_t inputs_ = 1;  // N
    std::vector<Slot> slots_;
};

ORV_BEGIN_MEMBERS(COrvAdderCtrl, CLogicBlock)
ORV_ON(kInputs, OnInput)
ORV_PROP(1, "Input", inputs_, "Количество входов", .since = 0x10000, .min = 0, .max = kMaxInputs)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvAdderCtrl)

// The adder block: N float inputs; once every input has received a new value
// it sends their sum and waits for a new value on every input again. N is a
// property: the block rebuilds its pins and tells the host.
#include <algorithm>
#include <string>
#include <vector>

#include "components/logic/common/block.h"
#include "framework/glue/module.h"

using namespace orv::proto;

// The pins are declared for the input count when the window is made.
constexpr orv::kit::Shape kShape{.displayName = "Сумматор",
                                 .sides = {.left = true, .right = true},
                                 .width = 180,
                                 .height = 40,
                                 .pins = {},
                                 .managerPin = false};

class COrvAdderCtrl : public CLogicBlock {
    ORV_DECLARE_MEMBERS()

public:
    // The host keeps 250 pins of a component: the output and 249 inputs.
    static constexpr std::int32_t kMaxInputs = 249;

    COrvAdderCtrl() : CLogicBlock(kShape) {}

    // A count loaded before the window exists gets its pins and its height here.
    int OnCreateBlock() override {
        SetStandardSize(kShape.width, HeightFor(inputs_), 0, 0, true);
        DeclarePins();
        built_ = inputs_;
        ResetSlots();
        return 0;
    }

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId >= 2) {
            const std::size_t s = static_cast<std::size_t>(pinId - 2);
            if (s >= slots_.size()) return 0;  // a pin that no longer exists
            slots_[s] = {AsFloat(value, valueType, text), true};
            if (std::all_of(slots_.begin(), slots_.end(), [](const Slot& x) { return x.arrived; })) {
                float sum = 0.0f;
                for (auto& x : slots_) {
                    sum += x.value;
                    x.arrived = false;
                }
                SendFloat(1, sum);
            }
        }
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }

    std::int32_t connectionInfo(std::int32_t ownWindow, std::int32_t ownPinId, std::int32_t peerWindow,
                                std::int32_t peerPinId) override {
        const std::int32_t r = COrvBasicOle::connectionInfo(ownWindow, ownPinId, peerWindow, peerPinId);
        if (built_ != inputs_) {
            RebuildPins();
            built_ = inputs_;
            ResetSlots();
        }
        return r;
    }

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        COrvBasicOle::OnRunModeChanged(wParam, lParam);
        ResetSlots();
        return 0;
    }

    void ExchangeOwn(CPropExchange*) override { inputs_ = Bounded(inputs_); }

    std::int32_t GetInput() { return inputs_; }
    void SetInput(std::int32_t n) {
        inputs_ = Bounded(n);
        RebuildPins();
        built_ = inputs_;
        const auto r = rect();
        FirePositionChanged(uniqueIdent, m_left, m_top, r.width(), r.height());
        ResetSlots();
        SetModifiedFlag();
    }

private:
    struct Slot {
        float value = 0;
        bool arrived = false;
    };

    static std::int32_t Bounded(std::int32_t n) { return std::clamp(n, 0, kMaxInputs); }
    static int HeightFor(std::int32_t n) { return n < 2 ? 40 : 16 * n + 20; }

    void DeclarePins() {
        AddPin({.id = 1, .name = "Выход", .comment = "Выход сумматора", .x = 1, .y = 0.5f, .direction = PIN_OUTPUT,
                .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true, .hostMark = true});
        for (std::int32_t i = 1; i <= inputs_; ++i) {
            const std::string name = "Вход " + std::to_string(i);
            AddPin({.id = 1 + i, .name = name, .comment = "Вход сумматора", .x = 0,
                    .y = static_cast<float>(i) / static_cast<float>(inputs_ + 1), .direction = PIN_INPUT,
                    .type = IN_SIGNAL, .value = VALUE_FLOAT});
        }
    }

    void RebuildPins() {
        m_pins.clear();
        DeclarePins();
        const int height = HeightFor(inputs_);
        SetHeight(static_cast<std::uint32_t>(height));
        m_standardHeight = height;
        // The host forgets the pins that went.
        for (std::int32_t id = inputs_ + 2; id <= built_ + 1; ++id)
            fire(EV_ContactPinInformation, uniqueIdent, id, std::string(), std::string(), 0.0f, 0.0f, std::int32_t(0),
                 std::int32_t(0), std::int32_t(0), orv::com::toVariantBool(false), orv::com::toVariantBool(false));
        OnRefreshPins(0, 0);
    }

    void ResetSlots() { slots_.assign(static_cast<std::size_t>(inputs_), Slot{}); }

    std::int32_t inputs_ = 1;  // N
    std::int32_t built_ = 1;   // the N the pins and slots were last built for
    std::vector<Slot> slots_;
};

ORV_BEGIN_MEMBERS(COrvAdderCtrl, CLogicBlock)
ORV_PROPERTY_EX(1, "Input", GetInput, SetInput, inputs_, "Количество входов", 1, .since = 0x10000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvAdderCtrl)

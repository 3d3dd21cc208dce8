// The adder block: N float inputs; once every input has received a new value
// it sends their sum and waits for a new value on every input again. N is a
// property: the block rebuilds its pins and tells the host.
#include <algorithm>
#include <string>
#include <vector>

#include "components/logic/common/block.h"
#include "framework/glue/module.h"

using namespace orv::proto;

class COrvAdderCtrl : public CLogicBlock {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()

public:
    // The host keeps 250 pins of a component: the output and 249 inputs.
    static constexpr std::int32_t kMaxInputs = 249;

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

    void DoPropExchange(CPropExchange* px) override {
        ExchangeBaseProperties(px, 0x10000);
        if (px->GetVersion() >= 0x10000) {
            px->Exchange("Количество входов", inputs_, 1);
            inputs_ = Bounded(inputs_);
        }
        m_basePersist = false;
        SetModifiedFlag();
    }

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

    LRESULT OnCreate(WPARAM, LPARAM lParam) {
        // A count loaded before the window exists gets its pins here.
        if (CreateBlock(lParam, "Сумматор", true, true, false, false, 180, HeightFor(inputs_)) == -1) return -1;
        DeclarePins();
        built_ = inputs_;
        ResetSlots();
        return 0;
    }

    void DeclarePins() {
        AddContactPin(1, "Выход", "Выход сумматора", 1.0f, 0.5f, PIN_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true);
        for (std::int32_t i = 1; i <= inputs_; ++i)
            AddContactPin(1 + i, "Вход " + std::to_string(i), "Вход сумматора", 0.0f,
                          static_cast<float>(i) / static_cast<float>(inputs_ + 1), PIN_INPUT, IN_SIGNAL, VALUE_FLOAT,
                          false, false);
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

ORV_BEGIN_MESSAGE_MAP(COrvAdderCtrl, CLogicBlock)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &COrvAdderCtrl::OnCreate)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_DISPATCH_MAP(COrvAdderCtrl, CLogicBlock)
ORV_DISP_PROPERTY_EX(1, "Input", GetInput, SetInput)
ORV_END_DISPATCH_MAP()

ORV_COMPONENT_CLASS(COrvAdderCtrl)

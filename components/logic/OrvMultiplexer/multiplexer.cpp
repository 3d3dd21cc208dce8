// The multiplexer: passes the value of one of N data inputs, chosen by the
// address (counted from 1), to its output. Every input keeps what arrived
// last, so a new address sends the selected input's value at once.
#include <algorithm>
#include <array>
#include <string>

#include "components/logic/common/routing.h"
#include "framework/glue/module.h"

using namespace orv::proto;

class COrvMultiplexerCtrl : public CRoutingBlock {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()

public:
    // The inputs the block can keep.
    static constexpr std::int32_t kMaxInputs = 50;

    std::int32_t GetInput() { return inputs_; }
    void SetInput(std::int32_t n) {
        inputs_ = std::clamp(n, std::int32_t(0), kMaxInputs);
        if (handle()) {
            RebuildPins();
            const auto r = rect();
            FirePositionChanged(uniqueIdent, m_left, m_top, r.width(), r.height());
        }
        SetModifiedFlag();
    }

    std::int32_t GetState() { return address_; }
    void SetState(std::int32_t a) {
        if (a != address_) {
            address_ = a;
            ForwardSelected();
        }
        SetModifiedFlag();
    }

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1) {
            ReadAddress(value, valueType, address_);
            SetPinValue(0, address_, text);
            ForwardSelected();
        } else if (pinId >= 3 && pinId - 2 <= kMaxInputs) {
            const int k = pinId - 2;
            HoldArrival(pinId, text, value, valueType);
            auto& held = held_[static_cast<std::size_t>(k - 1)];
            held.text = text;
            held.value = value;
            held.valueType = valueType;
            held.array.clear();
            if (k == address_ && Selected()) Forward(2, held);
        }
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }

    std::int32_t RefreshData2(std::int32_t, std::int32_t pinId, const std::string& text, orv::com::IntPtr data,
                              std::int32_t count, std::int32_t valueType) override {
        // Only float arrays are taken: an array of another kind read as floats
        // would pass on garbage.
        if (pinId < 3 || pinId - 2 > kMaxInputs || valueType != VALUE_FLOAT_ARRAY) return 0;
        const int k = pinId - 2;
        auto& held = held_[static_cast<std::size_t>(k - 1)];
        held.text = text;
        held.value = 0;
        held.valueType = VALUE_FLOAT_ARRAY;
        // The sender's buffer is only valid during this call: keep a copy, and
        // pass on the copy now and later.
        CopyArray(held, data, count);
        if (k == address_ && Selected()) Forward(2, held);
        return 0;
    }

    std::int32_t GetUncertainData(std::int32_t, std::int32_t, std::int32_t) override {
        if (!Holds(1)) PullPin(0);
        for (std::int32_t id = 3; id <= inputs_ + 2; ++id)
            if (!Holds(id)) PullPin(id - 1);
        return 0;
    }

    void DoPropExchange(CPropExchange* px) override {
        ExchangeBaseProperties(px, 0x30000);
        if (px->GetVersion() >= 0x10000) {
            px->Exchange("Количество входов", inputs_, std::int32_t(1));
            px->Exchange("Состояние", address_, std::int32_t(1));
            if (px->IsLoading()) {
                inputs_ = std::clamp(inputs_, std::int32_t(0), kMaxInputs);
                if (handle() && built_ != inputs_) RebuildPins();
            }
        }
        m_basePersist = false;
        SetModifiedFlag();
    }

private:
    bool Selected() const { return address_ >= 1 && address_ <= inputs_; }
    void ForwardSelected() {
        if (Selected()) Forward(2, held_[static_cast<std::size_t>(address_ - 1)]);
    }

    LRESULT OnCreate(WPARAM, LPARAM lParam) {
        if (CreateBlock(lParam, "Мультиплексор", true, true, false, false, 180, 52) == -1) return -1;
        AddContactPin(1, "Адрес", "Адрес коммутации линии", 0.0f, 1.0f / 3, PIN_INPUT, IN_ALL, VALUE_FLOAT, true,
                      false);
        AddContactPin(2, "Выход", "Выход мультиплексора", 1.0f, 0.5f, PIN_OUTPUT, OUT_ALL, VALUE_INT, true, true);
        AddContactPin(3, "Вход 1", "Вход мультиплексора", 0.0f, 2.0f / 3, PIN_INPUT, IN_ALL, VALUE_INT, false, false);
        built_ = 1;
        // A count loaded before the window existed gets its pins now.
        if (inputs_ != built_) RebuildPins();
        return 0;
    }

    void RebuildPins() {
        const std::int32_t n = inputs_;
        const float rows = static_cast<float>(n + 2);
        m_pins.clear();
        AddContactPin(1, "Адрес", "Состояние мультиплексора", 0.0f, 1.0f / rows, PIN_INPUT, IN_ALL, VALUE_FLOAT,
                      true, false);
        AddContactPin(2, "Выход", "Выход мультиплексора", 1.0f, 0.5f, PIN_OUTPUT, OUT_ALL, VALUE_INT, true, true);
        for (std::int32_t k = 1; k <= n; ++k)
            AddContactPin(k + 2, "Вход " + std::to_string(k), "Вход мультиплексора", 0.0f,
                          static_cast<float>(k + 1) / rows, PIN_INPUT, IN_ALL, VALUE_INT, false, false);
        const int height = n >= 1 ? 16 * n + 36 : 40;
        SetHeight(static_cast<std::uint32_t>(height));
        m_standardHeight = height;
        if (built_ > n) ForgetPins(n + 3, built_ + 2);
        OnRefreshPins(0, 0);
        built_ = n;
    }

    std::int32_t inputs_ = 1;   // N
    std::int32_t built_ = 1;    // the N the pins were last declared for
    std::int32_t address_ = 1;  // the selected input, from 1
    std::array<RoutedValue, kMaxInputs> held_{};
};

ORV_BEGIN_MESSAGE_MAP(COrvMultiplexerCtrl, CRoutingBlock)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &COrvMultiplexerCtrl::OnCreate)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_DISPATCH_MAP(COrvMultiplexerCtrl, CRoutingBlock)
ORV_DISP_PROPERTY_EX(1, "Input", GetInput, SetInput)
ORV_DISP_PROPERTY_EX(2, "State", GetState, SetState)
ORV_END_DISPATCH_MAP()

ORV_COMPONENT_CLASS(COrvMultiplexerCtrl)

// The multiplexer: passes the value of one of N data inputs, chosen by the
// address (counted from 1), to its output. Every input keeps what arrived
// last, so a new address sends the selected input's value at once.
#include <algorithm>
#include <array>
#include <string>

#include "components/logic/common/routing.h"
#include "framework/glue/module.h"

using namespace orv::proto;

class COrvMultiplexerCtrl : public CAddressedBlock {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()

public:
    // The inputs the block can keep.
    static constexpr std::int32_t kMaxInputs = 50;

    COrvMultiplexerCtrl() : CAddressedBlock(1, kMaxInputs, 2) {}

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
            TakeAddress(text, value, valueType);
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
        for (std::int32_t id = 3; id <= lines_ + 2; ++id)
            if (!Holds(id)) PullPin(id - 1);
        return 0;
    }

    void DoPropExchange(CPropExchange* px) override { ExchangeAddressed(px, "Количество входов"); }

private:
    void ForwardSelected() {
        if (Selected()) Forward(2, held_[static_cast<std::size_t>(address_ - 1)]);
    }

    LRESULT OnCreate(WPARAM, LPARAM lParam) {
        if (CreateBlock(lParam, "Мультиплексор", true, true, false, false, 180, 52) == -1) return -1;
        CreatePins();
        return 0;
    }

    void DeclarePins(std::int32_t n, bool creating) override {
        const float rows = static_cast<float>(n + 2);
        AddContactPin(1, "Адрес", creating ? "Адрес коммутации линии" : "Состояние мультиплексора", 0.0f,
                      1.0f / rows, PIN_INPUT, IN_ALL, VALUE_FLOAT, true, false);
        AddContactPin(2, "Выход", "Выход мультиплексора", 1.0f, 0.5f, PIN_OUTPUT, OUT_ALL, VALUE_INT, true, true);
        for (std::int32_t k = 1; k <= n; ++k)
            AddContactPin(k + 2, "Вход " + std::to_string(k), "Вход мультиплексора", 0.0f,
                          static_cast<float>(k + 1) / rows, PIN_INPUT, IN_ALL, VALUE_INT, false, false);
    }

    int HeightFor(std::int32_t n) const override { return n >= 1 ? 16 * n + 36 : 40; }

    std::array<RoutedValue, kMaxInputs> held_{};
};

ORV_BEGIN_MESSAGE_MAP(COrvMultiplexerCtrl, CAddressedBlock)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &COrvMultiplexerCtrl::OnCreate)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_DISPATCH_MAP(COrvMultiplexerCtrl, CAddressedBlock)
ORV_DISP_PROPERTY_EX(1, "Input", GetLines, SetLines)
ORV_DISP_PROPERTY_EX(2, "State", GetState, SetState)
ORV_END_DISPATCH_MAP()

ORV_COMPONENT_CLASS(COrvMultiplexerCtrl)

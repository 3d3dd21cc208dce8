// The multiplexer: passes the value of one of N data inputs, chosen by the
// address (counted from 1), to its output. Every input keeps what arrived
// last, so a new address sends the selected input's value at once.
#include <algorithm>
#include <array>
#include <string>

#include "components/logic/common/routing.h"
#include "framework/glue/module.h"

using namespace orv::proto;

constexpr orv::kit::Shape kShape{.displayName = "Мультиплексор", .sides = {.left = true, .right = true},
                                 .width = 180, .height = 52, .version = 0x30000, .pins = {}, .managerPin = false};

class COrvMultiplexerCtrl : public CAddressedBlock {
    ORV_DECLARE_MEMBERS()

public:
    // The inputs the block can keep.
    static constexpr std::int32_t kMaxInputs = 50;

    COrvMultiplexerCtrl() : CAddressedBlock(kShape, 1, kMaxInputs, 2) {}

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
        if (!Holds(1)) Pull(1);
        for (std::int32_t id = 3; id <= lines_ + 2; ++id)
            if (!Holds(id)) Pull(id);
        return 0;
    }

private:
    void ForwardSelected() {
        if (Selected()) Forward(2, held_[static_cast<std::size_t>(address_ - 1)]);
    }

    void DeclarePins(std::int32_t n, bool creating) override {
        const float rows = static_cast<float>(n + 2);
        AddPin({.id = 1, .name = "Адрес", .comment = creating ? "Адрес коммутации линии" : "Состояние мультиплексора",
                .x = 0, .y = 1.0f / rows, .direction = PIN_INPUT, .type = IN_ALL, .value = VALUE_FLOAT,
                .multiLink = true});
        AddPin({.id = 2, .name = "Выход", .comment = "Выход мультиплексора", .x = 1, .y = 0.5f,
                .direction = PIN_OUTPUT, .type = OUT_ALL, .value = VALUE_INT, .multiLink = true, .hostMark = true});
        for (std::int32_t k = 1; k <= n; ++k) {
            const std::string name = "Вход " + std::to_string(k);
            AddPin({.id = k + 2, .name = name, .comment = "Вход мультиплексора", .x = 0,
                    .y = static_cast<float>(k + 1) / rows, .direction = PIN_INPUT, .type = IN_ALL,
                    .value = VALUE_INT});
        }
    }

    int HeightFor(std::int32_t n) const override { return n >= 1 ? 16 * n + 36 : 40; }

    std::array<RoutedValue, kMaxInputs> held_{};
};

ORV_BEGIN_MEMBERS(COrvMultiplexerCtrl, CAddressedBlock)
ORV_PROPERTY_EX(1, "Input", GetLines, SetLines, lines_, "Количество входов", 1, .since = 0x10000)
ORV_PROPERTY_EX(2, "State", GetState, SetState, address_, "Состояние", 1, .since = 0x10000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvMultiplexerCtrl)

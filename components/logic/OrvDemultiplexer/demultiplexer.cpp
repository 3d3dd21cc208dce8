// The demultiplexer: passes its data input to one of N outputs, chosen by the
// address (counted from 1). Data arriving while the address selects no output
// is dropped.
#include <algorithm>
#include <string>

#include "components/logic/common/routing.h"
#include "framework/glue/module.h"

using namespace orv::proto;

constexpr orv::kit::Shape kShape{.displayName = "Демультиплексор", .sides = {.left = true, .right = true},
                                 .width = 180, .height = 52, .version = 0x30000, .pins = {}, .managerPin = false};

class COrvDemultiplexerCtrl : public CAddressedBlock {
    ORV_DECLARE_MEMBERS()

public:
    // The host keeps 250 pins of a component: the address, the input and 248 outputs.
    static constexpr std::int32_t kMaxOutputs = 248;

    COrvDemultiplexerCtrl() : CAddressedBlock(kShape, 1, kMaxOutputs, 2) {}

    void SetState(std::int32_t a) {
        address_ = a;
        SetModifiedFlag();
    }

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1) {
            TakeAddress(text, value, valueType);
        } else if (pinId == 2 && Selected()) {
            HoldArrival(2, text, value, valueType);
            held_ = {text, value, valueType, {}};
            Forward(address_ + 2, held_);
        }
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }

    std::int32_t RefreshData2(std::int32_t, std::int32_t pinId, const std::string& text, orv::com::IntPtr data,
                              std::int32_t count, std::int32_t valueType) override {
        // Only float arrays are passed: an array of another kind read as
        // floats would be garbage. The array goes on during the sender's call,
        // while its buffer is valid; nothing of it is kept.
        if (pinId != 2 || !Selected() || valueType != VALUE_FLOAT_ARRAY) return 0;
        held_ = {text, 0, VALUE_FLOAT_ARRAY, {}};
        SendArrayToLinks(address_ + 2, sHelpString, orv::com::fromIntPtr<const float>(data), count,
                         VALUE_FLOAT_ARRAY);
        return 0;
    }

    std::int32_t GetUncertainData(std::int32_t, std::int32_t, std::int32_t) override {
        PullEmptyInputs({1, 2});
        return 0;
    }

private:
    void DeclarePins(std::int32_t n, bool) override {
        AddPin({.id = 1, .name = "Адрес", .comment = "Состояние демультиплексора", .x = 0, .y = 1.0f / 3,
                .direction = PIN_INPUT, .type = IN_ALL, .value = VALUE_FLOAT, .multiLink = true});
        AddPin({.id = 2, .name = "Вход", .comment = "Вход демультиплексора", .x = 0, .y = 2.0f / 3,
                .direction = PIN_INPUT, .type = IN_ALL, .value = VALUE_INT, .multiLink = true});
        for (std::int32_t k = 1; k <= n; ++k) {
            const std::string name = "Выход " + std::to_string(k);
            AddPin({.id = k + 2, .name = name, .comment = "Выход демультиплексора", .x = 1,
                    .y = static_cast<float>(k) / static_cast<float>(n + 1), .direction = PIN_OUTPUT, .type = OUT_ALL,
                    .value = VALUE_INT, .multiLink = true, .hostMark = true});
        }
    }

    int HeightFor(std::int32_t n) const override { return n > 2 ? 16 * n + 20 : 52; }

    RoutedValue held_;  // the last value passed on
};

ORV_BEGIN_MEMBERS(COrvDemultiplexerCtrl, CAddressedBlock)
ORV_PROPERTY_EX(1, "Output", GetLines, SetLines, lines_, "Количество выходов", 1, .since = 0x10000)
ORV_PROPERTY_EX(2, "State", GetState, SetState, address_, "Состояние", 1, .since = 0x10000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvDemultiplexerCtrl)

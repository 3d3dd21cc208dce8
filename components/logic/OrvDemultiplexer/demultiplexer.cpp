// The demultiplexer: passes its data input to one of N outputs, chosen by the
// address (counted from 1). Data arriving while the address selects no output
// is dropped.
#include <algorithm>
#include <string>

#include "components/logic/common/routing.h"
#include "framework/glue/module.h"

using namespace orv::proto;

class COrvDemultiplexerCtrl : public CAddressedBlock {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()

public:
    // The host keeps 250 pins of a component: the address, the input and 248 outputs.
    static constexpr std::int32_t kMaxOutputs = 248;

    COrvDemultiplexerCtrl() : CAddressedBlock(1, kMaxOutputs, 2) {}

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
        if (!Holds(1)) PullPin(0);
        if (!Holds(2)) PullPin(1);
        return 0;
    }

    void DoPropExchange(CPropExchange* px) override { ExchangeAddressed(px, "Количество выходов"); }

private:
    LRESULT OnCreate(WPARAM, LPARAM lParam) {
        if (CreateBlock(lParam, "Демультиплексор", true, true, false, false, 180, 52) == -1) return -1;
        CreatePins();
        return 0;
    }

    void DeclarePins(std::int32_t n, bool) override {
        AddContactPin(1, "Адрес", "Состояние демультиплексора", 0.0f, 1.0f / 3, PIN_INPUT, IN_ALL, VALUE_FLOAT, true,
                      false);
        AddContactPin(2, "Вход", "Вход демультиплексора", 0.0f, 2.0f / 3, PIN_INPUT, IN_ALL, VALUE_INT, true, false);
        for (std::int32_t k = 1; k <= n; ++k)
            AddContactPin(k + 2, "Выход " + std::to_string(k), "Выход демультиплексора", 1.0f,
                          static_cast<float>(k) / static_cast<float>(n + 1), PIN_OUTPUT, OUT_ALL, VALUE_INT, true,
                          true);
    }

    int HeightFor(std::int32_t n) const override { return n > 2 ? 16 * n + 20 : 52; }

    RoutedValue held_;  // the last value passed on
};

ORV_BEGIN_MESSAGE_MAP(COrvDemultiplexerCtrl, CAddressedBlock)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &COrvDemultiplexerCtrl::OnCreate)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_DISPATCH_MAP(COrvDemultiplexerCtrl, CAddressedBlock)
ORV_DISP_PROPERTY_EX(1, "Output", GetLines, SetLines)
ORV_DISP_PROPERTY_EX(2, "State", GetState, SetState)
ORV_END_DISPATCH_MAP()

ORV_COMPONENT_CLASS(COrvDemultiplexerCtrl)

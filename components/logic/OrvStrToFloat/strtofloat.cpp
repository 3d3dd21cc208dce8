// String to number: the number a text starts with ("12.5abc" is 12.5, with a
// point whatever the locale), 0 when there is none.
#include "components/logic/common/textconv.h"
#include "framework/glue/module.h"

using namespace orv::proto;

class COrvStrToFloatCtrl : public CLogicBlock {
    ORV_DECLARE_MESSAGE_MAP()

public:
    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1) SendFloat(2, textconv::ScanFloat(text));
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }

    void DoPropExchange(CPropExchange* px) override { ExchangeBaseOnly(px); }

private:
    LRESULT OnCreate(WPARAM, LPARAM lParam) {
        if (CreateBlock(lParam, "Конвертер (строка - число)", true, true, false, false, 180, 40) == -1) return -1;
        AddContactPin(1, "Строка", "Текстовая информация", 0.0f, 0.5f, PIN_INPUT, IN_STRING, VALUE_INT, true, false);
        AddContactPin(2, "Число", "Число", 1.0f, 0.5f, PIN_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true);
        return 0;
    }
};

ORV_BEGIN_MESSAGE_MAP(COrvStrToFloatCtrl, CLogicBlock)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &COrvStrToFloatCtrl::OnCreate)
ORV_END_MESSAGE_MAP()

ORV_COMPONENT_CLASS(COrvStrToFloatCtrl)

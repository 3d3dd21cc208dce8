// String array to string: the strings joined in order, without separators.
#include "components/logic/common/textconv.h"
#include "framework/glue/module.h"

using namespace orv::proto;

class CORVStrArrToStrCtrl : public CLogicBlock {
    ORV_DECLARE_MESSAGE_MAP()

public:
    static constexpr std::int32_t VALUE_STRING_ARRAY = 104;

    std::int32_t RefreshData2(std::int32_t, std::int32_t pinId, const std::string&, orv::com::IntPtr data,
                              std::int32_t count, std::int32_t valueType) override {
        if (pinId != 1 || valueType != VALUE_STRING_ARRAY) return 0;
        const std::string* strings = orv::com::fromIntPtr<const std::string>(data);
        const std::int32_t n = strings ? std::clamp(count, 0, kMaxArrayCount) : 0;
        std::string joined;
        for (std::int32_t i = 0; i < n; ++i) joined += strings[i];
        SendValueToLinks(2, joined + sHelpString, 0, VALUE_TEXT);
        return 0;
    }

    void DoPropExchange(CPropExchange* px) override { ExchangeBaseOnly(px); }

private:
    LRESULT OnCreate(WPARAM, LPARAM lParam) {
        if (CreateBlock(lParam, "Конвертер (стр мас - строка)", true, true, false, true, 180, 45) == -1) return -1;
        AddContactPin(1, "{ Y }", "Строковый массив", 0.0f, 0.5f, PIN_INPUT, IN_PARRAY_STRING, VALUE_FLOAT_ARRAY,
                      false, false);
        AddContactPin(2, "Текст", "Конвертированная строка", 1.0f, 0.5f, PIN_OUTPUT, OUT_STRING, VALUE_TEXT, true,
                      true);
        AddPropertyManagerPin();
        return 0;
    }
};

ORV_BEGIN_MESSAGE_MAP(CORVStrArrToStrCtrl, CLogicBlock)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &CORVStrArrToStrCtrl::OnCreate)
ORV_END_MESSAGE_MAP()

ORV_COMPONENT_CLASS(CORVStrArrToStrCtrl)

// String array to number array: each string read as the number it starts
// with (0 when none), sent from the host's shared float buffer.
#include "components/logic/common/textconv.h"
#include "framework/glue/module.h"

using namespace orv::proto;

class COrvStrArrToFloatArrCtrl : public CLogicBlock {
    ORV_DECLARE_MESSAGE_MAP()

public:
    static constexpr std::int32_t VALUE_STRING_ARRAY = 104;

    std::int32_t RefreshData2(std::int32_t, std::int32_t pinId, const std::string&, orv::com::IntPtr data,
                              std::int32_t count, std::int32_t valueType) override {
        if (pinId != 1 || valueType != VALUE_STRING_ARRAY) return 0;
        const std::string* strings = orv::com::fromIntPtr<const std::string>(data);
        const std::int32_t n = strings ? std::clamp(count, 0, kMaxArrayCount) : 0;
        float* out = buffer_.Data();
        for (std::int32_t i = 0; i < n; ++i) out[i] = textconv::ScanFloat(strings[i]);
        SendArrayToLinks(2, sHelpString, out, n, VALUE_FLOAT_ARRAY);
        return 0;
    }

    void DoPropExchange(CPropExchange* px) override { ExchangeBaseOnly(px); }

private:
    LRESULT OnCreate(WPARAM, LPARAM lParam) {
        if (CreateBlock(lParam, "Конвертер (стр мас - числ мас)", true, true, false, false, 180, 40) == -1) return -1;
        AddContactPin(1, "{ Y }", "Текстовая информация", 0.0f, 0.5f, PIN_INPUT, IN_PARRAY_STRING, VALUE_STRING_ARRAY,
                      true, false);
        AddContactPin(2, "{ Y }", "Число", 1.0f, 0.5f, PIN_OUTPUT, OUT_PARRAY, VALUE_FLOAT_ARRAY, true, true);
        buffer_.Acquire(*this);
        return 0;
    }

    SharedFloats buffer_;
};

ORV_BEGIN_MESSAGE_MAP(COrvStrArrToFloatArrCtrl, CLogicBlock)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &COrvStrArrToFloatArrCtrl::OnCreate)
ORV_END_MESSAGE_MAP()

ORV_COMPONENT_CLASS(COrvStrArrToFloatArrCtrl)

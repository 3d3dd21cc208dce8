// Number array to string array: each number as text with at most Precision
// decimals, or as the character of its code; sent from the host's shared
// string array. It neither pulls its input nor answers pulls.
#include <cmath>

#include "components/logic/common/textconv.h"
#include "framework/glue/module.h"

using namespace orv::proto;

class COrvFloatArrToStrArrCtrl : public CLogicBlock {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()

public:
    static constexpr std::int32_t VALUE_STRING_ARRAY = 104;

    std::int32_t RefreshData2(std::int32_t, std::int32_t pinId, const std::string&, orv::com::IntPtr data,
                              std::int32_t count, std::int32_t valueType) override {
        if (pinId != 1 || valueType != VALUE_FLOAT_ARRAY) return 0;
        const float* values = orv::com::fromIntPtr<const float>(data);
        // An empty array counts as one value; with nothing to read it is 0.
        const std::int32_t n = std::clamp(count, 1, kMaxArrayCount);
        std::vector<std::string> texts(static_cast<std::size_t>(n));
        for (std::int32_t i = 0; i < n; ++i) {
            const float v = values && i < count ? values[i] : 0.0f;
            texts[static_cast<std::size_t>(i)] = Convert(v);
        }
        const std::string* out = strings_.Assign(std::move(texts));
        SendArrayToLinks(2, sHelpString, out, n, VALUE_STRING_ARRAY);
        return 0;
    }
    void PostRunFromScada(std::int32_t) override {}
    std::int32_t GetUncertainData(std::int32_t, std::int32_t, std::int32_t) override { return 0; }

    void DoPropExchange(CPropExchange* px) override { ExchangeBaseOnly(px); }

    std::int32_t GetPrecision() { return precision_; }
    void SetPrecision(std::int32_t v) {
        precision_ = v < 1 ? 0 : v > 6 ? 6 : v;
        SetModifiedFlag();
    }
    std::string GetType() { return symbolic_ ? "Символьный" : "Текстовый"; }
    void SetType(const std::string& v) {
        symbolic_ = v != "Текстовый";
        SetModifiedFlag();
    }

private:
    LRESULT OnCreate(WPARAM, LPARAM lParam) {
        if (CreateBlock(lParam, "Конвертер (числ мас - стр мас)", true, true, false, true, 180, 45) == -1) return -1;
        AddContactPin(1, "{ Y }", "Численная информация", 0.0f, 0.5f, PIN_INPUT, IN_PARRAY, VALUE_FLOAT_ARRAY, true,
                      false);
        AddContactPin(2, "{ Y }", "Строковый массив", 1.0f, 0.5f, PIN_OUTPUT, OUT_PARRAY_STRING, VALUE_STRING_ARRAY,
                      true, true);
        AddPropertyManagerPin();
        strings_.Acquire(*this);
        return 0;
    }

    std::string Convert(float v) const {
        if (!symbolic_) {
            if (!std::isfinite(v)) return v != v ? "nan" : v > 0 ? "inf" : "-inf";
            return textconv::FormatTrimmed(v, precision_);
        }
        return textconv::AnsiCharToUtf8(static_cast<std::uint8_t>(static_cast<std::uint32_t>(TruncToInt(v)) & 0xFF));
    }

    std::int32_t precision_ = 0;
    bool symbolic_ = false;
    SharedStrings strings_;
};

ORV_BEGIN_MESSAGE_MAP(COrvFloatArrToStrArrCtrl, CLogicBlock)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &COrvFloatArrToStrArrCtrl::OnCreate)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_DISPATCH_MAP(COrvFloatArrToStrArrCtrl, CLogicBlock)
ORV_DISP_PROPERTY_EX(1, "Precision", GetPrecision, SetPrecision)
ORV_DISP_PROPERTY_EX(2, "Type", GetType, SetType)
ORV_END_DISPATCH_MAP()

ORV_COMPONENT_CLASS(COrvFloatArrToStrArrCtrl)

// Number array to string array: each number as text with at most Precision
// decimals, or as the character of its code; sent from the host's shared
// string array. It neither pulls its input nor answers pulls.
#include <cmath>

#include "components/logic/common/textconv.h"
#include "framework/glue/module.h"

using namespace orv::proto;

constexpr orv::kit::PinSpec kPins[] = {
    {.id = 1, .name = "{ Y }", .comment = "Численная информация", .x = 0, .y = 0.5f, .direction = PIN_INPUT,
     .type = IN_PARRAY, .value = VALUE_FLOAT_ARRAY, .multiLink = true},
    {.id = 2, .name = "{ Y }", .comment = "Строковый массив", .x = 1, .y = 0.5f, .direction = PIN_OUTPUT,
     .type = OUT_PARRAY_STRING, .value = VALUE_STRING_ARRAY, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Shape kShape{.displayName = "Конвертер (числ мас - стр мас)",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 45,
                                 .pins = kPins};

class COrvFloatArrToStrArrCtrl : public CLogicBlock {
    ORV_DECLARE_MEMBERS()

public:
    COrvFloatArrToStrArrCtrl() : CLogicBlock(kShape) {}
    int OnCreateBlock() override {
        strings_.Acquire(*this);
        return 0;
    }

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

    std::int32_t GetPrecision() { return precision_; }
    void SetPrecision(std::int32_t v) {
        precision_ = v < 1 ? 0 : v > 6 ? 6 : v;
        SetModifiedFlag();
    }
    std::string GetType() { return kTypes[symbolic_ ? 1 : 0]; }
    // A text that names no type is refused: the type stays as it was.
    void SetType(const std::string& v) {
        const int type = OptionIndex(kTypes, v);
        if (type < 0) RejectValue("\"" + v + "\" is not a conversion type");
        symbolic_ = type == 1;
        SetModifiedFlag();
    }

private:
    static constexpr const char* kTypes[2] = {"Текстовый", "Символьный"};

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

ORV_BEGIN_MEMBERS(COrvFloatArrToStrArrCtrl, CLogicBlock)
ORV_DISP_PROPERTY_EX(1, "Precision", GetPrecision, SetPrecision)
ORV_DISP_PROPERTY_EX(2, "Type", GetType, SetType)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvFloatArrToStrArrCtrl)

// The element of a string array at an index, sent as text followed by the
// component's identifier (framework/helptext.h); a new index sends at once.
#include <algorithm>

#include "components/arrays/common/reducer.h"
#include "framework/glue/module.h"
#include "framework/helptext.h"

using namespace orv::proto;

namespace {
constexpr orv::kit::PinSpec kPins[] = {
    {.id = 1, .name = "{ Y }", .comment = "Входнй массив", .x = 0.0f, .y = 1.0f / 3, .direction = PIN_INPUT,
     .type = IN_PARRAY_STRING, .value = ValueType(104), .multiLink = true},
    arrays::kIndexInput,
    {.id = 3, .name = "Число(Yn)", .comment = "Выходное значение", .x = 1.0f, .y = 0.5f, .direction = PIN_OUTPUT,
     .type = OUT_STRING, .value = VALUE_TEXT, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Shape kShape{.displayName = "Значение элемента массива (строковый)",
                                 .sides = {.left = true, .right = true},
                                 .width = 180,
                                 .height = 50,
                                 .version = 0x10000,
                                 .pins = kPins};
constexpr arrays::AnalyzerSpec kSpec = arrays::ReducerSpec(kShape);
}  // namespace

class COrvArrayAnalyzerStrValueCtrl : public arrays::CArrayAnalyzer {
    ORV_DECLARE_MEMBERS()

public:
    COrvArrayAnalyzerStrValueCtrl() : CArrayAnalyzer(kSpec) {}

    // The strings are lent for the call only: the ones kept serve later indices.
    std::int32_t RefreshData2(std::int32_t, std::int32_t pinId, const std::string&, orv::com::IntPtr data,
                              std::int32_t count, std::int32_t valueType) override {
        // Only texts are read as texts: the address of any other array is not theirs.
        if (pinId != 1 || valueType != VALUE_TEXT_ARRAY) return 0;
        const auto* strings = orv::com::fromIntPtr<const std::string>(data);
        if (!strings || count <= 0) {
            kept_.clear();
            return 0;
        }
        kept_.assign(strings, strings + std::min(count, kMaxArrayCount));
        SendElement();
        return 0;
    }
    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 2) {
            index_ = AsInt(value, valueType, text);
            SendElement();
        }
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }
    void Process(const float*, int) override {}

    float GetIndexOfValue() { return static_cast<float>(index_); }
    void SetIndexOfValue(float v) {
        index_ = TruncToInt(v);
        SendElement();
        SetModifiedFlag();
    }

    std::int32_t index_ = 0;

private:
    void SendElement() {
        if (index_ < 0 || index_ >= static_cast<std::int32_t>(kept_.size())) return;
        SendValueToLinks(3, orv::WithHelpText(kept_[static_cast<std::size_t>(index_)], sHelpString), 1, VALUE_TEXT);
    }

    std::vector<std::string> kept_;
};

ORV_BEGIN_MEMBERS(COrvArrayAnalyzerStrValueCtrl, arrays::CArrayAnalyzer)
ORV_PROPERTY_EX(1, "IndexOfValue", GetIndexOfValue, SetIndexOfValue, index_, "Индекс требуемого элемента", 0,
                .since = 0x10000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvArrayAnalyzerStrValueCtrl)

// The element of a string array at an index, sent as text followed by the
// component's identifier (framework/helptext.h); a new index sends at once.
#include <algorithm>

#include "components/arrays/common/reducer.h"
#include "framework/glue/module.h"
#include "framework/helptext.h"

using namespace orv::proto;

namespace {
constexpr orv::kit::In<orv::kit::Strings> kIn{
    {.id = 1, .name = "{ Y }", .comment = "Входнй массив", .y = 1.0f / 3, .multiLink = true}};
constexpr orv::kit::Out<std::string> kOut{
    {.id = 3, .name = "Число(Yn)", .comment = "Выходное значение", .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kIn, &arrays::kIndexInput, &kOut};
constexpr orv::kit::Shape kShape{.displayName = "Значение элемента массива (строковый)",
                                 .sides = {.left = true, .right = true},
                                 .width = 180,
                                 .height = 50,
                                 .version = 0x10000,
                                 .layout = kPins};
constexpr arrays::AnalyzerSpec kSpec = arrays::ReducerSpec(kShape);
}  // namespace

class COrvArrayAnalyzerStrValueCtrl : public arrays::CArrayAnalyzer {
    ORV_DECLARE_MEMBERS()

public:
    COrvArrayAnalyzerStrValueCtrl() : CArrayAnalyzer(kSpec) {}

    // The strings are lent for the call only: the ones kept serve later
    // indices (only a text array arrives here: the address of any other
    // array is not theirs).
    void OnStrings(orv::kit::Strings strings) {
        kept_.assign(strings.begin(), strings.end());
        SendElement();
    }
    void OnIndex(std::int32_t v) {
        index_ = v;
        SendElement();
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
        SendAs(kOut, 0, orv::WithHelpText(kept_[static_cast<std::size_t>(index_)], sHelpString), 1, VALUE_TEXT);
    }

    std::vector<std::string> kept_;
};

ORV_BEGIN_MEMBERS(COrvArrayAnalyzerStrValueCtrl, arrays::CArrayAnalyzer)
ORV_ON(kIn, OnStrings)
ORV_ON(arrays::kIndexInput, OnIndex)
ORV_PROP_EX(1, "IndexOfValue", GetIndexOfValue, SetIndexOfValue, index_, "Индекс требуемого элемента", .since = 0x10000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvArrayAnalyzerStrValueCtrl)

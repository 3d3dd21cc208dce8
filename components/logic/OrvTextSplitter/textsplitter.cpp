// String splitter: the text cut at the delimiter into a string array, sent
// from the host's shared array.
#include "components/logic/common/textconv.h"
#include "framework/glue/module.h"

using namespace orv::proto;

constexpr orv::kit::PinSpec kPins[] = {
    {.id = 1, .name = "Вход", .comment = "Входная строка", .x = 0, .y = 0.5f, .direction = PIN_INPUT,
     .type = IN_STRING, .value = VALUE_TEXT},
    {.id = 2, .name = "Массив", .comment = "Выходной массив", .x = 1, .y = 0.5f, .direction = PIN_OUTPUT,
     .type = OUT_PARRAY_STRING, .value = VALUE_STRING_ARRAY, .multiLink = true,
     .hostMark = true}};
constexpr orv::kit::Shape kShape{.displayName = "Формировщик массивов (деление строки)",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 45,
                                 .version = 0x30000,
                                 .pins = kPins};

class COrvTextSplitterCtrl : public CLogicBlock {
    ORV_DECLARE_MEMBERS()

public:
    COrvTextSplitterCtrl() : CLogicBlock(kShape) {}
    int OnCreateBlock() override {
        strings_.Acquire(*this);
        return 0;
    }

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1) {
            auto parts = textconv::Split(text, delimiter_, true);
            const auto count = static_cast<std::int32_t>(std::min<std::size_t>(parts.size(), kMaxArrayCount));
            const std::string* data = strings_.Assign(std::move(parts));
            SendArrayToLinks(2, sHelpString, data, count, VALUE_STRING_ARRAY);
        }
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }

    std::string GetDelimiter() { return delimiter_; }
    void SetDelimiter(const std::string& v) {
        delimiter_ = v;
        InvalidateControl();
        SetModifiedFlag();
    }

private:
    std::string delimiter_ = ";";
    SharedStrings strings_;
};

ORV_BEGIN_MEMBERS(COrvTextSplitterCtrl, CLogicBlock)
ORV_PROPERTY_EX(1, "Delimiter", GetDelimiter, SetDelimiter, delimiter_, "Разделитель столбца", ";")
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvTextSplitterCtrl)

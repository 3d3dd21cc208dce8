// String splitter: the text cut at the delimiter into a string array, sent
// from the host's shared array.
#include "components/logic/common/textconv.h"
#include "framework/glue/module.h"

using namespace orv::proto;

// Splits each arriving text and sends the pieces on as one array. OnText cuts the text at the
// current delimiter_, hands the pieces to strings_ and sends a pointer and count that refer to
// what strings_ holds. OnCreateBlock acquires strings_ before that path is used.
constexpr orv::kit::In<std::string> kText{{.id = 1, .name = "Вход", .comment = "Входная строка"}};
constexpr orv::kit::Out<orv::kit::Strings> kArray{
    {.id = 2, .name = "Массив", .comment = "Выходной массив", .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kText, &kArray};
constexpr orv::kit::Shape kShape{.displayName = "Формировщик массивов (деление строки)",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 45,
                                 .version = 0x30000,
                                 .layout = kPins};

class COrvTextSplitterCtrl : public CLogicBlock {
    ORV_DECLARE_MEMBERS()

public:
    COrvTextSplitterCtrl() : CLogicBlock(kShape) {}
    int OnCreateBlock() override {
        strings_.Acquire(*this);
        return 0;
    }

    void OnText(const std::string& text) {
        auto parts = textconv::Split(text, delimiter_, true);
        // Count first, move second: after the std::move below, parts no longer has a dependable
        // size. The cap limits what is announced to receivers to kMaxArrayCount pieces.
        const auto count = std::min<std::size_t>(parts.size(), kMaxArrayCount);
        const std::string* data = strings_.Assign(std::move(parts));
        Send(kArray, orv::kit::Strings(data, count));
    }

    std::string GetDelimiter() { return delimiter_; }
    // A new delimiter takes effect with the next text; an array already sent is not split again.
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
ORV_ON(kText, OnText)
ORV_PROP_EX(1, "Delimiter", GetDelimiter, SetDelimiter, delimiter_, "Разделитель столбца")
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvTextSplitterCtrl)

// The string splitter: cuts an arriving string at a delimiter and puts the
// pieces, in order, on its N string outputs; outputs without a piece receive
// the empty string and pieces beyond N are dropped.
#include <string>
#include <vector>

#include "components/logic/common/routing.h"
#include "framework/glue/module.h"

using namespace orv::proto;

class CORVTextDemultiplexerCtrl : public CRoutingBlock {
    ORV_DECLARE_MEMBERS()

public:
    static constexpr std::int32_t kMaxOutputs = 49;

    static constexpr orv::kit::In<std::string> kInput{{.id = 1, .name = "Вход", .comment = "Входная строка"}};
    static constexpr orv::kit::OutGroup<std::string> kOutputs{
        {.name = "Выход %d", .comment = "Выходная строка", .multiLink = true, .hostMark = true},
        {.countProperty = 2, .pitch = 16, .margin = 16, .least = 40, .shapeCount = 2}};
    static constexpr const orv::kit::PinHandle* kLayout[] = {&kInput, &kOutputs};
    static constexpr orv::kit::Shape kShape{.displayName = "Разделитель строки на подстроки",
                                            .sides = {.left = true, .right = true, .bottom = true},
                                            .width = 180,
                                            .height = 52,
                                            .version = 0x30001,
                                            .managerPin = false,
                                            .layout = kLayout};

    CORVTextDemultiplexerCtrl() : CRoutingBlock(kShape, 2) {}

    // The pieces of text between the delimiters; a text ending in the
    // delimiter has no empty last piece. No pieces for an empty text or delimiter.
    static std::vector<std::string> Split(const std::string& text, const std::string& delimiter) {
        std::vector<std::string> pieces;
        if (text.empty() || delimiter.empty()) return pieces;
        std::size_t from = 0;
        for (std::size_t at; (at = text.find(delimiter, from)) != std::string::npos; from = at + delimiter.size())
            pieces.push_back(text.substr(from, at - from));
        if (from < text.size()) pieces.push_back(text.substr(from));
        return pieces;
    }

private:
    void OnText(const std::string& text) {
        const auto pieces = Split(text, delimiter_);
        for (int i = 0; i < GroupSize(kOutputs); ++i)
            Send(kOutputs, i, static_cast<std::size_t>(i) < pieces.size() ? pieces[std::size_t(i)] : std::string());
    }

    std::string delimiter_ = "|";
};

ORV_BEGIN_MEMBERS(CORVTextDemultiplexerCtrl, CRoutingBlock)
ORV_ON(kInput, OnText)
ORV_PROP(1, "Delimiter", delimiter_, "Разделитель столбца")
ORV_PROP(2, "Outputs", lines_, "Количество выходов", .min = 0, .max = kMaxOutputs)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVTextDemultiplexerCtrl)

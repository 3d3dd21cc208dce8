// The string splitter: cuts an arriving string at a delimiter and puts the
// pieces, in order, on its N string outputs; outputs without a piece receive
// the empty string and pieces beyond N are dropped.
#include <algorithm>
#include <string>
#include <vector>

#include "components/logic/common/routing.h"
#include "framework/glue/module.h"

using namespace orv::proto;

constexpr orv::kit::Shape kShape{.displayName = "Разделитель строки на подстроки",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 52,
                                 .version = 0x30001,
                                 .pins = {}, .managerPin = false};

class CORVTextDemultiplexerCtrl : public CRoutingBlock {
    ORV_DECLARE_MEMBERS()

public:
    static constexpr std::int32_t kMaxOutputs = 49;

    CORVTextDemultiplexerCtrl() : CRoutingBlock(kShape, 2, kMaxOutputs, 1) {}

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

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1) {
            const auto pieces = Split(text, delimiter_);
            for (std::int32_t i = 1; i <= lines_; ++i)
                SendValueToLinks(i + 1, static_cast<std::size_t>(i) <= pieces.size() ? pieces[i - 1] : std::string(),
                                 0, VALUE_TEXT);
        }
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }

    std::int32_t connectionInfo(std::int32_t ownWindow, std::int32_t ownPinId, std::int32_t peerWindow,
                                std::int32_t peerPinId) override {
        const std::int32_t r = COrvBasicOle::connectionInfo(ownWindow, ownPinId, peerWindow, peerPinId);
        if (lines_ != built_) RebuildPins();
        return r;
    }

private:
    void DeclarePins(std::int32_t n, bool) override {
        AddPin({.id = 1, .name = "Вход", .comment = "Входная строка", .x = 0, .y = 0.5f, .direction = PIN_INPUT,
                .type = IN_STRING, .value = VALUE_TEXT});
        for (std::int32_t k = 1; k <= n; ++k) {
            const std::string name = "Выход " + std::to_string(k);
            AddPin({.id = k + 1, .name = name, .comment = "Выходная строка", .x = 1,
                    .y = static_cast<float>(k) / static_cast<float>(n + 1), .direction = PIN_OUTPUT,
                    .type = OUT_STRING, .value = VALUE_TEXT, .multiLink = true, .hostMark = true});
        }
    }

    int HeightFor(std::int32_t n) const override { return n > 1 ? 16 * (n + 1) : 40; }

    std::string delimiter_ = "|";
};

ORV_BEGIN_MEMBERS(CORVTextDemultiplexerCtrl, CRoutingBlock)
ORV_PROPERTY(1, "Delimiter", delimiter_, "Разделитель столбца", "|")
ORV_PROPERTY_EX(2, "Outputs", GetLines, SetLines, lines_, "Количество выходов", 2)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVTextDemultiplexerCtrl)

// The string splitter: cuts an arriving string at a delimiter and puts the
// pieces, in order, on its N string outputs; outputs without a piece receive
// the empty string and pieces beyond N are dropped.
#include <algorithm>
#include <string>
#include <vector>

#include "components/logic/common/routing.h"
#include "framework/glue/module.h"

using namespace orv::proto;

class CORVTextDemultiplexerCtrl : public CRoutingBlock {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()

public:
    static constexpr std::int32_t kMaxOutputs = 49;

    CORVTextDemultiplexerCtrl() : CRoutingBlock(2, kMaxOutputs, 1) {}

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

    std::string GetDelimiter() { return delimiter_; }
    void SetDelimiter(const std::string& d) {
        delimiter_ = d;
        SetModifiedFlag();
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

    void DoPropExchange(CPropExchange* px) override {
        ExchangeBaseProperties(px, 0x30001);
        px->Exchange("Разделитель столбца", delimiter_, std::string("|"));
        ExchangeLines(px, "Количество выходов");
        m_basePersist = false;
        SetModifiedFlag();
    }

private:
    LRESULT OnCreate(WPARAM, LPARAM lParam) {
        if (OnCreateBase(reinterpret_cast<const orv::win::CreateParams*>(lParam), "Разделитель строки") == -1)
            return -1;
        SetDefaultCaption("Разделитель строки на подстроки");
        SetOffsets(true, true, false, true);
        SetStandardSize(180, 52, 0, 0, true);
        CreatePins();
        return 0;
    }

    void DeclarePins(std::int32_t n, bool) override {
        AddContactPin(1, "Вход", "Входная строка", 0.0f, 0.5f, PIN_INPUT, IN_STRING, VALUE_TEXT, false, false);
        for (std::int32_t k = 1; k <= n; ++k)
            AddContactPin(k + 1, "Выход " + std::to_string(k), "Выходная строка", 1.0f,
                          static_cast<float>(k) / static_cast<float>(n + 1), PIN_OUTPUT, OUT_STRING, VALUE_TEXT, true,
                          true);
    }

    int HeightFor(std::int32_t n) const override { return n > 1 ? 16 * (n + 1) : 40; }

    std::string delimiter_ = "|";
};

ORV_BEGIN_MESSAGE_MAP(CORVTextDemultiplexerCtrl, CRoutingBlock)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &CORVTextDemultiplexerCtrl::OnCreate)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_DISPATCH_MAP(CORVTextDemultiplexerCtrl, CRoutingBlock)
ORV_DISP_PROPERTY_EX(1, "Delimiter", GetDelimiter, SetDelimiter)
ORV_DISP_PROPERTY_EX(2, "Outputs", GetLines, SetLines)
ORV_END_DISPATCH_MAP()

ORV_COMPONENT_CLASS(CORVTextDemultiplexerCtrl)

// The channel converter: the channel lists of its N inputs joined in input
// order and sent as one channel list whenever an input changes.
#include <QInputDialog>

#include <algorithm>
#include <string>
#include <vector>

#include "components/logic/common/block.h"
#include "framework/glue/module.h"
#include "platform/win/window.h"

using namespace orv::proto;

// The pins are declared for the input count when the window is made.
constexpr orv::kit::Shape kShape{.displayName = "Преобразователь каналов",
                                 .sides = {.left = true, .right = true},
                                 .width = 180,
                                 .height = 40,
                                 .pins = {}, .managerPin = false};

class COrvChanConverterCtrl : public CLogicBlock {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    // The host keeps 250 pin records a component; the output and the
    // manager-free inputs must fit.
    static constexpr std::int32_t kMaxInputs = 248;

    COrvChanConverterCtrl() : CLogicBlock(kShape) {}

    // A count loaded from the project gets its inputs at once.
    int OnCreateBlock() override {
        DeclarePins();
        texts_.assign(static_cast<std::size_t>(inputs_), std::string());
        return 0;
    }

    std::int32_t RefreshData(std::int32_t, std::int32_t pinId, const std::string& text, std::int32_t,
                             std::int32_t) override {
        if (pinId < 2 || pinId > inputs_ + 1 || static_cast<std::size_t>(pinId - 2) >= texts_.size()) return 0;
        texts_[static_cast<std::size_t>(pinId - 2)] = text;
        std::string joined;
        for (const auto& t : texts_) joined += t;
        SendValueToLinks(1, joined, 0, VALUE_TEXT2);
        return 0;
    }

    std::int32_t connectionInfo(std::int32_t ownWindow, std::int32_t ownPinId, std::int32_t peerWindow,
                                std::int32_t peerPinId) override {
        const std::int32_t r = COrvBasicOle::connectionInfo(ownWindow, ownPinId, peerWindow, peerPinId);
        if (inputs_ != declared_) {
            DeclarePins();
            texts_.assign(static_cast<std::size_t>(inputs_), std::string());
        }
        return r;
    }

    void ExchangeOwn(CPropExchange*) override { inputs_ = std::clamp(inputs_, 1, kMaxInputs); }

    std::uint32_t GetInput() { return static_cast<std::uint32_t>(inputs_); }
    void SetInput(std::uint32_t v) {
        if (v < 1 || v > static_cast<std::uint32_t>(kMaxInputs))
            RejectValue("the number of inputs lies between 1 and " + std::to_string(kMaxInputs));
        if (static_cast<std::int32_t>(v) != inputs_) {
            inputs_ = static_cast<std::int32_t>(v);
            Rebuild();
        }
        SetModifiedFlag();
    }

private:
    void DeclarePins() {
        const std::int32_t old = declared_;
        m_pins.clear();
        AddPin({.id = 1, .name = "", .comment = "На выход подается список каналов", .x = 1, .y = 0.5f, .direction = PIN_OUTPUT,
                .type = OUT_POLYSIGNAL, .value = VALUE_TEXT2, .multiLink = true, .hostMark = true});
        if (inputs_ == 1 && old == 0) {
            AddPin({.id = 2, .name = "", .comment = "Входной канал", .x = 0, .y = 0.5f, .direction = PIN_INPUT,
                    .type = IN_POLYSIGNAL, .value = VALUE_TEXT2});
        } else {
            for (int id = 2; id <= inputs_ + 1; ++id)
                AddPin({.id = id, .name = "", .comment = "Вход мультиплексора", .x = 0,
                        .y = static_cast<float>(id - 1) / static_cast<float>(inputs_ + 1), .direction = PIN_INPUT,
                        .type = IN_POLYSIGNAL, .value = VALUE_TEXT2});
        }
        // Pins that went are blanked at the host.
        for (int id = inputs_ + 2; id <= old + 1; ++id)
            fire(EV_ContactPinInformation, uniqueIdent, std::int32_t(id), std::string(), std::string(), 0.0f, 0.0f,
                 std::int32_t(0), std::int32_t(0), std::int32_t(0), orv::com::toVariantBool(false),
                 orv::com::toVariantBool(false));
        if (old != 0) OnRefreshPins(0, 0);
        declared_ = inputs_;
    }

    void Rebuild() {
        DeclarePins();
        texts_.assign(static_cast<std::size_t>(inputs_), std::string());
        const auto r = rect();
        FirePositionChanged(uniqueIdent, m_left, m_top, r.width(), r.height());
    }

    LRESULT OnEditSettings(WPARAM, LPARAM) {
        bool ok = false;
        const int n = QInputDialog::getInt(widget(), "Преобразователь каналов - настройка параметров",
                                           "Количество входов", inputs_, 1, kMaxInputs, 1, &ok);
        if (ok && n >= 1) {
            inputs_ = n;
            Rebuild();
            SetModifiedFlag();
        }
        return 0;
    }

    std::int32_t inputs_ = 1;
    std::int32_t declared_ = 0;  // the count the pins were last declared for
    std::vector<std::string> texts_;
};

ORV_BEGIN_MESSAGE_MAP(COrvChanConverterCtrl, CLogicBlock)
ORV_ON_MESSAGE(WM_ORV_EDIT_SETTINGS, &COrvChanConverterCtrl::OnEditSettings)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(COrvChanConverterCtrl, CLogicBlock)
ORV_PROPERTY_EX(1, "Input", GetInput, SetInput, inputs_, "Количество входов", 1, .since = 0x10000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvChanConverterCtrl)

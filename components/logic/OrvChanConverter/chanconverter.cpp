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

class COrvChanConverterCtrl : public CLogicBlock {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    // The host keeps 250 pin records a component; the output and the
    // manager-free inputs must fit.
    static constexpr std::int32_t kMaxInputs = 248;

    static constexpr orv::kit::Out<std::string> kList{{.id = 1,
                                                       .name = "",
                                                       .comment = "На выход подается список каналов",
                                                       .type = OUT_POLYSIGNAL,
                                                       .value = VALUE_TEXT2,
                                                       .multiLink = true,
                                                       .hostMark = true}};
    static constexpr orv::kit::InGroup<std::string> kInputs{
        {.name = "", .comment = "Вход мультиплексора", .type = IN_POLYSIGNAL, .value = VALUE_TEXT2},
        {.countProperty = 1}};
    static constexpr const orv::kit::PinHandle* kLayout[] = {&kList, &kInputs};
    static constexpr orv::kit::Shape kShape{.displayName = "Преобразователь каналов",
                                            .sides = {.left = true, .right = true},
                                            .width = 180,
                                            .height = 40,
                                            .managerPin = false,
                                            .layout = kLayout};

    COrvChanConverterCtrl() : CLogicBlock(kShape) {}

    // A signed 32-bit count: the project file keeps it (an unsigned one it
    // would not write, and a reopened project would come back with one input).
    std::int32_t GetInput() { return inputs_; }
    void SetInput(std::int32_t v) {
        if (v < 1 || v > kMaxInputs) RejectValue("the number of inputs lies between 1 and " + std::to_string(kMaxInputs));
        inputs_ = v;
        SetModifiedFlag();
    }

private:
    // The one input of a new block is named for what it takes.
    void DescribePin(const orv::kit::PinHandle& pin, int, orv::kit::PinDeclaration& d) override {
        if (&pin == &kInputs && DeclaringAtCreation() && inputs_ == 1) d.comment = "Входной канал";
    }
    void OnPinsBuilt() override { texts_.assign(static_cast<std::size_t>(GroupSize(kInputs)), std::string()); }

    void OnInput(int index, const std::string& text) {
        if (static_cast<std::size_t>(index) >= texts_.size()) return;
        texts_[static_cast<std::size_t>(index)] = text;
        std::string joined;
        for (const auto& t : texts_) joined += t;
        SendAs(kList, 0, joined, 0, VALUE_TEXT2);
    }

    LRESULT OnEditSettings(WPARAM, LPARAM) {
        bool ok = false;
        const int n = QInputDialog::getInt(widget(), "Преобразователь каналов - настройка параметров",
                                           "Количество входов", inputs_, 1, kMaxInputs, 1, &ok);
        if (ok && n >= 1) {
            inputs_ = n;
            RebuildPins();
            SetModifiedFlag();
        }
        return 0;
    }

    std::int32_t inputs_ = 1;
    std::vector<std::string> texts_;
};

ORV_BEGIN_MESSAGE_MAP(COrvChanConverterCtrl, CLogicBlock)
ORV_ON_MESSAGE(WM_ORV_EDIT_SETTINGS, &COrvChanConverterCtrl::OnEditSettings)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(COrvChanConverterCtrl, CLogicBlock)
ORV_ON(kInputs, OnInput)
ORV_PROP_EX(1, "Input", GetInput, SetInput, inputs_, "Количество входов", .since = 0x10000, .min = 1, .max = kMaxInputs)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvChanConverterCtrl)

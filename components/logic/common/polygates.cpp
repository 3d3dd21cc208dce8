#include "components/logic/common/polygates.h"

#include <algorithm>

using namespace orv::proto;

ORV_BEGIN_MEMBERS(CMultiInputGate, CLogicBlock)
ORV_PROPERTY_EX(1, "Input", GetInput, SetInput, inputs_, "Количество входов", kMinInputs, .since = 0x10000)
ORV_END_MEMBERS()

// A new gate has two inputs; the inputs of a rebuilt one take one link each.
CMultiInputGate::CMultiInputGate(Texts texts)
    : CLogicBlock(shape_),
      texts_(std::move(texts)),
      pins_{{.id = 1, .name = "Выход", .comment = texts_.outComment, .x = 1, .y = 0.5f, .direction = PIN_OUTPUT,
             .type = OUT_BOOL, .value = VALUE_INT, .multiLink = true, .hostMark = true},
            {.id = 2, .name = "Вход", .comment = "Операнд", .x = 0, .y = 1.0f / 3, .direction = PIN_INPUT,
             .type = IN_BOOL, .value = VALUE_INT, .multiLink = true},
            {.id = 3, .name = "Вход", .comment = "Операнд", .x = 0, .y = 2.0f / 3, .direction = PIN_INPUT,
             .type = IN_BOOL, .value = VALUE_INT, .multiLink = true}},
      shape_{.displayName = texts_.stem,
             .sides = {.left = true, .right = true},
             .width = 75,
             .height = 50,
             .version = 0x30000,
             .pins = pins_,
             .managerPin = false,
             .queOnRun = 2} {}

int CMultiInputGate::OnCreateBlock() {
    built_ = 2;
    if (inputs_ != built_) RebuildPins();
    return 0;
}

void CMultiInputGate::RebuildPins() {
    const std::int32_t n = inputs_;
    m_pins.clear();
    AddPin(pins_[0]);
    for (std::int32_t i = 2; i <= n + 1; ++i)
        AddPin({.id = i, .name = "Вход", .comment = "Операнд", .x = 0,
                .y = static_cast<float>(i - 1) / static_cast<float>(n + 1), .direction = PIN_INPUT, .type = IN_BOOL,
                .value = VALUE_INT});

    const int height = n > 1 ? 16 * n + 20 : 40;
    m_standardHeight = height;
    if (m_height != height) SetComponentSize(m_width, height);

    for (std::int32_t id = std::max(n + 2, 2); id <= built_ + 1; ++id)
        fire(EV_ContactPinInformation, uniqueIdent, id, std::string(), std::string(), 0.0f, 0.0f, std::int32_t(0),
             std::int32_t(0), std::int32_t(0), orv::com::toVariantBool(false), orv::com::toVariantBool(false));
    OnRefreshPins(0, 0);
    built_ = n;
}

void CMultiInputGate::SetInput(std::int32_t n) {
    n = std::clamp(n, kMinInputs, kMaxInputs);
    if (inputs_ > 0 && inputs_ != n) {
        inputs_ = n;
        if (handle()) {
            for (auto& pin : m_pins) pin.hasValue = false;
            RebuildPins();
            const auto r = rect();
            FirePositionChanged(uniqueIdent, m_left, m_top, r.width(), r.height());
        }
    }
    SetModifiedFlag();
}

std::int32_t CMultiInputGate::connectionInfo(std::int32_t ownWindow, std::int32_t ownPinId, std::int32_t peerWindow,
                                             std::int32_t peerPinId) {
    COrvBasicOle::connectionInfo(ownWindow, ownPinId, peerWindow, peerPinId);
    if (built_ != inputs_) RebuildPins();
    return 0;
}

std::int32_t CMultiInputGate::Result() const {
    bool any = false, all = true;
    for (const auto& pin : m_pins) {
        if (pin.pinId < 2 || pin.pinId > inputs_ + 1) continue;
        if (pin.intValue != 0)
            any = true;
        else
            all = false;
    }
    return (texts_.all ? all : any) ? 1 : 0;
}

std::int32_t CMultiInputGate::RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text,
                                          std::int32_t value, std::int32_t valueType) {
    if (pinId < 1) return 0;
    if (static_cast<std::size_t>(pinId) <= m_pins.size()) RecordInt(pinId, AsInt(value, valueType, text), text);
    result_ = Result();
    RecordInt(1, result_);
    SendInt(1, result_);
    return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
}

std::int32_t CMultiInputGate::GetUncertainData(std::int32_t, std::int32_t, std::int32_t) {
    for (std::int32_t id = 2; id <= inputs_ + 1; ++id)
        if (Pin(id) && !Holds(id)) Pull(id);
    bool any = false, all = true;
    for (std::int32_t id = 2; id <= inputs_ + 1; ++id) {
        if (Holds(id))
            any = true;
        else
            all = false;
    }
    if (texts_.all ? !all : !any) return 0;
    SendInt(1, Result());
    return 0;
}

void CMultiInputGate::ExchangeOwn(CPropExchange* px) {
    if (!px->IsLoading() || px->GetVersion() < 0x10000) return;
    // A stored count is taken as it is (not raised to two), within what the
    // host can show; one read after the window exists rebuilds the pins at once.
    inputs_ = std::clamp(inputs_, std::int32_t(0), kMaxInputs);
    if (handle() && built_ != inputs_) RebuildPins();
}

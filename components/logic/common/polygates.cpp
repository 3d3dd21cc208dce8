#include "components/logic/common/polygates.h"

#include <algorithm>

using namespace orv::proto;

ORV_BEGIN_MESSAGE_MAP(CMultiInputGate, CLogicBlock)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &CMultiInputGate::OnCreate)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_DISPATCH_MAP(CMultiInputGate, CLogicBlock)
ORV_DISP_PROPERTY_EX(1, "Input", GetInput, SetInput)
ORV_END_DISPATCH_MAP()

orv::win::LRESULT CMultiInputGate::OnCreate(WPARAM, LPARAM lParam) {
    if (CreateBlock(lParam, texts_.stem, true, true, false, false, 75, 50) == -1) return -1;
    QueOnRun = 2;
    SetModifiedFlag();
    AddContactPin(1, "Выход", texts_.outComment, 1.0f, 0.5f, PIN_OUTPUT, OUT_BOOL, VALUE_INT, true, true);
    AddContactPin(2, "Вход", "Операнд", 0.0f, 1.0f / 3, PIN_INPUT, IN_BOOL, VALUE_INT, true, false);
    AddContactPin(3, "Вход", "Операнд", 0.0f, 2.0f / 3, PIN_INPUT, IN_BOOL, VALUE_INT, true, false);
    built_ = 2;
    // A count loaded before the window existed gets its pins now.
    if (inputs_ != built_) RebuildPins();
    return 0;
}

void CMultiInputGate::RebuildPins() {
    const std::int32_t n = inputs_;
    m_pins.clear();
    AddContactPin(1, "Выход", texts_.outComment, 1.0f, 0.5f, PIN_OUTPUT, OUT_BOOL, VALUE_INT, true, true);
    for (std::int32_t i = 2; i <= n + 1; ++i)
        AddContactPin(i, "Вход", "Операнд", 0.0f, static_cast<float>(i - 1) / static_cast<float>(n + 1), PIN_INPUT,
                      IN_BOOL, VALUE_INT, false, false);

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
    if (static_cast<std::size_t>(pinId) <= m_pins.size()) SetPinValue(pinId - 1, AsInt(value, valueType, text), text);
    result_ = Result();
    RecordInt(1, result_);
    SendInt(1, result_);
    return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
}

std::int32_t CMultiInputGate::GetUncertainData(std::int32_t, std::int32_t, std::int32_t) {
    for (std::int32_t id = 2; id <= inputs_ + 1; ++id)
        if (Pin(id) && !Holds(id)) PullPin(id - 1);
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

void CMultiInputGate::DoPropExchange(CPropExchange* px) {
    ExchangeBaseProperties(px, 0x30000);
    if (px->GetVersion() >= 0x10000) {
        px->Exchange("Количество входов", inputs_, kMinInputs);
        if (px->IsLoading()) {
            // A stored count is taken as it is (not raised to two), within
            // what the host can show; one read after the window exists
            // rebuilds the pins at once.
            inputs_ = std::clamp(inputs_, std::int32_t(0), kMaxInputs);
            if (handle() && built_ != inputs_) RebuildPins();
        }
    }
    m_basePersist = false;
    SetModifiedFlag();
}

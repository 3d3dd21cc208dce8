// The property manager: the properties of the component linked to its manager
// output become its input pins, one per property; a value on such a pin is
// handed to the host, which sets that property of every managed component by
// its dispatch id. It acts in edit and run mode alike.
#include <cmath>
#include <string>
#include <vector>

#include "components/scripting/common/peerprops.h"
#include "framework/glue/module.h"
#include "framework/orvbasicole.h"
#include "platform/win/window.h"

using namespace orv::proto;
using orv::scripting::PeerProperty;
using orv::scripting::ValueForm;

namespace {

constexpr int kManagerPin = 1;

constexpr orv::kit::PinSpec kPins[] = {
    {.id = kManagerPin, .name = "", .comment = "Контакт соединения с управляемым компонентом", .x = 0.5f, .y = 0,
     .direction = PIN_MANAGER_OUTPUT, .type = OUT_MANAGE, .value = VALUE_MANAGER, .multiLink = true, .hostMark = false}};
constexpr orv::kit::Shape kShape{.displayName = "Менеджер свойств", .sides = {.top = true}, .width = 55, .height = 40,
                                 .version = 0x10000, .pins = kPins, .managerPin = false};

// The pin a property of that type gets.
PinType PinTypeOf(const PeerProperty& p) {
    if (p.form == ValueForm::Text) return IN_STRING;
    if (p.form == ValueForm::Bool) return IN_BOOL;
    switch (p.varType) {
    case 18:
    case 19:
    case 20:
    case 21:
    case 23: return IN_POLYSIGNAL;
    default: return IN_SIGNAL;
    }
}

}  // namespace

class CORVPropertyManagerCtrl : public COrvBasicOle {
    ORV_DECLARE_MEMBERS()

public:
    CORVPropertyManagerCtrl() : COrvBasicOle(kShape) {}

    void AboutBox() { orv::glue::showAboutBox(); }

    std::int32_t connectionInfo(std::int32_t ownWindow, std::int32_t ownPinId, std::int32_t peerWindow,
                                std::int32_t peerPinId) override {
        COrvBasicOle::connectionInfo(ownWindow, ownPinId, peerWindow, peerPinId);
        if (ownPinId == kManagerPin) Examine();
        return 0;
    }

    LRESULT OnRemoveLink(WPARAM peerWindow, LPARAM ownPinId) override {
        COrvBasicOle::OnRemoveLink(peerWindow, ownPinId);
        if (ownPinId != kManagerPin) return 0;
        if (m_links.empty()) {
            m_properties.clear();
            RebuildPins();
        }
        OnRefreshPins(0, 0);
        return 0;
    }

    // Only shown or hidden: the inputs keep their values and the run flag stays clear.
    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM) override {
        HideComponent(wParam != 0);
        return 0;
    }

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId > kManagerPin && static_cast<std::size_t>(pinId - 2) < m_properties.size())
            Forward(m_properties[static_cast<std::size_t>(pinId - 2)], text, value, valueType);
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }

    std::vector<PeerProperty> m_properties;

private:
    // The properties of the last live component on the manager output become the pins.
    void Examine() {
        m_properties.clear();
        for (const linkInfoS& link : m_links)
            if (link.ownPinId == kManagerPin && link.peerDispatch && orv::win::IsWindow(link.peerWindow))
                m_properties = orv::scripting::PeerProperties(link.peerDispatch);
        RebuildPins();
        if (m_pins.size() > 1) SetOffsets(true, false, true, false);
        OnRefreshPins(0, 0);
    }

    void RebuildPins() {
        const int n = static_cast<int>(m_properties.size());
        m_pins.clear();
        AddPins(kPins);
        for (int k = 0; k < n; ++k) {
            const PeerProperty& p = m_properties[static_cast<std::size_t>(k)];
            AddPin({.id = k + 2, .name = p.name, .comment = p.description, .x = 0,
                    .y = static_cast<float>(k + 1) / static_cast<float>(n + 1), .direction = PIN_INPUT,
                    .type = PinTypeOf(p), .value = VALUE_INT, .multiLink = true, .hostMark = false});
        }
        // The pins that still have links stay marked as linked.
        for (auto& pin : m_pins) pin.connected = Linked(pin.pinId);
        // The host forgets the pins that went away.
        for (int id = n + 2; id <= m_declared + 1; ++id)
            fire(EV_ContactPinInformation, uniqueIdent, std::int32_t(id), std::string(), std::string(), 0.0f, 0.0f,
                 std::int32_t(0), std::int32_t(0), std::int32_t(0), false, false);
        m_declared = n;
        const int height = 50 + 14 * n;
        m_standardHeight = height;
        SetHeight(static_cast<std::uint32_t>(height));
    }

    // Hands the value to the host for every managed component, in the event its type takes.
    void Forward(const PeerProperty& p, const std::string& text, std::int32_t value, std::int32_t valueType) {
        const bool isInt = valueType == VALUE_INT;
        const bool isFloat = isFloatValueType(valueType);
        const float f = BitsFloat(value);
        // A link may go while the host sets a property: the windows first.
        std::vector<std::int32_t> peers;
        for (const linkInfoS& link : m_links)
            if (link.ownPinId == kManagerPin) peers.push_back(static_cast<std::int32_t>(link.peerWindow));
        const std::int32_t id = p.id;
        for (std::int32_t peer : peers) {
            switch (p.form) {
            case ValueForm::Long:
                if (isInt)
                    fire(EV_setCompPropertyLONG, peer, id, value);
                else if (isFloat)
                    fire(EV_setCompPropertyFLOAT, peer, id, std::trunc(f));
                break;
            case ValueForm::Float:
                if (isInt)
                    fire(EV_setCompPropertyFLOAT, peer, id, static_cast<float>(value));
                else if (isFloat)
                    fire(EV_setCompPropertyFLOAT, peer, id, f);
                break;
            case ValueForm::Text: fire(EV_setCompPropertyBSTR, peer, id, text); break;
            case ValueForm::Bool:
                if (isInt) fire(EV_setCompPropertyBOOL, peer, id, value != 0);
                break;
            }
        }
    }

    int m_declared = 0;
};

ORV_BEGIN_MEMBERS(CORVPropertyManagerCtrl, COrvBasicOle)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVPropertyManagerCtrl)

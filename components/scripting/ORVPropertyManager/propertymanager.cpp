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

// The managed components are linked to the manager output; each property of
// the one examined last is an input of its own.
constexpr orv::kit::ManagerOut kManaged{
    {.id = 1, .name = "", .comment = "Контакт соединения с управляемым компонентом", .multiLink = true}};
constexpr orv::kit::InGroup<orv::kit::Any> kProperties{{.value = VALUE_INT, .multiLink = true},
                                                       {.pitch = 14, .margin = 50, .shapeCount = 0}};
constexpr const orv::kit::PinHandle* kPins[] = {&kManaged, &kProperties};
constexpr orv::kit::Shape kShape{.displayName = "Менеджер свойств",
                                 .sides = {.top = true},
                                 .width = 55,
                                 .height = 40,
                                 .version = 0x10000,
                                 .managerPin = false,
                                 .layout = kPins};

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
        if (IsPin(ownPinId, kManaged)) Examine();
        return 0;
    }

    LRESULT OnRemoveLink(WPARAM peerWindow, LPARAM ownPinId) override {
        COrvBasicOle::OnRemoveLink(peerWindow, ownPinId);
        if (!IsPin(static_cast<int>(ownPinId), kManaged)) return 0;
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

    std::vector<PeerProperty> m_properties;

private:
    // The properties of the last live component on the manager output become the pins.
    void Examine() {
        m_properties.clear();
        for (const linkInfoS& link : m_links)
            if (IsPin(link.ownPinId, kManaged) && link.peerDispatch && orv::win::IsWindow(link.peerWindow))
                m_properties = orv::scripting::PeerProperties(link.peerDispatch);
        RebuildPins();
    }

    int PinCount(const orv::kit::PinHandle&) const override { return static_cast<int>(m_properties.size()); }
    void DescribePin(const orv::kit::PinHandle& pin, int index, orv::kit::PinDeclaration& d) override {
        if (&pin != &kProperties) return;
        const PeerProperty& p = m_properties[static_cast<std::size_t>(index)];
        d.name = p.name;
        d.comment = p.description;
        d.type = PinTypeOf(p);
    }
    // Inputs open the left strip.
    void OnPinsBuilt() override {
        if (!m_properties.empty()) SetOffsets(true, false, true, false);
    }
    void OnProperty(int index, const orv::kit::Arrival& a) {
        if (!a.array && static_cast<std::size_t>(index) < m_properties.size())
            Forward(m_properties[static_cast<std::size_t>(index)], a.text(), a.value, a.valueType);
    }

    // Hands the value to the host for every managed component, in the event its type takes.
    void Forward(const PeerProperty& p, const std::string& text, std::int32_t value, std::int32_t valueType) {
        const bool isInt = valueType == VALUE_INT;
        const bool isFloat = isFloatValueType(valueType);
        const float f = BitsFloat(value);
        // A link may go while the host sets a property: the windows first.
        std::vector<std::int32_t> peers;
        for (const linkInfoS& link : m_links)
            if (IsPin(link.ownPinId, kManaged)) peers.push_back(static_cast<std::int32_t>(link.peerWindow));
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

};

ORV_BEGIN_MEMBERS(CORVPropertyManagerCtrl, COrvBasicOle)
ORV_ON(kProperties, OnProperty)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVPropertyManagerCtrl)

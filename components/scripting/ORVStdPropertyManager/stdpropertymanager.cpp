// The standard property manager: in a run, values on its five inputs move,
// resize, show and hide every component linked to its manager output, through
// the host's writes of the framework's standard properties.
#include <vector>

#include "framework/glue/module.h"
#include "framework/orvbasicole.h"

using namespace orv::proto;

namespace {

constexpr int kManagerPin = 1;
constexpr int kVisibilityPin = 6;

constexpr orv::kit::PinSpec kPins[] = {
    {.id = kManagerPin, .name = "", .comment = "Контакт соединения с управляемым компонентом", .x = 0.5f, .y = 0,
     .direction = PIN_MANAGER_OUTPUT, .type = OUT_MANAGE, .value = VALUE_MANAGER, .multiLink = true, .hostMark = false},
    {.id = 2, .name = "Left", .comment = "Координата X ЛВ угла", .x = 0, .y = 1.0f / 6, .type = IN_SIGNAL,
     .value = VALUE_FLOAT, .multiLink = true},
    {.id = 3, .name = "Top", .comment = "Координата Y ЛВ угла", .x = 0, .y = 2.0f / 6, .type = IN_SIGNAL,
     .value = VALUE_FLOAT, .multiLink = true},
    {.id = 4, .name = "Width", .comment = "Ширина компонента", .x = 0, .y = 3.0f / 6, .type = IN_SIGNAL,
     .value = VALUE_FLOAT, .multiLink = true},
    {.id = 5, .name = "Height", .comment = "Высота компонента", .x = 0, .y = 4.0f / 6, .type = IN_SIGNAL,
     .value = VALUE_FLOAT, .multiLink = true},
    {.id = kVisibilityPin, .name = "Visibility", .comment = "Видимость компонента в режиме запуска", .x = 0,
     .y = 5.0f / 6, .type = IN_BOOL, .value = VALUE_INT, .multiLink = true},
};
constexpr orv::kit::Shape kShape{.displayName = "Менеджер стандартных свойств", .sides = {.left = true, .top = true},
                                 .width = 115, .height = 84, .version = 0x10000, .pins = kPins, .managerPin = false};

// The standard property each input writes, by pin id.
constexpr orv::com::DispId kWritten[] = {0, 0, DISPID_Left, DISPID_Top, DISPID_Width, DISPID_Height,
                                         DISPID_IsVisibleAtRunTime};

}  // namespace

class CORVStdPropertyManagerCtrl : public COrvBasicOle {
    ORV_DECLARE_MEMBERS()

public:
    CORVStdPropertyManagerCtrl() : COrvBasicOle(kShape) {}

    void AboutBox() { orv::glue::showAboutBox(); }

    // A position or size arrives as a number of its own type (an integer is
    // not read as float bits); the visibility is on for the integer 1 only.
    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (Running() && pinId >= 2 && pinId <= kVisibilityPin) {
            const orv::com::DispId property = kWritten[pinId];
            const bool visible = valueType == VALUE_INT && value == 1;
            const std::int32_t number = AsInt(value, valueType, text);
            std::vector<std::int32_t> peers;
            for (const linkInfoS& link : m_links)
                if (link.ownPinId == kManagerPin) peers.push_back(static_cast<std::int32_t>(link.peerWindow));
            for (std::int32_t peer : peers) {
                if (pinId == kVisibilityPin)
                    fire(EV_setCompPropertyBOOL, peer, property, visible);
                else
                    fire(EV_setCompPropertyLONG, peer, property, number);
            }
        }
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }
};

ORV_BEGIN_MEMBERS(CORVStdPropertyManagerCtrl, COrvBasicOle)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVStdPropertyManagerCtrl)

// The standard property manager: in a run, values on its five inputs move,
// resize, show and hide every component linked to its manager output, through
// the host's writes of the framework's standard properties.
#include <vector>

#include "framework/glue/module.h"
#include "framework/orvbasicole.h"

using namespace orv::proto;

namespace {

constexpr orv::kit::ManagerOut kManaged{
    {.id = 1, .name = "", .comment = "Контакт соединения с управляемым компонентом", .multiLink = true}};
// A position or size arrives as a number of its own type (an integer is not
// read as float bits) and is written as an integer.
constexpr orv::kit::In<std::int32_t> kLeft{
    {.id = 2, .name = "Left", .comment = "Координата X ЛВ угла", .type = IN_SIGNAL, .value = VALUE_FLOAT,
     .multiLink = true}};
constexpr orv::kit::In<std::int32_t> kTop{
    {.id = 3, .name = "Top", .comment = "Координата Y ЛВ угла", .type = IN_SIGNAL, .value = VALUE_FLOAT,
     .multiLink = true}};
constexpr orv::kit::In<std::int32_t> kWidth{
    {.id = 4, .name = "Width", .comment = "Ширина компонента", .type = IN_SIGNAL, .value = VALUE_FLOAT,
     .multiLink = true}};
constexpr orv::kit::In<std::int32_t> kHeight{
    {.id = 5, .name = "Height", .comment = "Высота компонента", .type = IN_SIGNAL, .value = VALUE_FLOAT,
     .multiLink = true}};
// The visibility is on for the integer 1 only: the value is looked at as it came.
constexpr orv::kit::In<orv::kit::Any> kVisibility{
    {.id = 6, .name = "Visibility", .comment = "Видимость компонента в режиме запуска", .type = IN_BOOL,
     .multiLink = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kManaged, &kLeft, &kTop, &kWidth, &kHeight, &kVisibility};
constexpr orv::kit::Shape kShape{.displayName = "Менеджер стандартных свойств", .sides = {.left = true, .top = true},
                                 .width = 115, .height = 84, .version = 0x10000, .managerPin = false, .layout = kPins};

}  // namespace

class CORVStdPropertyManagerCtrl : public COrvBasicOle {
    ORV_DECLARE_MEMBERS()

public:
    CORVStdPropertyManagerCtrl() : COrvBasicOle(kShape) {}

    void AboutBox() { orv::glue::showAboutBox(); }

private:
    void OnLeft(std::int32_t v) { WriteNumber(DISPID_Left, v); }
    void OnTop(std::int32_t v) { WriteNumber(DISPID_Top, v); }
    void OnWidth(std::int32_t v) { WriteNumber(DISPID_Width, v); }
    void OnHeight(std::int32_t v) { WriteNumber(DISPID_Height, v); }
    void OnVisibility(const orv::kit::Arrival& a) {
        const bool visible = !a.array && a.valueType == VALUE_INT && a.value == 1;
        for (std::int32_t peer : Managed()) fire(EV_setCompPropertyBOOL, peer, DISPID_IsVisibleAtRunTime, visible);
    }
    void WriteNumber(orv::com::DispId property, std::int32_t number) {
        for (std::int32_t peer : Managed()) fire(EV_setCompPropertyLONG, peer, property, number);
    }
    // The components linked to the manager output, in a run only; the windows
    // first, as a link may go while the host writes.
    std::vector<std::int32_t> Managed() const {
        std::vector<std::int32_t> peers;
        if (!Running()) return peers;
        for (const linkInfoS& link : m_links)
            if (IsPin(link.ownPinId, kManaged)) peers.push_back(static_cast<std::int32_t>(link.peerWindow));
        return peers;
    }
};

ORV_BEGIN_MEMBERS(CORVStdPropertyManagerCtrl, COrvBasicOle)
ORV_ON(kLeft, OnLeft)
ORV_ON(kTop, OnTop)
ORV_ON(kWidth, OnWidth)
ORV_ON(kHeight, OnHeight)
ORV_ON(kVisibility, OnVisibility)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVStdPropertyManagerCtrl)

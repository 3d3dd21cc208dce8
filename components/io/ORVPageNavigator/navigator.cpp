// Page navigator: the integer 1 on the pulse pin, in a run and in edit mode
// alike, asks the host to bring the page named PageNameToGo to the top
// (GoToPage); a float 1.0 does not.
#include "framework/glue/module.h"
#include "framework/orvbasicole.h"

using namespace orv::proto;

namespace {

// Declared as Any, so the handler gets the whole arrival, value type included, and not a bare
// number; OnPulse needs that type to tell an integer from a float.
constexpr orv::kit::In<orv::kit::Any> kPulse{{.id = 1,
                                              .name = "Импульс",
                                              .comment = "Импульс перехода на другую страницу проекта",
                                              .y = 0.5f,
                                              .type = IN_BOOL,
                                              .value = VALUE_INT,
                                              .multiLink = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kPulse};
constexpr orv::kit::Shape kShape{.displayName = "Переход на страницу",
                                 .sides = {.left = true, .bottom = true},
                                 .width = 115,
                                 .height = 45,
                                 .version = 0x10000,
                                 .layout = kPins};

}  // namespace

class CORVPageNavigatorCtrl : public COrvBasicOle {
    ORV_DECLARE_MEMBERS()
    ORV_DECLARE_EVENT_MAP()

public:
    CORVPageNavigatorCtrl() : COrvBasicOle(kShape) {}

    void AboutBox() { orv::glue::showAboutBox(); }

    // Has no change handler: OnPulse reads it at the moment it fires, so a new name counts from
    // the next pulse.
    std::string pageName_;

protected:
    // Keeps no previous value and looks for no edge: three arrivals of integer 1 in a row fire the
    // event three times, while 0 or 2 does nothing. The name goes out as it stands, even when
    // empty. The single string argument must keep matching the one VT_BSTR the event map declares
    // for EV_GoToPage.
    void OnPulse(const orv::kit::Arrival& a) {
        if (a.valueType == VALUE_INT && a.value == 1) fire(EV_GoToPage, pageName_);
    }
};

ORV_BEGIN_MEMBERS(CORVPageNavigatorCtrl, COrvBasicOle)
ORV_ON(kPulse, OnPulse)
ORV_DISP_MEMBER(1, "PageNameToGo", pageName_, nullptr)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_BEGIN_EVENT_MAP(CORVPageNavigatorCtrl, COrvBasicOle)
ORV_EVENT(EV_GoToPage, "GoToPage", orv::com::VT_BSTR)
ORV_END_EVENT_MAP()

ORV_COMPONENT_CLASS(CORVPageNavigatorCtrl)

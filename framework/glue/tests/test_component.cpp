// The control of the test component libraries: a few members and an event.
#include "framework/glue/module.h"

namespace {

// Gives a client of the built library a way to see the glue from inside it: the module's identity
// and page list come back through ordinary dispatch calls.
class TestCtrl : public orv::com::Dispatch {
    ORV_DECLARE_DISPATCH_MAP()
    ORV_DECLARE_EVENT_MAP()
public:
    void AboutBox() { orv::glue::showAboutBox(); }
    std::int32_t Add(std::int32_t a, std::int32_t b) { return a + b; }
    std::string ProgId() { return orv::glue::identity().progId; }
    std::int32_t PageCount() { return static_cast<std::int32_t>(orv::glue::propertyPageIds().size()); }
    // The pointer itself goes out with the event, so a sink answers by writing into the caller's
    // variable. The id must match the event map's entry.
    void Ask(std::int32_t* view) { fire(103, view); }
};

ORV_BEGIN_DISPATCH_MAP(TestCtrl, orv::com::Dispatch)
    ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
    ORV_DISP_METHOD(1, "Add", Add)
    ORV_DISP_PROPERTY_GET(2, "ProgId", ProgId)
    ORV_DISP_METHOD(3, "PageCount", PageCount)
    ORV_DISP_METHOD(4, "Ask", Ask)
ORV_END_DISPATCH_MAP()

ORV_BEGIN_EVENT_MAP(TestCtrl, orv::com::Dispatch)
    ORV_EVENT(103, "defineView", VT_BYREF | VT_I4)
ORV_END_EVENT_MAP()

}  // namespace

ORV_COMPONENT_CLASS(TestCtrl)

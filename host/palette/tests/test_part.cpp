// The component of the palette tests' libraries: a box with one input and one output.
#include "framework/glue/module.h"
#include "framework/orvbasicole.h"

using namespace orv::proto;

namespace {

// Maps WM_CREATE alone; other messages fall through to the map of the base class.
class CPalPartCtrl : public COrvBasicOle {
    ORV_DECLARE_MESSAGE_MAP()

private:
    LRESULT OnCreate(WPARAM, LPARAM lParam) {
        // By the Windows convention -1 from WM_CREATE abandons the window, so the caption, size
        // and pins are set up only after the base has accepted it.
        if (OnCreateBase(reinterpret_cast<const orv::win::CreateParams*>(lParam), "Part") == -1) return -1;
        SetDefaultCaption("Part");
        SetStandardSize(80, 40, 80, 40, true);
        AddContactPin(1, "in", "", 0.0f, 0.5f, PIN_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false);
        AddContactPin(2, "out", "", 1.0f, 0.5f, PIN_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, false, false);
        return 0;
    }
};

ORV_BEGIN_MESSAGE_MAP(CPalPartCtrl, COrvBasicOle)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &CPalPartCtrl::OnCreate)
ORV_END_MESSAGE_MAP()

}  // namespace

ORV_COMPONENT_CLASS(CPalPartCtrl)

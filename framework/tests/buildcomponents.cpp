/*
 * Creates the windows of three small test components, each on a different build of the base. On
 * WM_CREATE each one runs the base creation first, then sets its caption and a 100 by 52 standard
 * size, and gets the same three pins from AddTestPins. The message maps also route channel notices
 * to the handlers that record them.
 */
#include "buildcomponents.h"

using namespace orv::proto;

namespace fwtest {

void AddTestPins(COrvBasicOle& c) {
    c.AddContactPin(1, "Вход", "значение", 0.0f, 0.5f, PIN_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false);
    c.AddContactPin(2, "Выход", "значение", 1.0f, 0.5f, PIN_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, false);
    c.AddPropertyManagerPin();
}

ORV_BEGIN_MESSAGE_MAP(ExtendedCtrl, COrvBasicOleExtended)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &ExtendedCtrl::OnCreate)
ORV_ON_MESSAGE(WM_ORV_CHANNELS_ADDED, &ExtendedCtrl::OnChannelsAddedMessage)
ORV_END_MESSAGE_MAP()

orv::win::LRESULT ExtendedCtrl::OnCreate(WPARAM, LPARAM lParam) {
    // For WM_CREATE lParam points to the creation parameters. Returning -1 makes window creation
    // fail, so no caption, size or pins are set after a failed base creation.
    if (OnCreateBase(reinterpret_cast<const orv::win::CreateParams*>(lParam), kDisplayName) == -1) return -1;
    // Keeps a caption that was set before the window existed, for example one loaded from a bag.
    SetCaptionIfEmpty(kDisplayName);
    SetStandardSize(100, 52, 0, 0, true);
    AddTestPins(*this);
    return 0;
}

ORV_BEGIN_MESSAGE_MAP(EarlierCtrl, COrvBasicOleEarlier)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &EarlierCtrl::OnCreate)
ORV_ON_MESSAGE(WM_ORV_CHANNELS_ADDED, &EarlierCtrl::OnAdded)
ORV_ON_MESSAGE(WM_ORV_CHANNELS_REMOVED, &EarlierCtrl::OnRemoved)
ORV_END_MESSAGE_MAP()

orv::win::LRESULT EarlierCtrl::OnCreate(WPARAM, LPARAM lParam) {
    if (OnCreateBase(reinterpret_cast<const orv::win::CreateParams*>(lParam), kDisplayName) == -1) return -1;
    SetCaptionIfEmpty(kDisplayName);
    SetStandardSize(100, 52, 0, 0, true);
    AddTestPins(*this);
    // Read only during creation, so a test must set wantsBuffers before it places the component.
    if (wantsBuffers) {
        buffers.RequestHostBuffers(*this);
        buffers.FillIndexRamp();
    }
    return 0;
}

ORV_BEGIN_MESSAGE_MAP(PlaybackCtrl, COrvBasicOlePlayback)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &PlaybackCtrl::OnCreate)
ORV_END_MESSAGE_MAP()

// Takes objects on its inputs, so it answers RefreshData4 itself.
ORV_BEGIN_DISPATCH_MAP(PlaybackCtrl, COrvBasicOlePlayback)
ORV_DISP_METHOD(DISPID_RefreshData4, "RefreshData4", RefreshData4)
ORV_END_DISPATCH_MAP()

orv::win::LRESULT PlaybackCtrl::OnCreate(WPARAM, LPARAM lParam) {
    if (OnCreateBase(reinterpret_cast<const orv::win::CreateParams*>(lParam), "Текущий уровень") == -1) return -1;
    SetDefaultCaption("Текущий уровень");
    SetStandardSize(100, 52, 0, 0, true);
    AddTestPins(*this);
    return 0;
}

}  // namespace fwtest

#pragma once
// The Server control: the control through which the host and the components
// reach the data server. It lives in its own library (libSRV.so), registered
// under the ProgID and CLSID below, and answers the data server's members by
// dispatch id over a session of the process's stand (process_stand.h).
//
// It is a control like any other (COleControl): a container creates it by
// class id, gives it its event sink and control id and creates its window:
//
//     auto srv = createControl(orv::dataserver::kServerProgId);
//     srv->SetClientSite(sink, 33999);
//     srv->CreateControlWindow(parent, {}, 33999);
//     srv->callMethod(2, &result);  // connect
//
// Members take a channel's position in the server's list; the float buffers of
// GetData (33), PutData (36) and GetEventData (109) are passed by reference
// (Variant::ref(float*), the first of count floats), as an address (VT_INT_PTR),
// or as a float array by reference, which is sized to the count. Texts of
// SetVirtualChannelInfo (42) may be passed by reference or by value.
//
// Event 1 (one I4, the new channel count) is fired on the window's thread
// whenever the server's channel list changes while the control is connected,
// and event 5 (ServerGone, one I4 0) once when the server goes away while it
// was connected; its property TellsWhenGone (kDispTellsWhenGone) reads true,
// so a container need not ask NumFileUsed over and over to learn it.
// Calls may come from any thread.

#include "platform/com/guid.h"

namespace orv::dataserver {

inline constexpr const char* kServerProgId = "SRV.SRVCtrl.1";
inline constexpr int kDispTellsWhenGone = 900;
inline constexpr const char* kServerClsidText = "{F563E0CD-C570-411B-BE7E-8C45A1702895}";
inline constexpr orv::com::Guid kServerClsid{0xF563E0CD, 0xC570, 0x411B, {0xBE, 0x7E, 0x8C, 0x45, 0xA1, 0x70, 0x28, 0x95}};

}  // namespace orv::dataserver

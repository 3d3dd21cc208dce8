/*
 * Gives tests components that record what reaches them over links. Creation sets up the pins;
 * afterwards a value is stored and, while passOn holds, sent on from pin 2, whereas an array is
 * only noted.
 */
#include "testcomponents.h"

using namespace orv::proto;

namespace fwtest {

ORV_BEGIN_MESSAGE_MAP(RelayCtrl, COrvBasicOle)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &RelayCtrl::OnCreate)
ORV_END_MESSAGE_MAP()

orv::win::LRESULT RelayCtrl::OnCreate(WPARAM, LPARAM lParam) {
    // Read only here, so serverReader must be set before the window is created.
    if (serverReader) EnableServerConnection();
    if (OnCreateBase(reinterpret_cast<const orv::win::CreateParams*>(lParam), "Реле") == -1) return -1;
    SetDefaultCaption("Реле");
    SetOffsets(true, true, false, true);
    SetStandardSize(100, 60, 0, 0, true);
    AddContactPin(1, "Вход", "значение", 0.0f, 0.5f, PIN_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false);
    AddContactPin(2, "Выход", "значение", 1.0f, 0.5f, PIN_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, false);
    AddPropertyManagerPin();
    return 0;
}

std::int32_t RelayCtrl::RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text,
                                    std::int32_t value, std::int32_t valueType) {
    COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    // Recorded before sending, since a feedback loop can re-enter here before the send returns.
    received.push_back({sender, pinId, text, value, valueType});
    if (passOn) SendValueToLinks(2, text, value, valueType);
    return 0;
}

std::int32_t RelayCtrl::RefreshData2(std::int32_t, std::int32_t pinId, const std::string&, orv::com::IntPtr data,
                                     std::int32_t count, std::int32_t) {
    arrays.emplace_back(pinId, count);
    const float* p = orv::com::fromIntPtr<const float>(data);
    // An empty array is still listed but leaves both values as they were; {1, 2, 3} gives 1 and 3.
    if (count > 0) {
        firstArrayValue = p[0];
        lastArrayValue = p[count - 1];
    }
    return 0;
}

// Calls through this map bypass received and passOn; a direct virtual call still runs the relay's
// RefreshData.
ORV_BEGIN_DISPATCH_MAP(OwnRefreshCtrl, RelayCtrl)
ORV_DISP_METHOD(DISPID_RefreshData, "RefreshData", MyRefreshData)
ORV_END_DISPATCH_MAP()

std::int32_t OwnRefreshCtrl::MyRefreshData(std::int32_t, std::int32_t, const std::string&, std::int32_t value,
                                           std::int32_t) {
    ownValues.push_back(value);
    return 0;
}

}  // namespace fwtest

#pragma once
// The log control: the host's message window. It lives in its own library
// (libOrvWindowsLog.so) under the CLSID below; its ProgID is this system's own.
//
//   1  AddMessage(I4 type, I4 event id, BSTR text)   1 error, 2 warning, 4 information
//
// Messages go to the process's log (hostLog()), which the host's log pane
// shows and which keeps them in its file. Calls may come from any thread.

#include <cstdint>
#include <string>

#include "platform/com/guid.h"
#include "platform/ole/olecontrol.h"

namespace orv::log {

inline constexpr const char* kLogProgId = "ORVLOG.OrvWindowsLogCtrl.1";
inline constexpr const char* kLogClsidText = "{D1394A2C-0FEB-46AC-8058-B7B2BCD1AC5E}";
inline constexpr com::Guid kLogClsid{0xD1394A2C, 0x0FEB, 0x46AC, {0x80, 0x58, 0xB7, 0xB2, 0xBC, 0xD1, 0xAC, 0x5E}};

class LogControl : public COleControl {
    ORV_DECLARE_DISPATCH_MAP()

public:
    void AddMessage(std::int32_t type, std::int32_t eventId, const std::string& text);
};

}  // namespace orv::log

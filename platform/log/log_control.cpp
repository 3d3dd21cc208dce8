/*
 * Passes dispatch id 1 on to the process-wide log; the signed event id keeps its bits, so
 * 0xC0020008 survives the cast.
 */
#include "platform/log/log_control.h"

#include "platform/log/log_model.h"

namespace orv::log {

ORV_BEGIN_DISPATCH_MAP(LogControl, COleControl)
ORV_DISP_METHOD(1, "AddMessage", AddMessage)
ORV_END_DISPATCH_MAP()

void LogControl::AddMessage(std::int32_t type, std::int32_t eventId, const std::string& text) {
    hostLog().addMessage(type, static_cast<std::uint32_t>(eventId), text);
}

}  // namespace orv::log

// The log control's library, created by class id like any control.

#include "platform/log/log_control.h"
#include "platform/unit/control_plugin.h"

ORV_CONTROL_LIBRARY(orv::log::LogControl, orv::log::kLogClsid, orv::log::kLogProgId, "OrvWindowsLog Control")

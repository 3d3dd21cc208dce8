// The serial-port control's library, created by class id like any control.

#include "platform/serial/commcontrol.h"
#include "platform/unit/control_plugin.h"

ORV_CONTROL_LIBRARY(orv::serial::CommControl, orv::serial::kCommClsid, orv::serial::kCommProgId, "Serial Port Control")

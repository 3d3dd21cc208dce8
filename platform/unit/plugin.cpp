// The Unit control's library, created by class id like any control.

#include "platform/unit/control_plugin.h"
#include "platform/unit/unit_control.h"

ORV_CONTROL_LIBRARY(orv::unit::UnitControl, orv::unit::kUnitClsid, orv::unit::kUnitProgId, "Unit Control")

// The path control's library, created by class id like any control.

#include "platform/path/path_control.h"
#include "platform/unit/control_plugin.h"

ORV_CONTROL_LIBRARY(orv::path::PathControl, orv::path::kPathClsid, orv::path::kPathProgId, "OrvPath Control")

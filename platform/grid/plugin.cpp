// The grid control's library, created by class id like any control.

#include "platform/grid/grid_control.h"
#include "platform/unit/control_plugin.h"

ORV_CONTROL_LIBRARY(orv::grid::GridControl, orv::grid::kGridClsid, orv::grid::kGridProgId, "Grid Control")

/*
 * Declares the ORV M4 device wholly through the shared macro, with type code 17.
 */
#include "components/daq/common/device.h"

ORV_DAQ_DEVICE(CORV_M4Ctrl, orv::daq::Model{.typeCode = 17, .name = "ORV M4", .version = 0x10000})

ORV_COMPONENT_CLASS(CORV_M4Ctrl)

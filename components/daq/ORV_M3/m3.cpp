/*
 * Declares the ORV M3 device wholly through the shared macro, with type code 16.
 */
#include "components/daq/common/device.h"

ORV_DAQ_DEVICE(CORV_M3Ctrl, orv::daq::Model{.typeCode = 16, .name = "ORV M3", .version = 0x10000})

ORV_COMPONENT_CLASS(CORV_M3Ctrl)

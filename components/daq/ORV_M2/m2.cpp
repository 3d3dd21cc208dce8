/*
 * Declares the ORV M2 device wholly through the shared macro, with type code 10.
 */
#include "components/daq/common/device.h"

ORV_DAQ_DEVICE(CORV_M2Ctrl, orv::daq::Model{.typeCode = 10, .name = "ORV M2", .version = 0x10000})

ORV_COMPONENT_CLASS(CORV_M2Ctrl)

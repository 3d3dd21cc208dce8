/*
 * Declares the ORV NA device wholly through the shared macro, with type code 15.
 */
#include "components/daq/common/device.h"

ORV_DAQ_DEVICE(CORV_NACtrl, orv::daq::Model{.typeCode = 15, .name = "ORV NA", .version = 0x30000})

ORV_COMPONENT_CLASS(CORV_NACtrl)

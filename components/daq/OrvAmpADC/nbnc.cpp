#include "components/daq/common/device.h"

// The sheet names the NC; only the switch to run reads the serial number.
ORV_DAQ_DEVICE(COrvAmpADCCtrl, orv::daq::Model{.typeCode = 14,
                                               .name = "ORV NB/NC",
                                               .version = 0x10000,
                                               .sheetName = "ORV NC",
                                               .serialOnRunOnly = true})

ORV_COMPONENT_CLASS(COrvAmpADCCtrl)

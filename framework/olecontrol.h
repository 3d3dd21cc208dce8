#pragma once
// Moved to the platform layer; kept while callers move over.
#include "platform/ole/olecontrol.h"

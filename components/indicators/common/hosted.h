#pragma once
// The base of the components that host a Qt widget (orv::ind::CHosted) is
// the widgets' one (components/widgets/common/hosted.h); this name is kept
// for the components that include it from here.
#include "components/widgets/common/hosted.h"

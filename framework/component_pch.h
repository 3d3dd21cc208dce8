// What nearly every component library's sources read first: the component
// base and its kit, the module glue and the standard headers under them. The
// build precompiles it once and every component library reuses it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/glue/module.h"
#include "framework/kit.h"
#include "framework/orvbasicole.h"

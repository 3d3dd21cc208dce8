#pragma once
// The code page's converters live in platform/text/cp1251.h; this name is kept for the
// components that still include it.
#include "platform/text/cp1251.h"

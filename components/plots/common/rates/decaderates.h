#pragma once
// The rates a data-server oscilloscope offers for its "FreqRange" property:
// the rate of the stand's channel 0 and its decimations by 10, 100, …, each
// shown as "%.3f"; a text names the decade whose rate it shows.

#include <cmath>
#include <string>

#include "platform/dtu/dtu.h"

namespace orv::plots {

// The rate of the given decade of rate0, "%.3f".
inline std::string DecadeRateText(float rate0, int decade) {
    return orv::dtu::FormatNumber(double(rate0 / std::pow(10.0f, float(decade))), "%.3f");
}

// The first of the decades 0 … decades − 1 whose rate text is text; 0 when none is.
inline int DecadeOfRateText(float rate0, const std::string& text, int decades) {
    for (int d = 0; d < decades; ++d)
        if (DecadeRateText(rate0, d) == text) return d;
    return 0;
}

}  // namespace orv::plots

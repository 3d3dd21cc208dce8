#pragma once
// Edge analysis of a pulse signal held in an array: a threshold band with
// hysteresis (upper = level + width/2, lower = level - width/2) and a
// two-state detector. The first element only sets the start state (high when
// above upper); after it, in the low state an element above upper is a rising
// edge, in the high state an element below lower a falling edge; elements
// inside the band change nothing.

#include <vector>

namespace arrays {

struct EdgeBand {
    float level = 0;
    float width = 0;
    bool falling = false;  // the edges asked for: rising (false) or falling (true)
};

// Pulse widths in samples: with rising edges asked for, from each rising edge
// to the falling edge after it; with falling edges, from each falling edge to
// the rising edge after it. Appended to out in order.
void PulseWidths(const float* x, int n, const EdgeBand& band, std::vector<float>& out);

// Edge durations in samples: for each edge of the kind asked for at k, from
// the nearest element before k beyond the edge's start level to the first
// element after k beyond its end level, the levels being hi = max - 0.1 (max -
// min) and lo = min + 0.1 (hi - min) of the whole array. Appended in order.
void EdgeDurations(const float* x, int n, const EdgeBand& band, std::vector<float>& out);

// The number of edges of the kind asked for.
int EdgeCount(const float* x, int n, const EdgeBand& band);

}  // namespace arrays

#include "components/arrays/common/edges.h"

#include <algorithm>

#include "components/arrays/common/vectors.h"

namespace arrays {

namespace {

// Runs the detector over x[1..n-1], calling edge(index, rising) at every edge.
// A pulse train's edges come at random: the detector itself takes no branch
// on a sample (it writes each index and keeps it only at an edge), and the
// edges found in a block of samples are handed on after the block.
template <class F>
void Detect(const float* x, int n, const EdgeBand& band, F&& edge) {
    if (n < 1) return;
    const float upper = band.level + band.width * 0.5f;
    const float lower = band.level - band.width * 0.5f;
    bool high = x[0] > upper;
    // Edges alternate: the first is a fall when the start is high.
    bool nextRising = !high;
    constexpr int kBlock = 4096;
    int at[kBlock];
    for (int from = 1; from < n; from += kBlock) {
        const int to = std::min(n, from + kBlock);
        int count = 0;
        for (int i = from; i < to; ++i) {
            const bool below = x[i] < lower, above = x[i] > upper;
            const bool flip = (high & below) | (!high & above);
            at[count] = i;
            count += flip;
            high ^= flip;
        }
        for (int j = 0; j < count; ++j) {
            edge(at[j], nextRising);
            nextRising = !nextRising;
        }
    }
}

}  // namespace

void PulseWidths(const float* x, int n, const EdgeBand& band, std::vector<float>& out) {
    int rise = -1, fall = -1;
    Detect(x, n, band, [&](int i, bool rising) {
        if (rising) {
            rise = i;
            if (band.falling && fall >= 0) out.push_back(static_cast<float>(rise - fall));
        } else {
            fall = i;
            if (!band.falling && rise >= 0) out.push_back(static_cast<float>(fall - rise));
        }
    });
}

void EdgeDurations(const float* x, int n, const EdgeBand& band, std::vector<float>& out) {
    if (n < 1) return;
    const Extreme mx = MaxOf(x, n), mn = MinOf(x, n);
    const float hi = mx.value - 0.1f * (mx.value - mn.value);
    const float lo = mn.value + 0.1f * (hi - mn.value);
    Detect(x, n, band, [&](int k, bool rising) {
        if (rising == band.falling) return;
        // A rise runs from below lo to above hi, a fall from above hi to below lo.
        auto beyondEnd = [&](float v) { return rising ? v > hi : v < lo; };
        auto beyondStart = [&](float v) { return rising ? v < lo : v > hi; };
        int far = -1, near = -1;
        for (int j = k + 1; j < n; ++j)
            if (beyondEnd(x[j])) {
                far = j;
                break;
            }
        for (int j = k - 1; j >= 0; --j)
            if (beyondStart(x[j])) {
                near = j;
                break;
            }
        if (far >= 0 && near >= 0) out.push_back(static_cast<float>(far - near));
    });
}

int EdgeCount(const float* x, int n, const EdgeBand& band) {
    int count = 0;
    Detect(x, n, band, [&](int, bool rising) { count += rising != band.falling ? 1 : 0; });
    return count;
}

}  // namespace arrays

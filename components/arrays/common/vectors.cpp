#include "components/arrays/common/vectors.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace arrays {

void Reverse(const float* x, int n, float* y) { std::reverse_copy(x, x + n, y); }

void Difference(const float* x, int n, float* y) {
    for (int i = 0; i + 1 < n; ++i) y[i] = x[i + 1] - x[i];
}

void Integrate(const float* x, int n, float dt, float* y) {
    if (n < 1) return;
    y[0] = 0.0f;
    const double half = static_cast<double>(dt) * 0.5;
    for (int i = 1; i < n; ++i)
        y[i] = static_cast<float>(static_cast<double>(y[i - 1]) + (static_cast<double>(x[i - 1]) + x[i]) * half);
}

float Mean(const float* x, int n) {
    if (n < 1) return 0.0f;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += x[i];
    return static_cast<float>(sum / n);
}

float Sum(const float* x, int n) {
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += x[i];
    return static_cast<float>(sum);
}

float StdDev(const float* x, int n) {
    if (n < 2) return 0.0f;
    double mean = 0.0;
    for (int i = 0; i < n; ++i) mean += x[i];
    mean /= n;
    double squares = 0.0;
    for (int i = 0; i < n; ++i) {
        const double d = x[i] - mean;
        squares += d * d;
    }
    return static_cast<float>(std::sqrt(squares / (n - 1)));
}

namespace {
template <class Better>
Extreme ExtremeOf(const float* x, int n, Better better) {
    Extreme e;
    if (n < 1) return e;
    int i = 0;
    while (i < n - 1 && std::isnan(x[i])) ++i;
    e = {x[i], i};
    for (++i; i < n; ++i)
        if (better(x[i], e.value)) e = {x[i], i};
    return e;
}
}  // namespace

Extreme MaxOf(const float* x, int n) {
    return ExtremeOf(x, n, [](float a, float b) { return a > b; });
}
Extreme MinOf(const float* x, int n) {
    return ExtremeOf(x, n, [](float a, float b) { return a < b; });
}

float Spread(const float* x, int n) {
    return static_cast<float>(static_cast<double>(MaxOf(x, n).value) - MinOf(x, n).value);
}

int ExceedIndex(const float* x, int n, float level) {
    for (int k = 0; k + 1 < n; ++k)
        if (x[k] >= level && x[k + 1] >= level) return k;
    return -1;
}

float OscillatingRms(const float* x, int n, std::vector<float>& work) {
    if (n < 2) return 0.0f;
    const float mid = (MinOf(x, n).value + MaxOf(x, n).value) * 0.5f;
    // The first crossing of mid, forward.
    bool up = x[0] > mid;
    int start = -1;
    for (int i = 1; i < n; ++i)
        if ((x[i] > mid) != up) {
            start = i;
            up = x[i] > mid;
            break;
        }
    // The last crossing in the same direction, backward.
    bool later = x[n - 1] > mid;
    int end = -1;
    for (int j = n - 2; j >= 0; --j) {
        if (x[j] > mid) {
            if (!up)
                later = true;
            else if (!later) {
                end = j;
                break;
            }
        } else {
            if (up)
                later = false;
            else if (later) {
                end = j;
                break;
            }
        }
    }
    const int len = end - start;
    const float* stretch = x;
    int m = n;
    float centre = mid;
    if (len > n / 3) {
        stretch = x + start;
        m = len;
        centre = Mean(stretch, m);
    }
    work.assign(stretch, stretch + m);
    AddInPlace(work.data(), m, -centre);
    return StdDev(work.data(), m);
}

void AddInPlace(float* y, int n, float c) {
    for (int i = 0; i < n; ++i) y[i] += c;
}

void ScaleInPlace(float* y, int n, float c) {
    for (int i = 0; i < n; ++i) y[i] *= c;
}

void Abs(const float* x, int n, float* y) {
    for (int i = 0; i < n; ++i) y[i] = std::fabs(x[i]);
}

namespace {
constexpr float kLog10OfE = 0.434294481903251827651f;
}

void Decibels(const float* x, int n, float reference, float factor, float* y) {
    const float inverse = 1.0f / reference;
    for (int i = 0; i < n; ++i) {
        const float v = x[i] < reference ? reference : x[i];
        y[i] = factor * (std::log(v * inverse) * kLog10OfE);
    }
}

void Restrict(const float* x, int n, float level, float width, bool toLevel, float* y) {
    const float upper = level + width * 0.5f;
    const float lower = level - width * 0.5f;
    for (int i = 0; i < n; ++i) {
        const float v = upper < x[i] ? upper : x[i];
        y[i] = v < lower ? lower : v;
    }
    if (!toLevel) return;
    for (int i = 0; i < n; ++i) {
        const float v = y[i];
        y[i] = ((v == upper) | (v == lower)) ? level : v;
    }
}

void WithConstant(const float* x, int n, ConstOp op, float k, float* y) {
    switch (op) {
    case ConstOp::Add:
        for (int i = 0; i < n; ++i) y[i] = x[i] + k;
        return;
    case ConstOp::Subtract:
        for (int i = 0; i < n; ++i) y[i] = x[i] - k;
        return;
    case ConstOp::Multiply:
        for (int i = 0; i < n; ++i) y[i] = x[i] * k;
        return;
    case ConstOp::Divide: {
        const float inverse = 1.0f / k;
        for (int i = 0; i < n; ++i) y[i] = x[i] * inverse;
        return;
    }
    case ConstOp::ConstPowElement: {
        // k^x = e^(x ln k) for a positive k; pow keeps its own rules for the rest.
        if (k > 0.0f && std::isfinite(k)) {
            const double lnk = std::log(static_cast<double>(k));
            for (int i = 0; i < n; ++i) y[i] = static_cast<float>(std::exp(x[i] * lnk));
        } else {
            for (int i = 0; i < n; ++i) y[i] = static_cast<float>(std::pow(static_cast<double>(k), x[i]));
        }
        return;
    }
    case ConstOp::ElementPowConst:
        for (int i = 0; i < n; ++i) y[i] = static_cast<float>(std::pow(static_cast<double>(x[i]), k));
        return;
    case ConstOp::LogBaseConst: {
        const double inverse = 1.0 / std::log(static_cast<double>(k));
        for (int i = 0; i < n; ++i) y[i] = static_cast<float>(std::log(static_cast<double>(x[i])) * inverse);
        return;
    }
    }
}

bool Histogram(const float* x, int n, float start, float finish, int b, bool norm, float* counts, float* centres) {
    // Bands need a finite range: an infinite one has no width to cut.
    if (!(start < finish) || !std::isfinite(start) || !std::isfinite(finish) || b < 1) return false;
    const float w = (finish - start) / static_cast<float>(b);
    std::fill(counts, counts + b, 0.0f);
    // A range wider than a float holds (near the float's limits) is cut in
    // double precision; every other range in float, as it always was.
    const bool wide = !std::isfinite(w) || !(w > 0.0f);
    const double wd = (static_cast<double>(finish) - static_cast<double>(start)) / static_cast<double>(b);
    for (int k = 0; k < b; ++k)
        centres[k] = wide ? static_cast<float>(start + wd * static_cast<double>(k) + wd * 0.5)
                          : start + w * static_cast<float>(k) + w * 0.5f;
    for (int i = 0; i < n; ++i) {
        const float v = x[i];
        if (!(v > start && v < finish)) continue;
        const double band = wide ? (static_cast<double>(v) - start) / wd : static_cast<double>((v - start) / w);
        // Strictly inside the range, so the band is at least 0; rounding may
        // carry a value just below the end to b. Checked before the cast.
        const int k = !(band >= 0.0) ? 0 : band >= static_cast<double>(b) ? b - 1 : static_cast<int>(band);
        counts[k] += 1.0f;
    }
    if (norm && n > 0) ScaleInPlace(counts, b, 1.0f / static_cast<float>(n));
    return true;
}

namespace {
// Keys whose unsigned order is the floats' order.
std::uint32_t KeyOf(float f) {
    const auto u = std::bit_cast<std::uint32_t>(f);
    return (u & 0x80000000u) ? ~u : (u | 0x80000000u);
}
float FloatOf(std::uint32_t k) {
    return std::bit_cast<float>((k & 0x80000000u) ? (k & 0x7FFFFFFFu) : ~k);
}
}  // namespace

void Sorter::Sort(const float* x, float* y, int n, bool descending) {
    if (n <= 0) return;
    const auto sn = static_cast<std::size_t>(n);
    if (keys_.size() < sn) {
        keys_.resize(sn);
        scratch_.resize(sn);
    }
    // Descending: the complemented keys sort ascending.
    const std::uint32_t flip = descending ? 0xFFFFFFFFu : 0u;
    constexpr int kBits = 11, kBuckets = 1 << kBits;
    static thread_local std::uint32_t counts[3][kBuckets];
    std::memset(counts, 0, sizeof counts);
    // The numbers' keys from the front of keys_, the NaNs' bits from its back
    // (they have no place in an order): the two never meet.
    std::uint32_t* keys = keys_.data();
    std::size_t m = 0, back = sn;
    for (std::size_t i = 0; i < sn; ++i) {
        const float v = x[i];
        if (std::isnan(v)) {
            keys[--back] = std::bit_cast<std::uint32_t>(v);
            continue;
        }
        const std::uint32_t k = KeyOf(v) ^ flip;
        keys[m++] = k;
        ++counts[0][k & (kBuckets - 1)];
        ++counts[1][(k >> kBits) & (kBuckets - 1)];
        ++counts[2][k >> (2 * kBits)];
    }
    // A pass whose digit every key shares moves nothing.
    int passes[3], count = 0;
    for (int pass = 0; pass < 3; ++pass) {
        const int shift = pass * kBits;
        if (m == 0 || counts[pass][(keys[0] >> shift) & (kBuckets - 1)] != m) passes[count++] = pass;
    }
    std::uint32_t* from = keys;
    std::uint32_t* to = scratch_.data();
    for (int p = 0; p < count; ++p) {
        const int pass = passes[p];
        std::uint32_t sum = 0;
        for (auto& c : counts[pass]) {
            const std::uint32_t here = c;
            c = sum;
            sum += here;
        }
        const int shift = pass * kBits;
        std::uint32_t* slot = counts[pass];
        if (p + 1 == count) {
            // The last pass puts the floats in their places at once (x is read by now).
            for (std::size_t i = 0; i < m; ++i) {
                const std::uint32_t k = from[i];
                y[slot[(k >> shift) & (kBuckets - 1)]++] = FloatOf(k ^ flip);
            }
        } else {
            for (std::size_t i = 0; i < m; ++i) {
                const std::uint32_t k = from[i];
                to[slot[(k >> shift) & (kBuckets - 1)]++] = k;
            }
            // The NaNs' end of keys_ is never written: the passes fill [0, m).
            std::swap(from, to);
        }
    }
    if (count == 0)
        for (std::size_t i = 0; i < m; ++i) y[i] = FloatOf(from[i] ^ flip);
    for (std::size_t i = m; i < sn; ++i) y[i] = std::bit_cast<float>(keys[sn - 1 - (i - m)]);
}

// ---- running median -------------------------------------------------------------------

void MedianFilter::Run(const float* x, int n, int w, float* y) {
    if (w % 2 == 0) --w;
    if (w <= 1 || w >= n) {
        std::memmove(y, x, sizeof(float) * static_cast<std::size_t>(std::max(n, 0)));
        return;
    }
    const int h = w / 2;
    if (w == 3) {
        // The common window: the median of three by comparisons.
        y[0] = x[0];
        for (int i = 1; i + 1 < n; ++i) {
            const float a = x[i - 1], b = x[i], c = x[i + 1];
            y[i] = std::max(std::min(a, b), std::min(std::max(a, b), c));
        }
        y[n - 1] = x[n - 1];
        return;
    }
    std::memcpy(y, x, sizeof(float) * static_cast<std::size_t>(h));
    Start(x, w);
    y[h] = values_[static_cast<std::size_t>(low_[0])];
    for (int i = h + 1; i + h < n; ++i) {
        // The window moves by one: the element leaving it gives its slot to the one entering.
        Replace((i - h - 1) % w, x[i + h]);
        y[i] = values_[static_cast<std::size_t>(low_[0])];
    }
    std::memcpy(y + (n - h), x + (n - h), sizeof(float) * static_cast<std::size_t>(h));
}

void MedianFilter::Start(const float* x, int w) {
    const auto sw = static_cast<std::size_t>(w);
    values_.assign(x, x + w);
    where_.resize(sw);
    inHigh_.resize(sw);
    order_.resize(sw);
    for (int i = 0; i < w; ++i) order_[static_cast<std::size_t>(i)] = i;
    std::sort(order_.begin(), order_.end(), [this](int a, int b) { return Less(a, b); });
    // The lower half plus the median, largest first, is a max-heap; the upper
    // half, smallest first, a min-heap.
    const int lowCount = w / 2 + 1;
    low_.clear();
    high_.clear();
    for (int i = lowCount - 1; i >= 0; --i) {
        const int slot = order_[static_cast<std::size_t>(i)];
        where_[static_cast<std::size_t>(slot)] = static_cast<int>(low_.size());
        inHigh_[static_cast<std::size_t>(slot)] = 0;
        low_.push_back(slot);
    }
    for (int i = lowCount; i < w; ++i) {
        const int slot = order_[static_cast<std::size_t>(i)];
        where_[static_cast<std::size_t>(slot)] = static_cast<int>(high_.size());
        inHigh_[static_cast<std::size_t>(slot)] = 1;
        high_.push_back(slot);
    }
}

void MedianFilter::Place(std::vector<int>& heap, int at, int slot) {
    heap[static_cast<std::size_t>(at)] = slot;
    where_[static_cast<std::size_t>(slot)] = at;
}

void MedianFilter::SiftUp(std::vector<int>& heap, bool maxHeap, int at) {
    const int slot = heap[static_cast<std::size_t>(at)];
    while (at > 0) {
        const int parent = (at - 1) / 2;
        const int p = heap[static_cast<std::size_t>(parent)];
        if (!(maxHeap ? Less(p, slot) : Less(slot, p))) break;
        Place(heap, at, p);
        at = parent;
    }
    Place(heap, at, slot);
}

void MedianFilter::SiftDown(std::vector<int>& heap, bool maxHeap, int at) {
    const int size = static_cast<int>(heap.size());
    const int slot = heap[static_cast<std::size_t>(at)];
    for (;;) {
        int child = 2 * at + 1;
        if (child >= size) break;
        const int c0 = heap[static_cast<std::size_t>(child)];
        if (child + 1 < size) {
            const int c1 = heap[static_cast<std::size_t>(child + 1)];
            if (maxHeap ? Less(c0, c1) : Less(c1, c0)) ++child;
        }
        const int c = heap[static_cast<std::size_t>(child)];
        if (!(maxHeap ? Less(slot, c) : Less(c, slot))) break;
        Place(heap, at, c);
        at = child;
    }
    Place(heap, at, slot);
}

void MedianFilter::Replace(int slot, float v) {
    const auto s = static_cast<std::size_t>(slot);
    values_[s] = v;
    const bool high = inHigh_[s] != 0;
    std::vector<int>& heap = high ? high_ : low_;
    SiftUp(heap, !high, where_[s]);
    SiftDown(heap, !high, where_[s]);
    // One element changed, so at most the two tops are out of order.
    if (!high_.empty() && Less(high_[0], low_[0])) {
        const int a = low_[0], b = high_[0];
        inHigh_[static_cast<std::size_t>(a)] = 1;
        inHigh_[static_cast<std::size_t>(b)] = 0;
        Place(low_, 0, b);
        Place(high_, 0, a);
        SiftDown(low_, true, 0);
        SiftDown(high_, false, 0);
    }
}

}  // namespace arrays

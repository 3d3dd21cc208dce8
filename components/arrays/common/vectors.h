#pragma once
// Element-wise and whole-array operations on 32-bit floats, the arithmetic of
// the array blocks. x is the input of n elements, y the output; the two never
// overlap unless a routine says it works in place. Nothing here allocates
// except MedianFilter, once per window length, and nothing needs Qt.

#include <cstdint>
#include <vector>

namespace arrays {

// y[i] = x[n-1-i].
void Reverse(const float* x, int n, float* y);
// y[i] = x[i+1] - x[i], n-1 values (none for n below 2).
void Difference(const float* x, int n, float* y);
// The trapezoid running integral: y[0] = 0, y[i] = y[i-1] + (x[i-1] + x[i]) * dt / 2,
// each step in double precision and stored as a float.
void Integrate(const float* x, int n, float dt, float* y);
// The arithmetic mean (summed in double precision); 0 for n below 1.
float Mean(const float* x, int n);
// The sum, accumulated in double precision.
float Sum(const float* x, int n);
// The sample standard deviation: the divisor is n - 1 (0 for n below 2).
float StdDev(const float* x, int n);

// An extreme element and the first index that holds it (NaN elements are
// passed over unless every element is NaN).
struct Extreme {
    float value = 0;
    int index = 0;
};
Extreme MaxOf(const float* x, int n);
Extreme MinOf(const float* x, int n);
// max - min, the difference in double precision stored as a float.
float Spread(const float* x, int n);
// The first k with x[k] and x[k+1] both at or above level; -1 when none.
int ExceedIndex(const float* x, int n, float level);
// The RMS value of the oscillating part: the standard deviation of the
// stretch between the first and the last crossing of the middle level (the
// whole array when that stretch is a third of it or less), less its centre.
// work is the one working copy.
float OscillatingRms(const float* x, int n, std::vector<float>& work);
// y[i] += c, in place.
void AddInPlace(float* y, int n, float c);
// y[i] *= c, in place.
void ScaleInPlace(float* y, int n, float c);
// y[i] = |x[i]|.
void Abs(const float* x, int n, float* y);
// y[i] = factor * log10(max(x[i], reference) / reference), reference above 0.
void Decibels(const float* x, int n, float reference, float factor, float* y);
// x limited to [level - width/2, level + width/2]; with toLevel every element
// at either bound becomes level.
void Restrict(const float* x, int n, float level, float width, bool toLevel, float* y);

// The operations with a constant k, in their option order.
enum class ConstOp { Add, Subtract, Multiply, Divide, ConstPowElement, ElementPowConst, LogBaseConst };
void WithConstant(const float* x, int n, ConstOp op, float k, float* y);

// A histogram of b bands over (start, finish), both limits excluded: counts
// in counts[0..b-1], band centres in centres[0..b-1]; with norm the counts are
// divided by n (every element, also those outside the range). A value whose
// band computes to b through rounding falls into the last band. A range near
// the float's limits is cut in double precision. False, and nothing written,
// when the range is not finite and rising or b is below 1.
bool Histogram(const float* x, int n, float start, float finish, int b, bool norm, float* counts, float* centres);

// Sorts floats, descending or ascending, NaN elements at the end in the
// order they came: a radix sort on the floats' bits (three passes of 11 bits,
// a pass whose digit all elements share left out) whose scratch stays for the
// next call. The n elements of x go sorted into y, which may be x itself.
class Sorter {
public:
    void Sort(const float* x, float* y, int n, bool descending);
    void Sort(float* y, int n, bool descending) { Sort(y, y, n, descending); }

private:
    std::vector<std::uint32_t> keys_, scratch_;
};

// A running median over a window of odd length w, the window centred on each
// element; the first and last w/2 elements pass unchanged. An even length is
// taken as the odd one below it; 0 and 1 copy the input. Two heaps over the
// window (a max-heap of its lower half, a min-heap of its upper half) give
// each step in O(log w). The storage stays for the next call of the same or a
// smaller window.
class MedianFilter {
public:
    // y gets n values; needs w below n (else y is a copy of x).
    void Run(const float* x, int n, int w, float* y);

private:
    void Start(const float* x, int w);
    void Replace(int slot, float v);
    bool Less(int a, int b) const { return values_[static_cast<std::size_t>(a)] < values_[static_cast<std::size_t>(b)]; }
    void SiftUp(std::vector<int>& heap, bool maxHeap, int at);
    void SiftDown(std::vector<int>& heap, bool maxHeap, int at);
    void Place(std::vector<int>& heap, int at, int slot);

    std::vector<float> values_;  // the window, by slot (ring order)
    std::vector<int> low_;       // max-heap of slots: the lower half and the median
    std::vector<int> high_;      // min-heap of slots: the upper half
    std::vector<int> where_;     // slot -> index in its heap
    std::vector<std::uint8_t> inHigh_;  // slot -> which heap
    std::vector<int> order_;     // scratch of the first window
};

}  // namespace arrays

/*
 * Turns each transform request into a shared FFTW plan and runs that plan on the arrays at hand.
 * PlanFor looks a plan up by its shape in a process-wide table and makes it on first use. The free
 * functions do this on every call, the fixed-length classes once in their constructors, and
 * FftWorkspace only when the length or arrays of a kind change. Running takes no lock, because it
 * uses FFTW's new-array execute calls. Envelope and CrossCorrelation are built on a workspace the
 * caller lends them, and overwrite its buffers.
 */
#include "platform/dsp/fft.h"

#include <fftw3.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <tuple>

namespace corvane::dsp {

namespace {

// The values also index FftWorkspace's last_ array of four entries, so a further kind needs a
// larger array there.
enum Kind { kRealForward, kRealInverse, kComplexForward, kComplexInverse };

// FFTW in one precision: its planners, its new-array runs and its allocator.
template <class T>
struct Fftw;

template <>
struct Fftw<double> {
    using Plan = fftw_plan;
    using Complex = fftw_complex;
    // Part of the table's key. Plans are stored as untyped pointers, so this number is what keeps
    // a float plan from being handed to double code.
    static constexpr int kPrecision = 2;
    // For both real kinds a is the complex side, whichever way the transform runs, and b is
    // unused. The complex kinds ignore real and go from a to b.
    static Plan Make(Kind kind, int n, double* real, Complex* a, Complex* b, unsigned flags) {
        switch (kind) {
            case kRealForward: return fftw_plan_dft_r2c_1d(n, real, a, flags);
            case kRealInverse: return fftw_plan_dft_c2r_1d(n, a, real, flags);
            case kComplexForward: return fftw_plan_dft_1d(n, a, b, FFTW_FORWARD, flags);
            default: return fftw_plan_dft_1d(n, a, b, FFTW_BACKWARD, flags);
        }
    }
    static void RunR2c(Plan p, double* in, Complex* out) { fftw_execute_dft_r2c(p, in, out); }
    static void RunC2r(Plan p, Complex* in, double* out) { fftw_execute_dft_c2r(p, in, out); }
    static void RunC2c(Plan p, Complex* in, Complex* out) { fftw_execute_dft(p, in, out); }
    // FFTW only inspects the address here, so a complex array may be passed as a pointer to its
    // real type.
    static int Alignment(const void* p) { return fftw_alignment_of(static_cast<double*>(const_cast<void*>(p))); }
    static void* Allocate(std::size_t bytes) { return fftw_malloc(bytes); }
    static void Free(void* p) { fftw_free(p); }
};

template <>
struct Fftw<float> {
    using Plan = fftwf_plan;
    using Complex = fftwf_complex;
    // The same wrapper over the fftwf_ functions; the two specialisations must offer the same
    // members, since the templates below use either.
    static constexpr int kPrecision = 1;
    static Plan Make(Kind kind, int n, float* real, Complex* a, Complex* b, unsigned flags) {
        switch (kind) {
            case kRealForward: return fftwf_plan_dft_r2c_1d(n, real, a, flags);
            case kRealInverse: return fftwf_plan_dft_c2r_1d(n, a, real, flags);
            case kComplexForward: return fftwf_plan_dft_1d(n, a, b, FFTW_FORWARD, flags);
            default: return fftwf_plan_dft_1d(n, a, b, FFTW_BACKWARD, flags);
        }
    }
    static void RunR2c(Plan p, float* in, Complex* out) { fftwf_execute_dft_r2c(p, in, out); }
    static void RunC2r(Plan p, Complex* in, float* out) { fftwf_execute_dft_c2r(p, in, out); }
    static void RunC2c(Plan p, Complex* in, Complex* out) { fftwf_execute_dft(p, in, out); }
    static int Alignment(const void* p) { return fftwf_alignment_of(static_cast<float*>(const_cast<void*>(p))); }
    static void* Allocate(std::size_t bytes) { return fftwf_malloc(bytes); }
    static void Free(void* p) { fftwf_free(p); }
};

// A plan runs on new arrays of its length only when they are in place or
// not as its own were, and aligned as its own were: those make its shape.
struct Shape {
    int precision, kind;
    std::size_t n;
    bool inPlace;
    int alignIn, alignOut;
    // Compares all six fields. Leaving one out would make two different shapes equal and run a
    // plan on arrays it was not made for.
    bool operator<(const Shape& o) const {
        return std::tie(precision, kind, n, inPlace, alignIn, alignOut) <
               std::tie(o.precision, o.kind, o.n, o.inPlace, o.alignIn, o.alignOut);
    }
};

// Every plan of the process, kept to its end. The planner is FFTW's one
// part that may not run on two threads at once.
struct Plans {
    // Held shared to search the table and exclusively to plan and insert, so it guards both the
    // map and FFTW's planner.
    std::shared_mutex mutex;
    std::map<Shape, const void*> byShape;
};

Plans& AllPlans() {
    // Never destroyed: a worker may still transform while the process ends.
    static Plans* plans = new Plans;
    return *plans;
}

// Finds or makes the plan for this kind, length and pair of arrays. The returned pointer stays
// valid for the life of the process, as no entry is ever removed, so callers may keep it without
// the lock.
template <class T>
const void* PlanFor(Kind kind, std::size_t n, const void* in, void* out) {
    using F = Fftw<T>;
    // FFTW's basic planner takes the length as an int, so a larger one must be refused before the
    // cast below.
    if (n == 0 || n > static_cast<std::size_t>(INT_MAX)) throw std::bad_array_new_length();
    // Two separate double arrays of 1024 points, both with alignment 0, give {2, kRealForward,
    // 1024, false, 0, 0}. Any later pair with that key shares the plan.
    const Shape shape{F::kPrecision, kind, n, in == out, F::Alignment(in), F::Alignment(out)};
    Plans& plans = AllPlans();
    {
        std::shared_lock lock(plans.mutex);
        if (auto it = plans.byShape.find(shape); it != plans.byShape.end()) return it->second;
    }
    std::unique_lock lock(plans.mutex);
    // A shared lock cannot be upgraded, so it was released first. Another thread may have made the
    // same plan in between, hence the second search.
    if (auto it = plans.byShape.find(shape); it != plans.byShape.end()) return it->second;
    // FFTW_ESTIMATE plans without touching the arrays, so the caller's own
    // serve for planning and give the plan their alignment.
    void* a = const_cast<void*>(in);
    typename F::Plan plan = nullptr;
    const int len = static_cast<int>(n);
    switch (kind) {
        case kRealForward:
            plan = F::Make(kind, len, static_cast<T*>(a), static_cast<typename F::Complex*>(out), nullptr, FFTW_ESTIMATE);
            break;
        case kRealInverse:
            // On the inverse the real array is the output, so the two arguments change places
            // against the forward case.
            plan = F::Make(kind, len, static_cast<T*>(out), static_cast<typename F::Complex*>(a), nullptr, FFTW_ESTIMATE);
            break;
        default:
            plan = F::Make(kind, len, nullptr, static_cast<typename F::Complex*>(a),
                           static_cast<typename F::Complex*>(out), FFTW_ESTIMATE);
            break;
    }
    // Nothing has been stored at this point, so a later request for the same shape tries again.
    if (!plan) throw std::bad_alloc();
    plans.byShape.emplace(shape, plan);
    return plan;
}

// T must be the precision the plan was made with; the untyped pointer carries no check.
template <class T>
typename Fftw<T>::Plan AsPlan(const void* p) {
    return static_cast<typename Fftw<T>::Plan>(const_cast<void*>(p));
}

// The standard lays std::complex<T> out as two adjacent T, real part first, which is FFTW's own
// complex layout.
template <class T>
auto* Raw(std::complex<T>* c) {
    return reinterpret_cast<typename Fftw<T>::Complex*>(c);
}

}  // namespace

// The empty transform returns before PlanFor, which throws on zero. The const_cast only satisfies
// FFTW's signature: an out-of-place real-to-complex run preserves its input by default.
template <class T>
void FftRealForward(std::size_t n, const T* in, std::complex<T>* out) {
    if (n == 0) return;
    const void* plan = PlanFor<T>(kRealForward, n, in, out);
    Fftw<T>::RunR2c(AsPlan<T>(plan), const_cast<T*>(in), Raw(out));
}

template <class T>
void FftRealInverse(std::size_t n, std::complex<T>* in, T* out) {
    if (n == 0) return;
    const void* plan = PlanFor<T>(kRealInverse, n, in, out);
    Fftw<T>::RunC2r(AsPlan<T>(plan), Raw(in), out);
}

// Equal pointers select an in-place plan. Otherwise the arrays must not overlap, since only in ==
// out is told apart.
template <class T>
void FftComplexForward(std::size_t n, const std::complex<T>* in, std::complex<T>* out) {
    if (n == 0) return;
    const void* plan = PlanFor<T>(kComplexForward, n, in, out);
    Fftw<T>::RunC2c(AsPlan<T>(plan), Raw(const_cast<std::complex<T>*>(in)), Raw(out));
}

template <class T>
void FftComplexInverse(std::size_t n, const std::complex<T>* in, std::complex<T>* out) {
    if (n == 0) return;
    const void* plan = PlanFor<T>(kComplexInverse, n, in, out);
    Fftw<T>::RunC2c(AsPlan<T>(plan), Raw(const_cast<std::complex<T>*>(in)), Raw(out));
}

// Takes the shared lock because another thread may be inserting. The same length counts again for
// another precision, placement or alignment.
std::size_t FftPlansMade() {
    Plans& plans = AllPlans();
    std::shared_lock lock(plans.mutex);
    return plans.byShape.size();
}

namespace {
// Strips std::complex, so that a buffer of either element type finds the FFTW allocator of its
// precision.
template <class T>
struct Base {
    using Type = T;
};
template <class T>
struct Base<std::complex<T>> {
    using Type = T;
};
}  // namespace

template <class T>
FftBuffer<T>::~FftBuffer() {
    Fftw<typename Base<T>::Type>::Free(data_);
}

template <class T>
T* FftBuffer<T>::Ensure(std::size_t n) {
    if (size_ < n) {
        using F = Fftw<typename Base<T>::Type>;
        // The old array goes before the new one is requested, so both never exist at once, and
        // clearing the fields leaves an empty buffer if allocation fails. Ensure(100) then
        // Ensure(60) keeps the array; Ensure(101) replaces it and invalidates earlier pointers.
        F::Free(data_);
        data_ = nullptr;
        size_ = 0;
        // FFTW's allocator gives every buffer the same alignment, so the plans
        // made on one buffer run on another.
        data_ = static_cast<T*>(F::Allocate(sizeof(T) * n));
        if (!data_) throw std::bad_alloc();
        size_ = n;
    }
    return data_;
}

template <class T>
RealFft<T>::RealFft(std::size_t n) : n_(n), in_(n), out_(n / 2 + 1) {
    // The buffers are never resized afterwards, so the plan keeps fitting them. Length 0 has no
    // plan, and run() then does nothing.
    plan_ = n ? PlanFor<T>(kRealForward, n, in_.data(), out_.data()) : nullptr;
}

template <class T>
void RealFft<T>::run() {
    if (plan_) Fftw<T>::RunR2c(AsPlan<T>(plan_), in_.data(), Raw(out_.data()));
}

// The n real values share storage with n/2 + 1 bins. For n = 8 that is 5 bins, or 10 reals, of
// which the last two are padding for the result.
template <class T>
RealFftInPlace<T>::RealFftInPlace(std::size_t n) : n_(n), data_(n / 2 + 1) {
    plan_ = n ? PlanFor<T>(kRealForward, n, data_.data(), data_.data()) : nullptr;
}

template <class T>
void RealFftInPlace<T>::run() {
    if (plan_) Fftw<T>::RunR2c(AsPlan<T>(plan_), input(), Raw(data_.data()));
}

template <class T>
RealInverseFft<T>::RealInverseFft(std::size_t n) : n_(n), in_(n / 2 + 1), out_(n) {
    plan_ = n ? PlanFor<T>(kRealInverse, n, in_.data(), out_.data()) : nullptr;
}

// The run overwrites in_, so the bins must be filled again before another run, even for the same
// spectrum.
template <class T>
void RealInverseFft<T>::run() {
    if (plan_) Fftw<T>::RunC2r(AsPlan<T>(plan_), Raw(in_.data()), out_.data());
}

template <class T>
const void* FftWorkspace<T>::Plan(int kind, std::size_t n, const void* in, void* out) {
    LastPlan& last = last_[kind];
    // Matching addresses imply matching alignment and placement, so the stored plan still fits.
    // Alternating between two lengths misses each time and goes back to the shared table.
    if (last.plan && last.n == n && last.in == in && last.out == out) return last.plan;
    last = {n, in, out, PlanFor<T>(static_cast<Kind>(kind), n, in, out)};
    return last.plan;
}

template <class T>
void FftWorkspace<T>::ForwardReal(int n) {
    if (n <= 0) return;
    // This returns the array the caller filled through Real(n). If it had to grow here, the
    // samples would be lost, so Real must be asked for at least n beforehand.
    T* in = Real(n);
    Complex* out = Spectrum(n / 2 + 1);
    Fftw<T>::RunR2c(AsPlan<T>(Plan(kRealForward, Count(n), in, out)), in, Raw(out));
}

template <class T>
void FftWorkspace<T>::InverseReal(int n) {
    if (n <= 0) return;
    Complex* in = Spectrum(n / 2 + 1);
    T* r = Real(n);
    Fftw<T>::RunC2r(AsPlan<T>(Plan(kRealInverse, Count(n), in, r)), Raw(in), r);
    // FFTW's forward and inverse together multiply by n; for n = 4 each sample is scaled by 0.25.
    const T scale = T(1) / static_cast<T>(n);
    for (int i = 0; i < n; ++i) r[i] *= scale;
}

template <class T>
void FftWorkspace<T>::ForwardComplex(int n) {
    if (n <= 0) return;
    // One array serves as input and output, so the values the caller stored are replaced by their
    // transform.
    Complex* v = Values(n);
    Fftw<T>::RunC2c(AsPlan<T>(Plan(kComplexForward, Count(n), v, v)), Raw(v), Raw(v));
}

template <class T>
void FftWorkspace<T>::InverseComplex(int n) {
    if (n <= 0) return;
    Complex* v = Values(n);
    Fftw<T>::RunC2c(AsPlan<T>(Plan(kComplexInverse, Count(n), v, v)), Raw(v), Raw(v));
    const T scale = T(1) / static_cast<T>(n);
    for (int i = 0; i < n; ++i) v[i] *= scale;
}

// bit_width counts the bits up to the highest one set: 1000 needs 10 and gives 9, 1024 needs 11
// and gives 10. Zero would give -1.
int Log2Floor(int n) { return std::bit_width(static_cast<unsigned>(n)) - 1; }

// Needs n2 >= n, as the tail from n to n2 is zeroed. All of x is read before y is written, so they
// may be the same array.
void Envelope(FftWorkspace<float>& fft, const float* x, int n, int n2, float* y) {
    using Complex = FftWorkspace<float>::Complex;
    Complex* z = fft.Values(n2);
    for (int i = 0; i < n; ++i) z[i] = {x[i], 0.0f};
    std::fill(z + n, z + n2, Complex{});
    fft.ForwardComplex(n2);
    // The analytic signal's multiplier, laid out on the padded length: the
    // positive frequencies doubled, the negative ones dropped.
    z = fft.Values(n2);
    // Bins 0 and half keep their weight, having no separate negative counterpart. With n2 = 8,
    // bins 1 to 3 are doubled, 0 and 4 stay, and 5 to 7 are cleared.
    const int half = n2 / 2;
    for (int k = 1; k < half; ++k) z[k] *= 2.0f;
    std::fill(z + half + 1, z + n2, Complex{});
    fft.InverseComplex(n2);
    z = fft.Values(n2);
    for (int i = 0; i < n; ++i) y[i] = std::abs(z[i]);
}

void CrossCorrelation(FftWorkspace<float>& fft, const float* a, const float* b, int n, float* y) {
    using Complex = FftWorkspace<float>::Complex;
    // Padded to a power of two of at least 2n, the circular correlation has no wrap.
    const int len = 1 << (Log2Floor(2 * n - 1) + 1);
    // For n = 1000, Log2Floor(1999) is 10, so len is 2048 and there are 1025 bins. For n = 1024,
    // len is exactly 2n. n must be at least 1.
    const int bins = len / 2 + 1;
    float* r = fft.Real(len);
    std::memcpy(r, b, sizeof(float) * static_cast<std::size_t>(n));
    std::fill(r + n, r + len, 0.0f);
    fft.ForwardReal(len);
    // The next forward transform reuses the workspace's Real and Spectrum buffers, so b's spectrum
    // has to be set aside first.
    Complex* second = fft.Second(bins);
    std::copy(fft.Spectrum(bins), fft.Spectrum(bins) + bins, second);
    r = fft.Real(len);
    std::memcpy(r, a, sizeof(float) * static_cast<std::size_t>(n));
    std::fill(r + n, r + len, 0.0f);
    fft.ForwardReal(len);
    Complex* s = fft.Spectrum(bins);
    // Conjugating b's spectrum turns the product into a correlation instead of a convolution.
    // Conjugating a's instead would reverse the lags.
    for (int k = 0; k < bins; ++k) s[k] *= std::conj(second[k]);
    fft.InverseReal(len);
    r = fft.Real(len);
    // Lag -n has no overlap; lags -(n-1) .. -1 sit at the end of the circle.
    y[0] = 0.0f;
    // With n = 3 and len = 8, lags -2 and -1 come from r[6] and r[7] into y[1] and y[2], and lags
    // 0 to 2 from r[0] to r[2] into y[3] to y[5].
    for (int lag = -(n - 1); lag < n; ++lag) y[n + lag] = r[lag >= 0 ? lag : len + lag];
}

// The template bodies exist only in this source file, so other sources can link just the types
// instantiated here. A new template function declared in the header needs its own line in this
// list.
#define CORVANE_DSP_FFT_FOR(T)                                                                      \
    template void FftRealForward<T>(std::size_t, const T*, std::complex<T>*);                       \
    template void FftRealInverse<T>(std::size_t, std::complex<T>*, T*);                             \
    template void FftComplexForward<T>(std::size_t, const std::complex<T>*, std::complex<T>*);      \
    template void FftComplexInverse<T>(std::size_t, const std::complex<T>*, std::complex<T>*);      \
    template class FftBuffer<T>;                                                                    \
    template class FftBuffer<std::complex<T>>;                                                      \
    template class RealFft<T>;                                                                      \
    template class RealFftInPlace<T>;                                                               \
    template class RealInverseFft<T>;                                                               \
    template class FftWorkspace<T>;
CORVANE_DSP_FFT_FOR(float)
CORVANE_DSP_FFT_FOR(double)
#undef CORVANE_DSP_FFT_FOR

}  // namespace corvane::dsp

/*
 * Runs single-precision FFTW transforms in buffers that the Fft object owns, and builds an
 * envelope and a cross-correlation on them. A caller asks for a buffer, fills it, runs the
 * transform and fetches the result from the buffer it lands in. Plans are made on first use for
 * each kind and length, then reused. Buffers grow on demand and lose their contents when they do,
 * so each must be requested at full size before it is filled.
 */
#include "components/arrays/common/fft/fft.h"

#include <fftw3.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace arrays {

namespace {
enum Kind { kForwardReal, kInverseReal, kForwardComplex, kInverseComplex };
}

struct Fft::Plan {
    int kind = 0;
    int n = 0;
    fftwf_plan plan = nullptr;
};

Fft::Fft() = default;

Fft::~Fft() {
    for (Plan* p : plans_) {
        fftwf_destroy_plan(p->plan);
        delete p;
    }
    fftwf_free(real_.data);
    fftwf_free(spectrum_.data);
    fftwf_free(values_.data);
    fftwf_free(second_.data);
}

template <class T>
T* Fft::Ensure(Buffer<T>& b, std::size_t n) {
    // Growing frees the old block without copying it, so pointers handed out earlier for this
    // buffer become invalid.
    if (b.size < n) {
        fftwf_free(b.data);
        // FFTW's allocator gives every buffer the same alignment, so plans
        // made on one buffer run on another.
        b.data = static_cast<T*>(fftwf_malloc(sizeof(T) * n));
        b.size = n;
    }
    return b.data;
}

float* Fft::Real(int n) { return Ensure(real_, static_cast<std::size_t>(n)); }
Fft::Complex* Fft::Spectrum(int count) { return Ensure(spectrum_, static_cast<std::size_t>(count)); }
Fft::Complex* Fft::Values(int n) { return Ensure(values_, static_cast<std::size_t>(n)); }
Fft::Complex* Fft::Second(int n) { return Ensure(second_, static_cast<std::size_t>(n)); }

Fft::Plan& Fft::PlanFor(int kind, int n) {
    for (Plan* p : plans_)
        if (p->kind == kind && p->n == n) return *p;
    auto* p = new Plan{kind, n, nullptr};
    auto complexValues = [&] { return reinterpret_cast<fftwf_complex*>(Values(n)); };
    switch (kind) {
    case kForwardReal:
        // The caller has already filled the input by now. FFTW_ESTIMATE leaves the arrays
        // untouched while planning; a measuring flag would overwrite them.
        p->plan = fftwf_plan_dft_r2c_1d(n, Real(n), reinterpret_cast<fftwf_complex*>(Spectrum(n / 2 + 1)),
                                        FFTW_ESTIMATE);
        break;
    case kInverseReal:
        p->plan = fftwf_plan_dft_c2r_1d(n, reinterpret_cast<fftwf_complex*>(Spectrum(n / 2 + 1)), Real(n),
                                        FFTW_ESTIMATE);
        break;
    case kForwardComplex:
        // Both calls yield the same pointer, so this is an in-place plan, as it must be for the
        // in-place execution later.
        p->plan = fftwf_plan_dft_1d(n, complexValues(), complexValues(), FFTW_FORWARD, FFTW_ESTIMATE);
        break;
    default: p->plan = fftwf_plan_dft_1d(n, complexValues(), complexValues(), FFTW_BACKWARD, FFTW_ESTIMATE); break;
    }
    plans_.push_back(p);
    return *p;
}

void Fft::ForwardReal(int n) {
    Plan& p = PlanFor(kForwardReal, n);
    fftwf_execute_dft_r2c(p.plan, Real(n), reinterpret_cast<fftwf_complex*>(Spectrum(n / 2 + 1)));
}

void Fft::InverseReal(int n) {
    Plan& p = PlanFor(kInverseReal, n);
    // The complex-to-real transform overwrites its input: the spectrum is spent.
    fftwf_execute_dft_c2r(p.plan, reinterpret_cast<fftwf_complex*>(Spectrum(n / 2 + 1)), Real(n));
    // FFTW's transforms are unscaled: forward then inverse multiplies the data by n, which this
    // factor undoes.
    const float scale = 1.0f / static_cast<float>(n);
    float* r = Real(n);
    for (int i = 0; i < n; ++i) r[i] *= scale;
}

void Fft::ForwardComplex(int n) {
    Plan& p = PlanFor(kForwardComplex, n);
    auto* v = reinterpret_cast<fftwf_complex*>(Values(n));
    fftwf_execute_dft(p.plan, v, v);
}

void Fft::InverseComplex(int n) {
    Plan& p = PlanFor(kInverseComplex, n);
    auto* v = reinterpret_cast<fftwf_complex*>(Values(n));
    fftwf_execute_dft(p.plan, v, v);
    const float scale = 1.0f / static_cast<float>(n);
    Complex* c = Values(n);
    for (int i = 0; i < n; ++i) c[i] *= scale;
}

// Needs n of at least 1; 8 and 9 both give 3.
int Log2Floor(int n) { return std::bit_width(static_cast<unsigned>(n)) - 1; }

// Needs n2 even and no less than n; only the first n magnitudes are written, the padding's are
// dropped.
void Envelope(Fft& fft, const float* x, int n, int n2, float* y) {
    using Complex = Fft::Complex;
    Complex* z = fft.Values(n2);
    for (int i = 0; i < n; ++i) z[i] = {x[i], 0.0f};
    std::fill(z + n, z + n2, Complex{});
    fft.ForwardComplex(n2);
    // The analytic signal's multiplier, laid out on the padded length: the
    // positive frequencies doubled, the negative ones dropped.
    z = fft.Values(n2);
    const int half = n2 / 2;
    // Bins 0 and half keep weight 1. With n2 = 8, bins 1 to 3 double, 5 to 7 clear, and 0 and 4
    // stay.
    for (int k = 1; k < half; ++k) z[k] *= 2.0f;
    std::fill(z + half + 1, z + n2, Complex{});
    fft.InverseComplex(n2);
    z = fft.Values(n2);
    for (int i = 0; i < n; ++i) y[i] = std::abs(z[i]);
}

// Writes 2n values: y[n + lag] is the sum of a[i + lag] * b[i] over the overlap, so lag 0 sits at
// y[n].
void CrossCorrelation(Fft& fft, const float* a, const float* b, int n, float* y) {
    using Complex = Fft::Complex;
    // Padded to a power of two of at least 2n, the circular correlation has no wrap.
    const int len = 1 << (Log2Floor(2 * n - 1) + 1);
    const int bins = len / 2 + 1;
    float* r = fft.Real(len);
    std::memcpy(r, b, sizeof(float) * static_cast<std::size_t>(n));
    std::fill(r + n, r + len, 0.0f);
    fft.ForwardReal(len);
    Complex* second = fft.Second(bins);
    // The next forward transform overwrites the spectrum buffer, so b's bins are set aside first.
    std::copy(fft.Spectrum(bins), fft.Spectrum(bins) + bins, second);
    r = fft.Real(len);
    std::memcpy(r, a, sizeof(float) * static_cast<std::size_t>(n));
    std::fill(r + n, r + len, 0.0f);
    fft.ForwardReal(len);
    Complex* s = fft.Spectrum(bins);
    for (int k = 0; k < bins; ++k) s[k] *= std::conj(second[k]);
    fft.InverseReal(len);
    r = fft.Real(len);
    // Lag -n has no overlap; lags -(n-1) .. -1 sit at the end of the circle.
    y[0] = 0.0f;
    // With n = 4 and len = 8, lag -3 reads r[5] into y[1], and lag 3 reads r[3] into y[7].
    for (int lag = -(n - 1); lag < n; ++lag) y[n + lag] = r[lag >= 0 ? lag : len + lag];
}

}  // namespace arrays

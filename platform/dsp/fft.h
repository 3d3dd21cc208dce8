#pragma once
// Fourier transforms through FFTW, in single and double precision: the one
// place the system plans and runs them.
//
// A plan is made once for each length and shape (real forward, real inverse,
// complex forward, complex inverse; in place or not; the arrays' alignment)
// and kept for the rest of the process, whoever asks for it. Making a plan is
// serialised; running one is not, so any number of threads transform at
// once, each on arrays of its own.
//
// The plain transforms are not scaled: a forward transform and then the
// inverse one give n times the input. FftWorkspace's inverse transforms
// divide by n.

#include <complex>
#include <cstddef>

namespace corvane::dsp {

// The transforms of n points on arrays the caller holds (any alignment; an
// FftBuffer's run fastest). T is float or double.
//   FftRealForward:    n real values -> bins 0 .. n/2 (in is left as it was)
//   FftRealInverse:    bins 0 .. n/2 -> n real values (in is spent)
//   FftComplexForward, FftComplexInverse: n complex values, in == out allowed
template <class T>
void FftRealForward(std::size_t n, const T* in, std::complex<T>* out);
template <class T>
void FftRealInverse(std::size_t n, std::complex<T>* in, T* out);
template <class T>
void FftComplexForward(std::size_t n, const std::complex<T>* in, std::complex<T>* out);
template <class T>
void FftComplexInverse(std::size_t n, const std::complex<T>* in, std::complex<T>* out);

// How many plans the process has made so far (each length and shape once).
std::size_t FftPlansMade();

// An array aligned as FFTW's vector code wants it; it only grows.
template <class T>
class FftBuffer {
public:
    FftBuffer() = default;
    explicit FftBuffer(std::size_t n) { Ensure(n); }
    ~FftBuffer();
    FftBuffer(const FftBuffer&) = delete;
    FftBuffer& operator=(const FftBuffer&) = delete;

    // At least n values (what it held is lost when it grows).
    T* Ensure(std::size_t n);
    T* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    T* data_ = nullptr;
    std::size_t size_ = 0;
};

// One real transform of a fixed length: fill input(), run(), read bins 0 .. n/2.
template <class T>
class RealFft {
public:
    explicit RealFft(std::size_t n);
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    std::size_t size() const { return n_; }
    T* input() { return in_.data(); }
    const std::complex<T>* bins() const { return out_.data(); }
    void run();

private:
    std::size_t n_;
    FftBuffer<T> in_;
    FftBuffer<std::complex<T>> out_;
    const void* plan_;
};

// The same transform in place: fill input() (n values), run(), read bins
// 0 .. n/2 from the same array; the input is spent. One array instead of two
// keeps a long frame's transform within far less cache, which FFTW's in-place
// plans for long lengths turn into a much shorter run.
template <class T>
class RealFftInPlace {
public:
    explicit RealFftInPlace(std::size_t n);
    RealFftInPlace(const RealFftInPlace&) = delete;
    RealFftInPlace& operator=(const RealFftInPlace&) = delete;

    std::size_t size() const { return n_; }
    T* input() { return reinterpret_cast<T*>(data_.data()); }
    const std::complex<T>* bins() const { return data_.data(); }
    void run();

private:
    std::size_t n_;
    FftBuffer<std::complex<T>> data_;  // n/2 + 1 bins, the n values before the run
    const void* plan_;
};

// One inverse real transform of a fixed length: bins 0 .. n/2 in input(),
// run(), n samples in output(), n times those whose transform they are.
template <class T>
class RealInverseFft {
public:
    explicit RealInverseFft(std::size_t n);
    RealInverseFft(const RealInverseFft&) = delete;
    RealInverseFft& operator=(const RealInverseFft&) = delete;

    std::size_t size() const { return n_; }
    std::complex<T>* input() { return in_.data(); }
    const T* output() const { return out_.data(); }
    // The input is spent.
    void run();

private:
    std::size_t n_;
    FftBuffer<std::complex<T>> in_;
    FftBuffer<T> out_;
    const void* plan_;
};

// Transforms of any length on buffers that grow to the largest length asked
// and stay, so a steady stream of arrays allocates nothing. The inverse
// transforms divide by their length, so that forward then inverse returns the
// input.
template <class T>
class FftWorkspace {
public:
    using Complex = std::complex<T>;

    // Real input of n samples and its n/2 + 1 coefficients: fill Real(n),
    // then ForwardReal(n) leaves the coefficients in Spectrum().
    T* Real(int n) { return real_.Ensure(Count(n)); }
    Complex* Spectrum(int count) { return spectrum_.Ensure(Count(count)); }
    void ForwardReal(int n);
    // The n/2 + 1 coefficients in Spectrum() to n samples in Real() (scaled
    // by 1/n); the coefficients are spent.
    void InverseReal(int n);

    // n complex values, transformed in place.
    Complex* Values(int n) { return values_.Ensure(Count(n)); }
    void ForwardComplex(int n);
    void InverseComplex(int n);  // scaled by 1/n

    // A second complex buffer of n values (for a product of two spectra).
    Complex* Second(int n) { return second_.Ensure(Count(n)); }

private:
    static std::size_t Count(int n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }
    // The plan each kind of transform last ran with, and on what: a steady
    // stream of one length runs without looking its plan up again.
    struct LastPlan {
        std::size_t n = 0;
        const void* in = nullptr;
        const void* out = nullptr;
        const void* plan = nullptr;
    };
    const void* Plan(int kind, std::size_t n, const void* in, void* out);
    FftBuffer<T> real_;
    FftBuffer<Complex> spectrum_, values_, second_;
    LastPlan last_[4];
};

// |hilbert(x zero-padded to n2)| for the first n samples: the envelope of n
// samples, n2 the power of two above n.
void Envelope(FftWorkspace<float>& fft, const float* x, int n, int n2, float* y);

// The cross-correlation of a and b (n each) for the lags -n .. n-1, in that
// order: y[n + lag] = sum over i of a[i + lag] * b[i]; 2n values.
void CrossCorrelation(FftWorkspace<float>& fft, const float* a, const float* b, int n, float* y);

// The largest power-of-two exponent whose power is at most n (n >= 1).
int Log2Floor(int n);

}  // namespace corvane::dsp

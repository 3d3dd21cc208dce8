#pragma once
// Fourier transforms of power-of-two lengths in single precision (FFTW): the
// plan of each length is made once and kept, the buffers grow to the largest
// length asked and stay, so a steady stream of arrays allocates nothing.
// Forward transforms are not scaled; the inverse ones divide by their length,
// so that forward then inverse returns the input.

#include <complex>
#include <vector>

namespace arrays {

class Fft {
public:
    Fft();
    ~Fft();
    Fft(const Fft&) = delete;
    Fft& operator=(const Fft&) = delete;

    using Complex = std::complex<float>;

    // Real input of n samples and its n/2 + 1 coefficients: fill Real(n),
    // then ForwardReal(n) leaves the coefficients in Spectrum().
    float* Real(int n);
    Complex* Spectrum(int count);
    void ForwardReal(int n);
    // The n/2 + 1 coefficients in Spectrum() to n samples in Real() (scaled by 1/n).
    void InverseReal(int n);

    // n complex values, transformed in place.
    Complex* Values(int n);
    void ForwardComplex(int n);
    void InverseComplex(int n);  // scaled by 1/n

    // A second complex buffer of n values (for a product of two spectra).
    Complex* Second(int n);

private:
    struct Plan;
    Plan& PlanFor(int kind, int n);

    template <class T>
    struct Buffer {
        T* data = nullptr;
        std::size_t size = 0;
    };
    template <class T>
    T* Ensure(Buffer<T>& b, std::size_t n);

    Buffer<float> real_;
    Buffer<Complex> spectrum_, values_, second_;
    std::vector<Plan*> plans_;
};

// |hilbert(x zero-padded to n2)| for the first n samples: the envelope of n
// samples, n2 the power of two above n.
void Envelope(Fft& fft, const float* x, int n, int n2, float* y);

// The cross-correlation of a and b (n each) for the lags -n .. n-1, in that
// order: y[n + lag] = sum over i of a[i + lag] * b[i]; 2n values.
void CrossCorrelation(Fft& fft, const float* a, const float* b, int n, float* y);

// The largest power-of-two exponent whose power is at most n (n >= 1).
int Log2Floor(int n);

}  // namespace arrays

// The least-squares fit of y = f(x) to Y (the first input) and X (the second) of one length:
// each form is a straight line v = k u + q in transformed variables. The
// fitted values go out first, then X.
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "components/arrays/common/pair.h"
#include "framework/glue/module.h"

using namespace orv::proto;

// The C library's vector forms of log and exp, four doubles at a time (AVX2).
extern "C" __m256d _ZGVdN4v_log(__m256d);
extern "C" __m256d _ZGVdN4v_exp(__m256d);

namespace {

// Whether the processor runs the vector forms.
bool HasAvx2() {
    static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return avx2;
}

__attribute__((target("avx2,fma"))) void LogsAvx2(const float* x, double* out, int n) {
    int i = 0;
    for (; i + 4 <= n; i += 4) _mm256_storeu_pd(out + i, _ZGVdN4v_log(_mm256_cvtps_pd(_mm_loadu_ps(x + i))));
    for (; i < n; ++i) out[i] = std::log(static_cast<double>(x[i]));
}

__attribute__((target("avx2,fma"))) void ScaledPowersAvx2(const double* u, double k, double scale, float* out, int n) {
    const __m256d kk = _mm256_set1_pd(k), ss = _mm256_set1_pd(scale);
    int i = 0;
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(out + i, _mm256_cvtpd_ps(_mm256_mul_pd(ss, _ZGVdN4v_exp(_mm256_mul_pd(kk, _mm256_loadu_pd(u + i))))));
    for (; i < n; ++i) out[i] = static_cast<float>(scale * std::exp(k * u[i]));
}

// out[i] = ln x[i] in double precision.
void Logs(const float* x, double* out, int n) {
    if (HasAvx2()) return LogsAvx2(x, out, n);
    for (int i = 0; i < n; ++i) out[i] = std::log(static_cast<double>(x[i]));
}

// out[i] = scale · e^(k · u[i]): the power form's x^k from ln x.
void ScaledPowers(const double* u, double k, double scale, float* out, int n) {
    if (HasAvx2()) return ScaledPowersAvx2(u, k, scale, out, n);
    for (int i = 0; i < n; ++i) out[i] = static_cast<float>(scale * std::exp(k * u[i]));
}

constexpr orv::kit::In<orv::kit::Floats> kY{{.id = 1, .name = "{ Y }", .comment = "Массив Y", .multiLink = true}};
constexpr orv::kit::In<orv::kit::Floats> kX{{.id = 2, .name = "{ Х }", .comment = "Массив X", .multiLink = true}};
constexpr orv::kit::Out<orv::kit::Floats> kFitted{{.id = 3,
                                                   .name = "{ Y }",
                                                   .comment = "Выходной массив",
                                                   .multiLink = true,
                                                   .hostMark = true}};
constexpr orv::kit::Out<orv::kit::Floats> kXOut{{.id = 4,
                                                 .name = "{ X }",
                                                 .comment = "Размерность массива",
                                                 .multiLink = true,
                                                 .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kY, &kX, &kFitted, &kXOut};
constexpr arrays::AnalyzerSpec kSpec{.shape = arrays::AnalyzerShape("МНК", true, true, kPins), .buffers = 2};
constexpr const char* kForms[] = {"Линейная",        "Степенная",           "Показательная", "Дробно-линейная",
                                  "Дробно-рациональная", "Логарифмическая", "Гиперболическая"};
enum Form { Linear, Power, Exponential, FractionalLinear, FractionalRational, Logarithmic, Hyperbolic };
}  // namespace

class COrvArrayAnalyzerLSFitCtrl : public arrays::CArrayPairAnalyzer {
    ORV_DECLARE_MEMBERS()

public:
    COrvArrayAnalyzerLSFitCtrl() : CArrayPairAnalyzer(kSpec) {}

    void Pair(const float* y, int m, const float* x, int k) override {
        if (m != k) return;
        const int n = m;
        const int form = std::clamp(form_, 0, 6);
        if (form == Power) return PowerFit(y, x, n);
        const auto [slope, q] = LineThrough(n, [&](int i) { return std::pair{U(form, x[i]), V(form, y[i])}; });
        float* fitted = Out(0);
        const double scale = std::exp(q);  // e^q of the power and exponential forms, once for all elements
        for (int i = 0; i < n; ++i) fitted[i] = static_cast<float>(Fitted(form, slope, q, scale, x[i]));
        std::copy(x, x + n, Out(1));
        Send(kFitted, fitted, n);
        Send(kXOut, Out(1), n);
    }
    // An empty array has no fit.
    void SendEmpty() override {}

    std::string GetType() { return arrays::OptionText(kForms, form_); }
    void SetType(const std::string& v) {
        const int i = arrays::OptionIndex(kForms, v);
        form_ = i >= 0 && i < Hyperbolic ? i : Hyperbolic;
        if (Running()) FormAgain();
        SetModifiedFlag();
    }

    std::int32_t form_ = Linear;

private:
    // y = e^q · x^k: the line v = k u + q through u = ln x and v = ln y, whose
    // logarithms are taken over the whole arrays at once and ln x kept for the
    // fitted values.
    void PowerFit(const float* y, const float* x, int n) {
        if (u_.size() < static_cast<std::size_t>(n)) {
            u_.resize(static_cast<std::size_t>(n));
            v_.resize(static_cast<std::size_t>(n));
        }
        Logs(x, u_.data(), n);
        Logs(y, v_.data(), n);
        const auto [slope, q] = LineThrough(n, [this](int i) {
            return std::pair{u_[static_cast<std::size_t>(i)], v_[static_cast<std::size_t>(i)]};
        });
        float* fitted = Out(0);
        ScaledPowers(u_.data(), slope, std::exp(q), fitted, n);
        std::copy(x, x + n, Out(1));
        Send(kFitted, fitted, n);
        Send(kXOut, Out(1), n);
    }

    std::vector<double> u_, v_;  // ln x and ln y of the power form, kept for the next array

    // The line v = slope · u + q through n transformed pairs (uv(i) gives the
    // i-th), from their sums in double precision.
    template <class Pairs>
    static std::pair<double, double> LineThrough(int n, Pairs uv) {
        double su = 0, sv = 0, suv = 0, suu = 0;
        for (int i = 0; i < n; ++i) {
            const auto [u, v] = uv(i);
            su += u;
            sv += v;
            suv += u * v;
            suu += u * u;
        }
        const double slope = (n * suv - su * sv) / (n * suu - su * su);
        return {slope, (sv - slope * su) / n};
    }

    static double U(int form, double x) {
        switch (form) {
        case Power:
        case Logarithmic: return std::log(x);
        case FractionalRational:
        case Hyperbolic: return 1.0 / x;
        default: return x;
        }
    }
    static double V(int form, double y) {
        switch (form) {
        case Power:
        case Exponential: return std::log(y);
        case FractionalLinear:
        case FractionalRational: return 1.0 / y;
        default: return y;
        }
    }
    static double Fitted(int form, double k, double q, double expQ, double x) {
        switch (form) {
        case Power: return expQ * std::exp(k * std::log(x));
        case Exponential: return expQ * std::exp(k * x);
        case FractionalLinear: return 1.0 / (k * x + q);
        case FractionalRational: return x / (q * x + k);
        case Logarithmic: return k * std::log(x) + q;
        case Hyperbolic: return k / x + q;
        default: return k * x + q;
        }
    }
};

ORV_BEGIN_MEMBERS(COrvArrayAnalyzerLSFitCtrl, arrays::CArrayAnalyzer)
ORV_ON(kY, OnFirst)
ORV_ON(kX, OnSecond)
ORV_PROP_EX(1, "Type", GetType, SetType, form_, "Зависимость", .since = 0x10000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvArrayAnalyzerLSFitCtrl)

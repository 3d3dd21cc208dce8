// The least-squares fit of y = f(x) to Y (the first input) and X (the second) of one length:
// each form is a straight line v = k u + q in transformed variables. The
// fitted values go out first, then X.
#include <algorithm>
#include <cmath>

#include "components/arrays/common/pair.h"
#include "framework/glue/module.h"

using namespace orv::proto;

namespace {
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
        // The sums of the transformed pairs, in double precision.
        double su = 0, sv = 0, suv = 0, suu = 0;
        for (int i = 0; i < n; ++i) {
            const double u = U(form, x[i]), v = V(form, y[i]);
            su += u;
            sv += v;
            suv += u * v;
            suu += u * u;
        }
        const double slope = (n * suv - su * sv) / (n * suu - su * su);
        const double q = (sv - slope * su) / n;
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

/*
 * Removes the constant part of a signal and integrates it in a chain where high-pass and
 * integrating stages alternate. SetFrequency must come before Create, which passes the kept rate
 * pointer to the new stages and builds them from scratch. Filter then sends the samples through
 * the first high-pass into the destination and runs the remaining stages there in place. The ready
 * flag set by Create guards Filter and Reinit.
 */
#include "components/arrays/OrvArrayAnalyzerLPF/integrating.h"

#include <cmath>
#include <numbers>

using corvane::dsp::Biquad;
using corvane::dsp::IirIntegral;

bool CIirFiltrNoDC::SetupNoDC(int on) {
    if (on != 1) {
        m_bReady = false;
        return false;
    }
    m_nType = 1;
    return Design();
}

bool CIirFiltrNoDC::Reset() { return m_bReady && Design(); }

bool CIirFiltrNoDC::Design() {
    const double fs = Rate();
    if (!(fs > 0)) return Refuse("no sampling rate");
    // The corner as a fraction of the sampling rate. The floor takes effect above about 3333 Hz:
    // at 25000 Hz the quotient 0.0000013 is raised to 0.00001, which puts the corner at 0.25 Hz.
    double a = 0.033333335 / fs;
    if (a < 0.00001) a = 0.00001;
    const double w = 2 * std::numbers::pi * a;
    const double alpha = std::sin(w) / std::sqrt(2.0);
    const double d = 1 / (1 + alpha);
    const double e = d * (1 + std::cos(w));
    // The numerator coefficients add up to zero (e/2 - e + e/2), which is what blocks a constant
    // input.
    const Biquad s{.b0 = e / 2, .b1 = -e, .b2 = e / 2, .a1 = -2 * d * std::cos(w), .a2 = d * (1 - alpha)};
    return CreateState({s, s}, 4);
}

bool CIirFiltrSmartInt::SetFrequency(float* rate) {
    rate_ = rate;
    return rate && *rate > 0;
}

void CIirFiltrSmartInt::Clear() {
    highPasses_.clear();
    integrators_.clear();
    ready_ = false;
}

bool CIirFiltrSmartInt::Create(int highPasses, int integrators) {
    Clear();
    bool ok = true;
    for (int i = 0; i < highPasses; ++i) {
        auto stage = std::make_unique<CIirFiltrNoDC>();
        // ok stands last so that every stage is still set up after an earlier one has failed.
        ok = stage->SetFrequency(rate_) && stage->SetupNoDC(1) && ok;
        highPasses_.push_back(std::move(stage));
    }
    for (int i = 0; i < integrators; ++i) {
        auto stage = std::make_unique<corvane::dsp::CIirFiltrSimple>();
        ok = stage->SetFrequency(rate_) && stage->Setup(IirIntegral, 0) && ok;
        integrators_.push_back(std::move(stage));
    }
    ready_ = ok && !highPasses_.empty() && !integrators_.empty();
    return ready_;
}

bool CIirFiltrSmartInt::Filter(const float* source, float* destination, int count) {
    // Each integrator i is followed by high-pass i + 1, so two integrators need three high-passes.
    if (!ready_ || highPasses_.size() < integrators_.size() + 1) return false;
    if (!highPasses_[0]->Filter(source, destination, count)) return false;
    for (std::size_t i = 0; i < integrators_.size(); ++i)
        if (!integrators_[i]->FilterInPlace(destination, count) || !highPasses_[i + 1]->FilterInPlace(destination, count))
            return false;
    return true;
}

bool CIirFiltrSmartInt::Reinit() {
    if (!ready_) return false;
    bool ok = true;
    for (auto& s : highPasses_) ok = s->Reinit() && ok;
    for (auto& s : integrators_) ok = s->Reinit() && ok;
    return ok;
}

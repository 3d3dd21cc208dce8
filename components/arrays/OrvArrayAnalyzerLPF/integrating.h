#pragma once
// The frequency filter's integrating chain: trapezoidal integrators with
// constant-removal stages around them, so that an integrated signal does not
// drift. Both read the sampling rate through the owner's pointer.

#include <memory>
#include <vector>

#include "platform/dsp/iir_filters.h"

// Removes the constant part: two second-order Butterworth high-pass sections
// at 1/30 Hz (a normalised corner of at least 0.00001) in series, in double
// precision.
class CIirFiltrNoDC : public corvane::dsp::CCustomIirFiltr {
public:
    // on 1 designs (type 1); anything else leaves the filter not ready.
    bool SetupNoDC(int on);
    // Designs again for the current rate, with empty delay lines, when ready.
    bool Reset() override;

private:
    bool Design();
};

// The chain: high-pass, integrator, high-pass[, integrator, high-pass].
class CIirFiltrSmartInt {
public:
    virtual ~CIirFiltrSmartInt() { Clear(); }
    // Keeps the pointer; true when the rate it points to is above 0.
    virtual bool SetFrequency(float* rate);
    // Makes the stages: highPasses constant-removal stages and integrators
    // trapezoidal integrators. True when every stage was made and set up.
    bool Create(int highPasses, int integrators);
    void Clear();
    // The chain from source into destination (may be the same); false when
    // not ready or a stage fails.
    bool Filter(const float* source, float* destination, int count);
    bool Reinit();
    bool IsReady() const { return ready_; }

private:
    bool ready_ = false;
    std::vector<std::unique_ptr<CIirFiltrNoDC>> highPasses_;
    std::vector<std::unique_ptr<corvane::dsp::CIirFiltrSimple>> integrators_;
    float* rate_ = nullptr;
};

#pragma once
// The frame of analysers with two array inputs. Each input keeps a copy of
// its last array, since arrays are lent only for the call: when the second of
// a pair arrives the first is still there. An arrival forms the result when
// both inputs hold an array (and the input reacts); an empty array on either
// input makes every array output empty. Every run/edit switch forgets both.
// A member routes its two inputs to OnFirst and OnSecond.

#include <vector>

#include "components/arrays/common/analyzer.h"

namespace arrays {

class CArrayPairAnalyzer : public CArrayAnalyzer {
public:
    explicit CArrayPairAnalyzer(const AnalyzerSpec& spec) : CArrayAnalyzer(spec) {}

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override;

protected:
    // The handlers of the first and the second input.
    void OnFirst(Floats x) { Take(0, x); }
    void OnSecond(Floats x) { Take(1, x); }
    // Forms and sends the result of a (m elements) and b (k elements), both at least 1.
    virtual void Pair(const float* a, int m, const float* b, int k) = 0;
    // Whether an arrival on the input (0 the first, 1 the second) forms the result.
    virtual bool Reacts(int) const { return true; }
    // Forms the result again from the kept arrays, when both are there.
    void FormAgain();
    void Process(const float*, int) override {}

private:
    void Take(int input, Floats x);

    std::vector<float> kept_[2];
    bool has_[2] = {false, false};
};

}  // namespace arrays

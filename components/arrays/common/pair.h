#pragma once
// The frame of analysers with two array inputs (pins 1 and 2). Each input
// keeps a copy of its last array, since arrays are lent only for the call:
// when the second of a pair arrives the first is still there. An arrival
// forms the result when both inputs hold an array (and the pin reacts); an
// empty array on either input makes every array output empty. A null
// address forgets that input; every run/edit switch forgets both.

#include <vector>

#include "components/arrays/common/analyzer.h"

namespace arrays {

class CArrayPairAnalyzer : public CArrayAnalyzer {
public:
    explicit CArrayPairAnalyzer(const AnalyzerSpec& spec) : CArrayAnalyzer(spec) {}

    std::int32_t RefreshData2(std::int32_t sender, std::int32_t pinId, const std::string& text,
                              orv::com::IntPtr data, std::int32_t count, std::int32_t valueType) override;
    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override;

protected:
    // Forms and sends the result of a (m elements) and b (k elements), both at least 1.
    virtual void Pair(const float* a, int m, const float* b, int k) = 0;
    // Whether an arrival on the pin forms the result.
    virtual bool Reacts(int) const { return true; }
    // Forms the result again from the kept arrays, when both are there.
    void FormAgain();
    void Process(const float*, int) override {}

private:
    std::vector<float> kept_[2];
    bool has_[2] = {false, false};
};

}  // namespace arrays

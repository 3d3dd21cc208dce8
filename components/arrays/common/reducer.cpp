#include "components/arrays/common/reducer.h"

#include "components/arrays/common/vectors.h"

namespace arrays {

void CExtremeAnalyzer::Process(const float* x, int n) {
    const Extreme e = largest_ ? MaxOf(x, n) : MinOf(x, n);
    Send(kNumberOut, type_ == 0 ? e.value : static_cast<float>(e.index));
}

void CExtremeAnalyzer::SetType(const std::string& v) {
    type_ = v == kExtremeTypes[0] ? 0 : 1;
    Recompute();
    SetModifiedFlag();
}

}  // namespace arrays

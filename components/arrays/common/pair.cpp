#include "components/arrays/common/pair.h"

namespace arrays {

void CArrayPairAnalyzer::Take(int input, Floats x) {
    const auto i = static_cast<std::size_t>(input);
    kept_[i].assign(x.begin(), x.end());  // empty: nothing is read
    has_[i] = true;
    if (Reacts(input)) FormAgain();
}

void CArrayPairAnalyzer::FormAgain() {
    if (!has_[0] || !has_[1]) return;
    if (kept_[0].empty() || kept_[1].empty())
        SendEmpty();
    else
        Pair(kept_[0].data(), static_cast<int>(kept_[0].size()), kept_[1].data(), static_cast<int>(kept_[1].size()));
}

COrvBasicOle::LRESULT CArrayPairAnalyzer::OnRunModeChanged(WPARAM wParam, LPARAM lParam) {
    CArrayAnalyzer::OnRunModeChanged(wParam, lParam);
    has_[0] = has_[1] = false;
    return 0;
}

}  // namespace arrays

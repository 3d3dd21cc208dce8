#include "components/arrays/common/pair.h"

#include <algorithm>

namespace arrays {

std::int32_t CArrayPairAnalyzer::RefreshData2(std::int32_t, std::int32_t pinId, const std::string&,
                                              orv::com::IntPtr data, std::int32_t count, std::int32_t) {
    if (pinId != 1 && pinId != 2) return 0;
    const auto i = static_cast<std::size_t>(pinId - 1);
    const float* x = orv::com::fromIntPtr<const float>(data);
    if (count <= 0) {
        kept_[i].clear();  // empty: nothing is read
    } else if (!x) {
        has_[i] = false;
        return 0;
    } else {
        kept_[i].assign(x, x + std::min(count, orv::proto::kMaxArrayCount));
    }
    has_[i] = true;
    if (Reacts(pinId)) FormAgain();
    return 0;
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

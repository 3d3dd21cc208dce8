#pragma once
// The host's in-place sort of component entries by an integer key: the gap
// halves from n / 2 down to 1; at each gap every entry is compared with the one a gap further
// on and, while the first key is strictly greater, the two are exchanged and
// the comparison steps back by one entry (not by the gap). Entries with equal
// keys are never exchanged with each other directly, which fixes where
// equal keys end up; the last pass (gap 1) is an insertion pass, so the
// result is sorted. The run list and the stacking order of the component
// windows are both sorted this way.

#include <cstddef>
#include <utility>
#include <vector>

namespace orv::model {

template <class T, class Key>
void GapHalvingSort(std::vector<T>& entries, Key key) {
    const int n = int(entries.size());
    for (int gap = n / 2; gap > 0; gap /= 2) {
        for (int k = 0; k + gap <= n - 1; ++k) {
            for (int j = k; j >= 0; --j) {
                if (!(key(entries[std::size_t(j)]) > key(entries[std::size_t(j + gap)]))) break;
                std::swap(entries[std::size_t(j)], entries[std::size_t(j + gap)]);
            }
        }
    }
}

}  // namespace orv::model

// The sort the run list and the stacking order of the component windows are made with.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/model/gapsort.h"

using orv::model::GapHalvingSort;

namespace {

TEST(GapHalvingSort, SortsAndPlacesEqualKeysAsTheExchangeDoes) {
    struct Case {
        std::vector<int> keys;
        std::string order;  // entries named a, b, c, ... in their first order
    };
    const std::vector<Case> cases = {
        {{20, 20, 10, 20}, "cbad"},  {{20, 20, 20, 20}, "abcd"}, {{5, 2}, "ba"}, {{0, 5, 0, 2, 0}, "acedb"}, {{}, ""},
        {{3, 2, 1, 0, -1}, "edcba"},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<int, char>> entries;
        for (std::size_t i = 0; i < c.keys.size(); ++i) entries.push_back({c.keys[i], char('a' + i)});
        GapHalvingSort(entries, [](const auto& e) { return e.first; });
        std::string order;
        for (const auto& e : entries) order += e.second;
        EXPECT_EQ(order, c.order);
    }
}

}  // namespace

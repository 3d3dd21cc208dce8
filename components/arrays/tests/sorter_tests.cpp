// The radix sort the sorting blocks share, against the standard sort: data
// whose keys share a digit (the passes that would move nothing are left
// out), NaNs between the numbers, signed zeros, into another array and in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "components/arrays/common/vectors.h"

namespace {

std::vector<float> Pseudo(int n, float from, float span, std::uint32_t seed) {
    std::vector<float> v(static_cast<std::size_t>(n));
    for (auto& x : v) {
        seed = seed * 1664525u + 1013904223u;
        x = from + span * static_cast<float>(seed >> 8) / static_cast<float>(1 << 24);
    }
    return v;
}

// What the sort must give: the numbers ordered (-0 before +0 ascending), then
// the NaNs with their bits in the order they came.
std::vector<std::uint32_t> Expected(const std::vector<float>& x, bool descending) {
    std::vector<float> numbers;
    std::vector<std::uint32_t> nans;
    for (float v : x) {
        if (std::isnan(v)) nans.push_back(std::bit_cast<std::uint32_t>(v));
        else numbers.push_back(v);
    }
    auto less = [](float a, float b) { return a < b || (a == b && std::signbit(a) && !std::signbit(b)); };
    std::stable_sort(numbers.begin(), numbers.end(), less);
    if (descending) std::reverse(numbers.begin(), numbers.end());
    std::vector<std::uint32_t> out;
    for (float v : numbers) out.push_back(std::bit_cast<std::uint32_t>(v));
    out.insert(out.end(), nans.begin(), nans.end());
    return out;
}

std::vector<std::uint32_t> Bits(const std::vector<float>& y) {
    std::vector<std::uint32_t> out;
    for (float v : y) out.push_back(std::bit_cast<std::uint32_t>(v));
    return out;
}

TEST(Sorter, OrdersLikeTheStandardSortWhateverDigitsTheKeysShare) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float otherNan = std::bit_cast<float>(0xFFC01234u);  // a negative NaN with a payload
    std::vector<float> mixed = Pseudo(3000, -1000.0f, 2000.0f, 7);
    mixed[10] = nan;
    mixed[500] = otherNan;
    mixed[2999] = nan;
    mixed[20] = 0.0f;
    mixed[21] = -0.0f;
    struct Case {
        std::string name;
        std::vector<float> x;
    } cases[] = {
        {"wide range", Pseudo(5000, -1e6f, 2e6f, 1)},
        {"one binade: the top digit shared", Pseudo(5000, 1.0f, 0.2f, 2)},
        {"a narrow band: two digits shared", Pseudo(5000, 1.5f, 1e-4f, 3)},
        {"all equal: every pass left out", std::vector<float>(777, 3.25f)},
        {"NaNs and signed zeros among the numbers", mixed},
        {"only NaNs", {nan, otherNan, nan}},
        {"one element", {42.0f}},
    };
    arrays::Sorter sorter;  // one sorter for all: its scratch stays between calls
    for (const auto& c : cases) {
        for (bool descending : {false, true}) {
            SCOPED_TRACE(c.name + (descending ? ", descending" : ", ascending"));
            std::vector<float> y(c.x.size(), -7.0f);
            sorter.Sort(c.x.data(), y.data(), static_cast<int>(c.x.size()), descending);
            EXPECT_EQ(Bits(y), Expected(c.x, descending));
            std::vector<float> inPlace = c.x;
            sorter.Sort(inPlace.data(), static_cast<int>(inPlace.size()), descending);
            EXPECT_EQ(Bits(inPlace), Expected(c.x, descending));
        }
    }
}

}  // namespace

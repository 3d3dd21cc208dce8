#pragma once
// What the array blocks' tests share: a bench with an array feeder on pin 1
// and array captures on the outputs, and the pseudo-random inputs the
// reference data were made from (make_fixtures.py).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "framework/testing/harness.h"

namespace arraytest {

using orv::com::Variant;

// Floats in [-8, 8), exact in single precision: the generator of make_fixtures.py.
inline std::vector<float> RandomArray(std::uint32_t seed, int n) {
    std::vector<float> out(static_cast<std::size_t>(n));
    std::uint32_t x = seed;
    for (auto& v : out) {
        x = x * 1664525u + 1013904223u;
        v = static_cast<float>(static_cast<std::int32_t>(x >> 8) - (1 << 23)) / static_cast<float>(1 << 20);
    }
    return out;
}

// A bench for an analyser: an array feeder on pin 1, array captures on the outputs.
struct AnalyzerBench : orv::testing::ComponentBench {
    explicit AnalyzerBench(const std::string& deliverable, std::initializer_list<int> outputs = {2})
        : ComponentBench(deliverable) {
        if (!ok()) return;
        feed(1, orv::proto::OUT_PARRAY, orv::proto::VALUE_FLOAT_ARRAY);
        feeder_ = page().count() - 1;
        for (int pin : outputs) capture(pin, orv::proto::IN_PARRAY, orv::proto::VALUE_FLOAT_ARRAY);
    }
    // The arrays sent on the pin so far.
    std::vector<std::vector<float>> arrays(int pin = 2) const {
        std::vector<std::vector<float>> out;
        for (const auto& c : sent(pin)) out.push_back(c.array);
        return out;
    }
    // The counts sent on the pin so far.
    std::vector<int> counts(int pin = 2) const {
        std::vector<int> out;
        for (const auto& c : sent(pin)) out.push_back(c.value);
        return out;
    }
    using ComponentBench::pushArray;
    // An array as a sender may pass it on pin 1: any address (null too) and any count.
    void pushArray(const float* data, std::int32_t count) {
        page().component(feeder_)->SendArrayToLinks(1, "", data, count, orv::proto::VALUE_FLOAT_ARRAY);
    }
    void set(const std::vector<std::pair<std::string, Variant>>& props) {
        for (const auto& [name, v] : props) ASSERT_GE(put(name, v), 0) << name;
    }

private:
    int feeder_ = -1;
};

}  // namespace arraytest

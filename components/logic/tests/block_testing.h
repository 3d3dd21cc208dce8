#pragma once
// Shared pieces of the block tests: the probe that feeds an input and what a
// captured pin received, pulling an output as a linked peer does, saving a
// block and creating it again from what it saved, and comparing float
// results (NaN and infinities included).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/testing/harness.h"
#include "platform/win/window.h"

namespace logictest {

using orv::com::Variant;
using orv::testing::ComponentBench;

inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The value type of an array of texts, as the blocks send it.
inline constexpr int kStringArray = 104;

// The probe that feeds the component's input pin.
inline COrvBasicOle* feeder(ComponentBench& b, int pin) {
    for (const auto& l : b.component()->m_links)
        if (l.ownPinId == pin) return dynamic_cast<COrvBasicOle*>(orv::win::FromHandle(l.peerWindow));
    return nullptr;
}

// What a captured pin received, as floats, integers or texts.
inline std::vector<float> floats(const std::vector<orv::testing::Captured>& sent) {
    std::vector<float> out;
    for (const auto& c : sent) out.push_back(c.asFloat());
    return out;
}
inline std::vector<std::int32_t> ints(const std::vector<orv::testing::Captured>& sent) {
    std::vector<std::int32_t> out;
    for (const auto& c : sent) out.push_back(c.value);
    return out;
}
inline std::vector<std::string> texts(const std::vector<orv::testing::Captured>& sent) {
    std::vector<std::string> out;
    for (const auto& c : sent) out.push_back(c.text);
    return out;
}

// A row of a gate's table: arrivals on (pin, value) and what the output sent
// after all of them.
struct GateCase {
    const char* gate;
    std::vector<std::pair<int, std::int32_t>> arrivals;
    std::vector<std::int32_t> sent;
};

// A linked peer's pull of the block's output pin.
inline void pull(ComponentBench& b, int ownPin) {
    Variant r;
    b.control()->callMethod(orv::proto::DISPID_GetUncertainData, &r, std::int32_t(0), std::int32_t(1),
                            std::int32_t(ownPin));
}

inline CPropertyBag saved(ComponentBench& b) {
    CPropertyBag bag;
    b.control()->Save(bag);
    return bag;
}

// A block of the library created on a page of its own from a saved bag, as a
// project load does.
struct Reloaded {
    std::unique_ptr<orv::testing::TestContainer> page = std::make_unique<orv::testing::TestContainer>();
    int index = -1;
    std::string error;

    Reloaded(const std::string& deliverable, CPropertyBag bag) {
        const std::string clsid = orv::testing::registerComponentLibrary(deliverable, {}, &error);
        if (clsid.empty()) return;
        auto control = ::createControl(clsid, &error);
        if (!control) return;
        index = page->add(control, bag);
    }
    COleControl* control() const { return page->control(index); }
    COrvBasicOle* component() const { return page->component(index); }
    Variant get(const std::string& name) const {
        Variant v;
        control()->getProperty(control()->idOfName(name), v);
        return v;
    }
};

inline float asFloat(const Variant& v) { return v.to<float>().value_or(-12345.0f); }
inline std::int32_t asInt(const Variant& v) { return v.to<std::int32_t>().value_or(-12345); }

// Exact for NaN and infinities, a few ulps otherwise.
inline void expectSameFloat(float expected, std::optional<float> got, const std::string& what) {
    ASSERT_TRUE(got.has_value()) << what << ": nothing sent";
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(*got)) << what << ": " << *got;
    else if (std::isinf(expected))
        EXPECT_EQ(expected, *got) << what;
    else
        EXPECT_FLOAT_EQ(expected, *got) << what;
}

}  // namespace logictest

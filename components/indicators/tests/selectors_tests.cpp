// The selectors on outside controls: selector No. 1 on the indicator
// control, the line selector and the knob, each with the stand-in of its
// control, which records the puts it receives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/indicators/tests/indicator_testing.h"
#include "framework/tests/outside_controls.h"
#include "platform/win/window.h"

using namespace orv::proto;
using orv::com::Variant;

namespace {

constexpr orv::com::DispId kPutLog = 900, kOperate = 901;

// The stand-ins of the three outside controls, registered once.
std::string RegisterStandIns() {
    // Stops at the first library that fails and returns its error; an empty string means that all
    // three are registered.
    for (const char* file : {"libOrvIndicatorCtrl.so", "libOrvLineSelectorCtrl.so", "libOrvKnobCtrl.so"})
        if (std::string error = orv::testing::registerOutsideControl(file); !error.empty()) return error;
    return {};
}

// A selector on a page, its output captured, and its outside control.
struct Selector {
    orv::testing::ComponentBench bench;
    explicit Selector(const char* deliverable, bool operatorView = true) : bench(deliverable, operatorView) {
        // Output is recorded from here on, and only if the control exists. Values sent during
        // creation are therefore not in sent().
        if (bench.ok()) bench.capture(1);
    }
    COleControl* inner() {
        // The outside control is looked up by its child id 1001 on every call and not kept, so no
        // pointer goes stale. The cast yields null when there is no such child, as on the design
        // page.
        return dynamic_cast<COleControl*>(orv::win::FromHandle(orv::win::GetDlgItem(bench.control()->handle(), 1001)));
    }
    // The puts the control received, "id:type;" each.
    std::string puts() {
        Variant v;
        // A missing control gives a text of its own, so it cannot be mistaken for a control that
        // received no puts.
        if (!inner() || inner()->getProperty(kPutLog, v) < 0) return "(no control)";
        return v.to<std::string>().value_or("");
    }
    Variant value(orv::com::DispId id) {
        Variant v;
        if (inner()) inner()->getProperty(id, v);
        return v;
    }
    void operate(double v) {
        Variant r;
        // Uses the control without a null check, so a test may call operate() only where the
        // outside control was created.
        inner()->callMethod(kOperate, &r, v);
    }
    std::vector<float> sent() {
        std::vector<float> out;
        for (const auto& c : bench.sent(1)) out.push_back(c.asFloat());
        return out;
    }
};

class Selectors : public ::testing::Test {
protected:
    // Runs once for the whole suite, so the libraries are registered a single time. The result is
    // kept, because a failure here has to reach each test.
    static void SetUpTestSuite() { registration() = RegisterStandIns(); }
    static std::string& registration() {
        // A static inside the function lets SetUpTestSuite and SetUp share one string without a
        // separate definition outside the class.
        static std::string error;
        return error;
    }
    // A fatal failure in SetUp keeps the test body from running, so a failed registration shows
    // its own message and not a row of missing controls.
    void SetUp() override { ASSERT_TRUE(registration().empty()) << registration(); }
};

// Variant types: 2 I2, 3 I4, 4 R4, 5 R8, 8 BSTR, 19 UI4.
TEST_F(Selectors, SelectorOneGivesTheIndicatorItsSettingsInOrder) {
    Selector s("OrvSelector");
    ASSERT_TRUE(s.bench.ok()) << s.bench.error();
    // Checks order and types but not values: "6:19" is a put of property 6 as UI4. A put added,
    // moved or sent with another type changes the string.
    EXPECT_EQ(s.puts(), "6:19;5:19;15:2;10:4;11:4;14:2;12:4;");
    // One setting feeds two properties of the indicator: 15 takes the 3 decimals and 14 the total,
    // 3 + 5 = 8.
    s.bench.put("NumDivCount", std::int32_t(3));
    EXPECT_EQ(s.value(14), Variant(std::int16_t(8))) << "3 after the point and 5 before it";
    EXPECT_EQ(s.value(15), Variant(std::int16_t(3)));
    Selector design("OrvSelector", false);
    EXPECT_EQ(design.inner(), nullptr) << "the indicator lives on the operator page only";
}

TEST_F(Selectors, SelectorOneValueIncrementAndTheOperator) {
    Selector s("OrvSelector");
    ASSERT_TRUE(s.bench.ok()) << s.bench.error();
    s.bench.call("Increment", {Variant(-0.5f)});
    EXPECT_EQ(s.sent(), (std::vector<float>{0.5f})) << "at once, in edit mode too";
    // Empties the record, so that the check after the next put sees only what that put sent.
    s.bench.clearSent();
    s.bench.put("Value", 3.0f);
    EXPECT_TRUE(s.sent().empty()) << "a Value put in edit mode sends nothing";
    EXPECT_EQ(s.value(12), Variant(3.0f));
    // An operator's change goes the other way: it is sent at once and also stored in Value. It
    // arrives as a double, and 4.25 is exact as a float, so plain equality works.
    s.operate(4.25);
    EXPECT_EQ(s.sent(), (std::vector<float>{4.25f}));
    EXPECT_EQ(s.bench.get("Value"), Variant(4.25f));
}

TEST_F(Selectors, SelectorOneGreysWhenInactive) {
    Selector s("OrvSelector");
    ASSERT_TRUE(s.bench.ok()) << s.bench.error();
    // Two colours unlike each other and unlike the greys, so that a swap of properties 5 and 6
    // would show.
    s.bench.put("FonColor", std::int32_t(0x112233));
    s.bench.put("Color", std::int32_t(0x445566));
    s.bench.put("Status", false);
    EXPECT_EQ(s.value(6), Variant(std::uint32_t(0xD2D2D2)));
    EXPECT_EQ(s.value(5), Variant(std::uint32_t(0x646464)));
    // The greys replaced the colours only in the indicator. The selector still holds the chosen
    // ones and puts them back.
    s.bench.put("Status", true);
    EXPECT_EQ(s.value(6), Variant(std::uint32_t(0x112233)));
    EXPECT_EQ(s.value(5), Variant(std::uint32_t(0x445566)));
}

TEST_F(Selectors, LineSelectorStartsWithItsDefaultsInTheCreationOrder) {
    Selector s("OrvLineSelector");
    ASSERT_TRUE(s.bench.ok()) << s.bench.error();
    EXPECT_EQ(s.puts(), "1:3;2:3;5:5;4:5;3:5;6:3;7:3;8:3;9:3;13:8;14:3;15:3;12:8;11:3;");
    struct Case {
        orv::com::DispId id;
        Variant value;
    };
    // The Variants carry types as well as values, in step with the record above: the limits as
    // doubles, the counts and colours as 32-bit integers.
    const Case cases[] = {{3, Variant(1.0)},           {4, Variant(0.0)},          {5, Variant(9.0)},
                          {7, Variant(std::int32_t(10))}, {8, Variant(std::int32_t(5))}, {13, Variant(std::string("c"))},
                          {12, Variant(std::string("Arial"))}, {11, Variant(std::int32_t(14))},
                          {15, Variant(std::int32_t(0xCCCCCC))}};
    for (const Case& c : cases) EXPECT_EQ(s.value(c.id), c.value) << c.id;
    s.operate(6.5);
    EXPECT_EQ(s.sent(), (std::vector<float>{6.5f}));
}

TEST_F(Selectors, KnobScalesThePositionAndKeepsItsRange) {
    Selector k("OrvKnob");
    ASSERT_TRUE(k.bench.ok()) << k.bench.error();
    EXPECT_EQ(k.puts(), "6:19;2:2;1:2;3:2;5:4;4:8;");
    k.bench.put("Scale", 0.5f);
    // 7 * 0.5 = 3.5: the scale applies to the number sent, not to the knob's own position.
    k.operate(7);
    EXPECT_EQ(k.sent(), (std::vector<float>{3.5f}));
    // Back to 1 so that the next position is sent unchanged, and the record is emptied after the
    // put in case it sends something itself.
    k.bench.put("Scale", 1.0f);
    k.bench.clearSent();
    k.bench.put("Position", std::int32_t(12));
    EXPECT_EQ(k.sent(), (std::vector<float>{12.0f}));
    EXPECT_EQ(k.value(3), Variant(std::int16_t(12)));
    // The outside control takes 16-bit positions, so a limit beyond them is stored as the nearest
    // one and reads back that way.
    k.bench.put("Min", std::int32_t(-40000));
    EXPECT_EQ(k.bench.get("Min"), Variant(std::int32_t(-32768)));
    k.bench.put("Max", std::int32_t(40000));
    EXPECT_EQ(k.bench.get("Max"), Variant(std::int32_t(32767)));
    // Tries both ends. Cut to 16 bits, 100000 would become 100000 - 131072 = -31072, a position on
    // the wrong side.
    for (std::int32_t far : {100000, -100000}) {
        k.bench.put("Position", far);
        EXPECT_EQ(k.value(3), Variant(std::int16_t(far > 0 ? 32767 : -32768))) << "saturated, not wrapped";
    }
    EXPECT_TRUE(k.inner()->GetEnabled());
    k.bench.put("Status", false);
    EXPECT_FALSE(k.inner()->GetEnabled());
    // Entering run mode comes after Status was cleared, to show that the change of mode does not
    // enable the knob again.
    k.bench.run();
    EXPECT_FALSE(k.inner()->GetEnabled()) << "Status alone decides";
}

TEST_F(Selectors, OlderBagsLoadTheDefaultsAndSavesKeepEverything) {
    for (const char* deliverable : {"OrvSelector", "OrvLineSelector", "OrvKnob"}) {
        Selector s(deliverable);
        ASSERT_TRUE(s.bench.ok()) << s.bench.error();
        // The knob holds Max as an integer and the other two as a float, so the type is chosen to
        // fit the property.
        s.bench.put("Max", deliverable == std::string("OrvKnob") ? Variant(std::int32_t(77)) : Variant(77.0f));
        indtest::Reloaded same(deliverable, indtest::saved(s.bench));
        ASSERT_NE(same.control(), nullptr) << same.error;
        EXPECT_EQ(same.get("Max"), s.bench.get("Max")) << deliverable << ": a save and reload keeps it";
        // 0x0FFFF is the last number below 0x10000, which puts the check right at the boundary.
        indtest::Reloaded old(deliverable, indtest::withVersion(indtest::saved(s.bench), 0x0FFFF));
        ASSERT_NE(old.control(), nullptr) << old.error;
        const Variant max = old.get("Max");
        // Compares only for a difference, since the three selectors have their own defaults. It
        // relies on 77 being none of them.
        EXPECT_NE(max, same.get("Max")) << deliverable << ": below 0x10000 the defaults";
    }
}

}  // namespace

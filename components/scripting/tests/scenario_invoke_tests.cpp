// One step performed: typed arguments from the parameter text, variables,
// and the members a step may reach.
#include <gtest/gtest.h>

#include <cmath>

#include "components/scripting/common/scenario/invoke.h"
#include "scenario_testing.h"

using namespace orv::scripting;
using orv::com::Variant;
using scenariotest::Target;

TEST(ScenarioLiterals, TypedNumbers) {
    struct Case {
        const char* type;
        const char* text;
        Variant expect;
    };
    const Case cases[] = {
        {"int", "2+3", Variant(std::int32_t(5))},
        {"WORD", " 8 / 2 ", Variant(std::int32_t(4))},
        {"short", "7/0", Variant(std::int16_t(0))},
        {"short", "40000", Variant(std::int16_t(-25536))},  // cut to 16 bits
        {"long", "0x1F", Variant(std::int32_t(31))},
        {"long", "&HFF", Variant(std::int32_t(255))},
        {"DWORD", "0xFFFFFFFF", Variant(std::int32_t(-1))},
        {"long", "-5", Variant(std::int32_t(-5))},
        {"long", "2*-3", Variant(std::int32_t(-6))},
        {"long", "10-4", Variant(std::int32_t(6))},
        {"long", "abc", Variant(std::int32_t(0))},
        {"LONGLONG", "9000000000*2", Variant(18000000000LL)},
        {"double", "1e-3", Variant(0.001)},
        {"double", "1.5e+2", Variant(150.0)},
        {"double", "3/2", Variant(1.5)},
        {"float", "2.5", Variant(2.5f)},
        {"float", "0.1+0.2", Variant(static_cast<float>(0.1 + 0.2))},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseTypedLiteral(c.type, c.text), c.expect) << c.type << " " << c.text;
    for (const char* type : {"DATE", "BYTE", "IDispatch*", "VT_LPWSTR", ""})
        EXPECT_TRUE(ParseTypedLiteral(type, "1").isEmpty()) << type;
}

TEST(ScenarioLiterals, ArgumentsComeLastFirst) {
    auto args = BuildArguments(2, "5, \"abc\"", "long, LPCOLESTR");
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(args[1], Variant(std::int32_t(5)));
    EXPECT_EQ(args[0], Variant("abc"));
    // A comma inside quotes stays in the value.
    args = BuildArguments(2, "\"a,b\", 7", "LPCOLESTR, long");
    EXPECT_EQ(args[1], Variant("a,b"));
    EXPECT_EQ(args[0], Variant(std::int32_t(7)));
    // The boolean reads only "true" and "1".
    const std::pair<const char*, bool> bools[] = {{"TRUE", false}, {"true", true}, {"1", true}, {"0", false}};
    for (const auto& [text, expect] : bools) EXPECT_EQ(BuildArguments(1, text, "bool")[0], Variant(expect)) << text;
    // Fewer values than types: the missing ones read as empty text.
    args = BuildArguments(2, "3", "long, long");
    EXPECT_EQ(args[1], Variant(std::int32_t(3)));
    EXPECT_EQ(args[0], Variant(std::int32_t(0)));
}

// The first listed variable found as a whole name is replaced where it first
// stands whole; a name inside a longer one is not that variable.
TEST(ScenarioVariables, TheFirstListedWholeNameAtItsFirstPlace) {
    const std::vector<varInfoS> vars = {{"X", "10"}, {"XY", "20"}, {"&Pause", "300"}};
    const struct {
        std::string text;
        std::vector<varInfoS> vars;
        std::string expect;
    } cases[] = {
        {"XY", vars, "20"},                      // X is no part of XY
        {"XY, X", vars, "XY, 10"},               // the first listed whole name wins
        {"X+XY", vars, "10+XY"},                 // only one replacement
        {"X1, _X, X_", vars, "X1, _X, X_"},      // digits and "_" belong to a name
        {"&Pause", vars, "300"},
        {"&Pause+&Pause", vars, "300+&Pause"},
        {"&Pauses, &Pause", vars, "&Pauses, 300"},
        {"ПаузаX, Пауза", {{"Пауза", "5"}}, "ПаузаX, 5"},  // letters of any alphabet
        {"ДлинаПауза", {{"Пауза", "5"}}, "ДлинаПауза"},
        {"(X)", vars, "(10)"},
        {"none", vars, "none"},
        {"X", {{"", "1"}, {"X", "2"}}, "2"},      // an empty name is skipped
    };
    for (const auto& c : cases) EXPECT_EQ(SubstituteVariable(c.text, c.vars), c.expect) << c.text;
}

class ScenarioInvoke : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(target->CreateControlWindow(0, {0, 0, 10, 10}, 1)); }
    void TearDown() override { target->Close(); }
    ChosenObjectS step(std::string kind, std::string function, std::string types, std::string args) {
        ChosenObjectS s;
        s.hwnd = target->handle();
        s.dispatch = target.get();
        s.kind = std::move(kind);
        s.function = std::move(function);
        s.argTypes = std::move(types);
        s.args = std::move(args);
        return s;
    }
    orv::com::Ref<Target> target = orv::com::makeRef<Target>();
};

TEST_F(ScenarioInvoke, MethodsAndPropertiesByTheirExactName) {
    struct Case {
        ChosenObjectS step;
        std::vector<std::string> calls;
    };
    const std::vector<varInfoS> vars = {{"&N", "42"}};
    const Case cases[] = {
        {step("method", "Take", "long, LPCOLESTR", "5, \"abc\""), {"Take 5 abc"}},
        {step("method", "Take", "long, LPCOLESTR", "&N, x"), {"Take 42 x"}},
        {step("method", "Ping", "void", "ignored, text"), {"Ping"}},
        {step("property", "Level", "float", "2.5"), {"Level 2.500000"}},
        {step("property", "Caption", "LPCOLESTR", "\"Имя\""), {"Caption Имя"}},  // a published property
        {step("method", "ping", "void", ""), {}},                                // another case is not called
        {step("method", "RefreshData", "long, long, LPCOLESTR, long, long", "1,1,a,1,1"), {}},  // the protocol
        {step("method", "FillNeighbourList", "long, LPCOLESTR", "0, x"), {}},
        {step("method", "Level", "void", ""), {}},      // a property is no method
        {step("property", "Ping", "long", "1"), {}},    // nor a method a property
        {step("call", "Ping", "void", ""), {}},         // no such kind
    };
    for (const Case& c : cases) {
        target->calls.clear();
        InvokeStep(c.step, vars);
        EXPECT_EQ(target->calls, c.calls) << c.step.kind << " " << c.step.function;
    }
}

TEST_F(ScenarioInvoke, AnUnresolvedOrGoneTargetIsPassedOver) {
    ChosenObjectS s = step("method", "Ping", "void", "");
    s.hwnd = 0;
    InvokeStep(s, {});
    EXPECT_TRUE(target->calls.empty());
    s = step("method", "Ping", "void", "");
    target->Close();
    InvokeStep(s, {});
    EXPECT_TRUE(target->calls.empty());
}

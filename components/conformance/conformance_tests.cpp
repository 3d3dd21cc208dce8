// The conformance test: every component library the build makes keeps the
// rules of the component framework. The list of libraries comes from the
// build, so a library is checked the day it is added. The doubles, each
// broken in one way, show that the checks find what they look for.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "components/conformance/checks.h"
#include "components/conformance/project.h"
#include "framework/testing/dialogs.h"

namespace {

std::vector<std::string> builtComponents() {
    std::vector<std::string> out;
    std::ifstream list(COMPONENT_LIST);
    for (std::string name; std::getline(list, name);)
        if (!name.empty()) out.push_back(name);
    return out;
}

class Conformance : public ::testing::TestWithParam<std::string> {
protected:
    static void SetUpTestSuite() {
        conformance::RegisterStandIns();
        orv::testing::CloseEveryModal();  // a component that asks something is answered "Cancel"
    }
};

std::string join(const conformance::Faults& faults) {
    std::string out;
    for (const auto& f : faults) out += "\n  " + f;
    return out;
}

TEST_P(Conformance, KeepsTheRulesOfTheFramework) {
    const std::string& lib = GetParam();
    const std::string dir = COMPONENT_DIR;
    using Check = conformance::Faults (*)(const std::string&, const std::string&);
    const std::pair<const char*, Check> checks[] = {
        {"creation", conformance::CheckCreation},       {"pins", conformance::CheckPins},
        {"members", conformance::CheckMembers},         {"persistence", conformance::CheckPersistence},
        {"lifecycle", conformance::CheckLifecycle},     {"hostile inputs", conformance::CheckHostileInputs},
        {"row defaults", conformance::CheckRowDefaults}, {"pin handlers", conformance::CheckPinHandlers},
        {"project round trip", conformance::CheckProjectRoundTrip},
    };
    for (const auto& [what, check] : checks) {
        const auto faults = check(lib, dir);
        EXPECT_TRUE(faults.empty()) << lib << ", " << what << ":" << join(faults);
    }
}

INSTANTIATE_TEST_SUITE_P(Built, Conformance, ::testing::ValuesIn(builtComponents()),
                         [](const auto& info) { return info.param; });

TEST(ConformanceList, NamesEveryBuiltLibrary) { EXPECT_FALSE(builtComponents().empty()); }

// ---- the doubles: each breaks one rule, and the check that guards it says so ----

struct Broken {
    const char* library;
    conformance::Faults (*check)(const std::string&, const std::string&);
    const char* finding;  // a part of the fault the check must report
};

class BrokenDouble : public ::testing::TestWithParam<Broken> {
protected:
    static void SetUpTestSuite() { conformance::RegisterStandIns(); }
};

TEST_P(BrokenDouble, IsFound) {
    const Broken& b = GetParam();
    const auto faults = b.check(b.library, DOUBLES_DIR);
    ASSERT_FALSE(faults.empty()) << b.library << " passed a check it breaks";
    EXPECT_NE(join(faults).find(b.finding), std::string::npos) << b.library << ":" << join(faults);
}

INSTANTIATE_TEST_SUITE_P(
    Doubles, BrokenDouble,
    ::testing::Values(Broken{"CvPinsOutOfOrder", conformance::CheckPins, "pin 3 declared where pin 2 belongs"},
                      Broken{"CvNoManagerPin", conformance::CheckPins, "no property-manager pin"},
                      Broken{"CvLosesProperty", conformance::CheckPersistence, "after a reload"},
                      Broken{"CvLeavesTimer", conformance::CheckLifecycle, "timer(s) left"},
                      Broken{"CvNoHandler", conformance::CheckPinHandlers, "input pin 1 (\"Вход\") has no handler"},
                      Broken{"CvDefaultDiffers", conformance::CheckRowDefaults, "\"Шаг\" starts at 0 as made"},
                      Broken{"CvLostInProject", conformance::CheckProjectRoundTrip,
                             "\"Level\" was 4, the project brings back 3"}),
    [](const auto& info) { return std::string(info.param.library); });

}  // namespace

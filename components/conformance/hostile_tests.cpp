// The conformance test's hostile pass over properties: every component
// library the build makes takes hostile values into every writable property
// of its own and then runs, without a crash, a hang or runaway memory.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "components/conformance/checks.h"
#include "components/conformance/hostile_properties.h"
#include "framework/testing/dialogs.h"
#include "framework/unit.h"

namespace {

std::vector<std::string> hostileBuiltComponents() {
    std::vector<std::string> out;
    std::ifstream list(COMPONENT_LIST);
    for (std::string name; std::getline(list, name);)
        if (!name.empty()) out.push_back(name);
    return out;
}

class HostileProperties : public ::testing::TestWithParam<std::string> {
protected:
    static void SetUpTestSuite() {
        conformance::RegisterStandIns();
        // A component that asks something is answered "Cancel" as soon as it
        // asks: some ask on every value that reaches them.
        auto* closer = new QTimer;
        QObject::connect(closer, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
                else modal->close();
            }
            if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        });
        closer->start(1);
        // A program's text parameter is not waited for: what is tried here is
        // what hostile values do, not how a program is paced.
        CUnit::SetWaitHook([](std::int64_t) {});
        // Files a component writes under names of hostile texts land in a folder of the test's own.
        folder() = std::filesystem::temp_directory_path() / ("corvane-hostile-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder());
        previous() = std::filesystem::current_path();
        std::filesystem::current_path(folder());
    }
    static void TearDownTestSuite() {
        std::filesystem::current_path(previous());
        std::error_code ec;
        std::filesystem::remove_all(folder(), ec);
    }
    static std::filesystem::path& folder() {
        static std::filesystem::path f;
        return f;
    }
    static std::filesystem::path& previous() {
        static std::filesystem::path p;
        return p;
    }
};

TEST_P(HostileProperties, TakesHostileValuesInEveryPropertyAndRuns) {
    const auto faults = conformance::CheckHostileProperties(GetParam(), COMPONENT_DIR);
    std::string all;
    for (const auto& f : faults) all += "\n  " + f;
    EXPECT_TRUE(faults.empty()) << GetParam() << ":" << all;
}

INSTANTIATE_TEST_SUITE_P(Built, HostileProperties, ::testing::ValuesIn(hostileBuiltComponents()),
                         [](const auto& info) { return info.param; });

}  // namespace

#include <QApplication>

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// The Server control's window lives on the thread that owns the application;
// its class is registered in a settings store of this run's own.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const auto dir = std::filesystem::temp_directory_path() / ("corvane-dataserver-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ::setenv("CORVANE_SETTINGS", (dir / "settings.reg").c_str(), 1);
    ::unsetenv("CORVANE_STAND");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    std::filesystem::remove_all(dir);
    return rc;
}

// The main() of the test programs that need Qt's application object (the
// window layer's user-interface thread). Run by hand, outside ctest, they
// still draw off screen and keep their settings in a folder of their own.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdlib>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir settings;
    if (!std::getenv("CORVANE_SETTINGS") && settings.isValid())
        setenv("CORVANE_SETTINGS", settings.filePath("settings.reg").toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

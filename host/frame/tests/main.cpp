#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdlib>

int main(int argc, char** argv) {
    // Run by hand, the tests still keep their settings in a folder of their own.
    QTemporaryDir settings;
    if (!std::getenv("CORVANE_SETTINGS") && settings.isValid())
        setenv("CORVANE_SETTINGS", settings.filePath("settings.reg").toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);  // the UI thread of the window layer
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

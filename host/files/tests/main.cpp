#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);  // the UI thread of the window layer
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// The scenario's about box is the framework's: its catalogue row's name,
// version and ProgID.
#include <gtest/gtest.h>

#include <QMessageBox>

#include "framework/testing/dialogs.h"
#include "framework/testing/harness.h"

TEST(AssistantAboutBox, ShowsTheNameVersionAndProgIdOfItsRow) {
    orv::testing::ComponentBench bench("OrvAssistant");
    ASSERT_TRUE(bench.ok()) << bench.error();
    QString text;
    orv::testing::WhenModalShows<QMessageBox>([&](QMessageBox& box) {
        text = box.text();
        box.accept();
    });
    EXPECT_EQ(bench.control()->idOfName("AboutBox"), orv::com::DISPID_ABOUTBOX);
    bench.call("AboutBox");
    EXPECT_EQ(text, QStringLiteral("Сценарий\nOrvAssistant Control, Version 3.0\nORV.Assistant.1"));
}

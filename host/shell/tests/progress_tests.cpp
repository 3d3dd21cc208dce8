// The status bar's progress indicator.

#include <gtest/gtest.h>

#include <QProgressBar>
#include <QStatusBar>

#include "host/shell/progressindicator.h"

using orv::shell::ProgressIndicator;

TEST(ProgressIndicator, TextShowsThePercentageBeforeTheBaseText) {
    QStatusBar bar;
    ProgressIndicator progress;
    progress.Attach(&bar);
    progress.SetText(QStringLiteral("Загрузка проекта"), true, false);
    EXPECT_EQ(progress.shownText(), QStringLiteral("Загрузка проекта"));

    progress.SetRange(0, 10);
    EXPECT_EQ(progress.shownText(), QStringLiteral("0.0 | Загрузка проекта"));
    EXPECT_EQ(progress.rememberedText(), QStringLiteral("Загрузка проекта"));
    progress.Step();
    EXPECT_EQ(progress.shownText(), QStringLiteral("10.0 | Загрузка проекта"));
    progress.SetPos(7);
    EXPECT_EQ(progress.shownText(), QStringLiteral("70.0 | Загрузка проекта"));
    // The position stays inside the range.
    progress.SetPos(25);
    EXPECT_EQ(progress.shownText(), QStringLiteral("100.0 | Загрузка проекта"));
    EXPECT_EQ(progress.progressBar()->value(), 10);

    // A temporary text does not replace the remembered one.
    progress.SetText(QStringLiteral("Сохранение"), true, true);
    EXPECT_EQ(progress.shownText(), QStringLiteral("Сохранение"));
    EXPECT_EQ(progress.rememberedText(), QStringLiteral("Загрузка проекта"));

    // An empty range shows the remembered text alone.
    progress.SetRange(5, 5);
    EXPECT_EQ(progress.shownText(), QStringLiteral("Загрузка проекта"));
}

TEST(ProgressIndicator, WithoutAStatusBarNothingIsShownButTheTextIsKept) {
    ProgressIndicator progress;
    progress.SetText(QStringLiteral("База"), true, false);
    progress.SetRange(0, 10);
    progress.SetVisible(true);
    EXPECT_EQ(progress.rememberedText(), QStringLiteral("База"));
    EXPECT_EQ(progress.range(), 0);
    EXPECT_EQ(progress.shownText(), QString());
}

TEST(ProgressIndicator, VisibilityOfTheProgressElement) {
    QStatusBar bar;
    bar.show();
    ProgressIndicator progress;
    progress.Attach(&bar);
    progress.SetVisible(false);
    EXPECT_FALSE(progress.progressBar()->isVisible());
    progress.SetVisible(true);
    EXPECT_TRUE(progress.progressBar()->isVisible());
}

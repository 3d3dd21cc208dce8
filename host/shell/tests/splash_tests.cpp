// The splash: its version line, the program's digest, fitting the texts once,
// and closing when the frame is shown.

#include <QCoreApplication>
#include <QFile>

#include "host/shell/splash.h"
#include "host/shell/tests/shelltest.h"
#include "platform/win/window.h"

using namespace orv::shell;

TEST(Splash, VersionLineIsTheVersionAsADate) {
    struct Case {
        FileVersion version;
        const char* line;
    };
    const Case cases[] = {
        {{2013, 3, 7, 0}, "Версия 07.03.2013"},
        {{2026, 12, 16, 5}, "Версия 16.12.2026"},
        {{1, 0, 0, 0}, "Версия 00.00.0001"},
    };
    for (const Case& c : cases) EXPECT_EQ(CSplashWnd::VersionLine(c.version), QString::fromUtf8(c.line));
}

TEST(Splash, FileVersionsParse) {
    const auto v = ParseFileVersion("2013.3.7.0");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->major, 2013);
    EXPECT_EQ(v->minor, 3);
    EXPECT_EQ(v->build, 7);
    EXPECT_EQ(v->revision, 0);
    const auto shortOne = ParseFileVersion("2026.12");
    ASSERT_TRUE(shortOne);
    EXPECT_EQ(shortOne->build, 0);
    for (const char* bad : {"", "x", "1..2", "1.2.3.4.5", "2013.3.", "70000.1", "-1.2"})
        EXPECT_FALSE(ParseFileVersion(bad)) << bad;
}

TEST(Splash, DigestOfTheProgramFile) {
    QTemporaryDir dir;
    const QString file = dir.filePath("corvane");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("abc");
    f.close();
    EXPECT_EQ(CSplashWnd::FileDigest(file.toStdString()), QStringLiteral("900150983CD24FB0D6963F7D28E17F72"));
    // A file that cannot be read gives the digest of no bytes.
    EXPECT_EQ(CSplashWnd::FileDigest(dir.filePath("missing").toStdString()),
              QStringLiteral("D41D8CD98F00B204E9800998ECF8427E"));
    // The window computes it aside while the program starts; asked, it has it.
    CSplashWnd splash(file.toStdString(), {2013, 3, 7, 0});
    EXPECT_EQ(splash.digest(), QStringLiteral("900150983CD24FB0D6963F7D28E17F72"));
    // A window that goes at once waits for its digest before it goes.
    { CSplashWnd gone(file.toStdString(), {2013, 3, 7, 0}); }
}

TEST(Splash, TextsAreFittedOnTheFirstPaintOnly) {
    CSplashWnd splash("", {2013, 3, 7, 0});
    const QImage first = splash.Render();
    EXPECT_EQ(first.size(), QSize(600, 290));
    const int measured = splash.measureCount();
    EXPECT_GE(measured, 2);
    EXPECT_LE(splash.noticePointSize(), 9);
    EXPECT_LE(splash.productPointSize(), 14);
    splash.Render();
    EXPECT_EQ(splash.measureCount(), measured);
}

TEST_F(ShellTest, TheFrameShowsTheSplashUntilItIsShown) {
    StartupOptions options;
    options.version = {2013, 3, 7, 0};
    auto frame = makeFrame(options);
    ASSERT_EQ(frame->Create(), 0);
    ASSERT_NE(frame->splash(), nullptr);
    EXPECT_TRUE(frame->splash()->isVisible());
    EXPECT_EQ(frame->splash()->versionLine(), QStringLiteral("Версия 07.03.2013"));
    frame->show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(frame->splash()->isVisible());
}

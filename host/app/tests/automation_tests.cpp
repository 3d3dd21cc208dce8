// The automation object answers another process on the session bus. Run
// under dbus-run-session (the test corvane_automation_bus); without a session
// bus it skips.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QWidget>

#include "host/app/application.h"
#include "host/app/automationbus.h"
#include "host/app/tests/programtest.h"
#include "platform/win/window.h"

namespace orv::app {
namespace {

using testing::RecordingPrompts;

// Runs a program to its end while the event loop goes on (the bus calls are answered by it).
struct BusRun {
    int status = -1;
    QString out;
};
BusRun runWhileServing(const QString& program, const QStringList& args) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    QElapsedTimer clock;
    clock.start();
    while (process.state() != QProcess::NotRunning && clock.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        orv::win::processPostedMessages();
        QThread::msleep(5);
    }
    BusRun r;
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return r;
    }
    r.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    r.out = QString::fromLocal8Bit(process.readAll());
    return r;
}

BusRun call(const char* method) {
    return runWhileServing(QStringLiteral("dbus-send"),
                           {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                            QStringLiteral("--dest=%1").arg(QString::fromLatin1(kBusService)),
                            QString::fromLatin1(kBusPath),
                            QStringLiteral("%1.%2").arg(QString::fromLatin1(kBusInterface), QString::fromLatin1(method))});
}

class AutomationBusTest : public testing::ProgramTest {
protected:
    RecordingPrompts prompts;
};

TEST_F(AutomationBusTest, AnotherProcessCallsShowWinAndTestMessage) {
    // Without a bus named, or with one that does not answer (the suite names a dead one), there is nothing to call.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") || !QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus (run under dbus-run-session)";
    CCorvane2App app(model, prompts, designer(), {});
    ASSERT_TRUE(app.DetectStartMode());
    ASSERT_TRUE(app.InitInstance());
    ASSERT_NE(app.automationBus(), nullptr);
    ASSERT_TRUE(app.automationBus()->registered());
    app.frame()->hide();

    const BusRun shown = call("ShowWin");
    EXPECT_EQ(shown.status, 0) << shown.out.toStdString();
    EXPECT_TRUE(app.frame()->isVisible());
    EXPECT_TRUE(app.frame()->isMaximized() || app.frame()->windowState().testFlag(Qt::WindowMaximized));
    const BusRun tested = call("testMessage");
    EXPECT_EQ(tested.status, 0) << tested.out.toStdString();
    EXPECT_EQ(app.automationBus()->calls(), 2);

    // A member ICorvane2 does not have is an error, not a call.
    const BusRun unknown = call("OpenProject");
    EXPECT_NE(unknown.status, 0);
    EXPECT_EQ(app.automationBus()->calls(), 2);

    // A second program cannot take the name while the first holds it.
    AutomationBus second(*app.document());
    std::string why;
    EXPECT_FALSE(second.Register(&why));
    EXPECT_FALSE(why.empty());

    app.ExitInstance();
    EXPECT_NE(call("testMessage").status, 0);  // gone with the program
}

}  // namespace
}  // namespace orv::app

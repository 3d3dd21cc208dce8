// What the real program's memory does when it opens long chains of sums saved
// as every project is: each sum with its design copy and its operator copy,
// every copy linked with both copies of the next sum. Run it under a virtual
// X server:
//
//   xvfb-run -a -s "-screen 0 1280x800x24" build/bin/corvane_chain_bench [sums ...]
//
// For chains of 300, 1,000 and 5,000 sums (unless others are given) it starts
// Corvane on the chain, waits until the window is usable (titled with the
// project and answering on the session bus), and prints the program's
// resident memory then and its peak, the time to the usable window, and how
// much each further sum costs from one chain to the next: the memory grows
// in proportion to the chain (the cost of a sum stays the same), and the
// chain of 5,000 is usable within 10 s under 500 MB. A program whose memory
// runs past 4 GB, or that is not usable within two minutes, is ended and
// reported.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "host/app/bench/processprobe.h"

namespace {

constexpr const char* kProjectName = "chain_bench";
constexpr const char* kSumProgId = "ORV.Sum.1";
constexpr const char* kSumClsid = "{2DFD2774-7098-4D12-A7EE-947F36B2413E}";
constexpr long kRunawayKb = 4l << 20;
constexpr int kUsableWithinMs = 120000;

std::string GuidOf(int i) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "{44444444-0000-4000-8000-%012X}", i);
    return buffer;
}

void WriteChain(const std::string& path, int sums) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Project ProjectXMLVersion=\"1.1\" ComponentCount=\""
        << 2 * sums << "\" ConnLinkCount=\"" << sums - 1 << "\">\n"
        << "  <CompileParams AsDialog=\"False\" CX=\"640\" CY=\"480\" SaveConfigOnClose=\"False\" "
           "ProjectGUID=\"{00000000-0000-0000-0000-0000000000C3}\"/>\n"
        << "  <Page name=\"Цепочка\" StartVisibility=\"True\" Left=\"0\" Top=\"0\" Right=\"1000\" Bottom=\"700\">\n";
    for (int i = 0; i < sums; ++i)
        for (const char* view : {"True", "False"})
            out << "    <Component GUID=\"" << GuidOf(i) << "\" ProgID=\"" << kSumProgId << "\" CLSID=\"" << kSumClsid
                << "\" IsOperatorView=\"" << view << "\" Caption=\"Сложение_" << i << "\" m_sHelpString=\"Сложение_" << i
                << "\" Left=\"" << i % 40 * 90 << "\" Top=\"" << i / 40 * 60 << "\" Width=\"80\" height=\"52\"/>\n";
    out << "  </Page>\n";
    for (int i = 0; i + 1 < sums; ++i)
        out << "  <ConnectionLink ownGUID=\"" << GuidOf(1000000 + i) << "\" firstContNum=\"3\" firstCont_hostGUID=\""
            << GuidOf(i) << "\" secondContNum=\"1\" secondCont_hostGUID=\"" << GuidOf(i + 1) << "\"/>\n";
    out << "</Project>\n";
}

// A field of /proc/<pid>/status in kB; -1 when the process has gone.
long StatusKb(qint64 pid, const char* field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::string(field).size());
    return -1;
}

bool Answered(const QString& address) {
    QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("chain"));
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.corvane.Corvane2"),
                                                       QStringLiteral("/Document"),
                                                       QStringLiteral("org.corvane.ICorvane2"),
                                                       QStringLiteral("testMessage"));
    const QDBusMessage reply = bus.call(call, QDBus::Block, 60000);
    QDBusConnection::disconnectFromBus(QStringLiteral("chain"));
    return reply.type() == QDBusMessage::ReplyMessage;
}

struct Opened {
    double seconds = -1;
    long rssKb = -1, peakKb = -1;
    const char* failure = nullptr;
};

Opened OpenChain(const QProcessEnvironment& env, const QString& project, const QString& bus) {
    Opened o;
    QProcess corvane;
    corvane.setProcessEnvironment(env);
    corvane.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    corvane.start(CORVANE_PROGRAM, {project});
    if (!corvane.waitForStarted(30000)) {
        o.failure = "did not start";
        return o;
    }
    const qint64 pid = corvane.processId();
    bool titled = false;
    while (!titled && corvane.state() == QProcess::Running && clock.elapsed() < kUsableWithinMs) {
        if (StatusKb(pid, "VmRSS:") > kRunawayKb) {
            o.failure = "its memory ran past 4 GB";
            break;
        }
        titled = !benchprobe::Run("xdotool", {"search", "--all", "--onlyvisible", "--pid", QString::number(pid),
                                              "--name", kProjectName})
                      .isEmpty();
        if (!titled) QThread::msleep(20);
    }
    if (titled && Answered(bus)) {
        o.seconds = clock.elapsed() / 1000.0;
        o.rssKb = StatusKb(pid, "VmRSS:");
        o.peakKb = StatusKb(pid, "VmHWM:");
    } else if (!o.failure) {
        o.failure = corvane.state() == QProcess::Running ? "was not usable within two minutes" : "ended";
    }
    corvane.terminate();
    if (!corvane.waitForFinished(10000)) corvane.kill();
    corvane.waitForFinished(5000);
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::printf("corvane_chain_bench: no display; run it under xvfb-run\n");
        return 0;
    }
    std::vector<int> chains;
    for (int i = 1; i < argc; ++i) chains.push_back(std::max(2, std::atoi(argv[i])));
    if (chains.empty()) chains = {300, 1000, 5000};

    QTemporaryDir tmp;
    QProcess daemon;
    daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    daemon.waitForStarted(10000);
    for (int i = 0; i < 100 && !daemon.canReadLine(); ++i) daemon.waitForReadyRead(100);
    const QString bus = QString::fromLocal8Bit(daemon.readLine()).trimmed();
    if (bus.isEmpty()) {
        std::fprintf(stderr, "corvane_chain_bench: no session bus (dbus-daemon did not start)\n");
        return 1;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CORVANE_SETTINGS", tmp.filePath("settings.reg"));
    env.insert("XDG_DATA_HOME", tmp.filePath("data"));
    env.insert("XDG_CONFIG_HOME", tmp.filePath("config"));
    env.insert("XDG_STATE_HOME", tmp.filePath("state"));
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DBUS_SESSION_BUS_ADDRESS", bus);
    QProcess regsvr;
    regsvr.setProcessEnvironment(env);
    regsvr.start(CORVANE_REGSVR, {QStringLiteral(CORVANE_COMPONENTS)});
    regsvr.waitForFinished(120000);

    std::printf("Corvane opening chains of sums, each with its design and operator copy:\n");
    int failed = 0;
    int lastSums = 0;
    long lastKb = 0;
    for (int sums : chains) {
        const QString project = tmp.filePath(QString::fromLatin1(kProjectName) + ".cvp");
        WriteChain(project.toStdString(), sums);
        const Opened o = OpenChain(env, project, bus);
        if (o.failure) {
            std::printf("  %6d sums: Corvane %s\n", sums, o.failure);
            ++failed;
            continue;
        }
        std::printf("  %6d sums: usable after %6.2f s, resident %6.1f MB (peak %6.1f MB)", sums, o.seconds,
                    o.rssKb / 1024.0, o.peakKb / 1024.0);
        if (lastSums > 0 && sums > lastSums)
            std::printf(", %.1f kB a further sum", double(o.rssKb - lastKb) / double(sums - lastSums));
        std::printf("\n");
        if (sums == 5000)
            std::printf("         goal for 5,000: usable within 10 s (%.2fx) under 500 MB (%.2fx)\n", o.seconds / 10.0,
                        o.rssKb / 1024.0 / 500.0);
        std::fflush(stdout);
        lastSums = sums;
        lastKb = o.rssKb;
    }
    daemon.terminate();
    daemon.waitForFinished(5000);
    return failed ? 1 : 0;
}

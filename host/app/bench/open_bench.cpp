// How long the real program takes to open a big project. Run it under a
// virtual X server:
//
//   xvfb-run -a -s "-screen 0 1280x800x24" build/bin/corvane_open_bench [components] [runs] [library folder]
//
// It writes a project of that many component copies (10,000 unless given) on
// ten pages: components of the loader's test library (the one the loading
// bench uses), each placed twice, an operator-page copy and its design-page
// twin, with a link from each component's output to the next one's input on
// the same page. Then it starts Corvane on it, with settings of its own and a
// session bus of its own, several times (5 unless given), and prints the
// median time from the start of the process to a usable window, with the
// goal of 0.8 s beside it.
//
// Usable means all three of:
//   - the main window is shown (mapped on the X server);
//   - its title names the project, which the program sets once the load has
//     ended and the project tree lists the pages;
//   - the event loop answers: the automation object's testMessage, called
//     on the session bus after the title was seen, has returned.
// It also prints, for information, when the program settled (used under 5 %
// of a core for half a second: the pages are drawn and nothing is left to do).
//
// With a library folder, the component libraries of that folder are
// registered in place of the build's and described for the palette (as
// tools/run.sh does), so each start also fills the palette with them, as a
// user's start does; and the bench makes a copy of the folder whose libraries
// carry no icon section, and starts the program on each in turn. It prints the
// median of each and their ratio, beside the goal that the icons make the
// opening at most 5 % slower:
//
//   xvfb-run -a -s "-screen 0 1280x800x24" build/bin/corvane_open_bench 10000 9 build/components

#include <QCoreApplication>
#include <QDir>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/app/bench/processprobe.h"

namespace {

constexpr int kPages = 10;
constexpr const char* kPartProgId = "CVLOAD.Part.1";
constexpr const char* kPartClsid = "{B4B595DB-4CB1-4CC8-A697-9C0BE478B5CF}";
constexpr const char* kProjectName = "open_bench";

using benchprobe::CpuSeconds;
using benchprobe::Run;

std::string GuidOf(int i) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "{33333333-0000-4000-8000-%012X}", i);
    return buffer;
}

// copies component copies (twin pairs) on kPages pages, each pair linked to the next on its page.
void WriteProject(const QString& path, int copies) {
    const int pairs = copies / 2;
    const int perPage = (pairs + kPages - 1) / kPages;
    int links = 0;
    std::string body;
    for (int page = 0; page < kPages; ++page) {
        const int first = page * perPage, last = std::min(pairs, first + perPage);
        body += "  <Page name=\"Страница " + std::to_string(page + 1) + "\" StartVisibility=\"" +
                (page == 0 ? "True" : "False") + "\" Left=\"0\" Top=\"0\" Right=\"1000\" Bottom=\"700\">\n";
        for (int i = first; i < last; ++i) {
            const int at = i - first;
            const std::string place = "Left=\"" + std::to_string(at % 40 * 90) + "\" Top=\"" +
                                      std::to_string(at / 40 * 60) + "\" Width=\"80\" height=\"40\" Caption=\"c" +
                                      std::to_string(i) + "\" Count=\"" + std::to_string(i) + "\"";
            for (const char* view : {"True", "False"})
                body += "    <Component GUID=\"" + GuidOf(i) + "\" ProgID=\"" + kPartProgId + "\" CLSID=\"" +
                        kPartClsid + "\" IsOperatorView=\"" + view + "\" " + place + "/>\n";
        }
        body += "  </Page>\n";
        for (int i = first; i + 1 < last; ++i, ++links)
            body += "  <ConnectionLink firstContNum=\"3\" firstCont_hostGUID=\"" + GuidOf(i) +
                    "\" secondContNum=\"1\" secondCont_hostGUID=\"" + GuidOf(i + 1) + "\"/>\n";
    }
    std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<Project ProjectXMLVersion=\"1.1\" ComponentCount=\"" << pairs * 2 << "\" ConnLinkCount=\"" << links
        << "\">\n"
        << "  <CompileParams AsDialog=\"False\" CX=\"640\" CY=\"480\" SaveConfigOnClose=\"False\" "
           "ProjectGUID=\"{00000000-0000-0000-0000-0000000000B2}\"/>\n"
        << body << "</Project>\n";
}

// A session bus of the bench's own, so the program's automation object can be called.
class SessionBus {
public:
    SessionBus() {
        daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (!daemon_.waitForStarted(10000)) return;
        for (int i = 0; i < 100 && !daemon_.canReadLine(); ++i) daemon_.waitForReadyRead(100);
        address_ = QString::fromLocal8Bit(daemon_.readLine()).trimmed();
    }
    ~SessionBus() {
        QDBusConnection::disconnectFromBus(QStringLiteral("bench"));
        daemon_.terminate();
        if (!daemon_.waitForFinished(5000)) daemon_.kill();
    }
    const QString& address() const { return address_; }
    // The program's testMessage, answered within the timeout.
    bool Answered(int timeoutMs) const {
        QDBusConnection bus = QDBusConnection::connectToBus(address_, QStringLiteral("bench"));
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.corvane.Corvane2"), QStringLiteral("/Document"), QStringLiteral("org.corvane.ICorvane2"),
            QStringLiteral("testMessage"));
        const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage)
            std::fprintf(stderr, "corvane_open_bench: %s\n", qPrintable(reply.errorMessage()));
        return reply.type() == QDBusMessage::ReplyMessage;
    }

private:
    QProcess daemon_;
    QString address_;
};

struct Times {
    double usable = -1;
    double cpu = -1;  // the program's processor time when it became usable
    double settled = -1;
};

// One start of the program on the project, until it is usable and settled.
Times OpenOnce(const QProcessEnvironment& env, const QString& project, const SessionBus& bus) {
    Times times;
    QProcess corvane;
    corvane.setProcessEnvironment(env);
    corvane.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    corvane.start(CORVANE_PROGRAM, {project});
    if (!corvane.waitForStarted(30000)) return times;
    const QString pid = QString::number(corvane.processId());
    bool titled = false;
    for (int i = 0; i < 6000 && !titled && corvane.state() == QProcess::Running; ++i) {
        titled = !Run("xdotool", {"search", "--all", "--onlyvisible", "--pid", pid, "--name", kProjectName}).isEmpty();
        if (!titled) QThread::msleep(10);
    }
    if (!titled) {
        std::fprintf(stderr, "corvane_open_bench: no window titled with the project (%s, exit code %d)\n",
                     corvane.state() == QProcess::Running ? "still running" : "ended", corvane.exitCode());
    } else if (!bus.Answered(60000)) {
        std::fprintf(stderr, "corvane_open_bench: the automation object did not answer\n");
    } else {
        times.usable = clock.elapsed() / 1000.0;
        times.cpu = CpuSeconds(corvane.processId());
    }
    if (times.usable >= 0) {
        for (int i = 0; i < 240; ++i) {
            const double before = CpuSeconds(corvane.processId());
            QThread::msleep(500);
            const double after = CpuSeconds(corvane.processId());
            if (before < 0 || after < 0) break;
            if (after - before < 0.025) {
                times.settled = clock.elapsed() / 1000.0 - 0.5;
                break;
            }
        }
    }
    corvane.terminate();
    if (!corvane.waitForFinished(10000)) corvane.kill();
    corvane.waitForFinished(5000);
    return times;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The environment of a program that finds the libraries of folder registered
// and described for its palette, with settings of its own in home; empty when
// they could not be registered or described.
QProcessEnvironment Prepare(const QProcessEnvironment& base, const QString& home, const QString& folder,
                            const QString& parts, bool describe) {
    QProcessEnvironment env = base;
    env.insert("CORVANE_SETTINGS", home + "/settings.reg");
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_STATE_HOME", home + "/state");
    for (const QString& f : {folder, parts}) {
        QProcess regsvr;
        regsvr.setProcessEnvironment(env);
        regsvr.start(CORVANE_REGSVR, {f});
        regsvr.waitForFinished(120000);
    }
    if (describe) {
        QProcess libinfo;
        libinfo.setProcessEnvironment(env);
        libinfo.setProcessChannelMode(QProcess::ForwardedChannels);
        libinfo.start(CORVANE_LIBINFO, {folder});
        if (!libinfo.waitForFinished(120000) || libinfo.exitStatus() != QProcess::NormalExit || libinfo.exitCode() != 0) {
            std::fprintf(stderr, "corvane_open_bench: corvane-libinfo could not describe %s\n", qPrintable(folder));
            return {};
        }
    }
    return env;
}

// A copy of the component libraries of folder in copy, their icon sections taken out.
bool CopyWithoutIcons(const QString& folder, const QString& copy) {
    QDir().mkpath(copy);
    const QStringList libraries = QDir(folder).entryList({QStringLiteral("lib*.so")}, QDir::Files);
    for (const QString& name : libraries) {
        QProcess objcopy;
        objcopy.start(CORVANE_OBJCOPY, {QStringLiteral("--remove-section"), QStringLiteral(".corvane.icon"),
                                        folder + "/" + name, copy + "/" + name});
        if (!objcopy.waitForFinished(60000) || objcopy.exitStatus() != QProcess::NormalExit || objcopy.exitCode() != 0) {
            std::fprintf(stderr, "corvane_open_bench: %s could not be copied without its icon\n", qPrintable(name));
            return false;
        }
    }
    return !libraries.isEmpty();
}

struct Side {
    const char* name;
    QProcessEnvironment env;
    std::vector<double> usable, cpu, settled;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::printf("corvane_open_bench: no display; run it under xvfb-run\n");
        return 0;
    }
    const int copies = argc > 1 ? std::max(2, std::atoi(argv[1])) : 10000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const QString libraries = argc > 3 ? QDir(QString::fromLocal8Bit(argv[3])).absolutePath() : QString();

    QTemporaryDir tmp;
    const QString project = tmp.filePath(QString::fromLatin1(kProjectName) + ".cvp");
    WriteProject(project, copies);
    SessionBus bus;
    if (bus.address().isEmpty()) {
        std::fprintf(stderr, "corvane_open_bench: no session bus (dbus-daemon did not start)\n");
        return 1;
    }

    QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
    base.insert("QT_QPA_PLATFORM", "xcb");
    base.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    // The suite's components, and the test library in a folder of its own (its
    // sibling test libraries would take real ProgIDs).
    const QString parts = tmp.filePath("parts");
    QDir().mkpath(parts);
    QFile::copy(QStringLiteral(CORVANE_TEST_COMPONENTS "/libCvLoadPart.so"), parts + "/libCvLoadPart.so");
    std::vector<Side> sides;
    if (libraries.isEmpty()) {
        sides.push_back({"", Prepare(base, tmp.filePath("build"), QStringLiteral(CORVANE_COMPONENTS), parts, false), {}, {}, {}});
    } else {
        const QString bare = tmp.filePath("without-icons");
        if (!CopyWithoutIcons(libraries, bare)) return 1;
        sides.push_back({"with icons", Prepare(base, tmp.filePath("with"), libraries, parts, true), {}, {}, {}});
        sides.push_back({"without icons", Prepare(base, tmp.filePath("without"), bare, parts, true), {}, {}, {}});
    }
    for (const Side& side : sides)
        if (side.env.isEmpty()) return 1;

    // The sides take turns, so a change in the machine's load falls on both.
    for (int run = 0; run < runs; ++run)
        for (Side& side : sides) {
            const Times t = OpenOnce(side.env, project, bus);
            if (t.usable < 0) {
                std::fprintf(stderr, "corvane_open_bench: run %d: Corvane did not become usable\n", run + 1);
                return 1;
            }
            std::printf("  run %d%s%s: usable after %.3f s (%.3f s of processor time), settled after %.2f s\n",
                        run + 1, *side.name ? ", " : "", side.name, t.usable, t.cpu, t.settled);
            std::fflush(stdout);
            side.usable.push_back(t.usable);
            side.cpu.push_back(t.cpu);
            if (t.settled >= 0) side.settled.push_back(t.settled);
        }
    std::printf("Corvane opening %d components (%d twin pairs, %d pages), median of %d:\n", copies / 2 * 2, copies / 2,
                kPages, runs);
    if (!libraries.isEmpty()) std::printf("  palette: the libraries of %s\n", qPrintable(libraries));
    for (const Side& side : sides) {
        const double median = Median(side.usable);
        std::printf("  %-14s usable window  %6.3f s (%.3f s of processor time)   (goal < 0.8 s: %.2fx the goal)\n",
                    side.name, median, Median(side.cpu), median / 0.8);
        if (!side.settled.empty()) std::printf("  %-14s settled        %6.2f s\n", side.name, Median(side.settled));
    }
    if (sides.size() == 2) {
        const double wall = Median(sides[0].usable) / Median(sides[1].usable);
        const double cpu = Median(sides[0].cpu) / Median(sides[1].cpu);
        std::printf("  the icons' share: usable window %.3fx, processor time %.3fx   (goal <= 1.05x)\n", wall, cpu);
    }
    return 0;
}

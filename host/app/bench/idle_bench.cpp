// What Corvane costs the machine. Run it under a virtual X server:
//
//   xvfb-run -a -s "-screen 0 1280x800x24" build/bin/corvane_idle_bench [seconds]
//   xvfb-run -a -s "-screen 0 1280x800x24" build/bin/corvane_idle_bench pages [count] [seconds]
//   xvfb-run -a -s "-screen 0 1280x800x24" build/bin/corvane_idle_bench name [megabytes]
//
// The first starts the real program on a copy of the demo with settings of
// its own, waits until the window has come up and settled, reads the
// process's CPU time (user + system, /proc/<pid>/stat) over the measuring
// window with the context switches of all its threads (/proc/<pid>/task), then
// presses F5 (xdotool) and measures again. Goals: idle < 1 % and at most 15
// wake-ups a second, running < 5 %. Run it under a window manager (openbox)
// for the figures the program has on a desktop.
// "pages" opens a project of that many empty pages (500 unless given), every
// one of them shown in the page tabs, and prints the memory the program holds
// (VmRSS), its idle share of a core and its wake-ups: goals under 1 GB, 1 %
// and 15 a second for 500.
// "name" opens a project whose page name is that many megabytes long (20
// unless given) and prints how much longer the program took to show it than
// the same project with a short name: goal < 2 s.

#include <QCoreApplication>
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
#include <utility>
#include <vector>

#include "host/app/bench/processprobe.h"

namespace {

using benchprobe::CpuSeconds;
using benchprobe::Run;

// The first visible window of the process; empty until it shows one.
QString WindowOf(qint64 pid) {
    const QStringList ids = Run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid)}).split('\n');
    return ids.isEmpty() ? QString() : ids.back();
}

// What the process took over seconds of wall time: the share of one core
// (percent), the wake-ups of its threads a second (context switches) and the
// threads that woke most.
struct Cost {
    double core = -1;
    double wakeups = -1;
    std::string busiest;  // "name rate, ..." of the three threads that woke most
};

Cost Measure(qint64 pid, int seconds) {
    QElapsedTimer wall;
    const double before = CpuSeconds(pid);
    const auto threadsBefore = benchprobe::Threads(pid);
    wall.start();
    QThread::sleep(unsigned(seconds));
    const double after = CpuSeconds(pid);
    const auto threadsAfter = benchprobe::Threads(pid);
    const double elapsed = double(wall.elapsed()) / 1000.0;
    if (before < 0 || after < 0 || threadsBefore.empty() || threadsAfter.empty()) return {};
    std::vector<std::pair<long long, std::string>> woke;
    long long switches = 0;
    for (const auto& [tid, t] : benchprobe::SwitchesSince(threadsBefore, threadsAfter)) {
        switches += t.switches;
        woke.push_back({t.switches, t.name});
    }
    std::sort(woke.rbegin(), woke.rend());
    std::string busiest;
    for (std::size_t i = 0; i < woke.size() && i < 3; ++i) {
        char part[96];
        std::snprintf(part, sizeof part, "%s%s %.1f", i ? ", " : "", woke[i].second.c_str(), woke[i].first / elapsed);
        busiest += part;
    }
    return {100.0 * (after - before) / elapsed, double(switches) / elapsed, busiest};
}

// The kilobytes the process holds in memory; negative when it has gone.
long RssKilobytes(qint64 pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    long kb = -1;
    while (in >> key) {
        if (key == "VmRSS:") {
            in >> kb;
            break;
        }
        in.ignore(1 << 12, '\n');
    }
    return kb;
}

// A project of empty pages, each with the given name (numbered when it is short).
void WriteProject(const QString& path, int pages, const std::string& name) {
    std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<Project ProjectXMLVersion=\"1.1\" ComponentCount=\"0\" ConnLinkCount=\"0\">\n"
           "  <CompileParams AsDialog=\"False\" CX=\"640\" CY=\"480\" SaveConfigOnClose=\"False\" "
           "ProjectGUID=\"{00000000-0000-0000-0000-0000000000B1}\"/>\n";
    for (int i = 0; i < pages; ++i)
        out << "  <Page name=\"" << name << (pages > 1 ? " " + std::to_string(i + 1) : std::string())
            << "\" StartVisibility=\"True\"/>\n";
    out << "</Project>\n";
}

// The program started on a project, with settings of its own.
class Program {
public:
    explicit Program(const QString& project) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("CORVANE_SETTINGS", tmp_.filePath("settings.reg"));
        env.insert("XDG_DATA_HOME", tmp_.filePath("data"));
        env.insert("XDG_CONFIG_HOME", tmp_.filePath("config"));
        env.insert("XDG_STATE_HOME", tmp_.filePath("state"));
        env.insert("QT_QPA_PLATFORM", "xcb");
        QProcess regsvr;
        regsvr.setProcessEnvironment(env);
        regsvr.start(CORVANE_REGSVR, {CORVANE_COMPONENTS});
        regsvr.waitForFinished(60000);
        corvane_.setProcessEnvironment(env);
        corvane_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        clock_.start();
        corvane_.start(CORVANE_PROGRAM, {project});
        if (!corvane_.waitForStarted(30000)) return;
        for (int i = 0; i < 1200 && window_.isEmpty(); ++i) {
            QThread::msleep(50);
            window_ = WindowOf(pid());
        }
    }
    ~Program() {
        corvane_.terminate();
        if (!corvane_.waitForFinished(10000)) corvane_.kill();
    }
    bool up() const { return !window_.isEmpty(); }
    qint64 pid() const { return corvane_.processId(); }
    const QString& window() const { return window_; }
    // Seconds since the start until the process has used under 5 % of a core
    // for half a second: the project is open and drawn.
    double SettledAfter() {
        for (int i = 0; i < 600; ++i) {
            const double before = CpuSeconds(pid());
            QThread::msleep(500);
            const double after = CpuSeconds(pid());
            if (before >= 0 && after >= 0 && after - before < 0.025) return clock_.elapsed() / 1000.0 - 0.5;
        }
        return -1;
    }

private:
    QTemporaryDir tmp_;
    QProcess corvane_;
    QElapsedTimer clock_;
    QString window_;
};

int IdleOnTheDemo(int seconds) {
    QTemporaryDir tmp;
    const QString project = tmp.filePath("demo.cvp");
    QFile::copy(CORVANE_DEMO, project);
    Program corvane(project);
    if (!corvane.up()) {
        std::fprintf(stderr, "corvane_idle_bench: Corvane showed no window\n");
        return 1;
    }
    corvane.SettledAfter();  // the project opens and its pages come up, however slowly the machine starts it
    const Cost idle = Measure(corvane.pid(), seconds);
    Run("xdotool", {"windowfocus", "--sync", WindowOf(corvane.pid()), "key", "F5"});
    QThread::sleep(3);
    const Cost running = Measure(corvane.pid(), seconds);
    std::printf("Corvane with the demo, %d s each:\n", seconds);
    std::printf("  idle     %6.2f %% of a core   (goal < 1 %%)   %7.1f wake-ups a second (goal <= 15)\n", idle.core,
                idle.wakeups);
    std::printf("  running  %6.2f %% of a core   (goal < 5 %%)   %7.1f wake-ups a second\n", running.core,
                running.wakeups);
    std::printf("  threads that woke most, a second: idle %s; running %s\n", idle.busiest.c_str(),
                running.busiest.c_str());
    return idle.core < 0 || running.core < 0 ? 1 : 0;
}

int ManyPages(int pages, int seconds) {
    QTemporaryDir tmp;
    const QString project = tmp.filePath("pages.cvp");
    WriteProject(project, pages, "Страница");
    Program corvane(project);
    if (!corvane.up()) {
        std::fprintf(stderr, "corvane_idle_bench: Corvane showed no window\n");
        return 1;
    }
    const double open = corvane.SettledAfter();
    const long rss = RssKilobytes(corvane.pid());
    const Cost idle = Measure(corvane.pid(), seconds);
    std::printf("Corvane with %d empty pages:\n", pages);
    std::printf("  open and settled  %6.2f s\n", open);
    std::printf("  memory            %6.1f MB   (%.2f MB a page; goal under 1 GB for 500)\n", rss / 1024.0,
                rss / 1024.0 / pages);
    std::printf("  idle              %6.2f %%   of a core over %d s (goal < 1 %%)\n", idle.core, seconds);
    std::printf("  wake-ups          %6.1f     a second over all threads (goal <= 15)\n", idle.wakeups);
    std::printf("  woke most         %s (a second)\n", idle.busiest.c_str());
    return open < 0 || rss < 0 || idle.core < 0 ? 1 : 0;
}

// Seconds until a project of one page of that name is open and settled.
double OpenSettled(const std::string& name) {
    QTemporaryDir tmp;
    const QString project = tmp.filePath("name.cvp");
    WriteProject(project, 1, name);
    Program corvane(project);
    return corvane.up() ? corvane.SettledAfter() : -1;
}

// The program's own start (libraries, window, settling) varies with the
// machine's load, so the long name is timed against the same project with a
// short name.
int LongPageName(int megabytes) {
    const double plain = OpenSettled("Страница");
    const double open = OpenSettled("Страница" + std::string(std::size_t(megabytes) << 20, 'x'));
    if (plain < 0 || open < 0) {
        std::fprintf(stderr, "corvane_idle_bench: Corvane showed no window or did not settle\n");
        return 1;
    }
    std::printf("Corvane with a page name of %d MB: open and settled after %.2f s, %.2f s with a short name:\n"
                "  the long name costs %.2f s (goal < 2 s)\n",
                megabytes, open, plain, open - plain);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::printf("corvane_idle_bench: no display; run it under xvfb-run\n");
        return 0;
    }
    const std::string mode = argc > 1 ? argv[1] : "";
    auto number = [&](int i, int fallback) { return argc > i ? std::max(1, std::atoi(argv[i])) : fallback; };
    if (mode == "pages") return ManyPages(number(2, 500), number(3, 10));
    if (mode == "name") return LongPageName(number(2, 20));
    return IdleOnTheDemo(number(1, 30));
}

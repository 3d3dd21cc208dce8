// What Corvane costs the machine with the demo open: the share of one core
// its process takes while it sits idle, and while the project runs (F5).
// Run it under a virtual X server:
//
//   xvfb-run -a -s "-screen 0 1280x800x24" build/bin/corvane_idle_bench [seconds]
//
// It starts the real program on a copy of the demo with settings of its
// own, waits until the window has come up and settled, reads the process's
// CPU time (user + system, /proc/<pid>/stat) over the measuring window, then
// presses F5 (xdotool) and measures again. Goals: idle < 1 %, running < 5 %.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// User and system time of a process, in seconds; negative when it has gone.
double CpuSeconds(qint64 pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return -1;
    // The fields after the command name, which is in parentheses and may hold spaces.
    const auto close = line.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

QString Run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

// The first visible window of the process; empty until it shows one.
QString WindowOf(qint64 pid) {
    const QStringList ids = Run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid)}).split('\n');
    return ids.isEmpty() ? QString() : ids.back();
}

// The share of one core (percent) the process took over seconds of wall time.
double Measure(qint64 pid, int seconds) {
    QElapsedTimer wall;
    const double before = CpuSeconds(pid);
    wall.start();
    QThread::sleep(unsigned(seconds));
    const double after = CpuSeconds(pid);
    if (before < 0 || after < 0) return -1;
    return 100.0 * (after - before) / (double(wall.elapsed()) / 1000.0);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::printf("corvane_idle_bench: no display; run it under xvfb-run\n");
        return 0;
    }
    QTemporaryDir tmp;
    if (!tmp.isValid()) return 1;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CORVANE_SETTINGS", tmp.filePath("settings.reg"));
    env.insert("XDG_DATA_HOME", tmp.filePath("data"));
    env.insert("XDG_CONFIG_HOME", tmp.filePath("config"));
    env.insert("XDG_STATE_HOME", tmp.filePath("state"));
    env.insert("QT_QPA_PLATFORM", "xcb");
    const QString project = tmp.filePath("demo.cvp");
    QFile::copy(CORVANE_DEMO, project);

    QProcess regsvr;
    regsvr.setProcessEnvironment(env);
    regsvr.start(CORVANE_REGSVR, {CORVANE_COMPONENTS});
    regsvr.waitForFinished(60000);

    QProcess corvane;
    corvane.setProcessEnvironment(env);
    corvane.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    corvane.start(CORVANE_PROGRAM, {project});
    if (!corvane.waitForStarted(30000)) {
        std::fprintf(stderr, "corvane_idle_bench: Corvane did not start\n");
        return 1;
    }
    const qint64 pid = corvane.processId();
    QString window;
    for (int i = 0; i < 600 && window.isEmpty(); ++i) {
        QThread::msleep(100);
        window = WindowOf(pid);
    }
    if (window.isEmpty()) {
        std::fprintf(stderr, "corvane_idle_bench: Corvane showed no window\n");
        return 1;
    }
    QThread::sleep(5);  // the project opens and its pages come up

    const double idle = Measure(pid, seconds);
    Run("xdotool", {"windowfocus", "--sync", WindowOf(pid), "key", "F5"});
    QThread::sleep(3);
    const double running = Measure(pid, seconds);

    corvane.terminate();
    if (!corvane.waitForFinished(10000)) corvane.kill();
    std::printf("Corvane with the demo, %d s each (share of one core):\n", seconds);
    std::printf("  idle     %6.2f %%   (goal < 1 %%)\n", idle);
    std::printf("  running  %6.2f %%   (goal < 5 %%)\n", running);
    return idle < 0 || running < 0 ? 1 : 0;
}

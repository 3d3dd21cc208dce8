// What the program benches read of the processes they start.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace benchprobe {

// User and system time of a process, in seconds; negative when it has gone.
inline double CpuSeconds(qint64 pid) {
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

// One thread's context switches (voluntary and involuntary) and its name.
struct ThreadSwitches {
    std::string name;
    long long switches = 0;
};

// The context switches of every thread the process has now, by thread id:
// each is a wake-up of that thread. Empty when the process has gone.
inline std::map<long, ThreadSwitches> Threads(qint64 pid) {
    std::map<long, ThreadSwitches> out;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir) return out;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        ThreadSwitches& t = out[std::atol(entry->d_name)];
        std::ifstream(tasks + "/" + entry->d_name + "/comm") >> t.name;
        std::ifstream in(tasks + "/" + entry->d_name + "/status");
        std::string key;
        while (in >> key) {
            if (key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:") {
                long long n = 0;
                in >> n;
                t.switches += n;
            }
            in.ignore(1 << 12, '\n');
        }
    }
    closedir(dir);
    return out;
}

// The wake-ups between two looks, by thread: a thread that came meanwhile
// counts from 0, one that ended meanwhile is left out (its last switches are
// not known), so the figure is never below what the living threads did.
inline std::map<long, ThreadSwitches> SwitchesSince(const std::map<long, ThreadSwitches>& before,
                                                    const std::map<long, ThreadSwitches>& after) {
    std::map<long, ThreadSwitches> out;
    for (const auto& [tid, t] : after) {
        const auto b = before.find(tid);
        out[tid] = {t.name, t.switches - (b != before.end() ? b->second.switches : 0)};
    }
    return out;
}


// Runs a helper program to its end (30 s at most); what it printed, trimmed.
inline QString Run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

}  // namespace benchprobe

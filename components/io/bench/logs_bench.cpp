// The two logs on the operator page taking 100,000 lines each: the time of
// the first 10,000 lines against the last 10,000. A log whose cost per line
// grows with the rows it holds (or, for the event log, with its file) shows
// a ratio far above 1; the goal is at most 2. The event log writes its file
// into a temporary folder.

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "framework/testing/harness.h"
#include "platform/fileio/writecheck.h"
#include "platform/registry/store.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLines = 100000;
constexpr int kSlice = 10000;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Feeds the lines, each followed by a turn of the event loop as in a running
// program (the table scrolls to every new row), and returns the times of the
// first and the last slice.
std::pair<double, double> Feed(orv::testing::ComponentBench& bench, const char* format) {
    Clock::time_point sliceStart = Clock::now();
    double first = 0, last = 0;
    char line[128];
    for (int i = 0; i < kLines; ++i) {
        std::snprintf(line, sizeof line, format, i, i % 60);
        bench.pushText(1, line);
        QCoreApplication::processEvents();
        if (i + 1 == kSlice) first = Seconds(Clock::now() - sliceStart);
        if (i + 1 == kLines - kSlice) sliceStart = Clock::now();
    }
    last = Seconds(Clock::now() - sliceStart);
    return {first, last};
}

void Report(const char* name, std::pair<double, double> t) {
    std::printf("%-20s first %d lines %.3f s, last %d lines %.3f s, ratio %.2f (goal: at most 2)\n", name, kSlice,
                t.first, kSlice, t.second, t.second / t.first);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("corvane-logs-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string settings = (folder / "settings.reg").string();
    if (!std::getenv("CORVANE_SETTINGS")) setenv("CORVANE_SETTINGS", settings.c_str(), 1);
    if (!std::getenv("CORVANE_COMPONENT_DIR")) setenv("CORVANE_COMPONENT_DIR", CORVANE_COMPONENT_DIR, 1);
    QApplication app(argc, argv);
    std::filesystem::current_path(folder);
    orv::registry::Profile().writeString(orv::fileio::kWriteFoldersSection, orv::fileio::kWriteFoldersEntry,
                                         folder.string());
    int failed = 0;
    {
        orv::testing::ComponentBench log("OrvTextLog", true);
        if (!log.ok()) {
            std::fprintf(stderr, "OrvTextLog: %s\n", log.error().c_str());
            ++failed;
        } else {
            log.feed(1, orv::proto::OUT_STRING, orv::proto::VALUE_TEXT);
            log.put("m_sFileName", std::string("bench.txt"));
            log.run();
            Report("Журнал событий", Feed(log, "%d\tСобытие\t12:%02d"));
        }
    }
    {
        orv::testing::ComponentBench log("ORVTextLogEx", true);
        if (!log.ok()) {
            std::fprintf(stderr, "ORVTextLogEx: %s\n", log.error().c_str());
            ++failed;
        } else {
            log.feed(1, orv::proto::OUT_STRING, orv::proto::VALUE_TEXT);
            log.put("Delimiter", std::string(";"));
            log.put("Columns", std::string("N;Событие;Время"));
            log.put("Автоинкремент первого столбца", std::string("Да"));
            log.put("Ключевые слова для выделения цветом", std::string("тревога"));
            log.run();
            Report("Расширенный журнал", Feed(log, "%d;Событие;12:%02d"));
        }
    }
    std::error_code ec;
    std::filesystem::current_path("/", ec);
    std::filesystem::remove_all(folder, ec);
    return failed;
}

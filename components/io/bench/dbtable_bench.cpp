// The database table through its plugin on an operator page, on an SQLite
// table of 2,000 rows:
//   - a reload of the newest rows with Limit 100 (the table named again on
//     pin 8: the rows read, coloured, the list filled, the values sent),
//     goal under 50 ms;
//   - the list filled with 1,000 rows (an empty search with SearchLimit
//     1000, the view's layout included), goal under 100 ms.
// Prints each figure beside its goal, the best of several rounds. Runs in a
// temporary folder with its own settings store and ODBC configuration.
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "components/io/common/db/dbconnection.h"
#include "framework/testing/harness.h"
#include "platform/registry/store.h"
#include "platform/win/window.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRows = 2000;
constexpr int kRounds = 15;

double Best(const std::function<void()>& work) {
    double best = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// The driver sections the packages registered, in an ODBC configuration of the bench's own.
void MakeOdbcConfiguration(const fs::path& folder) {
    std::string sections;
    if (FILE* pipe = popen("odbcinst -q -d -n 'SQLite3' 2>/dev/null", "r")) {
        char buffer[512];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) sections.append(buffer, n);
        pclose(pipe);
    }
    std::ofstream(folder / "odbcinst.ini") << sections << "\n";
    setenv("ODBCSYSINI", folder.c_str(), 1);
    setenv("ODBCINI", (folder / "odbc.ini").c_str(), 1);
}

bool FillTable(const std::string& file) {
    orv::io::CDbConnection db;
    if (!db.Connect("", "corvane_bench", file, "bench", "")) {
        std::fprintf(stderr, "%s\n", db.LastError().c_str());
        return false;
    }
    db.Execute("CREATE TABLE `rows` (`#` INTEGER PRIMARY KEY AUTOINCREMENT, `time` TEXT, `event` TEXT, `value` TEXT)");
    db.Execute("BEGIN");
    for (int r = 0; r < kRows; ++r)
        db.Execute("INSERT INTO `rows` (`time`, `event`, `value`) VALUES (?, ?, ?)",
                   {"2024-05-31 10:" + std::to_string(10 + r % 50) + ":00", r % 7 ? "норма" : "alarm: перегрев",
                    std::to_string(r * 0.25)});
    if (!db.Execute("COMMIT")) {
        std::fprintf(stderr, "%s\n", db.LastError().c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const fs::path folder = fs::temp_directory_path() / ("corvane-dbtable-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    if (!std::getenv("CORVANE_SETTINGS")) setenv("CORVANE_SETTINGS", (folder / "settings.reg").c_str(), 1);
    if (!std::getenv("CORVANE_COMPONENT_DIR")) setenv("CORVANE_COMPONENT_DIR", CORVANE_COMPONENT_DIR, 1);
    MakeOdbcConfiguration(folder);
    QApplication app(argc, argv);
    orv::registry::Profile().writeString(orv::io::kDbSettingsSection, orv::io::kDbDriverSetting, "SQLite3");
    const std::string file = (folder / "bench.db").string();
    int failed = 0;
    if (!FillTable(file)) {
        ++failed;
    } else {
        orv::testing::ComponentBench table("ORVDataBase", true);
        if (!table.ok()) {
            std::fprintf(stderr, "ORVDataBase: %s\n", table.error().c_str());
            ++failed;
        } else {
            using namespace orv::proto;
            table.feed(2, OUT_STRING, VALUE_TEXT);
            table.feed(3, OUT_BOOL, VALUE_INT);
            table.feed(8, OUT_STRING, VALUE_TEXT);
            table.capture(5, IN_STRING, VALUE_TEXT);
            for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
                     {"DSN", "corvane_bench"}, {"Database", file}, {"User", "bench"}, {"Table", "rows"},
                     {"Column", "value"}, {"ErrorKey1", "alarm"}})
                table.put(name, orv::com::Variant(value));
            table.put("Limit", orv::com::Variant(std::int32_t(100)));
            table.put("SearchLimit", orv::com::Variant(std::int32_t(1000)));
            table.run();
            table.pushInt(3, 1);
            auto settle = [] {
                orv::win::processPostedMessages();
                QCoreApplication::processEvents();
            };
            settle();
            const double reload = Best([&] {
                table.pushText(8, "rows");
                settle();
            });
            const double fill = Best([&] {
                table.pushText(2, "");
                settle();
            });
            const std::size_t sent = table.sent(5).size();
            std::printf("reload of the newest 100 of %d rows: %.2f ms (goal: under 50 ms)\n", kRows, reload * 1e3);
            std::printf("the list filled with 1000 rows: %.2f ms (goal: under 100 ms)\n", fill * 1e3);
            if (sent == 0) {
                std::fprintf(stderr, "no column values came: the table was not read\n");
                ++failed;
            }
            table.run(false);
        }
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return failed;
}

// The database connection's two costs against what the same work costs
// without it:
//   - 1,000 inserts of 10 columns through CDbConnection::Execute against a
//     MariaDB server of the bench's own, against the mariadb client sending
//     the same 1,000 inserts (its start and login left out): the ratio of the
//     rates, goal at least 0.5;
//   - FetchRows of 1,000 rows x 10 columns of an SQLite file, against the
//     sqlite3 C API reading the same rows into texts: the ratio of the times,
//     goal at most 5.
// Prints each figure beside its goal. Runs in a temporary folder with its
// own settings store and ODBC configuration. Each figure is the best of
// several rounds. "io_db_bench inserts" or "io_db_bench fetch" runs one part. "io_db_bench inserts" or
// "io_db_bench fetch" runs one part.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#if CORVANE_BENCH_SQLITE3
#include <sqlite3.h>
#endif

#include "components/io/common/db/dbconnection.h"
#include "components/io/common/db/dbtext.h"
#include "components/io/tests/dbserver/mariadb_server.h"
#include "platform/registry/store.h"

namespace {

namespace fs = std::filesystem;
using orv::io::CDbConnection;
using orv::io::testing::MariaDbServer;

// FetchBench takes a round as good only when exactly kRows rows come back, and both rate figures
// in InsertBench divide kRows by seconds, so this number sets the work on both sides of each
// comparison.
constexpr int kRows = 1000;
constexpr int kColumns = 10;
constexpr int kRounds = 9;
constexpr int kFetchRounds = 30;

// The text is plain letters, digits and spaces, as in "row 3 column 4". InsertBench relies on that
// when it puts the cells between single quotes without escaping, and the longest, "row 999 column
// 9", fits its VARCHAR(40) columns.
std::string CellText(int row, int column) {
    return "row " + std::to_string(row) + " column " + std::to_string(column);
}

// Gives c0 to c9, quoted, in the order in which the callers build their markers and row values.
// The tables in both parts are created with these same names.
std::string ColumnList() {
    std::string list;
    for (int c = 0; c < kColumns; ++c) list += (c ? ", " : "") + orv::io::QuoteIdentifier("c" + std::to_string(c));
    return list;
}

double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The best of several rounds: what the work costs when nothing else on the
// machine gets in its way.
double Best(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

// Runs a program with a file as its input; its exit status.
int RunWithInput(const std::vector<std::string>& arguments, const std::string& input) {
    // The pointers lead into the caller's strings, which stay alive through the call. execvp needs
    // the null entry that closes the list.
    std::vector<char*> argv;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    // The child leaves through _exit, so it neither flushes its copy of the parent's buffered
    // output a second time nor runs the parent's exit handlers. 126 means the input file could not
    // be opened, 127 that the program could not be started.
    if (pid == 0) {
        if (!freopen(input.c_str(), "r", stdin)) _exit(126);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A program ended by a signal has no exit status and gives -1, so callers need only test for
    // nonzero.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// odbcinst has to be asked for the driver sections before ODBCSYSINI is set: afterwards it would
// look in the bench's own folder, where there is nothing but what this function writes.
void MakeOdbcConfiguration(const fs::path& folder) {
    std::string sections;
    for (std::string_view driver : {orv::io::kSqliteDriver, orv::io::kMariaDbDriver}) {
        const std::string command = "odbcinst -q -d -n '" + std::string(driver) + "' 2>/dev/null";
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[512];
            // fread puts no terminating null into the buffer, so exactly the n bytes read are
            // appended, until a read returns 0.
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) sections.append(buffer, n);
            pclose(pipe);
        }
        sections += "\n";
    }
    std::ofstream(folder / "odbcinst.ini") << sections;
    setenv("ODBCSYSINI", folder.c_str(), 1);
    setenv("ODBCINI", (folder / "odbc.ini").c_str(), 1);
}

// Each part calls this with its own driver before it connects, since both parts can run in one
// process and share the setting.
void SetDriver(std::string_view driver) {
    orv::registry::Profile().writeString(orv::io::kDbSettingsSection, orv::io::kDbDriverSetting, driver);
}

int InsertBench(const fs::path& folder) {
    // A machine without the server counts as not measured, not as failed, so the exit status stays
    // 0.
    if (const std::string missing = MariaDbServer::Missing(); !missing.empty()) {
        std::printf("inserts: not measured, %s\n", missing.c_str());
        return 0;
    }
    MariaDbServer server;
    std::string error;
    if (!server.Start(&error)) {
        std::fprintf(stderr, "inserts: the server did not start: %s\n", error.c_str());
        return 1;
    }
    SetDriver(orv::io::kMariaDbDriver);
    CDbConnection db;
    if (!db.Connect(server.address(), "corvane_bench", MariaDbServer::kDatabase, MariaDbServer::kUser,
                    MariaDbServer::kPassword)) {
        std::fprintf(stderr, "inserts: %s\n", db.LastError().c_str());
        return 1;
    }
    std::string columns;
    // Each piece begins with a comma because the list follows the `#` key column in the CREATE
    // statement.
    for (int c = 0; c < kColumns; ++c) columns += ", `c" + std::to_string(c) + "` VARCHAR(40)";
    db.Execute("DROP TABLE IF EXISTS `bench`");
    if (!db.Execute("CREATE TABLE `bench` (`#` INT AUTO_INCREMENT PRIMARY KEY" + columns + ")")) {
        std::fprintf(stderr, "inserts: %s\n", db.LastError().c_str());
        return 1;
    }
    std::string markers;
    for (int c = 0; c < kColumns; ++c) markers += c ? ", ?" : "?";
    const std::string insert = "INSERT INTO `bench` (" + ColumnList() + ") VALUES (" + markers + ")";
    // The cell texts are made before any timing, so neither side pays for building them.
    std::vector<std::vector<std::string>> rows(kRows);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) rows[r].push_back(CellText(r, c));

    // The client's script: the same rows as literals, one statement each.
    const std::string script = (folder / "inserts.sql").string();
    // Running the client on an empty script costs only its start and login, which is the part
    // subtracted from its time below.
    const std::string empty = (folder / "empty.sql").string();
    {
        // The inner block closes the script's stream, so the whole text is on disk before the
        // client first reads it.
        std::ofstream out(script);
        for (const auto& row : rows) {
            out << "INSERT INTO `bench` (" << ColumnList() << ") VALUES (";
            for (int c = 0; c < kColumns; ++c) out << (c ? ", '" : "'") << row[c] << "'";
            out << ");\n";
        }
        std::ofstream(empty) << "";
    }
    // The client accepts --no-defaults only as its first option; it keeps the machine's own option
    // files from changing the run.
    const std::vector<std::string> client{"mariadb",
                                          "--no-defaults",
                                          "--protocol=TCP",
                                          "--host=127.0.0.1",
                                          "--port=" + std::to_string(server.port()),
                                          "--user=" + std::string(MariaDbServer::kUser),
                                          "--password=" + std::string(MariaDbServer::kPassword),
                                          MariaDbServer::kDatabase};

    std::vector<double> ours, theirs, start;
    for (int round = 0; round < kRounds; ++round) {
        // Both sides start each round with the table emptied, and the deletion stays outside the
        // measured time.
        db.Execute("DELETE FROM `bench`");
        bool failed = false;
        ours.push_back(Seconds([&] {
            for (const auto& row : rows) failed |= !db.Execute(insert, row);
        }));
        if (failed) {
            std::fprintf(stderr, "inserts: %s\n", db.LastError().c_str());
            return 1;
        }
        db.Execute("DELETE FROM `bench`");
        int status = 0;
        theirs.push_back(Seconds([&] { status = RunWithInput(client, script); }));
        start.push_back(Seconds([&] { status |= RunWithInput(client, empty); }));
        if (status != 0) {
            std::fprintf(stderr, "inserts: the mariadb client failed (%d)\n", status);
            return 1;
        }
    }
    const double oursSeconds = Best(ours);
    // The two minimums may come from different rounds, so their difference could reach zero or
    // below; the floor keeps the divisions that follow positive. For example, 0.130 s with a start
    // of 0.010 s leaves 0.120 s, or 8333 rows a second; 0.200 s through Execute is 5000 a second,
    // and the ratio is 0.60.
    const double clientSeconds = std::max(Best(theirs) - Best(start), 1e-6);
    const double ratio = (kRows / oursSeconds) / (kRows / clientSeconds);
    std::printf("inserts through Execute: %.0f a second; the mariadb client: %.0f a second (its start %.1f ms left out)\n",
                kRows / oursSeconds, kRows / clientSeconds, Best(start) * 1e3);
    std::printf("insert_rate_ratio %.2f (goal: at least 0.5)\n", ratio);
    return 0;
}

int FetchBench(const fs::path& folder) {
    SetDriver(orv::io::kSqliteDriver);
    const fs::path file = folder / "fetch.db";
    CDbConnection db;
    if (!db.Connect("", "corvane_bench", file.string(), "bench", "")) {
        std::fprintf(stderr, "fetch: %s\n", db.LastError().c_str());
        return 1;
    }
    std::string columns;
    // Builds "`c0` TEXT, `c1` TEXT" and so on, with no comma before the first column.
    for (int c = 0; c < kColumns; ++c) columns += (c ? ", `c" : "`c") + std::to_string(c) + "` TEXT";
    std::string markers;
    for (int c = 0; c < kColumns; ++c) markers += c ? ", ?" : "?";
    db.Execute("CREATE TABLE `bench` (" + columns + ")");
    // One transaction around the inserts spares SQLite a commit for each row. It must be committed
    // before the separate sqlite3 connection below can see the rows.
    db.Execute("BEGIN");
    for (int r = 0; r < kRows; ++r) {
        std::vector<std::string> row;
        for (int c = 0; c < kColumns; ++c) row.push_back(CellText(r, c));
        db.Execute("INSERT INTO `bench` (" + ColumnList() + ") VALUES (" + markers + ")", row);
    }
    if (!db.Execute("COMMIT")) {
        std::fprintf(stderr, "fetch: %s\n", db.LastError().c_str());
        return 1;
    }
    const std::string query = "SELECT " + ColumnList() + " FROM `bench`";
    std::vector<double> ours;
    for (int round = 0; round < kFetchRounds; ++round) {
        // New containers each round make both sides pay for their allocations, while their release
        // falls after the clock has stopped.
        std::vector<std::string> names;
        std::vector<std::vector<std::string>> rows;
        // Stays 0 when the query does not open, so the count check after the timing catches that
        // case too.
        int read = 0;
        ours.push_back(Seconds([&] {
            if (db.OpenQuery(query)) read = db.FetchRows(&names, rows);
            db.CloseQuery();
        }));
        if (read != kRows) {
            std::fprintf(stderr, "fetch: %d rows read: %s\n", read, db.LastError().c_str());
            return 1;
        }
    }
    std::printf("FetchRows of %d x %d: %.2f ms\n", kRows, kColumns, Best(ours) * 1e3);
#if CORVANE_BENCH_SQLITE3
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(file.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "fetch: sqlite3 cannot open %s\n", file.c_str());
        return 1;
    }
    std::vector<double> theirs;
    for (int round = 0; round < kFetchRounds; ++round) {
        std::vector<std::string> names;
        std::vector<std::vector<std::string>> rows;
        // Preparing and finalizing the statement are timed here because OpenQuery and CloseQuery
        // are timed on the other side.
        theirs.push_back(Seconds([&] {
            sqlite3_stmt* statement = nullptr;
            sqlite3_prepare_v2(handle, query.c_str(), -1, &statement, nullptr);
            const int count = sqlite3_column_count(statement);
            for (int c = 0; c < count; ++c) names.emplace_back(sqlite3_column_name(statement, c));
            while (sqlite3_step(statement) == SQLITE_ROW) {
                std::vector<std::string> row(count);
                for (int c = 0; c < count; ++c) {
                    // The text pointer is valid only until the next step, hence the copy. The
                    // length is asked for after the text, so it counts the bytes of that same
                    // form; a NULL cell gives a null pointer and leaves the string empty.
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
                    if (text) row[c].assign(text, sqlite3_column_bytes(statement, c));
                }
                rows.push_back(std::move(row));
            }
            sqlite3_finalize(statement);
        }));
    }
    sqlite3_close(handle);
    std::printf("the sqlite3 C API: %.2f ms\n", Best(theirs) * 1e3);
    // Times are divided here, not rates, so lower is better: 6 ms against 2 ms gives 3.00.
    std::printf("fetch_time_ratio %.2f (goal: at most 5)\n", Best(ours) / Best(theirs));
#else
    std::printf("fetch_time_ratio: not measured, sqlite3.h missing (Debian package libsqlite3-dev)\n");
#endif
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // "inserts" or "fetch" runs that part alone.
    const std::string only = argc > 1 ? argv[1] : "";
    // mkdtemp replaces the X characters in place, so the path is taken from the string only after
    // the call.
    std::string pattern = (fs::temp_directory_path() / "cvdbbench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    const fs::path folder = pattern;
    // Before the first use of the settings store and of ODBC.
    setenv("CORVANE_SETTINGS", (folder / "settings.reg").c_str(), 1);
    orv::registry::Store::instance().setString(orv::registry::kSuiteKey, "DirResult", (folder / "results").string());
    MakeOdbcConfiguration(folder);
    // The results are joined with |=, so a failure in the first part does not keep the second from
    // running, and either one makes the exit status nonzero.
    int status = 0;
    if (only.empty() || only == "inserts") status |= InsertBench(folder);
    if (only.empty() || only == "fetch") status |= FetchBench(folder);
    std::error_code ignored;
    // With an error code given, a folder that cannot be removed neither throws nor changes the
    // exit status.
    fs::remove_all(folder, ignored);
    return status;
}

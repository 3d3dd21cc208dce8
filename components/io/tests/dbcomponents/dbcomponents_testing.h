#pragma once
// What the tests of the database components share: a test's ODBC world for
// one driver (and the test MariaDB for that driver, skipped with the reason
// when it is not installed), the settings a component needs to reach the
// test database, a connection of the test's own to fill and read tables, and
// the event log's lines.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "components/io/common/db/dbconnection.h"
#include "components/io/common/db/dbtext.h"
#include "components/io/tests/dbtest.h"
#include "framework/eventlog.h"
#include "framework/testing/eventlogcapture.h"
#include "framework/testing/harness.h"

namespace dbcomponentstest {

using orv::io::CDbConnection;
using orv::io::QuoteIdentifier;
using orv::io::testing::MariaDbServer;
using orv::io::testing::OdbcSandbox;

inline constexpr const char* kStandDsn = "corvane_components";

using LogLines = orv::testing::EventLogCapture;

// Runs the event loop until the condition holds or 10 s passed; whether it held.
inline bool PumpUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 10000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The connection settings a component is given, and the test's own connection.
class DbWorld {
public:
    // False (the test skipped or failed) when the driver's world is not there.
    void Prepare(const std::string& driver) {
        sandbox_ = std::make_unique<OdbcSandbox>(driver);
        mariaDb_ = driver == orv::io::kMariaDbDriver;
        if (mariaDb_) {
            std::string why;
            server_ = orv::io::testing::SharedMariaDb(&why);
            if (!server_) {
                if (!MariaDbServer::Missing().empty()) GTEST_SKIP() << "MariaDB cases skipped: " << why;
                FAIL() << "the test MariaDB server did not start: " << why;
            }
            if (!server_->running()) ASSERT_TRUE(server_->Start(&why)) << why;
        }
        ASSERT_TRUE(Connect(db_)) << db_.LastError();
    }

    std::string ip() const { return mariaDb_ ? server_->address() : std::string(); }
    std::string database() const { return mariaDb_ ? MariaDbServer::kDatabase : "stand.db"; }
    std::string user() const { return mariaDb_ ? MariaDbServer::kUser : "stand"; }
    std::string password() const { return mariaDb_ ? MariaDbServer::kPassword : ""; }
    bool Connect(CDbConnection& db) { return db.Connect(ip(), "corvane_tests", database(), user(), password()); }

    // The settings of a component, through its dispatch properties.
    void Configure(orv::testing::ComponentBench& bench, const std::string& table) {
        bench.put("IP", orv::com::Variant(ip()));
        bench.put("DSN", orv::com::Variant(std::string(kStandDsn)));
        bench.put("Database", orv::com::Variant(database()));
        bench.put("User", orv::com::Variant(user()));
        bench.put("Password", orv::com::Variant(password()));
        bench.put("Table", orv::com::Variant(table));
    }

    // The table anew: the auto-increment key `#` and these columns.
    void MakeTable(const std::string& table, const std::string& columns) {
        const std::string key =
            mariaDb_ ? "`#` INT AUTO_INCREMENT PRIMARY KEY" : "`#` INTEGER PRIMARY KEY AUTOINCREMENT";
        ASSERT_TRUE(db_.Execute("DROP TABLE IF EXISTS " + QuoteIdentifier(table))) << db_.LastError();
        ASSERT_TRUE(db_.Execute("CREATE TABLE " + QuoteIdentifier(table) + " (" + key + ", " + columns + ")"))
            << db_.LastError();
    }
    std::vector<std::vector<std::string>> Rows(const std::string& query) {
        std::vector<std::vector<std::string>> rows;
        EXPECT_TRUE(db_.OpenQuery(query)) << query << ": " << db_.LastError();
        db_.FetchRows(nullptr, rows);
        db_.CloseQuery();
        return rows;
    }

    CDbConnection& db() { return db_; }
    OdbcSandbox& sandbox() { return *sandbox_; }
    MariaDbServer* server() { return server_; }
    bool mariaDb() const { return mariaDb_; }

private:
    std::unique_ptr<OdbcSandbox> sandbox_;
    MariaDbServer* server_ = nullptr;
    bool mariaDb_ = false;
    CDbConnection db_;
};

inline std::string DriverCaseName(const ::testing::TestParamInfo<std::string>& info) {
    return info.param == orv::io::kSqliteDriver ? "SQLite" : "MariaDB";
}

// A table name of the running test's own.
inline std::string TableOfThisTest(const char* stem) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(stem) + "_" + info->name();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name.substr(0, 60);
}

}  // namespace dbcomponentstest

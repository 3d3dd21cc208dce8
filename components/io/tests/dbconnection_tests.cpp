// The database connection on both drivers: SQLite as an embedded file, and
// MariaDB on the test program's own server. Each test has its own ODBC
// configuration (OdbcSandbox).
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "components/io/common/db/dbconnection.h"
#include "components/io/common/db/dbtext.h"
#include "components/io/tests/dbtest.h"
#include "framework/eventlog.h"
#include "framework/testing/eventlogcapture.h"

namespace {

namespace fs = std::filesystem;
using namespace orv::io;
using orv::io::testing::MariaDbServer;
using orv::io::testing::OdbcSandbox;
using DbClock = std::chrono::steady_clock;

constexpr const char* kDbTestDsn = "corvane_tests";

using DbEventCapture = orv::testing::EventLogCapture;

// For a parameterised test the name holds a slash, so "ReadNewestKeyGivesTheLargestKey/SQLite"
// gives "t_ReadNewestKeyGivesTheLargestKey_SQLite". MariaDB allows 64 characters in a table name;
// stopping at 60 leaves room for the two that the quoting test appends. A long test name may lose
// its driver suffix, which does no harm since the two drivers use different databases.
std::string DbTableNameOfThisTest() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("t_") + info->name();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name.substr(0, 60);
}

// What every database test needs: a sandbox for the driver, the server when
// the driver is MariaDB (skipped with the reason when it is not installed),
// and a table of the test's own.
class DbTestBase {
protected:
    // The skip and the failure below return from this function alone. A SetUp that goes on to use
    // the server must look at IsSkipped and HasFatalFailure first.
    void Prepare(const std::string& driver) {
        sandbox_ = std::make_unique<OdbcSandbox>(driver);
        mariaDb_ = driver == kMariaDbDriver;
        table_ = DbTableNameOfThisTest();
        // With SQLite server_ stays null, so code that uses it has to be under mariaDb_ or in a
        // MariaDB fixture.
        if (!mariaDb_) return;
        std::string why;
        server_ = orv::io::testing::SharedMariaDb(&why);
        if (!server_) {
            // A missing installation skips the test, while an installed server that does not start
            // is a failure and must not pass as a skip.
            if (!MariaDbServer::Missing().empty()) GTEST_SKIP() << "MariaDB cases skipped: " << why;
            FAIL() << "the test MariaDB server did not start: " << why;
        }
    }

    // Connects to the test database as the stand's user.
    bool ConnectStand(CDbConnection& db) {
        if (mariaDb_)
            return db.Connect(server_->address(), kDbTestDsn, MariaDbServer::kDatabase, MariaDbServer::kUser,
                              MariaDbServer::kPassword);
        // The relative name makes the database a file in the sandbox's result folder.
        return db.Connect("", kDbTestDsn, "stand.db", "stand", "");
    }

    // The test's table anew: the auto-increment key `#` and these columns.
    void MakeTable(CDbConnection& db, const std::string& columns) {
        // SQLite accepts AUTOINCREMENT only on a column declared INTEGER PRIMARY KEY, so the two
        // drivers cannot share one definition.
        const std::string key =
            mariaDb_ ? "`#` INT AUTO_INCREMENT PRIMARY KEY" : "`#` INTEGER PRIMARY KEY AUTOINCREMENT";
        // Dropping first lets a test call this twice to change its columns. The column list goes
        // into the SQL as it is, so the caller quotes the names in it. A failed assertion leaves
        // this helper but not the test that called it.
        ASSERT_TRUE(db.Execute("DROP TABLE IF EXISTS " + QuoteIdentifier(table_))) << db.LastError();
        ASSERT_TRUE(db.Execute("CREATE TABLE " + QuoteIdentifier(table_) + " (" + key + ", " + columns + ")"))
            << db.LastError();
    }

    // Every row of a query, the query closed.
    std::vector<std::vector<std::string>> Rows(CDbConnection& db, const std::string& query,
                                               std::vector<std::string>* names = nullptr) {
        std::vector<std::vector<std::string>> rows;
        EXPECT_TRUE(db.OpenQuery(query)) << query << ": " << db.LastError();
        db.FetchRows(names, rows);
        // A connection holds one query at a time. Left open, this one would make the next
        // OpenQuery or ReadNewestKey on the same connection fail.
        db.CloseQuery();
        return rows;
    }

    // As a member of the base class it is destroyed after the db_ of a derived fixture, so the
    // connection goes while its ODBC configuration still exists.
    std::unique_ptr<OdbcSandbox> sandbox_;
    // Not owned; the pointer comes from SharedMariaDb, and a test that pauses or kills the server
    // has to bring it back for the tests after it.
    MariaDbServer* server_ = nullptr;
    bool mariaDb_ = false;
    std::string table_;
};

// The test parameter is the driver's name; db_ is connected before the test body starts.
class DbOnBothDrivers : public DbTestBase, public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        Prepare(GetParam());
        // Without this check ConnectStand would go through a null server_ after a skip or a failed
        // start.
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(ConnectStand(db_)) << db_.LastError();
    }
    void TearDown() override {
        // GoogleTest calls TearDown even when SetUp failed or skipped, hence the check for an open
        // connection. table_ is read at this moment, so a test that changes the name still has its
        // own table dropped.
        if (db_.IsOpen()) db_.Execute("DROP TABLE IF EXISTS " + QuoteIdentifier(table_));
    }
    CDbConnection db_;
};

// The last argument names the cases, which ends up in the test names and through them in the table
// names.
INSTANTIATE_TEST_SUITE_P(Drivers, DbOnBothDrivers,
                         ::testing::Values(std::string(kSqliteDriver), std::string(kMariaDbDriver)),
                         [](const auto& info) { return info.param == kSqliteDriver ? "SQLite" : "MariaDB"; });

TEST_P(DbOnBothDrivers, AMissingNameFailsBeforeAnyOdbcCall) {
    // SetUp has already connected and so written this file. With it removed, its absence at the
    // end shows that none of the refused connects wrote a data source.
    fs::remove(sandbox_->userIni());
    // Three cases leave out one name each; the fourth has a data source name holding ";", the
    // character that separates ODBC attributes.
    const struct {
        const char* dataSource;
        const char* database;
        const char* user;
    } cases[] = {{"", "stand.db", "stand"}, {"runs", "", "stand"}, {"runs", "stand.db", ""}, {"a;b", "x.db", "stand"}};
    for (const auto& c : cases) {
        CDbConnection db;
        EXPECT_FALSE(db.Connect("127.0.0.1", c.dataSource, c.database, c.user, "pw")) << c.dataSource;
        EXPECT_FALSE(db.IsOpen());
        EXPECT_FALSE(db.LastError().empty());
        // An object that never connected refuses statements instead of failing inside the driver.
        EXPECT_FALSE(db.Execute("SELECT 1"));
    }
    EXPECT_FALSE(fs::exists(sandbox_->userIni())) << sandbox_->UserIniText();
}

TEST_P(DbOnBothDrivers, TheDataSourceHoldsServerDatabaseAndUserButNeverThePassword) {
    // The SQLite case passes a password of its own, so the search for a leaked one below has
    // something to look for with either driver.
    const std::string password = mariaDb_ ? MariaDbServer::kPassword : "s3cret;pw";
    CDbConnection db;
    if (mariaDb_) {
        // The stand's password holds ";", "}" and "=": it connects only when braced whole.
        ASSERT_TRUE(ConnectStand(db)) << db.LastError();
    } else {
        ASSERT_TRUE(db.Connect("", kDbTestDsn, "stand.db", "stand", password)) << db.LastError();
    }
    const std::string ini = sandbox_->UserIniText();
    EXPECT_NE(ini.find(std::string("[") + kDbTestDsn + "]"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Driver=" + GetParam()), std::string::npos) << ini;
    // Expected with SQLite too, although that connect was given an empty address.
    EXPECT_NE(ini.find("SERVER=127.0.0.1"), std::string::npos) << ini;
    // The value depends on the driver: a file path for SQLite, the database's name for MariaDB. So
    // just the key is checked here.
    EXPECT_NE(ini.find("DATABASE="), std::string::npos) << ini;
    EXPECT_NE(ini.find("UID=stand"), std::string::npos) << ini;
    if (mariaDb_) {
        EXPECT_NE(ini.find("PORT=" + std::to_string(server_->port())), std::string::npos) << ini;
    }
    EXPECT_EQ(ini.find(password), std::string::npos) << ini;
    EXPECT_EQ(ini.find("PWD"), std::string::npos) << ini;

    // Connecting again rewrites the one section.
    ASSERT_TRUE(mariaDb_ ? ConnectStand(db) : db.Connect("", kDbTestDsn, "stand.db", "stand", password));
    const std::string again = sandbox_->UserIniText();
    // The first and the last occurrence are the same, so the section stands in the file once.
    EXPECT_EQ(again.find(std::string("[") + kDbTestDsn + "]"), again.rfind(std::string("[") + kDbTestDsn + "]"));
}

TEST_P(DbOnBothDrivers, CellsReadAsTextsByTheirSqlType) {
    // The texts follow the column's type, not the way the value was bound: floating-point types
    // get six decimals, a DATE gains midnight, NULL becomes an empty text. 9007199254740993 is
    // 2^53 + 1, which a double cannot hold, so a BIGINT read through one would come back changed.
    const struct {
        const char* type;
        const char* value;  // bound as text; null: the literal NULL
        const char* text;
    } cases[] = {
        {"INT", "42", "42"},
        {"INT", "-7", "-7"},
        {"BIGINT", "9007199254740993", "9007199254740993"},
        {"REAL", "1.5", "1.500000"},
        {"FLOAT", "1.5", "1.500000"},
        {"DOUBLE", "-0.25", "-0.250000"},
        {"DATETIME", "2012-05-03 07:08:09", "2012-05-03 07:08:09"},
        {"DATE", "2012-05-03", "2012-05-03 00:00:00"},
        {"DECIMAL(10,2)", "12.25", "12.25"},
        {"VARCHAR(40)", "Привет", "Привет"},
        {"CHAR(5)", "abcde", "abcde"},
        {"TEXT", "Grüße, 世界 😀", "Grüße, 世界 😀"},
        {"VARCHAR(10)", nullptr, ""},
        {"INT", nullptr, ""},
        {"DATETIME", nullptr, ""},
    };
    // The cases become the columns c0 to c14 of a single row, so one insert and one fetch cover
    // them.
    std::string columns, names, markers;
    std::vector<std::string> values;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string name = "c" + std::to_string(i);
        columns += (i ? ", " : "") + QuoteIdentifier(name) + " " + cases[i].type;
        names += (i ? ", " : "") + QuoteIdentifier(name);
        markers += i ? ", " : "";
        // A null case puts the word NULL into the statement and adds no value, which keeps the
        // number of markers equal to the number of bound values.
        markers += cases[i].value ? "?" : "NULL";
        if (cases[i].value) values.push_back(cases[i].value);
    }
    MakeTable(db_, columns);
    ASSERT_TRUE(db_.Execute("INSERT INTO " + QuoteIdentifier(table_) + " (" + names + ") VALUES (" + markers + ")",
                            values))
        << db_.LastError();

    ASSERT_TRUE(db_.OpenQuery("SELECT " + names + " FROM " + QuoteIdentifier(table_))) << db_.LastError();
    // The three containers start with old content, to show that FetchRows replaces it rather than
    // adding to it.
    std::vector<std::string> columnNames{"left over"};
    std::vector<std::vector<std::string>> rows{{"left over"}};
    std::vector<std::uint32_t> colours{7};
    ASSERT_EQ(db_.FetchRows(&columnNames, rows, &colours), 1);
    db_.CloseQuery();
    ASSERT_EQ(rows[0].size(), std::size(cases));
    ASSERT_EQ(columnNames.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(columnNames[i], "c" + std::to_string(i));
        EXPECT_EQ(rows[0][i], cases[i].text) << cases[i].type << " " << (cases[i].value ? cases[i].value : "NULL");
    }
    // One entry for the one row, 0 in place of the old 7.
    EXPECT_EQ(colours, std::vector<std::uint32_t>{0});
}

TEST_P(DbOnBothDrivers, ATextCellIsReadUpToOneMebibyteAndTheCutLogged) {
    // The column after the long text shows that the rest of an oversized cell does not spill into
    // the next one.
    MakeTable(db_, "`tx` LONGTEXT, `after` INT");
    // A two-byte character straddles the limit: the cut falls before it.
    const std::string huge = std::string(kDbMaxCellBytes - 1, 'x') + "Ж" + std::string(10u << 20, 'y');
    // Exactly at the limit: this cell must come back whole and without a log line.
    const std::string exact(kDbMaxCellBytes, 'z');
    const std::string insert = "INSERT INTO " + QuoteIdentifier(table_) + " (`tx`, `after`) VALUES (?, ?)";
    ASSERT_TRUE(db_.Execute(insert, {huge, "7"})) << db_.LastError();
    ASSERT_TRUE(db_.Execute(insert, {exact, "8"})) << db_.LastError();

    // Capturing starts after the inserts, so the log holds what reading produced.
    DbEventCapture log;
    const auto rows = Rows(db_, "SELECT `tx`, `after` FROM " + QuoteIdentifier(table_) + " ORDER BY `#`");
    ASSERT_EQ(rows.size(), 2u);
    // Compared inside EXPECT_TRUE so that a failure prints a size and not a mebibyte of text.
    EXPECT_TRUE(rows[0][0] == std::string(kDbMaxCellBytes - 1, 'x')) << "read " << rows[0][0].size() << " bytes";
    EXPECT_EQ(rows[0][1], "7");
    EXPECT_TRUE(rows[1][0] == exact) << "read " << rows[1][0].size() << " bytes";
    EXPECT_EQ(rows[1][1], "8");
    const auto lines = log.lines();
    // One line for two long cells: the cut one is reported by its column name, the one that just
    // fits is not.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("\"tx\""), std::string::npos) << lines[0];
}

TEST_P(DbOnBothDrivers, ReadNewestKeyGivesTheLargestKey) {
    MakeTable(db_, "`v` VARCHAR(10)");
    EXPECT_EQ(db_.ReadNewestKey(table_), 0);
    // The keys go in out of order, so 7 is the right answer although 3 was inserted last.
    for (const char* key : {"1", "7", "3"})
        ASSERT_TRUE(db_.Execute("INSERT INTO " + QuoteIdentifier(table_) + " (`#`, `v`) VALUES (?, ?)",
                                {key, std::string("row ") + key}))
            << db_.LastError();
    EXPECT_EQ(db_.ReadNewestKey(table_), 7);
    // The result 0 stands for an empty table and for a failed read alike; here LastError shows
    // that the read failed.
    EXPECT_EQ(db_.ReadNewestKey("no_such_table"), 0);
    EXPECT_FALSE(db_.LastError().empty());
}

TEST_P(DbOnBothDrivers, ASecondQueryIsRefusedAndTheOpenOneReadsToItsEnd) {
    MakeTable(db_, "`v` VARCHAR(10)");
    for (const char* v : {"a", "b", "c"})
        ASSERT_TRUE(db_.Execute("INSERT INTO " + QuoteIdentifier(table_) + " (`v`) VALUES (?)", {v}));
    ASSERT_TRUE(db_.OpenQuery("SELECT `v` FROM " + QuoteIdentifier(table_) + " ORDER BY `#`"));
    // The refusal must leave the first query untouched: it still delivers its three rows below.
    EXPECT_FALSE(db_.OpenQuery("SELECT 1"));
    EXPECT_EQ(db_.ReadNewestKey(table_), 0);  // it needs the query too
    ASSERT_TRUE(db_.IsQueryOpen());
    std::vector<std::vector<std::string>> rows;
    EXPECT_EQ(db_.FetchRows(nullptr, rows), 3);
    EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"a"}, {"b"}, {"c"}}));
    EXPECT_EQ(db_.FetchRows(nullptr, rows), 0);  // at its end
    db_.CloseQuery();
    // Works again once the query is closed; three inserts into a new table gave the keys 1, 2 and
    // 3.
    EXPECT_EQ(db_.ReadNewestKey(table_), 3);
}

// The insert text stays the same while the table under it changes, so anything the connection
// keeps for a repeated statement must hold neither old values nor the old table's layout.
TEST_P(DbOnBothDrivers, AStatementRunAgainWritesItsNewValuesEvenAfterItsTableWasMadeAnew) {
    const std::string insert = "INSERT INTO " + QuoteIdentifier(table_) + " (`v`) VALUES (?)";
    MakeTable(db_, "`v` VARCHAR(10)");
    for (const char* v : {"a", "b"}) ASSERT_TRUE(db_.Execute(insert, {v})) << db_.LastError();
    EXPECT_EQ(Rows(db_, "SELECT `v` FROM " + QuoteIdentifier(table_) + " ORDER BY `#`"),
              (std::vector<std::vector<std::string>>{{"a"}, {"b"}}));
    // `v` is now TEXT and comes after a new column. The insert does not name `w`, which therefore
    // stays NULL and reads as an empty text.
    MakeTable(db_, "`w` INT, `v` TEXT");
    ASSERT_TRUE(db_.Execute(insert, {"c"})) << db_.LastError();
    EXPECT_EQ(Rows(db_, "SELECT `w`, `v` FROM " + QuoteIdentifier(table_)),
              (std::vector<std::vector<std::string>>{{"", "c"}}));
}

TEST_P(DbOnBothDrivers, NamesAreQuotedAndValuesBoundSoNeitherBecomesSql) {
    // The changed name is stored in table_ itself, so MakeTable, the queries and TearDown agree on
    // it.
    table_ += "`q";
    // MakeTable takes columns as raw SQL, so the backtick inside the name is doubled by hand here;
    // elsewhere QuoteIdentifier does it.
    MakeTable(db_, "`a``b` VARCHAR(100)");
    // Pasted into the statement, this text would close the literal and drop the table. Bound as a
    // value, it has to come back unchanged.
    const std::string attack = "'); DROP TABLE " + QuoteIdentifier(table_) + ";--";
    ASSERT_TRUE(db_.Execute("INSERT INTO " + QuoteIdentifier(table_) + " (" + QuoteIdentifier("a`b") + ") VALUES (?)",
                            {attack}))
        << db_.LastError();
    std::vector<std::string> names;
    const auto rows = Rows(db_, "SELECT " + QuoteIdentifier("a`b") + " FROM " + QuoteIdentifier(table_), &names);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], attack);
    EXPECT_EQ(names, std::vector<std::string>{"a`b"});
}

TEST_P(DbOnBothDrivers, ExecuteSaysWhetherTheStatementRanAndKeepsTheDiagnostic) {
    MakeTable(db_, "`v` VARCHAR(10)");
    const std::string t = QuoteIdentifier(table_);
    // In order: an unknown table, a misspelt keyword, an unknown column, more markers than
    // columns, and a statement with a zero byte in its middle. The last is built with an explicit
    // length, otherwise it would end at the zero and be a valid "SELECT 1".
    const struct {
        std::string statement;
        std::vector<std::string> values;
    } failing[] = {
        {"INSERT INTO `no_such_table` (`v`) VALUES (?)", {"x"}},
        {"INSERT INTO " + t + " (`v`) VALUS (?)", {"x"}},
        {"INSERT INTO " + t + " (`no_such_column`) VALUES (?)", {"x"}},
        {"INSERT INTO " + t + " (`v`) VALUES (?, ?)", {"x", "y"}},
        {std::string("SELECT 1\0; DROP TABLE x", 24), {}},
    };
    for (const auto& c : failing) {
        EXPECT_FALSE(db_.Execute(c.statement, c.values)) << c.statement;
        EXPECT_FALSE(db_.LastError().empty()) << c.statement;
        // Both ways of running a statement must refuse it, and a refused OpenQuery must not count
        // as an open query.
        EXPECT_FALSE(db_.OpenQuery(c.statement, c.values)) << c.statement;
        EXPECT_FALSE(db_.IsQueryOpen());
    }
    // A statement's error leaves the connection usable, unlike a lost server, and the next success
    // clears the old diagnostic.
    EXPECT_TRUE(db_.IsOpen());
    EXPECT_TRUE(db_.Execute("INSERT INTO " + t + " (`v`) VALUES (?)", {"ok"})) << db_.LastError();
    EXPECT_TRUE(db_.LastError().empty());
    // A single row shows that none of the failed inserts left anything behind.
    EXPECT_EQ(Rows(db_, "SELECT `v` FROM " + t), (std::vector<std::vector<std::string>>{{"ok"}}));

    db_.Close();
    EXPECT_FALSE(db_.IsOpen());
    EXPECT_FALSE(db_.Execute("INSERT INTO " + t + " (`v`) VALUES (?)", {"late"}));
    EXPECT_FALSE(db_.OpenQuery("SELECT 1"));
}

TEST_P(DbOnBothDrivers, TheServersLocalTimeGoesIntoARow) {
    MakeTable(db_, "`at` DATETIME");
    // The expression is SQL, so it goes into the statement text; bound as a value it would be
    // stored as plain words.
    ASSERT_TRUE(db_.Execute("INSERT INTO " + QuoteIdentifier(table_) + " (`at`) VALUES (" +
                            db_.CurrentTimeExpression() + ")"))
        << db_.LastError();
    const auto rows = Rows(db_, "SELECT `at` FROM " + QuoteIdentifier(table_));
    ASSERT_EQ(rows.size(), 1u);
    std::tm stored{};
    ASSERT_EQ(std::sscanf(rows[0][0].c_str(), "%d-%d-%d %d:%d:%d", &stored.tm_year, &stored.tm_mon, &stored.tm_mday,
                          &stored.tm_hour, &stored.tm_min, &stored.tm_sec),
              6)
        << rows[0][0];
    // std::tm counts years from 1900 and months from 0, so 2012-05 becomes 112 and 4. The -1 lets
    // mktime work out whether daylight saving applies.
    stored.tm_year -= 1900;
    stored.tm_mon -= 1;
    stored.tm_isdst = -1;
    // mktime reads the fields as local time, so a UTC value would miss by the zone's offset
    // wherever that is not zero. Two minutes allow for a slow run.
    EXPECT_LT(std::abs(std::difftime(std::time(nullptr), std::mktime(&stored))), 120) << rows[0][0];
}

// ---- the embedded driver ----

class DbOnSqlite : public DbTestBase, public ::testing::Test {
protected:
    // Nothing is connected here, unlike in DbOnBothDrivers: the tests open their own connections,
    // and the first one needs a sandbox in which no database was made yet.
    void SetUp() override { Prepare(std::string(kSqliteDriver)); }
};

TEST_F(DbOnSqlite, ARelativeDatabaseIsAFileInTheResultFolderItMayNotLeave) {
    CDbConnection db;
    // The second name goes down one folder and up two, so it still ends outside; a check of the
    // first component alone would let it pass.
    for (const char* name : {"../x.db", "sub/../../x.db", ".."}) {
        EXPECT_FALSE(db.Connect("", kDbTestDsn, name, "stand", "")) << name;
        EXPECT_NE(db.LastError().find("climbs out"), std::string::npos) << db.LastError();
    }
    // The refusal comes before anything is created: no folder, no database file, no data source.
    EXPECT_FALSE(fs::exists(sandbox_->results()));
    EXPECT_FALSE(fs::exists(sandbox_->folder() / "x.db"));
    EXPECT_FALSE(fs::exists(sandbox_->userIni()));

    ASSERT_TRUE(db.Connect("", kDbTestDsn, "runs.db", "stand", "")) << db.LastError();
    // SQLite may create the file no sooner than the first write, so a table is made before the
    // file is looked for.
    ASSERT_TRUE(db.Execute("CREATE TABLE `runs` (`v` TEXT)")) << db.LastError();
    EXPECT_TRUE(fs::is_regular_file(sandbox_->results() / "runs.db"));
    // The data source holds the full path, not the relative name that was passed.
    EXPECT_NE(sandbox_->UserIniText().find("DATABASE=" + (sandbox_->results() / "runs.db").string()),
              std::string::npos)
        << sandbox_->UserIniText();

    // An absolute name stands as it is.
    const fs::path elsewhere = sandbox_->folder() / "elsewhere.db";
    // The same object moves on to another file. Creating `runs` a second time succeeds because
    // this is a different database.
    ASSERT_TRUE(db.Connect("", kDbTestDsn, elsewhere.string(), "stand", "")) << db.LastError();
    ASSERT_TRUE(db.Execute("CREATE TABLE `runs` (`v` TEXT)")) << db.LastError();
    EXPECT_TRUE(fs::is_regular_file(elsewhere));
}

TEST_F(DbOnSqlite, InvalidUtf8InATextCellComesBackReplaced) {
    CDbConnection db;
    ASSERT_TRUE(ConnectStand(db)) << db.LastError();
    MakeTable(db, "`v` TEXT");
    // After 254 bytes the two bytes of "Ж" are the 255th and 256th, so a piece of 255 bytes ends
    // between them.
    const std::string a254(254, 'a');
    // Both a lone 0xFF and a 0xC3 whose second byte is missing turn into U+FFFD, the bytes EF BF
    // BD. The literals are split after "\xFF" because a following "B" would be read as another hex
    // digit.
    const struct {
        std::string stored;
        std::string read;
    } cases[] = {
        {"A\xFF" "B\xC3", "A\xEF\xBF\xBD" "B\xEF\xBF\xBD"},
        // A character split between two pieces of a long cell stays whole...
        {a254 + "Ж" + std::string(300, 'b'), a254 + "Ж" + std::string(300, 'b')},
        // ...and an invalid byte there is replaced like any other.
        {a254 + "\xFF" + std::string(300, 'b'), a254 + "\xEF\xBF\xBD" + std::string(300, 'b')},
    };
    for (const auto& c : cases) {
        std::string hex;
        // Taken as unsigned char, 0xFF prints as "FF"; a negative char would print as "FFFFFFFF"
        // and be cut. The first case becomes X'41FF42C3', and the cast stores those bytes as text
        // without any conversion.
        for (unsigned char b : c.stored) {
            char two[3];
            std::snprintf(two, sizeof two, "%02X", b);
            hex += two;
        }
        ASSERT_TRUE(db.Execute("INSERT INTO " + QuoteIdentifier(table_) + " (`v`) VALUES (CAST(X'" + hex + "' AS TEXT))"))
            << db.LastError();
    }
    const auto rows = Rows(db, "SELECT `v` FROM " + QuoteIdentifier(table_) + " ORDER BY `#`");
    ASSERT_EQ(rows.size(), std::size(cases));
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i][0], cases[i].read) << i;
}

TEST_F(DbOnSqlite, ATextInADateColumnIsReadAsTheTextItIs) {
    CDbConnection db;
    ASSERT_TRUE(ConnectStand(db)) << db.LastError();
    MakeTable(db, "`at` DATETIME");
    // SQLite does not enforce the declared type, so a DATETIME column can hold any text; reading
    // it must not fail or turn it into an empty value.
    ASSERT_TRUE(db.Execute("INSERT INTO " + QuoteIdentifier(table_) + " (`at`) VALUES (?)", {"soon"}));
    EXPECT_EQ(Rows(db, "SELECT `at` FROM " + QuoteIdentifier(table_)), (std::vector<std::vector<std::string>>{{"soon"}}));
}

TEST_F(DbOnSqlite, CreateDataSourceSaysWhetherTheDataSourceWasWritten) {
    std::string error;
    // Written first, so that the refusals below run against a file that already has a [runs]
    // section.
    EXPECT_TRUE(CreateDataSource(kSqliteDriver, "DSN=runs;DATABASE=/tmp/x.db;UID=stand;", &error)) << error;
    EXPECT_NE(sandbox_->UserIniText().find("[runs]"), std::string::npos);

    // Refused are a password under either keyword and in either case, a missing or repeated DSN, a
    // brace that is never closed, and a line break, which would start a line of its own in the ini
    // file and could name another driver.
    const struct {
        const char* attributes;
        const char* why;
    } refused[] = {
        {"DSN=runs;UID=stand;PWD=secret;", "password"},
        {"DSN=runs;password=secret;", "password"},
        {"DATABASE=x.db;", "no name"},
        {"DSN=a;DSN=b;", "two"},
        {"DSN=runs;UID={open;", "do not read"},
        {"DSN=runs;UID={a\nDriver=/tmp/evil.so};", "control character"},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(CreateDataSource(kSqliteDriver, c.attributes, &error)) << c.attributes;
        EXPECT_NE(error.find(c.why), std::string::npos) << c.attributes << ": " << error;
    }
    // The password of a refused call must not reach the file, not even in part of a section.
    EXPECT_EQ(sandbox_->UserIniText().find("secret"), std::string::npos);

    // A user data source file that cannot be written: false, and so is the connect.
    std::ofstream(sandbox_->folder() / "plain") << "a file, not a folder";
    // The path runs through a regular file, so it cannot be created whatever the user's rights
    // are. The variable holds for the whole process, so the checks on the sandbox's own file come
    // before this line.
    setenv("ODBCINI", (sandbox_->folder() / "plain" / "odbc.ini").c_str(), 1);
    EXPECT_FALSE(CreateDataSource(kSqliteDriver, "DSN=runs;DATABASE=/tmp/x.db;", &error));
    EXPECT_NE(error.find("not written"), std::string::npos) << error;
    CDbConnection db;
    // Connect writes the data source first, so it cannot succeed when that fails.
    EXPECT_FALSE(db.Connect("", kDbTestDsn, "stand.db", "stand", ""));
    EXPECT_FALSE(db.IsOpen());
}

// ---- the server driver ----

class DbOnMariaDb : public DbTestBase, public ::testing::Test {
protected:
    void SetUp() override { Prepare(std::string(kMariaDbDriver)); }

    // Whether the statement shows in the server's process list.
    bool ServerRuns(const std::string& statementStart) {
        // A second connection, because the one under test is busy with its statement on another
        // thread.
        CDbConnection watcher;
        if (!ConnectStand(watcher)) return false;
        std::vector<std::vector<std::string>> rows;
        // The watcher's own query is in the process list as well, but it starts with "SELECT
        // COUNT", so the pattern "SELECT SLEEP(60)%" does not count it.
        if (!watcher.OpenQuery("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO LIKE ?",
                               {statementStart + "%"}))
            return false;
        watcher.FetchRows(nullptr, rows);
        // Cells are texts, so the count is compared with "0" and not with a number.
        return rows.size() == 1 && rows[0][0] != "0";
    }
    // Waits for the statement to run on the server (bounded by the test's own
    // statement, which ends by itself).
    void WaitUntilServerRuns(const std::string& statementStart) {
        const auto bound = DbClock::now() + std::chrono::seconds(60);
        while (!ServerRuns(statementStart)) {
            // On a timeout this leaves the helper, not the test that waits.
            ASSERT_LT(DbClock::now(), bound) << statementStart << " never ran";
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
};

TEST_F(DbOnMariaDb, AUserNameWithASemicolonReachesTheServerWhole) {
    CDbConnection db;
    EXPECT_FALSE(db.Connect(server_->address(), kDbTestDsn, MariaDbServer::kDatabase, "a;PWD=x", "x"));
    // The server quotes the user name it received, so the message shows that the semicolon did not
    // split the name into two attributes.
    EXPECT_NE(db.LastError().find("'a;PWD=x'@"), std::string::npos) << db.LastError();
    EXPECT_NE(sandbox_->UserIniText().find("UID=a;PWD=x\n"), std::string::npos) << sandbox_->UserIniText();

    // A password that would end the braces and add an attribute is one wrong password.
    EXPECT_FALSE(db.Connect(server_->address(), kDbTestDsn, MariaDbServer::kDatabase, MariaDbServer::kUser,
                            std::string(MariaDbServer::kPassword) + "};UID=root;PWD=;"));
    // Had the text after the brace been read as attributes, the server would have named root here.
    EXPECT_NE(db.LastError().find("'stand'@"), std::string::npos) << db.LastError();
}

TEST_F(DbOnMariaDb, TheDefaultServerAddressStandsInForAnEmptyOne) {
    CDbConnection db;
    sandbox_->SetDefaultServerAddress(server_->address());
    EXPECT_TRUE(db.Connect("", kDbTestDsn, MariaDbServer::kDatabase, MariaDbServer::kUser, MariaDbServer::kPassword))
        << db.LastError();
    // Port 0, a port above 65535 and an unclosed IPv6 bracket. The default address set above
    // works, so a fallback to it would make these connects succeed; a malformed address must fail
    // instead.
    for (const char* address : {"127.0.0.1:0", "127.0.0.1:70000", "[::1"}) {
        EXPECT_FALSE(db.Connect(address, kDbTestDsn, MariaDbServer::kDatabase, MariaDbServer::kUser,
                                MariaDbServer::kPassword))
            << address;
        EXPECT_NE(db.LastError().find("no server address"), std::string::npos) << db.LastError();
    }
}

TEST_F(DbOnMariaDb, ASilentServerFailsTheConnectWithinTheLoginTimeout) {
    server_->Pause();
    CDbConnection db;
    const auto start = DbClock::now();
    const bool connected = ConnectStand(db);
    const auto took = DbClock::now() - start;
    // The time is taken before this call and the server resumed before any check, so a failure
    // does not leave it paused.
    server_->Resume();
    EXPECT_FALSE(connected);
    EXPECT_LT(took, std::chrono::seconds(3));
    EXPECT_FALSE(db.LastError().empty());
    // The object that timed out can be used again for a new connect.
    EXPECT_TRUE(ConnectStand(db)) << db.LastError();
}

TEST_F(DbOnMariaDb, AServerKilledDuringAQueryFailsItAndTheNextConnectWorks) {
    CDbConnection db;
    ASSERT_TRUE(ConnectStand(db)) << db.LastError();
    // The statement blocks its thread, so it runs on another one. Until query.get() returns, db
    // belongs to that thread and must not be touched here.
    auto query = std::async(std::launch::async, [&db] { return db.Execute("SELECT SLEEP(60)"); });
    // Killing the server earlier could hit it before the statement arrived, and the test would not
    // show a loss during a query.
    WaitUntilServerRuns("SELECT SLEEP(60)");
    server_->Kill();
    const auto killed = DbClock::now();
    // Kept in a variable, because the server has to be started again before an assertion may leave
    // the test.
    const bool finished = query.wait_for(std::chrono::seconds(6)) == std::future_status::ready;
    const auto took = DbClock::now() - killed;
    std::string restart;
    const bool back = server_->Start(&restart);
    ASSERT_TRUE(finished) << "the query outlived the server by 6 s";
    EXPECT_FALSE(query.get());
    EXPECT_LT(took, std::chrono::seconds(6));
    // 08S01 is the SQLSTATE for a broken communication link.
    EXPECT_NE(db.LastError().find("08S01"), std::string::npos) << db.LastError();
    // The lost link closes the connection by itself, without a call to Close.
    EXPECT_FALSE(db.IsOpen());
    ASSERT_TRUE(back) << restart;
    ASSERT_TRUE(ConnectStand(db)) << db.LastError();
    EXPECT_TRUE(db.Execute("SELECT 1")) << db.LastError();
}

TEST_F(DbOnMariaDb, AQueryOnAServerThatFallsSilentFailsWithinTheQueryTimeout) {
    CDbConnection db;
    ASSERT_TRUE(ConnectStand(db)) << db.LastError();
    auto query = std::async(std::launch::async, [&db] { return db.Execute("SELECT SLEEP(30)"); });
    WaitUntilServerRuns("SELECT SLEEP(30)");
    // The paused server keeps its socket open and sends nothing, so no link error arrives and a
    // time limit on the client's side has to end the wait.
    server_->Pause();
    // The query's clock started before the server showed it running.
    const auto seen = DbClock::now();
    // The 6 seconds are far below the statement's 30, so the sleep ending by itself cannot pass
    // for a timeout.
    const bool finished = query.wait_until(seen + std::chrono::seconds(6)) == std::future_status::ready;
    const auto took = DbClock::now() - seen;
    // Resumed before the assertion for the tests that follow, and for the future as well: its
    // destructor waits until the query has ended.
    server_->Resume();
    ASSERT_TRUE(finished) << "the query waited on a silent server beyond 6 s";
    EXPECT_FALSE(query.get());
    EXPECT_LT(took, std::chrono::seconds(6));
    EXPECT_FALSE(db.LastError().empty());
    EXPECT_TRUE(ConnectStand(db)) << db.LastError();
}

}  // namespace

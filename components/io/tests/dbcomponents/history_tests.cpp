// The historical-data writer through its plugin: rows of the server's time,
// the value and its quality, automatic and manual, its settings, a table of
// the wrong shape, and a server that is away at the run switch or goes away
// during the run (MariaDB).
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <iomanip>
#include <sstream>

#include "components/io/tests/dbcomponents/dbcomponents_testing.h"
#include "platform/ole/propexchange.h"
#include "platform/win/clock.h"

namespace {

using namespace dbcomponentstest;
using orv::com::Variant;
using orv::testing::ComponentBench;

constexpr const char* kHistoryColumns = "`t` DATETIME, `v` VARCHAR(40), `q` VARCHAR(20)";

// "YYYY-MM-DD HH:MM:SS" as seconds (local, as the server gave it).
std::time_t HistorySeconds(const std::string& text) {
    std::tm tm{};
    std::istringstream in(text);
    in >> std::get_time(&tm, "%Y-%m-%d %H:%M:%S");
    if (in.fail()) return 0;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// The writer with its three inputs fed, its settings on the test database.
class HistoryWriter : public DbWorld, public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        Prepare(GetParam());
        if (IsSkipped() || HasFatalFailure()) return;
        table_ = TableOfThisTest("h");
        MakeTable(table_, kHistoryColumns);
        if (HasFatalFailure()) return;
        bench_ = std::make_unique<ComponentBench>("OrvOPCHistory");
        ASSERT_TRUE(bench_->ok()) << bench_->error();
        bench_->feed(1);
        bench_->feed(2, orv::proto::OUT_BOOL, orv::proto::VALUE_INT);
        bench_->feed(3, orv::proto::OUT_BOOL, orv::proto::VALUE_INT);
        Configure(*bench_, table_);
    }
    void TearDown() override {
        if (bench_) bench_->run(false);
        bench_.reset();
        if (db().IsOpen()) db().Execute("DROP TABLE IF EXISTS " + QuoteIdentifier(table_));
    }
    std::vector<std::vector<std::string>> Written() {
        return Rows("SELECT `t`, `v`, `q` FROM " + QuoteIdentifier(table_) + " ORDER BY `#`");
    }

    std::string table_;
    std::unique_ptr<ComponentBench> bench_;
};

INSTANTIATE_TEST_SUITE_P(Drivers, HistoryWriter,
                         ::testing::Values(std::string(orv::io::kSqliteDriver), std::string(orv::io::kMariaDbDriver)),
                         DriverCaseName);

TEST_P(HistoryWriter, AutomaticModeWritesEachValueWithTheServersTimeAndTheLastQuality) {
    bench_->run();
    bench_->pushFloat(1, 1.25f);  // before any quality: bad
    bench_->pushInt(2, 1);
    bench_->pushFloat(1, 12.5f);
    bench_->pushFloat(2, 0.0f);  // a float 0.0 is "no"
    bench_->pushFloat(1, -3.0f);
    bench_->pushFloat(2, 1.0f);  // a float 1.0 is "yes"
    bench_->pushFloat(1, 7.0f);
    bench_->pushInt(3, 1);       // "Синхро" writes in automatic mode too
    const auto rows = Written();
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"1.250000", "Плохо"}, {"12.500000", "Хорошо"}, {"-3.000000", "Плохо"}, {"7.000000", "Хорошо"},
        {"7.000000", "Хорошо"}};
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i][1], expected[i].first) << i;
        EXPECT_EQ(rows[i][2], expected[i].second) << i;
    }
    const auto now = Rows("SELECT " + db().CurrentTimeExpression());
    ASSERT_EQ(now.size(), 1u);
    const std::time_t written = HistorySeconds(rows[0][0]), server = HistorySeconds(now[0][0]);
    ASSERT_NE(written, 0) << rows[0][0];
    EXPECT_LE(std::abs(static_cast<long long>(server - written)), 120) << rows[0][0] << " against " << now[0][0];

    // Nothing is written in the designer.
    bench_->run(false);
    bench_->pushFloat(1, 99.0f);
    EXPECT_EQ(Written().size(), expected.size());
}

TEST_P(HistoryWriter, ManualModeWritesTheLastValueOnlyWhenSynchroAsks) {
    const struct {
        const char* put;
        const char* reads;
    } types[] = {{"Вручную", "Вручную"}, {"вручную", "Авто"}, {"", "Авто"}, {"Авто", "Авто"}};
    for (const auto& t : types) {
        bench_->put("Type", Variant(std::string(t.put)));
        EXPECT_EQ(bench_->get("Type"), Variant(std::string(t.reads))) << t.put;
    }
    bench_->put("Type", Variant(std::string("Вручную")));
    bench_->run();
    bench_->pushInt(2, 1);
    for (float v : {1.0f, 2.0f, 3.0f}) bench_->pushFloat(1, v);
    bench_->pushInt(3, 0);
    EXPECT_TRUE(Written().empty());
    bench_->pushInt(3, 1);
    const auto rows = Written();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][1], "3.000000");
    EXPECT_EQ(rows[0][2], "Хорошо");
}

TEST_P(HistoryWriter, ATableOfAnotherShapeFailsEachWriteWithTheDriversDiagnosticInTheLog) {
    MakeTable(table_, "`t` DATETIME, `v` VARCHAR(40)");
    LogLines log;
    bench_->run();
    for (float v : {1.0f, 2.0f, 3.0f}) bench_->pushFloat(1, v);
    EXPECT_TRUE(Rows("SELECT * FROM " + QuoteIdentifier(table_)).empty());
    const auto failures = log.with("was not written into the table \"" + table_ + "\"");
    ASSERT_EQ(failures.size(), 1u) << "one line until a write succeeds again";
    const std::string diagnostic = failures[0].substr(failures[0].rfind("\": ") + 3);
    EXPECT_FALSE(diagnostic.empty()) << failures[0];

    // A missing table: the same, and the component stays usable.
    bench_->put("Table", Variant(std::string("no_such_table")));
    bench_->pushFloat(1, 4.0f);
    EXPECT_EQ(log.with("\"no_such_table\"").size(), 1u);
}

// The settings: a connection setting connects again at once, the table does
// not; the server address is kept as it is stored (an empty one is the
// setting DefaultServerAddress, at connection time); the password is a secret.
class HistorySettings : public DbWorld, public ::testing::Test {
protected:
    void SetUp() override { Prepare(std::string(orv::io::kSqliteDriver)); }
};

TEST_F(HistorySettings, ADataSourceSettingConnectsAtOnceAndTheTableDoesNot) {
    ComponentBench bench("OrvOPCHistory");
    ASSERT_TRUE(bench.ok()) << bench.error();
    Configure(bench, "h");
    const std::string ini = sandbox().UserIniText();
    EXPECT_NE(ini.find(std::string("[") + kStandDsn + "]"), std::string::npos) << ini;
    std::filesystem::remove(sandbox().userIni());
    bench.put("Table", Variant(std::string("other")));
    EXPECT_FALSE(std::filesystem::exists(sandbox().userIni())) << "setting the table connected";
    bench.put("DSN", Variant(std::string("history2")));
    EXPECT_NE(sandbox().UserIniText().find("[history2]"), std::string::npos) << sandbox().UserIniText();
}

TEST_F(HistorySettings, TheStoredServerAddressIsKeptAndThePasswordIsNeverInTheClear) {
    for (const std::string address : {"db.plant", ""}) {
        ComponentBench bench("OrvOPCHistory");
        ASSERT_TRUE(bench.ok()) << bench.error();
        bench.put("IP", Variant(address));
        bench.put("Password", Variant(std::string("pw")));
        CPropertyBag saved;
        bench.control()->Save(saved);
        bool secret = false;
        for (const auto& e : saved.entries())
            if (e.name == "Пароль пользователя") secret = e.secret;
        EXPECT_TRUE(secret) << "the password goes to the writer marked secret";

        ComponentBench again("OrvOPCHistory");
        ASSERT_TRUE(again.ok()) << again.error();
        again.control()->Load(saved);
        EXPECT_EQ(again.get("IP"), Variant(address));
        EXPECT_EQ(again.get("Password"), Variant(std::string("pw")));
        CPropertyBag resaved;
        again.control()->Save(resaved);
        for (const auto& e : resaved.entries())
            if (e.name == "IP-адрес сервера") EXPECT_EQ(e.value, Variant(address));
    }
}

TEST(DatabaseComponents, BothPasswordsAreSecretsInTheirMemberCatalogue) {
    for (const char* deliverable : {"OrvOPCHistory", "ORVDataBaseLogin"}) {
        ComponentBench bench(deliverable);
        ASSERT_TRUE(bench.ok()) << bench.error();
        bool found = false;
        for (const auto& m : bench.control()->members()) {
            if (m.kind != orv::com::MemberKind::Property) continue;
            EXPECT_EQ(m.secret, m.name == "Password") << deliverable << " " << m.name;
            found = found || m.name == "Password";
        }
        EXPECT_TRUE(found) << deliverable;
    }
}

// A server that is away: tried again every 5 s of the run, what came
// meanwhile dropped and counted in the log.
class HistoryOnMariaDb : public HistoryWriter {};
INSTANTIATE_TEST_SUITE_P(Drivers, HistoryOnMariaDb, ::testing::Values(std::string(orv::io::kMariaDbDriver)),
                         DriverCaseName);

TEST_P(HistoryOnMariaDb, AServerAwayAtTheRunOrKilledDuringItIsTriedAgainEveryFiveSeconds) {
    orv::win::ManualClock clock;
    LogLines log;
    std::string why;
    server()->Kill();
    bench_->run();  // the connect fails at once: nobody listens on the port
    EXPECT_EQ(log.with("no connection to the historical server").size(), 1u);
    bench_->pushInt(2, 1);
    bench_->pushFloat(1, 1.0f);
    bench_->pushFloat(1, 2.0f);
    ASSERT_TRUE(server()->Start(&why)) << why;
    clock.advance(4999);
    EXPECT_TRUE(log.with("values dropped").empty());
    clock.advance(1);
    EXPECT_EQ(log.with("2 values dropped").size(), 1u);
    bench_->pushFloat(1, 3.0f);
    ASSERT_TRUE(Connect(db()));
    auto rows = Written();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][1], "3.000000");

    // Killed during the run: the value that finds it gone and those after it are dropped.
    server()->Kill();
    bench_->pushFloat(1, 4.0f);
    bench_->pushFloat(1, 5.0f);
    bench_->pushFloat(1, 6.0f);
    ASSERT_TRUE(server()->Start(&why)) << why;
    clock.advance(5000);
    EXPECT_EQ(log.with("3 values dropped").size(), 1u) << ::testing::PrintToString(log.lines());
    bench_->pushFloat(1, 7.0f);
    ASSERT_TRUE(Connect(db()));
    rows = Written();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][1], "7.000000");
}

}  // namespace

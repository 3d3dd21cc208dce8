#pragma once
// What the tests of the database table share: the component on an operator
// page with its pins fed and captured, its panel's widgets, a table of the
// test's own on SQLite or the test MariaDB, the program's clock moved by
// hand (the poll thread waits on it), and the driver manager's trace of
// every statement the program sends (switched on for the whole program
// before its first ODBC call).

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTextBrowser>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "components/io/tests/dbcomponents/dbcomponents_testing.h"
#include "platform/win/clock.h"
#include "platform/win/window.h"

namespace dbtabletest {

using namespace dbcomponentstest;
using orv::com::Variant;
using orv::testing::ComponentBench;

// Pins of the component.
enum Pin { kInsert = 1, kSearch, kSwitch, kState, kColumnOut, kNewData, kTimes, kTableIn, kRowText, kRowNumber };

// Runs the event loop (and the windows' posted messages) until the condition
// holds or 60 s passed; whether it held.
inline bool PumpUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 60000) return false;
        orv::win::processPostedMessages();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The driver manager's trace file (empty before the first table test set it up).
std::filesystem::path& TraceFile();

// The statements (their texts) the trace holds from a place on; Mark() is the place now.
class Trace {
public:
    Trace() : from_(Size()) {}
    void Mark() { from_ = Size(); }
    std::string Text() const {
        std::ifstream in(TraceFile(), std::ios::binary);
        in.seekg(static_cast<std::streamoff>(from_));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The SQL text of every statement prepared since the mark, in order.
    std::vector<std::string> Statements() const;

private:
    static std::uintmax_t Size() {
        std::error_code ec;
        const auto size = std::filesystem::file_size(TraceFile(), ec);
        return ec ? 0 : size;
    }
    std::uintmax_t from_;
};

// The component on an operator page (450 × 150) with every pin fed or
// captured, and the widgets of its panel.
struct TableComponent : ComponentBench {
    explicit TableComponent(bool operatorView = true) : ComponentBench("ORVDataBase", operatorView) {
        if (!ok()) return;
        using namespace orv::proto;
        feed(kInsert, OUT_STRING, VALUE_TEXT);
        feed(kSearch, OUT_STRING, VALUE_TEXT);
        feed(kSwitch, OUT_BOOL, VALUE_INT);
        feed(kTableIn, OUT_STRING, VALUE_TEXT);
        capture(kState, IN_BOOL, VALUE_INT);
        capture(kColumnOut, IN_STRING, VALUE_TEXT);
        capture(kNewData, IN_BOOL, VALUE_INT);
        capture(kTimes, IN_SIGNAL, VALUE_FLOAT);
        capture(kRowText, IN_STRING, VALUE_TEXT);
        capture(kRowNumber, IN_SIGNAL, VALUE_FLOAT);
        orv::win::processPostedMessages();
        if (auto* child = orv::win::FromHandle(orv::win::GetDlgItem(control()->handle(), 1))) panel = child->widget();
        // The poll thread's first look, made as it starts: later polls follow the clock.
        if (operatorView) EXPECT_TRUE(PumpUntil([&] { return !sent(kState).empty(); }));
    }

    QWidget* panel = nullptr;
    QTableView* list() const { return panel ? panel->findChild<QTableView*>() : nullptr; }
    QTextBrowser* report() const { return panel ? panel->findChild<QTextBrowser*>() : nullptr; }
    QLineEdit* searchLine() const { return panel ? panel->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly) : nullptr; }
    QDateEdit* picker(int which) const {
        const auto pickers = panel ? panel->findChildren<QDateEdit*>(QString(), Qt::FindDirectChildrenOnly)
                                   : QList<QDateEdit*>();
        return which < pickers.size() ? pickers[which] : nullptr;
    }
    QPushButton* button(const QString& text) const {
        for (auto* b : panel ? panel->findChildren<QPushButton*>() : QList<QPushButton*>())
            if (b->text() == text) return b;
        return nullptr;
    }
    // The buttons by place: the search (print) button, then the view button.
    QPushButton* searchButton() const { return button(QStringLiteral("Поиск")) ? button(QStringLiteral("Поиск")) : button(QStringLiteral("Печать...")); }
    QPushButton* viewButton() const { return button(QStringLiteral("Просмотр")) ? button(QStringLiteral("Просмотр")) : button(QStringLiteral("X")); }

    // The list's items, each its shown cells.
    std::vector<std::vector<std::string>> items() const {
        std::vector<std::vector<std::string>> out;
        const QAbstractItemModel* m = list() ? list()->model() : nullptr;
        if (!m) return out;
        for (int r = 0; r < m->rowCount(); ++r) {
            std::vector<std::string> cells;
            for (int c = 0; c < m->columnCount(); ++c) cells.push_back(m->index(r, c).data().toString().toStdString());
            out.push_back(std::move(cells));
        }
        return out;
    }
    // The first shown cell of every item.
    std::vector<std::string> firstCells() const {
        std::vector<std::string> out;
        for (const auto& item : items()) out.push_back(item.empty() ? std::string() : item[0]);
        return out;
    }
    QColor background(int item) const {
        return list()->model()->index(item, 0).data(Qt::BackgroundRole).value<QColor>();
    }
    void select(int item) {
        list()->selectionModel()->setCurrentIndex(list()->model()->index(item, 0),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // Enter released in the search line with this text, as the operator types it.
    void enter(const QString& text) {
        searchLine()->setText(text);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(searchLine(), &release);
        orv::win::processPostedMessages();
    }

    std::vector<std::int32_t> states() const {
        std::vector<std::int32_t> out;
        for (const auto& c : sent(kState)) out.push_back(c.value);
        return out;
    }
    std::vector<std::string> texts(int pin) const {
        std::vector<std::string> out;
        for (const auto& c : sent(pin)) out.push_back(c.text);
        return out;
    }
};

// A table of the test's own (`#`, a, b) on the driver of the case, the
// program's clock moved by hand, the component made on it and configured.
class TableTest : public DbWorld, public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        clock_ = std::make_unique<orv::win::ManualClock>(1000);
        Prepare(GetParam());
        if (IsSkipped() || HasFatalFailure()) return;
        table_ = TableName();
        MakeTable(table_, Columns());
        if (HasFatalFailure()) return;
        component_ = std::make_unique<TableComponent>();
        ASSERT_TRUE(component_->ok()) << component_->error();
        ASSERT_NE(component_->list(), nullptr);
        Configure(*component_, table_);
    }
    void TearDown() override {
        component_.reset();
        if (db().IsOpen()) db().Execute("DROP TABLE IF EXISTS " + QuoteIdentifier(table_));
        clock_.reset();
    }
    virtual std::string Columns() const { return "`a` VARCHAR(200), `b` VARCHAR(200)"; }
    virtual std::string TableName() const { return TableOfThisTest("t"); }

    TableComponent& c() { return *component_; }
    void Add(const std::vector<std::string>& values, const std::string& columns = "`a`, `b`") {
        std::string markers;
        for (std::size_t i = 0; i < values.size(); ++i) markers += i ? ", ?" : "?";
        ASSERT_TRUE(db().Execute("INSERT INTO " + QuoteIdentifier(table_) + " (" + columns + ") VALUES (" + markers + ")",
                                 values))
            << db().LastError();
    }
    std::vector<std::vector<std::string>> Stored() {
        return Rows("SELECT * FROM " + QuoteIdentifier(table_) + " ORDER BY `#`");
    }
    // Connects through "Вкл./Выкл." and waits for the state the next poll sends.
    void SwitchOn() {
        c().pushInt(kSwitch, 1);
        ASSERT_EQ(Poll(), 1);
    }
    // Moves the clock to the next poll; the state it sent.
    std::int32_t Poll() {
        const std::size_t before = c().sent(kState).size();
        clock_->advance(2500);
        EXPECT_TRUE(PumpUntil([&] { return c().sent(kState).size() > before; })) << "no poll came";
        return c().sent(kState).empty() ? -1 : c().sent(kState).back().value;
    }

    std::unique_ptr<orv::win::ManualClock> clock_;
    std::string table_;
    std::unique_ptr<TableComponent> component_;
};

}  // namespace dbtabletest

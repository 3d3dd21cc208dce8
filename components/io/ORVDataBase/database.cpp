// The database table: each text on "Вход" becomes a row of one table (its
// pieces between the delimiters, one a column, in table order), and on the
// operator page the newest rows of that table show in a list, coloured by
// keywords, with a date and text search and a printable HTML report. The
// values of one column and of a timestamp column go out on pins.
//
// All the work is the operator page's: the design page's twin keeps the
// settings and pins and does nothing else. On the operator page a poll
// thread looks at the table every 2500 ms (one one-row query: the newest
// key) and, when that key changed, reads the newest rows again; what it finds
// reaches the pins and the list on the window's thread by a posted message.
// The connection and the rows read are guarded by one lock, which both
// threads take around every use of them.
//
// A connection made by "Вкл./Выкл." that goes away (the server stopped) is
// made again at the next polls; rows that arrive meanwhile are not written,
// and their count goes to the event log when the connection is back, or
// when it is given up.
#include <QDate>
#include <QPainter>
#include <QPointer>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>

#include "components/widgets/common/hosted.h"
#include "components/io/ORVDataBase/panel.h"
#include "components/io/ORVDataBase/tablerows.h"
#include "components/io/common/db/dbconnection.h"
#include "components/io/common/text.h"
#include "components/io/common/textwrite.h"
#include "framework/eventlog.h"
#include "framework/orvpath.h"
#include "platform/win/clock.h"
#include "platform/win/window.h"

using namespace orv::proto;
namespace dbt = orv::io::dbtable;

namespace {

constexpr std::uint32_t kVersion = 0x30007;

constexpr orv::kit::In<std::string> kInsert{{.id = 1, .name = "Вход", .comment = "Добавление строки в БД", .y = 0.2f}};
constexpr orv::kit::In<std::string> kSearch{{.id = 2, .name = "Поиск", .comment = "Поиск записей в БД", .y = 0.4f}};
// Any value but 0 connects (an integer, or a float's bits).
constexpr orv::kit::In<float> kSwitch{{.id = 3,
                                       .name = "Вкл./Выкл.",
                                       .comment = "Подключиться к БД\nОтключиться от БД",
                                       .y = 0.8f,
                                       .type = IN_BOOL,
                                       .value = VALUE_INT}};
constexpr orv::kit::Out<std::int32_t> kState{
    {.id = 4, .name = "Состояние", .comment = "Состояние подключения", .y = 1.0f / 7, .multiLink = true, .hostMark = true}};
// The pins that came with later versions: each a run of one pin, or of none
// for a component stored by a version before it.
constexpr orv::kit::OutGroup<std::string> kColumnValues{
    {.name = "Выход", .comment = "Значения столбца", .y = 3.0f / 7, .multiLink = true, .hostMark = true}, {}};
constexpr orv::kit::OutGroup<std::int32_t> kNewData{
    {.name = "Данные", .comment = "Новая порция данных", .y = 2.0f / 7, .multiLink = true, .hostMark = true}, {}};
// The timestamps go out as whole seconds, value type 0 (a float would round them to minutes).
constexpr orv::kit::OutGroup<float> kTimes{
    {.name = "Время", .comment = "Метки времени", .y = 4.0f / 7, .multiLink = true, .hostMark = true}, {}};
constexpr orv::kit::InGroup<std::string> kTableName{{.name = "Таблица", .comment = "Имя таблицы", .y = 0.6f}, {}};
constexpr orv::kit::OutGroup<std::string> kRowText{
    {.name = "Текст", .comment = "Текст выделеной строки", .y = 5.0f / 7, .multiLink = true, .hostMark = true}, {}};
constexpr orv::kit::OutGroup<float> kRowNumber{
    {.name = "Номер", .comment = "Номер выделеной строки", .y = 6.0f / 7, .multiLink = true, .hostMark = true}, {}};

constexpr const orv::kit::PinHandle* kPins[] = {&kInsert,  &kSearch, &kSwitch,    &kState,   &kColumnValues,
                                                &kNewData, &kTimes,  &kTableName, &kRowText, &kRowNumber};
constexpr orv::kit::Shape kShape{.displayName = "База данных",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 190,
                                 .height = 112,
                                 .version = kVersion,
                                 .layout = kPins};

// The version of the stored properties from which each later pin exists.
struct PinSince {
    const orv::kit::PinHandle* pin;
    std::uint32_t since;
};
constexpr PinSince kPinsSince[] = {{&kColumnValues, 0x10007}, {&kNewData, 0x10009}, {&kTimes, 0x20000},
                                   {&kTableName, 0x30002},    {&kRowText, 0x30007}, {&kRowNumber, 0x30007}};

constexpr std::int64_t kPollMs = 2500;
// How often a wait on a clock that a test moves by hand looks at it again.
constexpr std::int64_t kManualClockLookMs = 2;
// The poll thread's findings, posted to the window.
constexpr orv::win::UINT kPollReport = orv::win::WM_USER + 0x3A1;

constexpr const char* kReportFile = "orvdatabase_temp.html";

void Log(std::uint16_t type, const std::string& text) {
    orv::eventlog::reportEvent(
        {.source = orv::eventlog::kSourceOrv, .type = type, .eventId = orv::eventlog::kEventIdOrv, .strings = {text}});
}

// What the poll thread found in one look at the table.
struct PollReport {
    bool connected = false;
    bool reconnected = false;  // a lost connection was made again
    std::string lostBecause;   // the connection went away during this look
    std::string failure;       // the rows could not be read
    bool rowsChanged = false;
    std::uint64_t generation = 0;  // of the list the rows are to be appended to
    std::vector<dbt::ShownRow> appended;
    dbt::ColumnValues values;
};

}  // namespace

class CORVDataBaseCtrl : public orv::ind::CHosted {
    ORV_DECLARE_MEMBERS()
    ORV_DECLARE_MESSAGE_MAP()
public:
    CORVDataBaseCtrl()
        : CHosted(kShape, {.operatorSize = {450, 150}, .operatorPageOnly = true, .enabledWhileRunning = false}) {}
    ~CORVDataBaseCtrl() override { StopPolling(); }

    orv::com::VariantBool GetPanelVisible() { return orv::com::toVariantBool(panelVisible_); }
    void SetPanelVisible(orv::com::VariantBool v) {
        const bool visible = orv::com::fromVariantBool(v);
        if (visible == panelVisible_) return;
        panelVisible_ = visible;
        if (panel_) panel_->SetFilterVisible(visible);
    }

    // Persisted settings, in the order they are stored.
    std::string ip_;
    std::string dsn_;
    std::string database_;
    std::string user_;
    std::string password_;
    std::string table_;
    std::string delimiter_ = "|";
    std::string column_;
    std::string timestamp_;
    std::string errorKey1_, errorKey2_, errorKey3_;
    std::string warningKey1_, warningKey2_, warningKey3_;
    std::int32_t errorColour1_ = 255, errorColour2_ = 255, errorColour3_ = 255;
    std::int32_t warningColour1_ = 0xFFFF, warningColour2_ = 0xFFFF, warningColour3_ = 0xFFFF;
    std::int32_t limit_ = 100;
    std::int32_t searchLimit_ = 1000;

protected:
    int PinCount(const orv::kit::PinHandle& group) const override {
        for (const PinSince& p : kPinsSince)
            if (p.pin == &group) return m_loadedVersion == 0 || m_loadedVersion >= p.since ? 1 : 0;
        return 0;
    }

    int OnCreateBlock() override {
        CHosted::OnCreateBlock();
        TakeSettings();
        if (OnOperatorPage()) {
            window_ = handle();
            poller_ = std::jthread([this](std::stop_token st) { TablePollThread(st); });
        }
        return 0;
    }

    QWidget* MakeWidget() override {
        auto* panel = new dbt::Panel(handle(), model_,
                                     {.search = [this] { OnSearchButton(); },
                                      .view = [this] { OnViewButton(); },
                                      .selected = [this](int row) { OnListItemChanged(row); }});
        panel->SetFilterVisible(panelVisible_);
        panel_ = panel;
        return panel;
    }

    // Outside a run the keyword lists follow their settings; during a run
    // they stay as the run switch cut them.
    void OnSettingsApplied() override {
        if (!m_run) CutKeywords();
        TakeSettings();
        Redraw();
    }

    void OnRunSwitched() override {
        if (!OnOperatorPage()) return;
        CutKeywords();
        if (!m_run) CloseConnection();
    }

    void OnClose(std::uint32_t saveOption) override {
        StopPolling();
        CloseConnection();
        CHosted::OnClose(saveOption);
    }

    void OnDraw(QPainter& painter) override {
        if (OnOperatorPage()) painter.fillRect(QRect(QPoint(0, 0), PictureSize()), QColor(255, 251, 240));
    }

private:
    bool OnOperatorPage() const { return m_viewMode == VIEW_OPERATOR; }

    // ---- pins -----------------------------------------------------------------------

    void OnInsert(const std::string& text) {
        if (OnOperatorPage()) InsertRow(text);
    }
    void OnSearch(const std::string& text) {
        if (!OnOperatorPage() || !IsOpen()) return;
        Search(text);
    }
    void OnSwitch(float v) {
        if (!OnOperatorPage()) return;
        if (v != 0.0f)
            Connect();
        else
            Disconnect();
    }
    void OnTableName(int, const std::string& text) {
        if (!OnOperatorPage()) return;
        table_ = text;
        TakeSettings();
        if (IsOpen()) Reload();
    }

    // ---- the connection ------------------------------------------------------------

    bool IsOpen() {
        std::lock_guard lock(lock_);
        return db_->IsOpen();
    }

    void Connect() {
        auto fresh = std::make_unique<orv::io::CDbConnection>();
        const bool connected = fresh->Connect(ip_, dsn_, database_, user_, password_);
        const std::string why = fresh->LastError();
        TakeConnection(std::move(fresh), connected);
        if (!connected) {
            Trouble("no connection to the database: " + why);
            return;
        }
        troubleSaid_.clear();
        Reload();
    }

    // The project ends the connection: it is not made again.
    void CloseConnection() { TakeConnection(std::make_unique<orv::io::CDbConnection>(), false); }

    // A connection made outside the lock takes the place of the one held,
    // which is closed outside it.
    void TakeConnection(std::unique_ptr<orv::io::CDbConnection> next, bool wanted) {
        {
            std::lock_guard lock(lock_);
            std::swap(db_, next);
            wanted_ = wanted;
            ++epoch_;
        }
        next.reset();
        ReportDropped();
    }

    // "Вкл./Выкл." 0: the connection ends and the list empties.
    void Disconnect() {
        CloseConnection();
        {
            std::lock_guard lock(lock_);
            ++generation_;
        }
        model_.Clear(true);
    }

    // ---- rows on the window's thread ------------------------------------------------

    void InsertRow(const std::string& text) {
        std::string failure;
        {
            std::lock_guard lock(lock_);
            if (!db_->IsOpen()) {
                if (wanted_) ++dropped_;
                return;
            }
            const auto statement = dbt::InsertRow(shared_.table, columns_, text, shared_.delimiter);
            if (!statement) {
                std::vector<std::string> pieces;
                const std::size_t count =
                    shared_.delimiter.empty() ? 0 : orv::io::SplitString(text, shared_.delimiter, pieces);
                failure = "a text of " + std::to_string(count) + " pieces is no row of the " +
                          std::to_string(columns_.empty() ? 0 : columns_.size() - 1) + " columns of the table \"" +
                          shared_.table + "\"";
            } else if (!db_->Execute(statement->text, statement->values)) {
                if (!db_->IsOpen()) {
                    ++dropped_;  // the server went away with this row
                    failure = "the connection to the database was lost: " + db_->LastError();
                } else {
                    failure = "a row was not written into the table \"" + shared_.table + "\": " + db_->LastError();
                }
            }
        }
        if (!failure.empty()) Trouble(failure);
    }

    // The newest rows anew (a connection made, another table): the list's
    // columns and rows, and the column values sent.
    void Reload() {
        std::vector<dbt::ShownRow> shown;
        dbt::ColumnValues values;
        std::vector<std::string> columns;
        std::string failure;
        {
            std::lock_guard lock(lock_);
            if (!LoadNewestRows()) failure = ReadFailure();
            newestKey_ = QueryNewestKey();
            shown = ShownRows();
            values = ColumnValuesNow();
            columns = columns_;
            ++generation_;
        }
        if (!failure.empty()) Trouble(failure);
        model_.Clear(true);
        model_.SetColumns(columns);
        if (panel_) panel_->FitColumns();
        FillList(std::move(shown));
        SendColumnValues(values);
    }

    void Search(const std::string& expression) {
        std::vector<dbt::ShownRow> shown;
        dbt::ColumnValues values;
        std::string failure;
        {
            std::lock_guard lock(lock_);
            rows_.clear();
            colours_.clear();
            if (!ReadRows(dbt::SearchRows(shared_.table, expression, columns_, shared_.searchLimit)))
                failure = ReadFailure();
            shown = ShownRows();
            values = ColumnValuesNow();
            ++generation_;
        }
        if (!failure.empty()) Trouble(failure);
        FillList(std::move(shown));
        SendColumnValues(values);
    }

    void FillList(std::vector<dbt::ShownRow> shown) {
        model_.Fill(std::move(shown));
        if (panel_) panel_->ScrollToEnd();
    }

    void AppendListRow(dbt::ShownRow row) {
        model_.Append(std::move(row), static_cast<std::size_t>(std::max(limit_, 0)));
        if (panel_) panel_->ScrollToEnd();
    }

    void SendColumnValues(const dbt::ColumnValues& values) {
        if (!values.found) return;
        SendAs(kNewData, 0, std::string(), 1, VALUE_INT);
        for (const std::string& v : values.values) Send(kColumnValues, 0, v);
        for (std::int64_t s : values.seconds)
            if (s >= std::numeric_limits<std::int32_t>::min() && s <= std::numeric_limits<std::int32_t>::max())
                SendAs(kTimes, 0, std::string(), static_cast<std::int32_t>(s), VALUE_INT);
    }

    // ---- the panel ---------------------------------------------------------------------

    void OnSearchButton() {
        if (!panel_) return;
        if (panel_->ReportShown()) {
            panel_->PrintPreview();
            return;
        }
        const QDate start = panel_->StartDate();
        QDate end = panel_->EndDate();
        if (end < start) end = start;
        const std::string expression =
            "{" + dbt::DateText(start.year(), unsigned(start.month()), unsigned(start.day())) + "}{" +
            dbt::NextDayText(end.year(), unsigned(end.month()), unsigned(end.day())) + "}*" +
            panel_->SearchText().toStdString() + "*";
        Search(expression);
    }

    orv::win::LRESULT OnSearchEnter(orv::win::WPARAM, orv::win::LPARAM) {
        if (panel_ && !panel_->ReportShown()) OnSearchButton();
        return 0;
    }

    void OnViewButton() {
        if (!panel_) return;
        if (panel_->ReportShown()) {
            panel_->ShowList();
            return;
        }
        // Each instance writes into a folder of its own.
        if (!reportFolder_) reportFolder_ = std::make_unique<QTemporaryDir>();
        const QString path = reportFolder_->isValid() ? reportFolder_->filePath(kReportFile) : QString();
        if (!path.isEmpty()) WriteReportFile(path.toStdString(), BuildReport());
        panel_->ShowReport(path);
    }

    // UTF-8 with its byte-order mark, CR LF line ends.
    bool WriteReportFile(const std::string& path, const std::string& text) {
        if (!IsExistingFile(path)) EnsureFileDirectory(path);
        std::string why;
        if (orv::io::WriteUtf8TextFile(path, text, orv::io::WriteMode::Replace, &why)) return true;
        Trouble("the report was not written: " + why);
        return false;
    }

    std::string BuildReport() {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        std::lock_guard lock(lock_);
        return dbt::ReportHtml(columns_, rows_, colours_, local);
    }

    void OnListItemChanged(int item) {
        const dbt::ShownRow* row = model_.At(item);
        if (!row || row->cells.empty()) return;
        Send(kRowText, 0, dbt::SelectedRowText(row->cells, delimiter_));
        const auto number = ParseFloat(row->cells[0]);
        Send(kRowNumber, 0, number.value_or(0.0f));
    }

    // ---- the row store (under the lock) -------------------------------------------------

    // Reads the rows of the query into the store; false (why in readFailure_) when they could not be read.
    bool ReadRows(const dbt::Statement& query) {
        readFailure_.clear();
        if (!db_->OpenQuery(query.text, query.values)) {
            readFailure_ = db_->LastError();
            return false;
        }
        try {
            db_->FetchRows(&columns_, rows_, &colours_);
        } catch (const orv::io::DbError& e) {
            rows_.clear();
            colours_.clear();
            readFailure_ = e.what();
        }
        db_->CloseQuery();
        const std::size_t count = rows_.empty() ? 0 : rows_.front().size();
        for (std::size_t k = 0; k < rows_.size(); ++k) {
            const std::size_t at = rows_.size() - 1 - k;
            colours_[at] = dbt::ColourRow(rows_[at], count, k, shared_.rules);
        }
        return readFailure_.empty();
    }

    // Why the last read of rows failed (under the lock), as the log says it.
    std::string ReadFailure() const {
        if (readFailure_.empty()) return {};
        if (!db_->IsOpen())
            return wanted_ ? "the connection to the database was lost: " + readFailure_ : std::string();
        return "the rows of the table \"" + shared_.table + "\" were not read: " + readFailure_;
    }

    bool LoadNewestRows() {
        rows_.clear();
        colours_.clear();
        return ReadRows(dbt::NewestRows(shared_.table, shared_.limit));
    }

    std::int32_t QueryNewestKey() { return db_->IsOpen() ? db_->ReadNewestKey(shared_.table) : 0; }

    // The stored rows as the list shows them, oldest first (rows without cells left out).
    std::vector<dbt::ShownRow> ShownRows() const {
        std::vector<dbt::ShownRow> shown;
        shown.reserve(rows_.size());
        for (std::size_t i = rows_.size(); i-- > 0;)
            if (!rows_[i].empty()) shown.push_back({rows_[i], colours_[i]});
        return shown;
    }

    dbt::ColumnValues ColumnValuesNow() const {
        return dbt::ValuesOf(columns_, rows_, shared_.column, shared_.timestamp);
    }

    // ---- the poll thread ---------------------------------------------------------------

    void TablePollThread(std::stop_token st) {
        while (!st.stop_requested()) {
            PollReport report = Poll();
            // The next look is due from now, before the window hears of this one.
            const std::int64_t due = orv::win::Clock::nowMs() + kPollMs;
            {
                std::lock_guard lock(reportsMutex_);
                reports_.push_back(std::move(report));
            }
            orv::win::PostMessage(window_, kPollReport);
            if (!SleepUntil(st, due)) return;
        }
    }

    // Waits on the program's clock until due; false when the thread is to end.
    bool SleepUntil(const std::stop_token& st, std::int64_t due) {
        std::unique_lock lock(sleepMutex_);
        std::int64_t last = orv::win::Clock::nowMs();
        while (!st.stop_requested()) {
            const std::int64_t now = orv::win::Clock::nowMs();
            if (now < last) due = now + kPollMs;  // another clock took over (a test's)
            last = now;
            if (now >= due) return true;
            const std::int64_t wait = orv::win::Clock::isManual() ? kManualClockLookMs : due - now;
            sleep_.wait_for(lock, st, std::chrono::milliseconds(wait), [] { return false; });
        }
        return false;
    }

    PollReport Poll() {
        PollReport report;
        Reconnect(report);
        {
            std::lock_guard lock(lock_);
            if (db_->IsOpen()) {
                const std::int32_t key = db_->ReadNewestKey(shared_.table);
                if (!db_->IsOpen())
                    report.lostBecause = db_->LastError();
                else if (key != newestKey_)
                    RefreshNewRows(key, report);
            }
            report.connected = db_->IsOpen();
            report.generation = generation_;
        }
        return report;
    }

    // A connection that went away is made again, outside the lock.
    void Reconnect(PollReport& report) {
        std::uint64_t epoch = 0;
        SharedSettings settings;
        {
            std::lock_guard lock(lock_);
            if (!wanted_ || db_->IsOpen()) return;
            epoch = epoch_;
            settings = shared_;
        }
        auto fresh = std::make_unique<orv::io::CDbConnection>();
        if (!fresh->Connect(settings.ip, settings.dsn, settings.database, settings.user, settings.password)) return;
        std::lock_guard lock(lock_);
        if (!wanted_ || epoch != epoch_ || db_->IsOpen()) return;
        std::swap(db_, fresh);
        report.reconnected = true;
    }

    // The key changed: the newest rows read again, those newer than the
    // list's newest taken for it, oldest first (under the lock).
    void RefreshNewRows(std::int32_t key, PollReport& report) {
        if (!LoadNewestRows()) report.failure = ReadFailure();
        const std::int64_t known = newestKey_;
        newestKey_ = key;
        if (rows_.empty()) return;
        newestKey_ = static_cast<std::int32_t>(std::clamp<std::int64_t>(
            std::max<std::int64_t>(key, dbt::RowKey(rows_.front())), std::numeric_limits<std::int32_t>::min(),
            std::numeric_limits<std::int32_t>::max()));
        // From the oldest row newer than the list's newest, every newer row.
        for (std::size_t i = rows_.size(); i-- > 0;) {
            if (dbt::RowKey(rows_[i]) <= known) continue;
            for (std::size_t j = i + 1; j-- > 0;)
                if (!rows_[j].empty()) report.appended.push_back({rows_[j], colours_[j]});
            break;
        }
        report.rowsChanged = true;
        report.values = ColumnValuesNow();
    }

    orv::win::LRESULT OnPollReport(orv::win::WPARAM, orv::win::LPARAM) {
        std::deque<PollReport> reports;
        {
            std::lock_guard lock(reportsMutex_);
            reports.swap(reports_);
        }
        for (PollReport& r : reports) {
            SendAs(kState, 0, std::string(), r.connected ? 1 : 0, VALUE_INT);
            if (!r.lostBecause.empty()) Trouble("the connection to the database was lost: " + r.lostBecause);
            if (!r.failure.empty()) Trouble(r.failure);
            if (r.reconnected) {
                troubleSaid_.clear();
                Log(orv::eventlog::EVENTLOG_INFORMATION_TYPE, sHelpString + ": connected to the database again");
                ReportDropped();
            }
            if (!r.rowsChanged) continue;
            std::uint64_t generation;
            {
                std::lock_guard lock(lock_);
                generation = generation_;
            }
            if (r.generation != generation) continue;  // the list was filled anew since
            for (auto& row : r.appended) AppendListRow(std::move(row));
            SendColumnValues(r.values);
        }
        return 0;
    }

    void StopPolling() {
        if (!poller_.joinable()) return;
        poller_.request_stop();
        poller_.join();
    }

    // ---- settings and reports -------------------------------------------------------------

    void CutKeywords() {
        std::lock_guard lock(lock_);
        const std::string* settings[] = {&warningKey1_, &warningKey2_, &warningKey3_,
                                         &errorKey1_,   &errorKey2_,   &errorKey3_};
        for (std::size_t i = 0; i < dbt::KeywordRules::kCount; ++i) orv::io::SplitString(*settings[i], ";", keywords_[i]);
        shared_.rules.keywords = keywords_;
    }

    // The settings as both threads read them.
    struct SharedSettings {
        std::string ip, dsn, database, user, password;
        std::string table, delimiter, column, timestamp;
        long long limit = 0, searchLimit = 0;
        dbt::KeywordRules rules;
    };

    void TakeSettings() {
        std::lock_guard lock(lock_);
        SharedSettings& s = shared_;
        s.ip = ip_;
        s.dsn = dsn_;
        s.database = database_;
        s.user = user_;
        s.password = password_;
        s.table = table_;
        s.delimiter = delimiter_;
        s.column = column_;
        s.timestamp = timestamp_;
        s.limit = limit_;
        s.searchLimit = searchLimit_;
        const std::string* keys[] = {&warningKey1_, &warningKey2_, &warningKey3_,
                                     &errorKey1_,   &errorKey2_,   &errorKey3_};
        const std::int32_t colours[] = {warningColour1_, warningColour2_, warningColour3_,
                                        errorColour1_,   errorColour2_,   errorColour3_};
        for (std::size_t i = 0; i < dbt::KeywordRules::kCount; ++i) {
            s.rules.set[i] = !keys[i]->empty();
            s.rules.colours[i] = static_cast<std::uint32_t>(colours[i]) & 0xFFFFFF;
        }
        s.rules.keywords = keywords_;
    }

    // A failure goes to the event log once until something succeeds again.
    void Trouble(const std::string& what) {
        const std::string line = sHelpString + ": " + what;
        if (line == troubleSaid_) return;
        troubleSaid_ = line;
        Log(orv::eventlog::EVENTLOG_ERROR_TYPE, line);
    }

    void ReportDropped() {
        std::uint64_t dropped;
        {
            std::lock_guard lock(lock_);
            dropped = std::exchange(dropped_, 0);
        }
        if (dropped == 0) return;
        Log(orv::eventlog::EVENTLOG_WARNING_TYPE, sHelpString + ": " + std::to_string(dropped) +
                                                       " rows were not written while the database could not be reached");
    }

    // ---- state ------------------------------------------------------------------------

    bool panelVisible_ = true;
    dbt::RowsModel model_;
    QPointer<dbt::Panel> panel_;
    std::unique_ptr<QTemporaryDir> reportFolder_;
    std::string troubleSaid_;
    // The keyword lists, cut from their settings at the run switch.
    std::array<std::vector<std::string>, dbt::KeywordRules::kCount> keywords_;

    // Guarded by lock_: the connection, the rows read (newest first, with
    // their colours and the column names), the newest key the list knows,
    // the settings the poll thread reads, and the list's generation (a new
    // one each time it is filled anew).
    std::mutex lock_;
    std::unique_ptr<orv::io::CDbConnection> db_ = std::make_unique<orv::io::CDbConnection>();
    std::vector<std::string> columns_;
    std::vector<dbt::Row> rows_;
    std::vector<std::uint32_t> colours_;
    std::int32_t newestKey_ = 0;
    std::string readFailure_;
    SharedSettings shared_;
    std::uint64_t generation_ = 0;
    bool wanted_ = false;      // a connection was made and not ended by the project
    std::uint64_t epoch_ = 0;  // counts the connections made and ended on the window's thread
    std::uint64_t dropped_ = 0;

    std::mutex reportsMutex_;
    std::deque<PollReport> reports_;
    orv::win::HWND window_ = 0;
    std::mutex sleepMutex_;
    std::condition_variable_any sleep_;
    // Last, so it ends before anything it reads goes.
    std::jthread poller_;
};

ORV_BEGIN_MESSAGE_MAP(CORVDataBaseCtrl, orv::ind::CHosted)
ORV_ON_MESSAGE(dbt::kSearchEnter, &CORVDataBaseCtrl::OnSearchEnter)
ORV_ON_MESSAGE(kPollReport, &CORVDataBaseCtrl::OnPollReport)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(CORVDataBaseCtrl, orv::ind::CHosted)
ORV_ON(kInsert, OnInsert)
ORV_ON(kSearch, OnSearch)
ORV_ON(kSwitch, OnSwitch)
ORV_ON(kTableName, OnTableName)
ORV_PROP(1, "IP", ip_, "IP-адрес сервера")
ORV_PROP(2, "DSN", dsn_, "Источник данных (DSN)")
ORV_PROP(7, "Database", database_, "База данных", .since = 0x10005)
ORV_PROP(3, "User", user_, "Имя пользователя")
ORV_PROP(4, "Password", password_, "Пароль пользователя", .secret = true)
ORV_PROP(5, "Table", table_, "Таблица")
ORV_PROP(6, "Delimiter", delimiter_, "Разделитель столбца")
ORV_PROP(8, "Column", column_, "Столбец, значения которого будут на выходе", .since = 0x10008)
ORV_PROP(9, "Timestamp", timestamp_, "Столбец с меткам времени", .since = 0x20000)
ORV_PROP(10, "ErrorKey1", errorKey1_, "Ключевое слово ошибки", .since = 0x30003)
ORV_PROP(11, "ErrorKey2", errorKey2_, "Ключевое слово ошибки", .since = 0x30003)
ORV_PROP(12, "ErrorKey3", errorKey3_, "Ключевое слово ошибки", .since = 0x30003)
ORV_PROP(13, "WarningKey1", warningKey1_, "Ключевое слово предупреждения", .since = 0x30003)
ORV_PROP(14, "WarningKey2", warningKey2_, "Ключевое слово предупреждения", .since = 0x30003)
ORV_PROP(15, "WarningKey3", warningKey3_, "Ключевое слово предупреждения", .since = 0x30003)
ORV_PROP(16, "ErrorKey1Color", errorColour1_, "Цвет выделения ошибки", .since = 0x30004)
ORV_PROP(17, "ErrorKey2Color", errorColour2_, "Цвет выделения ошибки", .since = 0x30004)
ORV_PROP(18, "ErrorKey3Color", errorColour3_, "Цвет выделения ошибки", .since = 0x30004)
ORV_PROP(19, "WarningKey1Color", warningColour1_, "Цвет выделения предупреждения", .since = 0x30004)
ORV_PROP(20, "WarningKey2Color", warningColour2_, "Цвет выделения предупреждения", .since = 0x30004)
ORV_PROP(21, "WarningKey3Color", warningColour3_, "Цвет выделения предупреждения", .since = 0x30004)
ORV_PROP(22, "Limit", limit_, "Лимит записей", .since = 0x30006, .min = 0)
ORV_PROP(23, "SearchLimit", searchLimit_, "Лимит поиска", .since = 0x30006, .min = 0)
ORV_DISP_PROPERTY_EX(24, "PanelVisible", GetPanelVisible, SetPanelVisible)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVDataBaseCtrl)

// The historical-data writer: while the project runs, it keeps one value in a
// table of the historical server, one row of the server's current time, the
// value as text ("%f") and its quality ("Хорошо" or "Плохо"), either for every
// value that arrives (automatic) or when its "Синхро" pin asks (manual).
//
// The table: `#`, a key the server fills, then exactly three columns, in table
// order: the time, the value and the quality. Their names are read at the run
// switch; a table of another shape makes each write fail, and the driver's
// diagnostic goes to the event log.
//
// A server that cannot be reached at the run switch, or that goes away during
// the run, is tried again every 5 s while the run lasts; values that arrive
// meanwhile are dropped and counted, and the count goes to the event log when
// the server is back and when the run ends. The writer draws nothing.
#include <cstdio>
#include <string>
#include <vector>

#include "components/io/common/db/dbconnection.h"
#include "components/io/common/db/dbtext.h"
#include "framework/eventlog.h"
#include "framework/glue/module.h"
#include "framework/orvbasicole.h"
#include "platform/win/window.h"

using namespace orv::proto;
using orv::win::LPARAM;
using orv::win::LRESULT;
using orv::win::WPARAM;

namespace {

// The quality and the write command arrive as numbers of any type: 0 (an
// integer 0 or a float 0.0) is "no", anything else "yes".
constexpr orv::kit::In<float> kValue{{.id = 1,
                                      .name = "Вход",
                                      .comment = "Добавление значения в Исторический сервер",
                                      .y = 0.25f,
                                      .multiLink = true}};
constexpr orv::kit::In<float> kQuality{{.id = 2,
                                        .name = "Качество",
                                        .comment = "Метка качества добавляемого значения",
                                        .y = 0.5f,
                                        .type = IN_BOOL,
                                        .value = VALUE_INT}};
constexpr orv::kit::In<float> kSync{{.id = 3,
                                     .name = "Синхро",
                                     .comment = "Записать данные",
                                     .y = 0.75f,
                                     .type = IN_BOOL,
                                     .value = VALUE_INT,
                                     .multiLink = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kValue, &kQuality, &kSync};
constexpr orv::kit::Shape kShape{.displayName = "Исторические данные", .sides = {.left = true, .bottom = true},
                                 .width = 115, .height = 70, .version = 0x30000, .layout = kPins};

constexpr const char* kAutomaticText = "Авто";
constexpr const char* kManualText = "Вручную";
constexpr const char* kGoodText = "Хорошо";
constexpr const char* kBadText = "Плохо";

// The server is tried again this often while the run lasts and it is away.
constexpr std::uintptr_t kRetryTimer = 0x5A1;
constexpr orv::win::UINT kRetryMs = 5000;

void LogHistory(std::uint16_t type, const std::string& text) {
    orv::eventlog::reportEvent({.source = orv::eventlog::kSourceOrv,
                                .type = type,
                                .eventId = orv::eventlog::kEventIdOrv,
                                .strings = {text}});
}

}  // namespace

class COrvOPCHistoryCtrl : public COrvBasicOle {
    ORV_DECLARE_MEMBERS()
    ORV_DECLARE_MESSAGE_MAP()
public:
    COrvOPCHistoryCtrl() : COrvBasicOle(kShape) {}

    void AboutBox() { orv::glue::showAboutBox(); }

    std::string GetIP() { return ip_; }
    void SetIP(const std::string& v) {
        if (v == ip_) return;
        ip_ = v;
        SetModifiedFlag();
        Reconnect();
    }
    std::string GetDSN() { return dsn_; }
    void SetDSN(const std::string& v) { SetConnectionText(dsn_, v); }
    std::string GetDatabase() { return database_; }
    void SetDatabase(const std::string& v) { SetConnectionText(database_, v); }
    std::string GetUser() { return user_; }
    void SetUser(const std::string& v) { SetConnectionText(user_, v); }
    std::string GetPassword() { return password_; }
    void SetPassword(const std::string& v) { SetConnectionText(password_, v); }
    std::string GetTable() { return table_; }
    void SetTable(const std::string& v) {
        table_ = v;
        SetModifiedFlag();
    }
    std::string GetType() { return type_ == 0 ? kAutomaticText : type_ == 1 ? kManualText : std::string(); }
    void SetType(const std::string& v) {
        type_ = v == kManualText ? 1 : 0;
        InvalidateControl();
        SetModifiedFlag();
    }

    void OnValue(float v) {
        if (!m_run) return;
        lastValue_ = v;
        if (type_ == 0) WriteValue();
    }
    void OnQuality(float v) {
        if (m_run) lastQuality_ = v != 0.0f;
    }
    void OnSync(float v) {
        if (m_run && v != 0.0f) WriteValue();
    }

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        COrvBasicOle::OnRunModeChanged(wParam, lParam);
        if (m_run) {
            dropped_ = 0;
            lastFailure_.clear();
            if (ConnectNow()) ReadColumns();
            else Failed("no connection to the historical server");
            orv::win::SetTimer(handle(), kRetryTimer, kRetryMs);
        } else {
            orv::win::KillTimer(handle(), kRetryTimer);
            ReportDropped();
            db_.Close();
        }
        return 0;
    }

protected:
    void OnClose(std::uint32_t saveOption) override {
        orv::win::KillTimer(handle(), kRetryTimer);
        db_.Close();
        COrvBasicOle::OnClose(saveOption);
    }

private:
    void SetConnectionText(std::string& field, const std::string& v) {
        if (v == field) return;  // the loader puts back what the file held: no new connection for it
        field = v;
        SetModifiedFlag();
        Reconnect();
    }
    // A connection setting changed: the connection is made again at once,
    // in the designer as while running.
    void Reconnect() {
        db_.Close();
        if (ConnectNow() && m_run) ReadColumns();
    }
    bool ConnectNow() { return db_.Connect(ip_, dsn_, database_, user_, password_); }

    LRESULT OnTimerMessage(WPARAM id, LPARAM lParam) {
        if (id == kRetryTimer) {
            if (m_run && !db_.IsOpen()) {
                if (ConnectNow()) {
                    ReadColumns();
                    ReportDropped();
                } else {
                    Failed("no connection to the historical server");
                }
            }
            return 0;
        }
        return COrvBasicOle::OnTimer(id, lParam);
    }

    // The names of the table's columns, from a query of no rows.
    void ReadColumns() {
        columns_.clear();
        if (!db_.OpenQuery("SELECT * FROM " + orv::io::QuoteIdentifier(table_) + orv::io::LimitClause(0))) {
            Failed("the columns of the table \"" + table_ + "\" were not read");
            return;
        }
        std::vector<std::vector<std::string>> rows;
        try {
            db_.FetchRows(&columns_, rows);
        } catch (const orv::io::DbError&) {
            columns_.clear();
        }
        db_.CloseQuery();
    }

    // One row of the server's time, the last value and the last quality.
    void WriteValue() {
        if (!db_.IsOpen()) {
            ++dropped_;
            return;
        }
        std::string names;
        for (std::size_t i = 1; i < columns_.size(); ++i)
            names += (i > 1 ? ", " : "") + orv::io::QuoteIdentifier(columns_[i]);
        char text[64];
        std::snprintf(text, sizeof text, "%f", static_cast<double>(lastValue_));
        const std::string statement = "INSERT INTO " + orv::io::QuoteIdentifier(table_) + " (" + names +
                                      ") VALUES (" + db_.CurrentTimeExpression() + ", ?, ?)";
        if (db_.Execute(statement, {text, lastQuality_ ? kGoodText : kBadText})) {
            lastFailure_.clear();
            return;
        }
        if (!db_.IsOpen()) ++dropped_;  // the server went away with this value
        Failed("a value was not written into the table \"" + table_ + "\"");
    }

    // A failure goes to the log once until something succeeds again, so a
    // table of the wrong shape does not flood it.
    void Failed(const std::string& what) {
        const std::string line = sHelpString + ": " + what + ": " + db_.LastError();
        if (line == lastFailure_) return;
        lastFailure_ = line;
        LogHistory(orv::eventlog::EVENTLOG_ERROR_TYPE, line);
    }

    void ReportDropped() {
        if (dropped_ == 0) return;
        LogHistory(orv::eventlog::EVENTLOG_WARNING_TYPE,
                   sHelpString + ": " + std::to_string(dropped_) +
                       " values dropped while the historical server could not be reached");
        dropped_ = 0;
    }

    // Persisted settings; an empty address is the setting DefaultServerAddress.
    std::string ip_;
    std::string dsn_;
    std::string database_;
    std::string user_;
    std::string password_;
    std::string table_;
    std::int32_t type_ = 0;  // 0 automatic, 1 manual

    orv::io::CDbConnection db_;
    std::vector<std::string> columns_;
    float lastValue_ = 0.0f;
    bool lastQuality_ = false;
    std::uint64_t dropped_ = 0;
    std::string lastFailure_;
};

ORV_BEGIN_MESSAGE_MAP(COrvOPCHistoryCtrl, COrvBasicOle)
ORV_ON_MESSAGE(orv::win::WM_TIMER, &COrvOPCHistoryCtrl::OnTimerMessage)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(COrvOPCHistoryCtrl, COrvBasicOle)
ORV_ON(kValue, OnValue)
ORV_ON(kQuality, OnQuality)
ORV_ON(kSync, OnSync)
ORV_PROP_EX(1, "IP", GetIP, SetIP, ip_, "IP-адрес сервера")
ORV_PROP_EX(2, "DSN", GetDSN, SetDSN, dsn_, "Источник данных (DSN)")
ORV_PROP_EX(3, "Database", GetDatabase, SetDatabase, database_, "База данных")
ORV_PROP_EX(4, "User", GetUser, SetUser, user_, "Имя пользователя")
ORV_PROP_EX(5, "Password", GetPassword, SetPassword, password_, "Пароль пользователя", .secret = true)
ORV_PROP_EX(6, "Table", GetTable, SetTable, table_, "Таблица")
ORV_PROP_EX(7, "Type", GetType, SetType, type_, "Тип синхронизации", .since = 0x10001)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvOPCHistoryCtrl)

/*
 * Talks to an SQL database through ODBC, either an embedded one kept in a file or one on a server,
 * and hands results back as UTF-8 text. Connect writes a user data source, then connects with a
 * string built beside it, and keeps the ODBC handles in one owned object. After that, Execute runs
 * statements through a cached prepared one, while OpenQuery, FetchRows and CloseQuery work on a
 * single separate query slot. A diagnostic of SQLSTATE class 08 from a statement or query closes
 * the connection, so the caller has to connect again. The dialect taken from the driver's name
 * decides how the connection string is built and how text cells are read.
 */
#include "components/io/common/db/dbconnection.h"

#include <odbcinst.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>

#include "components/io/common/db/dbtext.h"
#include "framework/eventlog.h"
#include "platform/path/suite_paths.h"
#include "platform/registry/store.h"

// The casts between char16_t and SQLWCHAR buffers below, and the byte counts made from them, hold
// only while both units have the same size.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the wide ODBC calls take UTF-16");

namespace orv::io {

namespace fs = std::filesystem;

// Reads the setting on each call, so a changed driver takes effect at the next Connect.
std::string DbDriver() {
    const std::string driver = registry::Profile().getString(kDbSettingsSection, kDbDriverSetting);
    return driver.empty() ? std::string(kSqliteDriver) : driver;
}

// Connect falls back on this when its server argument is empty; the result then passes the same
// checks as a given address.
std::string DefaultServerAddress() {
    const std::string address = registry::Profile().getString(kDbSettingsSection, kDbServerSetting);
    return address.empty() ? std::string(kDefaultServerAddressValue) : address;
}

// Compares only the first six characters, ignoring ASCII case: "SQLite3" is Embedded, while
// "MySQL" (too short) and "MariaDB" (differs at the first letter) are Server.
DbDialect DialectOf(std::string_view driver) {
    constexpr std::string_view kSqlite = "sqlite";
    if (driver.size() < kSqlite.size()) return DbDialect::Server;
    for (std::size_t i = 0; i < kSqlite.size(); ++i) {
        char c = driver[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kSqlite[i]) return DbDialect::Server;
    }
    return DbDialect::Embedded;
}

namespace {

// The cast to unsigned matters: where char is signed, a UTF-8 byte such as 0xC3 would be negative
// and count as a control character.
bool HasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

// The sizes are compared first because std::equal reads as many characters of b as a has. Only
// ASCII letters are folded, whatever the locale.
bool SameKey(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// A key of the data source's section: letters, digits and "_".
bool IsPlainKey(std::string_view key) {
    // all_of is true for an empty range, so emptiness is tested apart. Anything such as "=" or "]"
    // would change the structure of the section the key is written to.
    return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// Joins up to eight installer records, numbered from 1, with "; ". The text is empty when there
// are none. Call it right after the failed installer call, since the next one clears the records.
std::string InstallerErrors() {
    std::string text;
    for (WORD i = 1; i <= 8; ++i) {
        DWORD code = 0;
        std::array<char, 512> message{};
        WORD length = 0;
        const RETCODE r = SQLInstallerError(i, &code, message.data(), message.size(), &length);
        if (r != SQL_SUCCESS && r != SQL_SUCCESS_WITH_INFO) break;
        if (!text.empty()) text += "; ";
        text += message.data();
    }
    return text;
}

// The process's configuration mode is one setting of the driver manager:
// data sources are written one at a time.
std::mutex& ConfigModeMutex() {
    // A static local is built on first use, and the language makes that first use thread-safe.
    static std::mutex mutex;
    return mutex;
}

}  // namespace

// The length is counted in bytes, so a name with non-ASCII characters reaches the limit with fewer
// characters. The refused punctuation has a meaning of its own in section headers or connection
// strings.
bool IsValidDataSourceName(std::string_view name) {
    return !name.empty() && name.size() <= SQL_MAX_DSN_LENGTH && !HasControlCharacter(name) &&
           name.find_first_of("[]{}(),;?*=!@\\") == std::string_view::npos;
}

// Checks the driver, all attributes and the name before the first write, so refused input leaves
// an existing data source as it was. The DSN attribute names the section and the other pairs
// become its entries. The caller may pass a null error.
bool CreateDataSource(std::string_view driver, std::string_view attributes, std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    const auto pairs = ParseAttributes(attributes);
    if (!pairs) return fail("the attributes of the data source do not read: " + std::string(attributes));
    if (driver.empty() || HasControlCharacter(driver) || driver.find_first_of("[]{};=") != std::string_view::npos)
        return fail("\"" + std::string(driver) + "\" is no name of an ODBC driver");
    std::string dsn;
    for (const auto& [key, value] : *pairs) {
        // Tested without regard to case, so "pwd" is refused too. Connect gives the password only
        // to the connection string.
        if (SameKey(key, "PWD") || SameKey(key, "PASSWORD"))
            return fail("a password is never written into a data source");
        if (!IsPlainKey(key)) return fail("\"" + key + "\" is no attribute of a data source");
        if (HasControlCharacter(value)) return fail("the value of " + key + " holds a control character");
        if (SameKey(key, "DSN")) {
            // Without this test the later name would quietly win.
            if (!dsn.empty()) return fail("the attributes name two data sources");
            dsn = value;
        }
    }
    // Attributes without a DSN leave the name empty, which is refused here as well.
    if (!IsValidDataSourceName(dsn)) return fail("\"" + dsn + "\" is no name for an ODBC data source");

    // The installer calls need a terminated string, which a string_view does not promise.
    const std::string driverName(driver);
    std::lock_guard lock(ConfigModeMutex());
    // If the current mode cannot be read, this start value, the driver manager's default, is what
    // gets restored below.
    UWORD previous = ODBC_BOTH_DSN;
    SQLGetConfigMode(&previous);
    SQLSetConfigMode(ODBC_USER_DSN);
    // Writing the section anew drops what an earlier one held.
    bool written = SQLWriteDSNToIni(dsn.c_str(), driverName.c_str());
    // Stops at the first write that fails, so the installer errors read afterwards belong to that
    // write. DSN is skipped because it is already the section's name.
    for (const auto& [key, value] : *pairs) {
        if (!written) break;
        if (SameKey(key, "DSN")) continue;
        written = SQLWritePrivateProfileString(dsn.c_str(), key.c_str(), value.c_str(), "odbc.ini");
    }
    std::string why;
    // Read before the mode is restored, because that is another installer call and would clear the
    // records.
    if (!written) why = InstallerErrors();
    SQLSetConfigMode(previous);
    if (!written) return fail("the data source \"" + dsn + "\" was not written: " + why);
    return true;
}

namespace {

// What went wrong with an ODBC call, copied out of the handle so it outlives it. Execute,
// OpenQuery, FetchRows and ReadNewestKey close the connection when lostConnection is set.
struct Diagnostic {
    std::string text;
    bool lostConnection = false;  // SQLSTATE class 08
};

// Must run before the next ODBC call on the same handle, which discards the records, and before
// the handle is freed. Up to eight records are joined, each as its state followed by its message.
// The text is not left empty, so a failure has something to show.
Diagnostic DiagnosticOf(SQLSMALLINT type, SQLHANDLE handle) {
    Diagnostic d;
    for (SQLSMALLINT i = 1; i <= 8; ++i) {
        std::array<SQLWCHAR, 6> state{};
        SQLINTEGER native = 0;
        std::array<SQLWCHAR, 1024> message{};
        SQLSMALLINT length = 0;
        const SQLRETURN r = SQLGetDiagRecW(type, handle, i, state.data(), &native, message.data(),
                                           static_cast<SQLSMALLINT>(message.size()), &length);
        if (!SQL_SUCCEEDED(r)) break;
        // The driver reports the full length even when it cut the message. A message of 3000 units
        // reports 3000, but only 1023 of them and the terminator are in the buffer.
        const std::size_t units = std::min<std::size_t>(std::max<SQLSMALLINT>(length, 0), message.size() - 1);
        const std::string sqlState = Utf16ToUtf8Text(std::u16string_view(reinterpret_cast<char16_t*>(state.data()), 5));
        // One record of class 08 is enough, wherever it stands among the others.
        if (sqlState.rfind("08", 0) == 0) d.lostConnection = true;
        if (!d.text.empty()) d.text += "; ";
        d.text += sqlState + " " + Utf16ToUtf8Text(std::u16string_view(reinterpret_cast<char16_t*>(message.data()), units));
    }
    if (d.text.empty()) d.text = "the driver gave no diagnostic";
    return d;
}

// The file of an embedded database: an absolute name as it stands, a
// relative one in the suite's result folder, which it may not leave.
std::optional<std::string> DatabaseFile(const std::string& name, std::string* why) {
    const fs::path path(name);
    if (path.is_absolute()) return name;
    // Looks at whole path parts, not at the text: "a..b.db" passes, while "sub/../x.db" is refused
    // even though it would end up inside the folder.
    for (const auto& part : path) {
        if (part == "..") {
            *why = "the database \"" + name + "\" climbs out of the result folder";
            return std::nullopt;
        }
    }
    std::string folderError;
    const auto folder = path::folderOf("DirResult", &folderError);
    // Reached only for relative names; an absolute one needs no result folder at all.
    if (!folder) {
        *why = "no result folder for the database: " + folderError;
        return std::nullopt;
    }
    // Normalising turns "./a//b.db" into "a/b.db". No separator is added between the two, so the
    // folder's text has to end in one.
    return *folder + path.lexically_normal().string();
}

// Called once for each cell that is cut, so a column with many long cells gives as many warnings.
void LogCutCell(const std::string& column) {
    eventlog::reportEvent({.source = eventlog::kSourceOrv,
                           .type = eventlog::EVENTLOG_WARNING_TYPE,
                           .category = 0,
                           .eventId = eventlog::kEventIdOrv,
                           .strings = {"Database: the text of column \"" + column + "\" is longer than " +
                                       std::to_string(kDbMaxCellBytes) + " bytes; only its first " +
                                       std::to_string(kDbMaxCellBytes) + " bytes are read"}});
}

// How a column's cells are asked of the driver. A None column still takes its place in each row,
// as an empty text.
enum class CellKind { Integer, Unsigned, Real, DateTime, Text, None };

// The unsigned flag counts for the integer types alone. It decides whether a 64-bit value above
// 9223372036854775807 can be read.
CellKind KindOf(SQLSMALLINT type, bool isUnsigned) {
    switch (type) {
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
    case SQL_BIT: return isUnsigned ? CellKind::Unsigned : CellKind::Integer;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE: return CellKind::Real;
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP:
    case SQL_DATE:  // the ODBC 2 codes
    case SQL_TIME:
    case SQL_TIMESTAMP: return CellKind::DateTime;
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
    case SQL_GUID:
    case SQL_DECIMAL:
    // Decimals are read as text because going through a double would round long ones.
    case SQL_NUMERIC: return CellKind::Text;
    default: return CellKind::None;  // binary data and the rest
    }
}

struct ResultColumn {
    std::string name;
    CellKind kind = CellKind::None;
};

// Pieces of a long text are read through one buffer of this many UTF-16 units.
constexpr std::size_t kPieceUnits = 32 * 1024;
// Holds 255 bytes of text and the terminator, enough for a short cell in one call.
constexpr SQLLEN kFirstPieceBytes = 256;

}  // namespace

// Owns the ODBC handles of one connection. A null handle means "not allocated", so the object can
// be destroyed at any stage of a Connect that failed half way.
struct CDbConnection::Handles {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    bool connected = false;
    // IsQueryOpen tests this handle, so it must be null whenever no query is open.
    SQLHSTMT query = SQL_NULL_HSTMT;
    // The values bound to the open query, kept while it is open.
    std::vector<std::u16string> queryValues;
    // The byte length of each bound value. The driver holds the addresses of these elements, so
    // the vector must not be resized while they are bound.
    std::vector<SQLLEN> queryIndicators;
    // The last statement Execute prepared, kept for the next of the same
    // text: a row written again and again costs the server one round trip.
    SQLHSTMT statement = SQL_NULL_HSTMT;
    // Has to match the prepared handle: Execute compares it with the new text to decide on reuse.
    std::string statementText;

    // Clears the handle and its text together, and can be called again without effect.
    void FreeStatement() {
        if (statement != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, statement);
        statement = SQL_NULL_HSTMT;
        statementText.clear();
    }
    void FreeQuery() {
        // The handle goes first, since until then the driver still holds addresses inside the two
        // vectors cleared below.
        if (query != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, query);
        query = SQL_NULL_HSTMT;
        queryValues.clear();
        queryIndicators.clear();
    }
    // ODBC wants children released before parents: statements, then the connection, which must be
    // disconnected first, then the environment.
    ~Handles() {
        FreeStatement();
        FreeQuery();
        if (connected) SQLDisconnect(dbc);
        if (dbc != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        if (env != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
};

namespace {

// Sets the timeout ahead of the prepare, so it covers the run that follows too. The caller frees
// the statement on failure.
bool PrepareStatement(SQLHSTMT statement, std::string_view text, Diagnostic* diagnostic) {
    SQLSetStmtAttr(statement, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN{kDbQueryTimeoutSeconds}),
                   0);
    // SQL_NTS makes the driver read up to the first NUL, which is why Execute and OpenQuery refuse
    // text that holds one.
    std::u16string wide = Utf8ToUtf16(text);
    if (SQL_SUCCEEDED(SQLPrepareW(statement, reinterpret_cast<SQLWCHAR*>(wide.data()), SQL_NTS))) return true;
    *diagnostic = DiagnosticOf(SQL_HANDLE_STMT, statement);
    return false;
}

// Binds the values to the prepared statement's markers, in order, as texts,
// and runs it. The buffers hold the bound texts while the statement runs.
bool BindAndRun(SQLHSTMT statement, const std::vector<std::string>& values, std::vector<std::u16string>& buffers,
                std::vector<SQLLEN>& indicators, Diagnostic* diagnostic) {
    // Drops the addresses bound by an earlier run before the buffers behind them are emptied.
    SQLFreeStmt(statement, SQL_RESET_PARAMS);
    buffers.clear();
    // Short strings live inside the string object itself, so a growing vector would move their
    // characters as well.
    buffers.reserve(values.size());  // the bound addresses stay where they are
    // Sized in full before the loop, because the address of each element is handed to the driver.
    indicators.assign(values.size(), 0);
    for (std::size_t i = 0; i < values.size(); ++i) {
        buffers.push_back(Utf8ToUtf16(values[i]));
        std::u16string& value = buffers.back();
        // An empty text is declared with size 1, since a size of 0 can be refused for a
        // variable-length type. Its indicator stays 0, so it still arrives empty.
        const SQLULEN characters = std::max<std::size_t>(value.size(), 1);
        // 4000 units go as SQL_WVARCHAR, 4001 as the long type.
        const SQLSMALLINT sqlType = characters > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
        // Counted in bytes: "abc" gives 6. No value is bound as NULL; an empty string is sent as
        // an empty text.
        indicators[i] = static_cast<SQLLEN>(value.size() * sizeof(SQLWCHAR));
        if (!SQL_SUCCEEDED(SQLBindParameter(statement, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_WCHAR,
                                            sqlType, characters, 0, value.data(), indicators[i], &indicators[i]))) {
            *diagnostic = DiagnosticOf(SQL_HANDLE_STMT, statement);
            return false;
        }
    }
    const SQLRETURN r = SQLExecute(statement);
    // ODBC 3 answers SQL_NO_DATA when an update or delete touched no row, which is no failure.
    if (SQL_SUCCEEDED(r) || r == SQL_NO_DATA) return true;
    *diagnostic = DiagnosticOf(SQL_HANDLE_STMT, statement);
    return false;
}

}  // namespace

// Sets a dialect at once, so CurrentTimeExpression has an answer before a connection exists.
// Connect sets it anew from the setting.
CDbConnection::CDbConnection() : dialect_(DialectOf(DbDriver())) {}

CDbConnection::~CDbConnection() { Close(); }

// Returns false so that callers can report and leave in one statement. The text is taken by value,
// so it survives a Close made just before.
bool CDbConnection::Fail(std::string why) {
    lastError_ = std::move(why);
    return false;
}

// Closes the present connection first, so after a failure none is open. The arguments are checked,
// then the data source is written, then the driver connects; the new handles reach the member only
// after the last step succeeds.
bool CDbConnection::Connect(const std::string& server, const std::string& dataSource, const std::string& database,
                            const std::string& user, const std::string& password) {
    Close();
    lastError_.clear();
    if (dataSource.empty() || database.empty() || user.empty())
        return Fail("the data source name, the database and the user must all be given");
    if (!IsValidDataSourceName(dataSource))
        return Fail("\"" + dataSource + "\" is no name for an ODBC data source");
    const std::string address = server.empty() ? DefaultServerAddress() : server;
    if (HasControlCharacter(address) || HasControlCharacter(database) || HasControlCharacter(user))
        return Fail("the server, the database and the user may hold no control character");
    // A NUL would end the connection string early. Other control characters are allowed here,
    // unlike in the fields above.
    if (password.find('\0') != std::string::npos) return Fail("the password holds a NUL character");

    // Read once, so the dialect, the data source and the connection string agree even if the
    // setting changes meanwhile.
    const std::string driver = DbDriver();
    dialect_ = DialectOf(driver);
    // Two strings are built side by side: this one is stored as the data source, the other is used
    // for connecting and may carry the password.
    std::string attributes;
    std::string connection;
    AppendAttribute(attributes, "DSN", dataSource);
    // The driver manager keeps the driver it read for a data source a while
    // (and does not see this process's writes): named here, the driver of
    // the setting is the one that connects.
    AppendAttribute(connection, "DRIVER", driver);
    AppendAttribute(connection, "DSN", dataSource);
    if (dialect_ == DbDialect::Embedded) {
        std::string why;
        const auto file = DatabaseFile(database, &why);
        if (!file) return Fail(why);
        AppendAttribute(attributes, "SERVER", address);
        AppendAttribute(attributes, "DATABASE", *file);
        AppendAttribute(attributes, "UID", user);
        // Rows are taken from the engine one at a time, not the whole
        // result copied when the query opens.
        AppendAttribute(attributes, "StepAPI", "1");
        // The embedded driver reads no user or password, and it splits its
        // connection string at every ";", braces or not: the driver's and
        // the data source's names are all it gets.
    } else {
        // An address without a port leaves PORT out of both strings.
        const auto parsed = ParseServerAddress(address);
        if (!parsed) return Fail("\"" + address + "\" is no server address (host or host:port)");
        AppendAttribute(attributes, "SERVER", parsed->host);
        if (!parsed->port.empty()) AppendAttribute(attributes, "PORT", parsed->port);
        AppendAttribute(attributes, "DATABASE", database);
        AppendAttribute(attributes, "UID", user);
        // Named first, the driver reads no data source: the connection
        // string carries what the data source holds.
        AppendAttribute(connection, "SERVER", parsed->host);
        if (!parsed->port.empty()) AppendAttribute(connection, "PORT", parsed->port);
        AppendAttribute(connection, "DATABASE", database);
        AppendAttribute(connection, "UID", user);
        AppendAttribute(connection, "PWD", password);
        // The driver's own bounds: the login timeout for the whole handshake
        // (its login attribute leaves a silent server waiting), the query
        // timeout for every read and write of the connection.
        AppendAttribute(connection, "CONN_TIMEOUT", std::to_string(kDbLoginTimeoutSeconds));
        AppendAttribute(connection, "READ_TIMEOUT", std::to_string(kDbQueryTimeoutSeconds));
        AppendAttribute(connection, "WRITE_TIMEOUT", std::to_string(kDbQueryTimeoutSeconds));
    }
    std::string why;
    // The data source is written before the connection is tried and is not removed if that fails.
    if (!CreateDataSource(driver, attributes, &why)) return Fail(why);

    // Held locally until connected: each early return below destroys it and frees whatever was
    // allocated so far.
    auto handles = std::make_unique<Handles>();
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &handles->env)))
        return Fail("the ODBC driver manager gives no environment");
    // The version must be declared before a connection handle can be allocated. It also selects
    // the ODBC 3 SQLSTATE codes.
    SQLSetEnvAttr(handles->env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, handles->env, &handles->dbc)))
        return Fail(DiagnosticOf(SQL_HANDLE_ENV, handles->env).text);
    // Has an effect only when set before the connect call.
    SQLSetConnectAttr(handles->dbc, SQL_ATTR_LOGIN_TIMEOUT,
                      reinterpret_cast<SQLPOINTER>(SQLULEN{kDbLoginTimeoutSeconds}), 0);
    // A writable copy, since the call takes a pointer to non-const characters.
    std::u16string wide = Utf8ToUtf16(connection);
    const SQLRETURN r = SQLDriverConnectW(handles->dbc, nullptr, reinterpret_cast<SQLWCHAR*>(wide.data()), SQL_NTS,
                                          nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    // The diagnostic is read while the handle still exists; the local object is destroyed only on
    // return.
    if (!SQL_SUCCEEDED(r)) return Fail(DiagnosticOf(SQL_HANDLE_DBC, handles->dbc).text);
    // Set only after success, because the destructor disconnects on the strength of it.
    handles->connected = true;
    handles_ = std::move(handles);
    return true;
}

// Destroys the handles along with the open query and the prepared statement. Does nothing when
// there is no connection.
void CDbConnection::Close() { handles_.reset(); }

// Tells what was last known: a connection dropped by the server is noticed when a later call fails
// with class 08.
bool CDbConnection::IsOpen() const { return handles_ && handles_->connected; }

bool CDbConnection::IsQueryOpen() const { return handles_ && handles_->query != SQL_NULL_HSTMT; }

// Needed after FetchRows before another query can be opened, as reading to the end does not close
// it.
void CDbConnection::CloseQuery() {
    if (handles_) handles_->FreeQuery();
}

// Runs one statement and discards any rows it returns. The values fill the markers in order, so
// rows written with the same text but other values share one prepared statement.
bool CDbConnection::Execute(std::string_view statement, const std::vector<std::string>& values) {
    lastError_.clear();
    if (!IsOpen()) return Fail("no connection is open");
    if (statement.find('\0') != std::string_view::npos) return Fail("the statement holds a NUL character");
    Diagnostic diagnostic;
    Handles& h = *handles_;
    // The texts must be identical to the character; a difference in spacing prepares anew.
    if (h.statement == SQL_NULL_HSTMT || h.statementText != statement) {
        h.FreeStatement();
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, h.dbc, &h.statement))) {
            h.statement = SQL_NULL_HSTMT;
            return Fail(DiagnosticOf(SQL_HANDLE_DBC, h.dbc).text);
        }
        if (!PrepareStatement(h.statement, statement, &diagnostic)) {
            h.FreeStatement();
            // Comes after the last use of h, because Close destroys the object h refers to. The
            // diagnostic is a copy and stays readable.
            if (diagnostic.lostConnection) Close();
            return Fail(diagnostic.text);
        }
        // Stored only once the prepare has succeeded, so a match above means a usable statement.
        h.statementText = std::string(statement);
    }
    std::vector<std::u16string> buffers;
    std::vector<SQLLEN> indicators;
    const bool ran = BindAndRun(h.statement, values, buffers, indicators, &diagnostic);
    // What it returned is dropped (a cursor closed only where there is one:
    // closing costs a server a round trip); the statement stays prepared,
    // bound to nothing.
    SQLSMALLINT resultColumns = 0;
    if (ran && SQL_SUCCEEDED(SQLNumResultCols(h.statement, &resultColumns)) && resultColumns > 0)
        SQLFreeStmt(h.statement, SQL_CLOSE);
    // The bound buffers are locals of this call, so the kept statement must let go of their
    // addresses before returning. BindAndRun has already copied the diagnostic of a failure.
    SQLFreeStmt(h.statement, SQL_RESET_PARAMS);
    if (ran) return true;
    // A statement that failed is not kept: the next Execute with the same text prepares it afresh.
    h.FreeStatement();
    if (diagnostic.lostConnection) Close();
    return Fail(diagnostic.text);
}

// Uses its own statement handle, so the one Execute keeps is untouched. On success no row has been
// fetched yet, and the query stays open until CloseQuery, Close or a lost connection.
bool CDbConnection::OpenQuery(std::string_view query, const std::vector<std::string>& values) {
    lastError_.clear();
    if (!IsOpen()) return Fail("no connection is open");
    if (IsQueryOpen()) return Fail("a query is open already");
    if (query.find('\0') != std::string_view::npos) return Fail("the query holds a NUL character");
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, handles_->dbc, &handles_->query))) {
        handles_->query = SQL_NULL_HSTMT;
        return Fail(DiagnosticOf(SQL_HANDLE_DBC, handles_->dbc).text);
    }
    Diagnostic diagnostic;
    // The buffers are members here, not locals, because the statement stays bound to them for as
    // long as the query is open.
    if (PrepareStatement(handles_->query, query, &diagnostic) &&
        BindAndRun(handles_->query, values, handles_->queryValues, handles_->queryIndicators, &diagnostic))
        return true;
    handles_->FreeQuery();
    if (diagnostic.lostConnection) Close();
    return Fail(diagnostic.text);
}

// Reads the rows still to come and returns their number, leaving the query open. With no open
// query it returns 0 and sets the last error, so 0 alone does not tell that from an empty result.
// A driver failure throws DbError, and the rows read up to then stay in the output.
int CDbConnection::FetchRows(std::vector<std::string>* columnNames, std::vector<std::vector<std::string>>& rows,
                             std::vector<std::uint32_t>* rowColours) {
    if (columnNames) columnNames->clear();
    rows.clear();
    if (rowColours) rowColours->clear();
    lastError_.clear();
    if (!IsQueryOpen()) {
        Fail("no query is open");
        return 0;
    }
    const SQLHSTMT query = handles_->query;
    // A failure of the driver: the diagnostic is kept, a lost connection
    // closed, and the caller learns of it by the exception.
    auto fail = [&]() {
        // Taken before Close, which frees the statement. The throw at the end means code after a
        // call to fail() is not reached.
        const Diagnostic diagnostic = DiagnosticOf(SQL_HANDLE_STMT, query);
        lastError_ = diagnostic.text;
        if (diagnostic.lostConnection) Close();
        throw DbError(diagnostic.text);
    };

    SQLSMALLINT count = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(query, &count))) fail();
    std::vector<ResultColumn> columns(std::max<SQLSMALLINT>(count, 0));
    for (SQLSMALLINT c = 1; c <= count; ++c) {
        std::u16string name(256, u'\0');
        SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        auto describe = [&] {
            return SQLDescribeColW(query, c, reinterpret_cast<SQLWCHAR*>(name.data()),
                                   static_cast<SQLSMALLINT>(name.size()), &nameLength, &type, &size, &digits,
                                   &nullable);
        };
        if (!SQL_SUCCEEDED(describe())) fail();
        // The reported length leaves out the terminator: 255 units fit the buffer of 256, a name
        // of 256 does not and is asked for again with 257.
        if (static_cast<std::size_t>(nameLength) >= name.size()) {  // a longer name: once more, whole
            name.assign(static_cast<std::size_t>(nameLength) + 1, u'\0');
            if (!SQL_SUCCEEDED(describe())) fail();
        }
        name.resize(std::min<std::size_t>(std::max<SQLSMALLINT>(nameLength, 0), name.size() - 1));
        // The result of the call below is not tested: a driver that does not know the attribute
        // leaves the column signed.
        SQLLEN isUnsigned = SQL_FALSE;
        SQLColAttributeW(query, c, SQL_DESC_UNSIGNED, nullptr, 0, nullptr, &isUnsigned);
        columns[c - 1] = {Utf16ToUtf8Text(name), KindOf(type, isUnsigned == SQL_TRUE)};
        if (columnNames) columnNames->push_back(columns[c - 1].name);
    }

    // One buffer serves all cells, with a unit extra for the terminator. The embedded branch uses
    // the same memory as 65538 plain bytes.
    std::vector<char16_t> piece(kPieceUnits + 1);
    // The text of a cell, read in pieces up to kDbMaxCellBytes: wide from a
    // server driver; from the embedded driver as the UTF-8 it stores (it
    // turns stored bytes that are no UTF-8 into other characters when it
    // widens them), every invalid byte replaced.
    auto readText = [&](SQLUSMALLINT c, const std::string& column, std::string& out) {
        // A cell may come here after readTyped was tried on it, so the output starts empty.
        out.clear();
        bool cut = false;
        if (dialect_ == DbDialect::Embedded) {
            char* bytes = reinterpret_cast<char*>(piece.data());
            // The driver fills the whole buffer it is given: a short first
            // piece, as most cells are short, then whole ones.
            SQLLEN bufferBytes = kFirstPieceBytes;
            std::string raw;  // a cell of more than one piece
            for (;; bufferBytes = static_cast<SQLLEN>(piece.size() * sizeof(char16_t))) {
                SQLLEN indicator = 0;
                const SQLRETURN r = SQLGetData(query, c, SQL_C_CHAR, bytes, bufferBytes, &indicator);
                // No more data: the value has been handed over already.
                if (r == SQL_NO_DATA) break;
                if (!SQL_SUCCEEDED(r)) fail();
                // NULL leaves the output empty, so in the rows it looks the same as an empty text.
                if (indicator == SQL_NULL_DATA) return;
                // The indicator gives the bytes that were left before this call, and one byte of
                // the buffer goes to the terminator. A cell of 300 bytes first reports 300, more
                // than 255, and yields 255 bytes; the second call reports 45 and ends the loop.
                const bool more =
                    r == SQL_SUCCESS_WITH_INFO && (indicator == SQL_NO_TOTAL || indicator > bufferBytes - 1);
                const std::string_view got(bytes,
                                           static_cast<std::size_t>(more ? bufferBytes - 1 : std::max<SQLLEN>(indicator, 0)));
                // The common case: a cell that fits one piece is validated straight from the
                // buffer, without a copy.
                if (!more && raw.empty()) {  // the whole cell at once
                    AppendValidUtf8(got, out);
                    break;
                }
                // Pieces are joined before they are validated, since a piece can end in the middle
                // of a character.
                raw.append(got);
                // A few bytes beyond the limit, so the character it falls in reads whole.
                if (more && raw.size() > kDbMaxCellBytes + 4) {
                    cut = true;
                    break;
                }
                if (!more) break;
            }
            if (!raw.empty()) AppendValidUtf8(raw, out);
        } else {
            // One converter serves all pieces of the cell, because a piece can end between the
            // halves of a surrogate pair.
            Utf16ToUtf8 converter;
            const SQLLEN bufferBytes = static_cast<SQLLEN>(piece.size() * sizeof(SQLWCHAR));
            for (;;) {
                SQLLEN indicator = 0;
                const SQLRETURN r = SQLGetData(query, c, SQL_C_WCHAR, piece.data(), bufferBytes, &indicator);
                if (r == SQL_NO_DATA) break;
                if (!SQL_SUCCEEDED(r)) fail();
                if (indicator == SQL_NULL_DATA) return;
                // As in the branch above, but the terminator takes two bytes: of 65538 bytes,
                // 65536 are text, that is 32768 units.
                const bool more = r == SQL_SUCCESS_WITH_INFO &&
                                  (indicator == SQL_NO_TOTAL || indicator > bufferBytes - SQLLEN{sizeof(SQLWCHAR)});
                const SQLLEN bytes = more ? bufferBytes - SQLLEN{sizeof(SQLWCHAR)} : std::max<SQLLEN>(indicator, 0);
                converter.Append(piece.data(), static_cast<std::size_t>(bytes) / sizeof(SQLWCHAR), out);
                if (more && out.size() >= kDbMaxCellBytes) {
                    cut = true;
                    break;
                }
                if (!more) break;
            }
            converter.Finish(out);
        }
        // The last piece can pass the limit without setting the flag, so the length is tested as
        // well.
        if (cut || out.size() > kDbMaxCellBytes) {
            out.resize(Utf8CutLength(out, kDbMaxCellBytes));
            LogCutCell(column);
        }
    };
    // A cell read by its column's kind; false when the driver cannot give it so.
    auto readTyped = [&](SQLUSMALLINT c, CellKind kind, std::string& out) {
        SQLLEN indicator = 0;
        SQLRETURN r = SQL_ERROR;
        switch (kind) {
        case CellKind::Integer: {
            SQLBIGINT v = 0;
            r = SQLGetData(query, c, SQL_C_SBIGINT, &v, 0, &indicator);
            if (SQL_SUCCEEDED(r) && indicator != SQL_NULL_DATA) out = std::to_string(static_cast<long long>(v));
            break;
        }
        case CellKind::Unsigned: {
            SQLUBIGINT v = 0;
            r = SQLGetData(query, c, SQL_C_UBIGINT, &v, 0, &indicator);
            if (SQL_SUCCEEDED(r) && indicator != SQL_NULL_DATA)
                out = std::to_string(static_cast<unsigned long long>(v));
            break;
        }
        case CellKind::Real: {
            double v = 0;
            r = SQLGetData(query, c, SQL_C_DOUBLE, &v, 0, &indicator);
            if (SQL_SUCCEEDED(r) && indicator != SQL_NULL_DATA) {
                // Measured first, because the length varies widely: 0.1 gives "0.100000", while
                // 1e300 has 301 digits before the point.
                const int length = std::snprintf(nullptr, 0, "%f", v);
                // One character more for the terminator snprintf writes, taken off again below.
                out.assign(static_cast<std::size_t>(std::max(length, 0)) + 1, '\0');
                std::snprintf(out.data(), out.size(), "%f", v);
                out.pop_back();
            }
            break;
        }
        case CellKind::DateTime: {
            // Dates and times are asked for as timestamps too: ODBC fills a date's missing time
            // with zeros and a time's missing date with the current one. Fractions of a second are
            // not printed, so the form is "2001-02-03 04:05:06".
            SQL_TIMESTAMP_STRUCT t{};
            r = SQLGetData(query, c, SQL_C_TYPE_TIMESTAMP, &t, sizeof t, &indicator);
            if (SQL_SUCCEEDED(r) && indicator != SQL_NULL_DATA) {
                char text[64];
                std::snprintf(text, sizeof text, "%04i-%02i-%02i %02i:%02i:%02i", int(t.year), int(t.month),
                              int(t.day), int(t.hour), int(t.minute), int(t.second));
                out = text;
            }
            break;
        }
        // Text and None do not come here: the loop below handles them itself.
        default: return true;
        }
        return SQL_SUCCEEDED(r);
    };

    int read = 0;
    for (;;) {
        const SQLRETURN r = SQLFetch(query);
        if (r == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(r)) fail();
        // Sized for all columns at once, so the cells line up with the column names even where a
        // column is skipped.
        std::vector<std::string> row(columns.size());
        // Columns are read from left to right, the order many drivers require of SQLGetData.
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const auto c = static_cast<SQLUSMALLINT>(i + 1);
            const CellKind kind = columns[i].kind;
            if (kind == CellKind::None) continue;
            if (kind == CellKind::Text) {
                readText(c, columns[i].name, row[i]);
            } else if (!readTyped(c, kind, row[i])) {
                // The driver could not convert the value, so the text is tried; if that fails as
                // well, the exception ends the fetch.
                readText(c, columns[i].name, row[i]);
            } else if (row[i].empty() && dialect_ == DbDialect::Embedded) {
                // The embedded driver answers NULL for a value its column's
                // type does not hold (a text in a date column): such a value
                // reads as the text it is, a true NULL again as NULL.
                readText(c, columns[i].name, row[i]);
            }
        }
        rows.push_back(std::move(row));
        // Keeps the colours as long as the rows, one 0 for each.
        if (rowColours) rowColours->push_back(0);
        ++read;
    }
    return read;
}

// Sorts the key column downwards and takes the first row. It uses the query slot, so it fails
// while another query is open. An empty table gives 0, and so does a failure; only the failure
// leaves text in the last error.
std::int32_t CDbConnection::ReadNewestKey(std::string_view table) {
    // "#" is no plain SQL identifier, so the column's name has to be quoted.
    const std::string key = QuoteIdentifier("#");
    if (!OpenQuery("SELECT " + key + " FROM " + QuoteIdentifier(table) + " ORDER BY " + key + " DESC" +
                   LimitClause(1)))
        return 0;
    const SQLHSTMT query = handles_->query;
    std::int64_t newest = 0;
    SQLRETURN r = SQLFetch(query);
    if (SQL_SUCCEEDED(r)) {
        SQLBIGINT value = 0;
        SQLLEN indicator = 0;
        r = SQLGetData(query, 1, SQL_C_SBIGINT, &value, 0, &indicator);
        // A NULL key leaves the result at 0.
        if (SQL_SUCCEEDED(r) && indicator != SQL_NULL_DATA) newest = value;
    }
    // One test covers both calls, as r holds the result of the fetch or, if that gave a row, of
    // reading the value.
    if (!SQL_SUCCEEDED(r) && r != SQL_NO_DATA) {
        // Copied before CloseQuery frees the statement it is read from.
        const Diagnostic diagnostic = DiagnosticOf(SQL_HANDLE_STMT, query);
        lastError_ = diagnostic.text;
        CloseQuery();
        if (diagnostic.lostConnection) Close();
        return 0;
    }
    CloseQuery();
    // A key beyond 32 bits is held at the limit instead of wrapping: 3000000000 becomes
    // 2147483647.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(newest, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// A piece of SQL to be placed in the statement's text. Bound as a value it would be stored as
// these characters. The embedded engine's "now" is UTC, so it needs the 'localtime' modifier.
std::string CDbConnection::CurrentTimeExpression() const {
    return dialect_ == DbDialect::Embedded ? "datetime('now','localtime')" : "NOW()";
}

}  // namespace orv::io

#pragma once
// The connection of a database component: a user ODBC data source written at
// run time for the driver the settings name, one connection to it,
// statements with every value bound as a parameter, and at most one open
// query, read as rows of UTF-8 texts.
//
// Drivers, by the names their Debian packages register:
//   "SQLite3"          (the default) an embedded database file; a relative
//                      database name is a file in the suite's "DirResult"
//                      folder and may not climb out of it
//   "MariaDB Unicode"  a server at "host[:port]"
// Any other driver name is taken for a server driver.
//
// Settings (the host's profile, section "Database"):
//   "DbDriver"              the driver, "SQLite3" when unset
//   "DefaultServerAddress"  the server when a component gives none, "127.0.0.1" when unset
//
// Nothing here is shown to the user: calls answer false (or 0), and the
// driver's diagnostic of the last failed call waits in LastError() for the
// caller's log. A connection is not safe for concurrent use: its owner makes
// every call from one thread or under one lock.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orv::io {

inline constexpr std::string_view kDbSettingsSection = "Database";
inline constexpr std::string_view kDbDriverSetting = "DbDriver";
inline constexpr std::string_view kDbServerSetting = "DefaultServerAddress";
inline constexpr std::string_view kSqliteDriver = "SQLite3";
inline constexpr std::string_view kMariaDbDriver = "MariaDB Unicode";
inline constexpr std::string_view kDefaultServerAddressValue = "127.0.0.1";

inline constexpr int kDbLoginTimeoutSeconds = 2;
inline constexpr int kDbQueryTimeoutSeconds = 5;
// A text cell is read up to this many bytes of UTF-8; the rest is left unread.
inline constexpr std::size_t kDbMaxCellBytes = std::size_t{1} << 20;

// The settings as they stand now.
std::string DbDriver();
std::string DefaultServerAddress();

// How a driver reaches its database, and its SQL where the two differ.
enum class DbDialect { Embedded, Server };
DbDialect DialectOf(std::string_view driver);

// Adds (or replaces) the user data source named by the attribute string's
// DSN for the driver and writes its other attributes (AppendAttribute's
// form). A password is never written: an attribute PWD or PASSWORD is
// refused, as is a malformed string, a value holding a control character
// (it would break the file), a data source name ODBC does not take, or a
// driver name holding a control character or one of "[]{};=".
// Returns whether every write succeeded; error says why not.
bool CreateDataSource(std::string_view driver, std::string_view attributes, std::string* error = nullptr);

// A name ODBC takes for a data source: 1 to 32 characters, none of
// "[]{}(),;?*=!@\" and no control character.
bool IsValidDataSourceName(std::string_view name);

// A failure while rows are read (FetchRows): the driver's diagnostic.
class DbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CDbConnection {
public:
    CDbConnection();
    ~CDbConnection();
    CDbConnection(const CDbConnection&) = delete;
    CDbConnection& operator=(const CDbConnection&) = delete;

    // Closes what is open, then writes the data source and connects to it.
    // An empty server is DefaultServerAddress(). False at once, with no ODBC
    // call, when the data source name, the database or the user is empty or
    // unfit (see CreateDataSource); the password may be empty.
    bool Connect(const std::string& server, const std::string& dataSource, const std::string& database,
                 const std::string& user, const std::string& password);
    // Closes the open query, then the connection.
    void Close();
    // A connection is held. A statement that lost the connection closes it.
    bool IsOpen() const;

    // Runs one statement with the values bound to its markers ("?"), in
    // order, as texts. Whether it ran; false when no connection is open.
    bool Execute(std::string_view statement, const std::vector<std::string>& values = {});

    // Opens a query for FetchRows. False when no connection is open, a query
    // is open already (which stays open and readable), or the query fails.
    bool OpenQuery(std::string_view query, const std::vector<std::string>& values = {});
    bool IsQueryOpen() const;
    void CloseQuery();

    // Reads the open query from its current row to its end. The outputs are
    // emptied first; columnNames (when given) gets the result's column names,
    // rows one text per column for each row, rowColours (when given) one 0 a
    // row. Cells read by their column's SQL type: integers in decimal, REAL,
    // FLOAT and DOUBLE "%f", dates and times "YYYY-MM-DD HH:MM:SS", every
    // character type (and DECIMAL) as its text, NULL and binary data as "".
    // A text cell longer than kDbMaxCellBytes is cut there, with a line in
    // the event log. Returns the number of rows; throws DbError when the
    // driver fails.
    int FetchRows(std::vector<std::string>* columnNames, std::vector<std::vector<std::string>>& rows,
                  std::vector<std::uint32_t>* rowColours = nullptr);

    // The largest key of the table: its `#` column ordered descending, one
    // row. 0 when the table is empty, the query fails or a query is open.
    std::int32_t ReadNewestKey(std::string_view table);

    // The SQL expression of the server's current local date and time.
    std::string CurrentTimeExpression() const;
    // The dialect of the driver of the last Connect (before one: of the setting).
    DbDialect Dialect() const { return dialect_; }

    // The driver's diagnostic (SQLSTATE and text) of the last call that
    // failed; empty after a call that succeeded.
    const std::string& LastError() const { return lastError_; }

private:
    struct Handles;
    bool Fail(std::string why);

    std::unique_ptr<Handles> handles_;
    DbDialect dialect_;
    std::string lastError_;
};

}  // namespace orv::io

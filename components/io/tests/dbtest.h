#pragma once
// What the database tests of the file group share: the test program's MariaDB
// server and a test's own ODBC configuration.

#include <filesystem>
#include <string>

#include "components/io/tests/dbserver/mariadb_server.h"

namespace orv::io::testing {

// The test program's MariaDB server: started at its first use, stopped when
// the program ends. Null, with why, when it is not installed or did not start.
MariaDbServer* SharedMariaDb(std::string* why);

// A test's own ODBC world for one driver, in place while it lives: its
// folder holds the user's odbc.ini (ODBCINI); the suite's "DirResult" is its
// results/ (not made yet); the setting "DbDriver" names the driver and
// "DefaultServerAddress" is unset. The driver sections the packages
// registered are copied into an odbcinst.ini of the test program's own
// (ODBCSYSINI, which the driver manager reads once in a process).
class OdbcSandbox {
public:
    explicit OdbcSandbox(const std::string& driver);
    ~OdbcSandbox();
    OdbcSandbox(const OdbcSandbox&) = delete;
    OdbcSandbox& operator=(const OdbcSandbox&) = delete;

    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path userIni() const { return folder_ / "odbc.ini"; }
    std::filesystem::path results() const { return folder_ / "results"; }
    // The user's odbc.ini as it stands.
    std::string UserIniText() const;
    void SetDefaultServerAddress(const std::string& address);

private:
    std::filesystem::path folder_;
};

}  // namespace orv::io::testing

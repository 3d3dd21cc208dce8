/*
 * Starts one MariaDB server for the whole test program on first demand and gives each test a
 * private ODBC configuration. A global gtest environment, registered while statics are
 * initialized, holds the server, the remembered start failure and the driver folder, and releases
 * them after the last test. A sandbox works through process-wide state, namely environment
 * variables and registry values, so tests have to use one sandbox at a time.
 */
#include "components/io/tests/dbtest.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "components/io/common/db/dbconnection.h"
#include "platform/registry/store.h"

namespace orv::io::testing {

namespace fs = std::filesystem;

namespace {

// Holds what the program's tests share for its whole run: the server,
// stopped at the end, and the folder of the driver sections.
class SharedMariaDbEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        server.reset();
        if (!systemFolder.empty()) {
            // The error_code overload keeps a failed removal from throwing out of the teardown.
            std::error_code ignored;
            fs::remove_all(systemFolder, ignored);
        }
    }
    std::unique_ptr<MariaDbServer> server;
    // Set before the first attempt, so a server that failed to start is not tried again by each
    // later test; they get the stored failure.
    bool tried = false;
    std::string failure;
    fs::path systemFolder;
};

// gtest owns and deletes the environment, so this pointer is only borrowed.
SharedMariaDbEnvironment* const sharedMariaDbEnvironment =
    static_cast<SharedMariaDbEnvironment*>(::testing::AddGlobalTestEnvironment(new SharedMariaDbEnvironment));

// The driver sections as the packages registered them in the system's odbcinst.ini.
const std::string& RegisteredDriverSections() {
    static const std::string sections = [] {
        std::string text;
        for (std::string_view driver : {kSqliteDriver, kMariaDbDriver}) {
            const std::string command = "odbcinst -q -d -n '" + std::string(driver) + "' 2>/dev/null";
            FILE* pipe = popen(command.c_str(), "r");
            if (!pipe) continue;
            char buffer[512];
            // The buffer has no terminating zero, so exactly the n bytes read are appended.
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
            pclose(pipe);
            text += "\n";
        }
        return text;
    }();
    return sections;
}

}  // namespace

MariaDbServer* SharedMariaDb(std::string* why) {
    auto& environment = *sharedMariaDbEnvironment;
    if (!environment.tried) {
        environment.tried = true;
        environment.failure = MariaDbServer::Missing();
        if (environment.failure.empty()) {
            environment.server = std::make_unique<MariaDbServer>();
            if (!environment.server->Start(&environment.failure)) environment.server.reset();
        }
    }
    // Written only when null is returned; on success the caller's string stays as it was.
    if (!environment.server) *why = environment.failure;
    return environment.server.get();
}

OdbcSandbox::OdbcSandbox(const std::string& driver) {
    // The driver manager reads ODBCSYSINI once in a process: the program has
    // one such folder, made before its first ODBC call.
    auto& environment = *sharedMariaDbEnvironment;
    if (environment.systemFolder.empty()) {
        environment.systemFolder = fs::temp_directory_path() / ("cvodbc-" + std::to_string(getpid()) + "-drivers");
        fs::remove_all(environment.systemFolder);
        fs::create_directories(environment.systemFolder);
        // The sections are queried before ODBCSYSINI is set; afterwards odbcinst would look into
        // this new folder instead of the system's.
        std::ofstream(environment.systemFolder / "odbcinst.ini") << RegisteredDriverSections();
        setenv("ODBCSYSINI", environment.systemFolder.c_str(), 1);
    }
    static int made = 0;
    // The process id separates programs running at once, the counter the sandboxes of one program:
    // process 4120 makes cvodbc-4120-1, then cvodbc-4120-2.
    folder_ = fs::temp_directory_path() / ("cvodbc-" + std::to_string(getpid()) + "-" + std::to_string(++made));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    setenv("ODBCINI", userIni().c_str(), 1);
    registry::Store::instance().setString(registry::kSuiteKey, "DirResult", results().string());
    registry::Profile profile;
    profile.writeString(kDbSettingsSection, kDbDriverSetting, driver);
    profile.writeString(kDbSettingsSection, kDbServerSetting, "");
}

OdbcSandbox::~OdbcSandbox() {
    unsetenv("ODBCINI");
    registry::Store::instance().deleteValue(registry::kSuiteKey, "DirResult");
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

std::string OdbcSandbox::UserIniText() const {
    // A file that does not exist gives an empty string, not an error.
    std::ifstream in(userIni());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void OdbcSandbox::SetDefaultServerAddress(const std::string& address) {
    registry::Profile().writeString(kDbSettingsSection, kDbServerSetting, address);
}

}  // namespace orv::io::testing

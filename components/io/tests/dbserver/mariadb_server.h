#pragma once
// A MariaDB server of a test's own: a data folder made by mariadb-install-db
// in a temporary folder, mariadbd started on it with a private socket, a free
// port on 127.0.0.1 only, and a database and a user for the tests. It dies
// with the process that started it and is stopped (its folder removed) when
// the object goes. No GoogleTest here, so benchmarks start it too.

#include <string>
#include <sys/types.h>

namespace orv::io::testing {

class MariaDbServer {
public:
    // The database, user and password made at every start. The password
    // holds the characters a connection string must brace.
    static constexpr const char* kDatabase = "corvane_test";
    static constexpr const char* kUser = "stand";
    static constexpr const char* kPassword = "p;w}x=1";

    MariaDbServer() = default;
    ~MariaDbServer();
    MariaDbServer(const MariaDbServer&) = delete;
    MariaDbServer& operator=(const MariaDbServer&) = delete;

    // Empty when mariadbd and mariadb-install-db are installed, otherwise
    // what is missing.
    static std::string Missing();

    // Makes the data folder (the first time) and starts the server; returns
    // once it takes connections. False (error says why, with the server's
    // log) when it did not come up.
    bool Start(std::string* error);
    // Ends the server and waits for it: Stop asks it to shut down, Kill
    // kills it at once. Start brings it back on the same folder and port.
    void Stop();
    void Kill();
    // Freezes and thaws the process: a server that takes no part.
    void Pause();
    void Resume();

    bool running() const { return pid_ > 0; }
    int port() const { return port_; }
    // "127.0.0.1:port"
    std::string address() const;
    const std::string& socketPath() const { return socket_; }
    const std::string& folder() const { return folder_; }
    // The last lines of the server's error log.
    std::string LogTail() const;

private:
    bool Install(std::string* error);
    void Wait(int signal);

    std::string folder_;
    std::string socket_;
    int port_ = 0;
    pid_t pid_ = -1;
    bool paused_ = false;
};

}  // namespace orv::io::testing

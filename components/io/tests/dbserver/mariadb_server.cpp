/*
 * Runs a private MariaDB server as a child process for tests, driving it with plain POSIX calls.
 * Start finds the programs, has Install build the data folder once, then spawns the server and
 * polls its port until it answers or a time bound passes. Stop and Kill both go through Wait,
 * which signals the child and reaps it. The state shared by these methods is pid_, positive while
 * a child is held, and folder_ and port_, which outlive a stop so that a later Start finds the
 * same data and address.
 */
#include "components/io/tests/dbserver/mariadb_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace orv::io::testing {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// How long a loaded machine may take to make the data folder or start the server.
constexpr auto kStartBound = std::chrono::seconds(120);
// Grace a signalled server gets in Wait before SIGKILL follows.
constexpr auto kStopBound = std::chrono::seconds(60);
constexpr auto kPoll = std::chrono::milliseconds(20);

std::string FindProgram(const std::string& name) {
    std::vector<std::string> folders;
    if (const char* path = std::getenv("PATH")) {
        std::string all = path;
        // Splits at colons and skips empty entries. For "/a::/b" the pairs (at, end) are (0, 2),
        // (3, 3) and (4, 6), giving "/a" and "/b"; at then becomes 7, past the size of 6, and the
        // loop ends.
        for (std::size_t at = 0; at <= all.size();) {
            const std::size_t end = std::min(all.find(':', at), all.size());
            if (end > at) folders.push_back(all.substr(at, end - at));
            at = end + 1;
        }
    }
    // Searched after PATH, so PATH wins; an ordinary user's PATH may lack the sbin folders where
    // servers are installed.
    folders.insert(folders.end(), {"/usr/sbin", "/usr/bin", "/sbin", "/bin"});
    for (const auto& folder : folders) {
        const std::string candidate = folder + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// Binding to port 0 lets the kernel pick an unused port, which getsockname reads back. Returns 0
// on failure.
int FreePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(s);
    return port;
}

// A bare TCP connect, closed at once without logging in; it fails while nothing listens on the
// port.
bool PortTakesConnections(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool connected = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(s);
    return connected;
}

// Starts the program with its output to a file (or nowhere); the child dies
// with this process. -1 when it could not be started.
pid_t Spawn(const std::vector<std::string>& arguments, const std::string& output) {
    std::vector<char*> argv;
    // The pointers lead into the strings of arguments, which must stay alive until execv. The
    // array is built before fork so that the child has nothing to allocate.
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const char* target = output.empty() ? "/dev/null" : output.c_str();
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) return pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no death signal would ever come; a changed
    // parent pid reveals that case.
    if (getppid() != parent) _exit(127);
    // O_CLOEXEC drops this descriptor at exec, while the copies made by dup2 stay open as the
    // program's output. If open fails, the child keeps the inherited output.
    const int fd = open(target, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
        dup2(fd, STDOUT_FILENO);
        dup2(fd, STDERR_FILENO);
    }
    execv(argv[0], argv.data());
    // Reached only when execv failed. _exit skips the exit handlers and stream buffers copied from
    // the parent; the caller sees an ended child with status 127.
    _exit(127);
}

std::string UserOption() {
    // The server refuses to run as root unless it is told to.
    return geteuid() == 0 ? "--user=root" : "";
}

// Keeps a sliding window: with lines = 20, reading the 21st line drops the first. A file that
// can't be opened gives an empty text.
std::string Tail(const fs::path& file, std::size_t lines) {
    std::ifstream in(file);
    std::deque<std::string> last;
    for (std::string line; std::getline(in, line);) {
        last.push_back(line);
        if (last.size() > lines) last.pop_front();
    }
    std::string text;
    for (const auto& line : last) text += line + "\n";
    return text;
}

}  // namespace

MariaDbServer::~MariaDbServer() {
    // The server must be gone before its folder is removed, or it could still be writing there.
    Stop();
    if (!folder_.empty()) {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
}

std::string MariaDbServer::Missing() {
    std::string missing;
    for (const char* program : {"mariadbd", "mariadb-install-db"})
        if (FindProgram(program).empty()) missing += std::string(missing.empty() ? "" : " and ") + program;
    return missing.empty() ? std::string() : missing + " not installed (Debian package mariadb-server)";
}

std::string MariaDbServer::address() const { return "127.0.0.1:" + std::to_string(port_); }

std::string MariaDbServer::LogTail() const {
    return folder_.empty() ? std::string() : Tail(fs::path(folder_) / "error.log", 20);
}

bool MariaDbServer::Install(std::string* error) {
    // The socket's path must stay short: a temporary folder under /tmp.
    std::string pattern = "/tmp/cvdb-XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern then holds the real folder name.
    if (!mkdtemp(pattern.data())) {
        *error = "no temporary folder for the server";
        return false;
    }
    folder_ = pattern;
    socket_ = folder_ + "/s.sock";
    // The temporary stream closes at the end of the statement, so the script is complete before a
    // server reads it. IF NOT EXISTS matters because restarts run the script again on the same
    // data.
    std::ofstream(folder_ + "/init.sql")
        << "CREATE DATABASE IF NOT EXISTS " << kDatabase << " CHARACTER SET utf8mb4;\n"
        << "CREATE USER IF NOT EXISTS '" << kUser << "'@'127.0.0.1' IDENTIFIED BY '" << kPassword << "';\n"
        << "GRANT ALL ON " << kDatabase << ".* TO '" << kUser << "'@'127.0.0.1';\n";
    std::vector<std::string> arguments{FindProgram("mariadb-install-db"), "--no-defaults", "--datadir=" + folder_ + "/data",
                                       "--auth-root-authentication-method=normal", "--skip-test-db",
                                       // Its temporary tables in the server's own folder: a bootstrap
                                       // removes what it takes for leftovers in its temporary folder, so
                                       // servers installed side by side must never share one.
                                       "--tmpdir=" + folder_};
    if (const std::string user = UserOption(); !user.empty()) arguments.push_back(user);
    const std::string log = folder_ + "/install.log";
    const pid_t pid = Spawn(arguments, log);
    int status = 0;
    // The pid test comes first because waitpid(-1) would wait for any child. The exit code is
    // meaningful only once WIFEXITED holds.
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *error = "mariadb-install-db failed:\n" + Tail(log, 20);
        return false;
    }
    return true;
}

bool MariaDbServer::Start(std::string* error) {
    if (running()) return true;
    if (const std::string missing = Missing(); !missing.empty()) {
        *error = missing;
        return false;
    }
    if (folder_.empty() && !Install(error)) return false;
    // A free port may be taken by someone else before the server binds it:
    // the first start tries a few.
    const bool firstStart = port_ == 0;
    // A restart gets one attempt, on the port it already had, so addresses handed out earlier stay
    // valid.
    for (int attempt = 0; attempt < (firstStart ? 3 : 1); ++attempt) {
        if (firstStart) port_ = FreePort();
        std::vector<std::string> arguments{FindProgram("mariadbd"),
                                           "--no-defaults",
                                           "--datadir=" + folder_ + "/data",
                                           "--socket=" + socket_,
                                           "--port=" + std::to_string(port_),
                                           "--bind-address=127.0.0.1",
                                           "--skip-name-resolve",
                                           "--log-error=" + folder_ + "/error.log",
                                           "--pid-file=" + folder_ + "/mariadbd.pid",
                                           "--tmpdir=" + folder_,
                                           "--init-file=" + folder_ + "/init.sql",
                                           "--innodb-buffer-pool-size=16M",
                                           "--innodb-flush-log-at-trx-commit=2"};
        if (const std::string user = UserOption(); !user.empty()) arguments.push_back(user);
        // Output is discarded here; the server's messages go to error.log, which LogTail reads.
        pid_ = Spawn(arguments, {});
        if (pid_ < 0) {
            *error = "mariadbd could not be started";
            return false;
        }
        // The server listens once its init file ran: the port answering means ready.
        const auto deadline = Clock::now() + kStartBound;
        while (Clock::now() < deadline) {
            int status = 0;
            // An early exit, for example after losing the port, is reaped here. With pid_ at -1
            // the check below skips Kill, and the next attempt, if one is left, picks another
            // port.
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            if (PortTakesConnections(port_)) return true;
            std::this_thread::sleep_for(kPoll);
        }
        if (pid_ > 0) {  // still not listening at the bound
            // Kill also reaps the child and resets pid_. The break after it leaves the attempts
            // loop, so a timeout is not retried.
            Kill();
            break;
        }
    }
    *error = "mariadbd did not come up on port " + std::to_string(port_) + ":\n" + LogTail();
    return false;
}

void MariaDbServer::Wait(int signal) {
    if (pid_ <= 0) return;
    kill(pid_, signal);
    // A stopped process doesn't act on SIGTERM until it is continued, so without SIGCONT a paused
    // server would sit out the whole bound. SIGKILL works on a stopped process as it is.
    if (paused_ && signal != SIGKILL) kill(pid_, SIGCONT);
    paused_ = false;
    const auto deadline = Clock::now() + kStopBound;
    for (;;) {
        int status = 0;
        // WNOHANG keeps the loop free to check the deadline; a negative result means there is no
        // child left to wait for.
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_ || r < 0) break;
        if (Clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(kPoll);
    }
    pid_ = -1;
}

void MariaDbServer::Stop() { Wait(SIGTERM); }

void MariaDbServer::Kill() { Wait(SIGKILL); }

void MariaDbServer::Pause() {
    // The flag is set only if the signal was sent. A paused server still counts as running, and
    // the kernel may still accept connections for it that then get no answer.
    if (pid_ > 0 && !paused_) paused_ = kill(pid_, SIGSTOP) == 0;
}

void MariaDbServer::Resume() {
    if (pid_ > 0 && paused_) kill(pid_, SIGCONT);
    paused_ = false;
}

}  // namespace orv::io::testing

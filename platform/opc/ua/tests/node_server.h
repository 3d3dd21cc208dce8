#pragma once
// The node-opcua test server (server.js) started for a test or a bench on
// 127.0.0.1 at a free port, in a temporary folder of its own. The folder of
// the script comes from CORVANE_UA_TEST_SERVER_DIR.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/opc/ua/channel.h"
#include "platform/opc/ua/codec.h"
#include "platform/opc/ua/messages.h"

extern char** environ;

namespace uatest {

namespace ua = orv::opc::ua;

// ---- the node-opcua test server ------------------------------------------------------------------

// The folder of the server script and its npm packages.
inline std::string ServerDir() { return CORVANE_UA_TEST_SERVER_DIR; }

// Why the server cannot run here (empty when it can).
inline std::string ServerMissing() {
    bool node = false;
    if (const char* path = std::getenv("PATH")) {
        std::string p = path;
        for (std::size_t from = 0; from <= p.size();) {
            const std::size_t to = std::min(p.find(':', from), p.size());
            if (std::filesystem::exists(std::filesystem::path(p.substr(from, to - from)) / "node")) node = true;
            from = to + 1;
        }
    }
    if (!node) return "node is not installed (tools/install-deps.sh installs it)";
    if (!std::filesystem::exists(std::filesystem::path(ServerDir()) / "node_modules" / "node-opcua"))
        return "the test server's npm packages are not installed (tools/install-deps.sh runs npm ci in " + ServerDir() + ")";
    return {};
}

// server.js with the given switches, in a temporary folder of its own, until
// destroyed; on the given port, or a free one. Stopped, it starts again on
// the same port with the same certificate.
class NodeServer {
public:
    explicit NodeServer(std::vector<std::string> switches, int port = 0) : switches_(std::move(switches)) {
        char pattern[] = "/tmp/corvane-ua-XXXXXX";
        if (!::mkdtemp(pattern)) return;
        folder_ = pattern;
        Spawn(port);
    }
    ~NodeServer() {
        Stop();
        if (!folder_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
    }
    NodeServer(const NodeServer&) = delete;
    NodeServer& operator=(const NodeServer&) = delete;

    bool Started() const {
        std::lock_guard lock(mutex_);
        return port_ != 0 && !ended_;
    }
    int Port() const {
        std::lock_guard lock(mutex_);
        return port_ ? port_ : lastPort_;
    }
    std::string Url() const { return "opc.tcp://127.0.0.1:" + std::to_string(Port()); }
    // "127.0.0.1:<port>", the host as a component names it.
    std::string Host() const { return "127.0.0.1:" + std::to_string(Port()); }
    // The server process ends at once, without closing anything.
    void Kill() { End(SIGKILL); }
    // The server ends as it is told to (SIGTERM).
    void Stop() { End(SIGTERM); }
    // Starts it again on the port it had; whether it answers.
    bool Restart() {
        Stop();
        Spawn(lastPort_);
        return Started();
    }

private:
    // The server listens before it answers: the first connections right after
    // it said its port may be closed on it. Waits until it answers a question.
    void WaitReady() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until) {
            ua::ChannelOptions o;
            o.endpoint = *ua::ParseEndpoint(Url());
            ua::Failure failure;
            if (auto channel = ua::SecureChannel::Open(o, failure)) {
                ua::GetEndpointsRequest ask;
                ask.endpointUrl = Url();
                std::vector<std::uint8_t> reply;
                if (channel->Call(ua::EncodeBody(ask), std::chrono::seconds(10), reply) == ua::status::Good) return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    void Spawn(int port) {
        {
            std::lock_guard lock(mutex_);
            port_ = 0;
            ended_ = false;
        }
        int in[2], out[2];
        if (::pipe(in) != 0) return;
        if (::pipe(out) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return;
        }
        std::vector<std::string> args{"node", ServerDir() + "/server.js", "--pki", folder_};
        if (port) {
            args.push_back("--port");
            args.push_back(std::to_string(port));
        }
        args.insert(args.end(), switches_.begin(), switches_.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const int rc = posix_spawnp(&pid_, "node", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        stdin_ = in[1];
        if (rc != 0) {
            pid_ = 0;
            ::close(out[0]);
            std::lock_guard lock(mutex_);
            ended_ = true;
            return;
        }
        // The server says its port first; whatever it prints later is drained.
        // CORVANE_UA_SERVER_LOG=1 shows what the server prints.
        const bool echo = std::getenv("CORVANE_UA_SERVER_LOG") != nullptr;
        reader_ = std::thread([this, fd = out[0], echo] {
            std::string line;
            char c;
            while (::read(fd, &c, 1) == 1) {
                if (c != '\n') {
                    line += c;
                    continue;
                }
                if (echo) std::fprintf(stderr, "server: %s\n", line.c_str());
                if (line.rfind("listening ", 0) == 0) {
                    std::lock_guard lock(mutex_);
                    port_ = std::atoi(line.c_str() + 10);
                    lastPort_ = port_;
                    cv_.notify_all();
                }
                line.clear();
            }
            ::close(fd);
            std::lock_guard lock(mutex_);
            ended_ = true;
            cv_.notify_all();
        });
        // Starting makes its certificate: on a loaded machine that takes a while.
        {
            std::unique_lock lock(mutex_);
            cv_.wait_for(lock, std::chrono::seconds(120), [&] { return port_ != 0 || ended_; });
        }
        if (Started()) WaitReady();
    }

    void End(int signal) {
        if (pid_ > 0) {
            ::kill(pid_, signal);
            // A server that does not end on SIGTERM within 10 s is killed.
            bool ended = false;
            for (int i = 0; i < 1000 && !ended; ++i) {
                if (::waitpid(pid_, nullptr, WNOHANG) == pid_) ended = true;
                else std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (!ended) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
            }
            pid_ = 0;
        }
        if (reader_.joinable()) reader_.join();
        if (stdin_ >= 0) {
            ::close(stdin_);
            stdin_ = -1;
        }
        std::lock_guard lock(mutex_);
        port_ = 0;
    }

    std::vector<std::string> switches_;
    std::string folder_;
    pid_t pid_ = 0;
    int stdin_ = -1;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    int port_ = 0;      // while it runs
    int lastPort_ = 0;  // the port it had
    bool ended_ = false;
};

}  // namespace uatest

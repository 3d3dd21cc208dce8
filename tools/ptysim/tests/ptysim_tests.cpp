// corvane-ptysim as a user runs it: it prints its line, its "Ports" entry makes
// it COM n for the map, it answers by its script, and it puts the entry back
// when it is stopped.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry/store.h"
#include "platform/serial/port.h"
#include "platform/serial/portmap.h"

// Handed to posix_spawn below, so the tool runs in the environment of this test and both work on
// the same settings. POSIX leaves the declaration to the program.
extern char** environ;

namespace {

using namespace std::chrono_literals;

// The tool, started with its output on pipes.
struct PtysimRun {
    // Starts the tool with stdout and stderr on separate pipes. The pipes are close-on-exec, but
    // the copies that dup2 makes on 1 and 2 are not, so the child keeps just those two ends.
    explicit PtysimRun(std::vector<std::string> args) {
        int out[2], err[2];
        EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
        EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        // The program name must go in before the pointers are collected: an insertion may move the
        // strings and leave argv dangling.
        args.insert(args.begin(), CORVANE_PTYSIM);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&pid, CORVANE_PTYSIM, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // The parent gives up its write ends; otherwise the reads in firstLine() and errors()
        // would never see the end of the output.
        close(out[1]);
        close(err[1]);
        stdoutFd = out[0];
        stderrFd = err[0];
    }
    // Kills the tool only when neither stop() nor wait() has reaped it, as both set pid to -1. A
    // killed tool has no chance to put its "Ports" entry back.
    ~PtysimRun() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        close(stdoutFd);
        close(stderrFd);
    }
    // The first line of its output (its line's name), or empty at its end.
    std::string firstLine() {
        // Blocks until the tool prints its line, which it does after writing the "Ports" entry, so
        // a test may look the entry up once this returns. Reading single bytes takes nothing past
        // the newline.
        std::string line;
        char c;
        while (read(stdoutFd, &c, 1) == 1 && c != '\n') line.push_back(c);
        return line;
    }
    // Reads to the end of stderr, so it blocks while the tool still runs; call it after stop() or
    // wait().
    std::string errors() {
        std::string all;
        char buffer[4096];
        for (ssize_t n; (n = read(stderrFd, buffer, sizeof buffer)) > 0;) all.append(buffer, std::size_t(n));
        return all;
    }
    // Gives the exit status, or -1 when a signal ended the tool instead of a normal return from
    // main.
    int stop(int signal = SIGTERM) {
        kill(pid, signal);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Like stop() but sends nothing: for runs in which the tool must end by itself.
    int wait() {
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    pid_t pid = -1;
    int stdoutFd = -1, stderrFd = -1;
};

// A script file in a temporary folder of its own, removed with the object. The unnamed stream
// closes at the end of its statement, so the text is on disk before a tool is started.
struct PtysimScript {
    explicit PtysimScript(const std::string& text) {
        char pattern[] = "/tmp/corvane-ptysim-XXXXXX";
        folder = mkdtemp(pattern);
        std::ofstream(folder / "script") << text;
    }
    ~PtysimScript() { std::filesystem::remove_all(folder); }
    std::string path() const { return (folder / "script").string(); }
    std::filesystem::path folder;
};

}  // namespace

TEST(Ptysim, ItsPortsEntryMakesItAComPortUntilItStops) {
    orv::registry::Profile profile;
    // An earlier entry for COM9, so that the end of the run has something to restore.
    ASSERT_TRUE(profile.writeString("Ports", "COM9", "/dev/ttyUSB3"));
    PtysimScript script("on \"*IDN?\" reply \"ORV,SIM,1\\r\\n\" delay 10\n");
    PtysimRun run({"--com", "9", script.path()});
    const std::string line = run.firstLine();
    ASSERT_EQ(line.rfind("/dev/", 0), 0u) << line;
    EXPECT_EQ(orv::serial::SerialPortMap().Device(9), line);

    orv::serial::Port port;
    // open and writeAndWait return a value that tests true on failure, hence ASSERT_FALSE.
    ASSERT_FALSE(port.open(orv::serial::SerialPortMap().Device(9)));
    std::mutex mutex;
    std::string reply;
    // The reply may arrive in several pieces, so they are appended and the whole is compared; the
    // mutex guards it against the loop below.
    port.startReading([&](const std::uint8_t* d, std::size_t n) {
        std::lock_guard lock(mutex);
        reply.append(reinterpret_cast<const char*>(d), n);
    });
    ASSERT_FALSE(port.writeAndWait("*IDN?\r"));
    // Ten seconds is only the limit for a slow machine; the loop leaves as soon as the reply is
    // complete.
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < until) {
        {
            std::lock_guard lock(mutex);
            if (reply == "ORV,SIM,1\r\n") break;
        }
        std::this_thread::sleep_for(1ms);
    }
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(reply, "ORV,SIM,1\r\n");
    }
    // The callback refers to mutex and reply, which are destroyed before port, so the port is
    // closed explicitly.
    port.close();

    // stop() returns after the process has ended, so the entry is already restored and errors()
    // finds the end of the log.
    EXPECT_EQ(run.stop(), 0);
    EXPECT_EQ(orv::serial::SerialPortMap().Device(9), "/dev/ttyUSB3");
    const std::string log = run.errors();
    EXPECT_NE(log.find("<- *IDN?\\r"), std::string::npos) << log;
    EXPECT_NE(log.find("-> ORV,SIM,1\\r\\n"), std::string::npos) << log;
}

TEST(Ptysim, EndsWhenItsInstrumentVanishes) {
    PtysimScript script("on \"BYE\" vanish\n");
    PtysimRun run({"--com", "8", script.path()});
    const std::string line = run.firstLine();
    ASSERT_FALSE(line.empty());
    EXPECT_TRUE(orv::serial::SerialPortMap().HasEntry(8));
    orv::serial::Port port;
    ASSERT_FALSE(port.open(line));
    ASSERT_FALSE(port.writeAndWait("BYE\r"));
    EXPECT_EQ(run.wait(), 0);
    // With no earlier COM8 entry, the tool must delete its own rather than write back an empty
    // one.
    EXPECT_FALSE(orv::serial::SerialPortMap().HasEntry(8));  // there was none before
}

TEST(Ptysim, RefusesAScriptThatDoesNotRead) {
    struct Case {
        std::vector<std::string> args;
        // Text expected on stderr, except that "missing" and "folder" are mere labels: for these
        // two any message will do.
        std::string error;
    };
    PtysimScript bad("on \"A\" reply \"B\"\non \"C\" shout\n");
    const Case cases[] = {
        {{bad.path()}, "line 2: unknown action \"shout\""},
        {{(bad.folder / "missing").string()}, "missing"},
        {{bad.folder.string()}, "folder"},
        {{}, "usage"},
        {{"--com", "0", bad.path()}, "usage"},
    };
    for (const Case& c : cases) {
        PtysimRun run(c.args);
        EXPECT_EQ(run.firstLine(), "");
        EXPECT_EQ(run.wait(), 2);
        const std::string errors = run.errors();
        if (c.error != "missing" && c.error != "folder")
            EXPECT_NE(errors.find(c.error), std::string::npos) << errors;
        else
            EXPECT_FALSE(errors.empty());
    }
}

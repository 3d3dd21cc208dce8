// Child processes: the argument list a program gets, where Start looks for
// it, and the ends: Kill at once, Close by SIGTERM, and the reaper's SIGKILL
// for a child that ignores it, every one reaped. The child is a small shell
// script of the test's own that writes its arguments and the signals it
// sees into files beside it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/process/process.h"

using orv::process::ChildProcess;
using orv::process::SplitArguments;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Read(const fs::path& file) {
    std::ifstream in(file);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A folder with the script "child": it writes its arguments, one a line, into
// "argv" and then waits; on SIGTERM it writes "TERM" into "signals" and ends,
// unless it was made deaf to it.
class Scripts {
public:
    explicit Scripts(bool deaf = false) {
        static int serial = 0;
        folder_ = fs::temp_directory_path() / ("process-tests-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
        fs::create_directories(folder_);
        const std::string trap = deaf ? "trap '' TERM\n" : "trap 'echo TERM >> \"" + (folder_ / "signals").string() + "\"; exit 0' TERM\n";
        std::ofstream(child()) << "#!/bin/sh\n" << trap << "for a in \"$0\" \"$@\"; do echo \"$a\"; done > \""
                               << (folder_ / "argv.tmp").string() << "\"\nmv \"" << (folder_ / "argv.tmp").string()
                               << "\" \"" << (folder_ / "argv").string() << "\"\nwhile :; do sleep 0.05; done\n";
        fs::permissions(child(), fs::perms::owner_all);
    }
    ~Scripts() {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    std::string child() const { return (folder_ / "child").string(); }
    fs::path file(const char* name) const { return folder_ / name; }
    // Waits (at most 30 s) for the child to have written its arguments.
    std::string argv() const {
        for (int i = 0; i < 3000 && !fs::exists(file("argv")); ++i) std::this_thread::sleep_for(10ms);
        return Read(file("argv"));
    }

private:
    fs::path folder_;
};

bool Gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

TEST(SplitArguments, BlanksSeparateAndQuotesGroup) {
    const struct {
        const char* param;
        std::vector<std::string> args;
    } cases[] = {
        {"", {}},
        {"a b", {"a", "b"}},
        {"  a\t\tb  ", {"a", "b"}},
        {"\"a b\" c", {"a b", "c"}},
        {"x\"y z\"w", {"xy zw"}},
        {"\"\"", {""}},
        {"$(rm -rf ~); `x` | y", {"$(rm", "-rf", "~);", "`x`", "|", "y"}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitArguments(c.param), c.args) << c.param;
}

TEST(ChildProcess, TheProgramGetsItsArgumentsWholeAndNoShellReadsThem) {
    Scripts s;
    ChildProcess child;
    const std::string long_(30000, 'x');
    ASSERT_TRUE(child.Start(s.child(), {"a b", "$HOME", "*", long_}, nullptr, ChildProcess::Lookup::AsGiven));
    EXPECT_EQ(s.argv(), s.child() + "\na b\n$HOME\n*\n" + long_ + "\n");
    EXPECT_TRUE(child.Kill());
    EXPECT_FALSE(child.Running());
}

TEST(ChildProcess, AsGivenIsNotLookedForOnThePath) {
    ChildProcess child;
    std::string error;
    EXPECT_FALSE(child.Start("sh", {"-c", "exit 0"}, &error, ChildProcess::Lookup::AsGiven));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(child.Start("sh", {"-c", "exit 0"}, &error, ChildProcess::Lookup::SearchPath)) << error;
    for (int i = 0; i < 3000 && child.Running(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(child.Running()) << "an ended child is reaped";
}

TEST(ChildProcess, CloseAsksTheChildToEndAndItIsReaped) {
    Scripts s;
    ChildProcess child;
    ASSERT_TRUE(child.Start(s.child(), {}, nullptr, ChildProcess::Lookup::AsGiven));
    s.argv();  // it runs its trap
    const pid_t pid = child.pid();
    ASSERT_TRUE(child.Close());
    EXPECT_FALSE(child.Running()) << "the object holds no child after the close";
    EXPECT_FALSE(child.Close());
    ASSERT_TRUE(orv::process::WaitForClosedChildren(60s));
    EXPECT_EQ(Read(s.file("signals")), "TERM\n");
    EXPECT_TRUE(Gone(pid)) << "reaped, no zombie";
}

TEST(ChildProcess, AChildThatIgnoresTheCloseIsKilledAfterItsGraceAndReaped) {
    Scripts s(true);
    ChildProcess child;
    ASSERT_TRUE(child.Start(s.child(), {}, nullptr, ChildProcess::Lookup::AsGiven));
    s.argv();
    const pid_t pid = child.pid();
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_TRUE(child.Close(300ms));
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 300ms) << "the close does not wait";
    ASSERT_TRUE(orv::process::WaitForClosedChildren(60s));
    EXPECT_GE(std::chrono::steady_clock::now() - begin, 300ms);
    EXPECT_TRUE(Gone(pid)) << "killed and reaped";
    EXPECT_FALSE(fs::exists(s.file("signals")));
}

}  // namespace

/*
 * Splits a command line into arguments and runs one child process at a time. Start ends the
 * previous child before it spawns the next, Running reaps a child that has ended, and Kill ends
 * and reaps a live one. Until the child is reaped its process number stays reserved, which is why
 * the number and the descriptor are forgotten together and only after the wait.
 */
#include "components/scripting/common/shell.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace orv::scripting {

namespace {

int PidfdOpen(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

int PidfdSignal(int fd, int sig) {
#ifdef SYS_pidfd_send_signal
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, fd, sig, nullptr, 0));
#else
    (void)fd;
    (void)sig;
    errno = ENOSYS;
    return -1;
#endif
}

}  // namespace

std::vector<std::string> SplitArguments(std::string_view param) {
    std::vector<std::string> args;
    std::string current;
    bool quoted = false, any = false;
    for (char c : param) {
        if (c == '"') {
            quoted = !quoted;
            // A quote alone marks an argument as present, so a "b c" "" gives three: a, b c and an
            // empty one.
            any = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (any) args.push_back(std::move(current));
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (any) args.push_back(std::move(current));
    return args;
}

ChildProcess::~ChildProcess() {
    Running();  // reaps one that ended
    if (pidfd_ >= 0) ::close(pidfd_);
}

void ChildProcess::Forget() {
    if (pidfd_ >= 0) ::close(pidfd_);
    pidfd_ = -1;
    pid_ = 0;
}

bool ChildProcess::Running() {
    if (pid_ <= 0) return false;
    // Until it is reaped here, the child's number cannot go to another process.
    siginfo_t info{};
    const int rc = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG);
    // With WNOHANG a child that has not ended also gives 0, and the zeroed si_pid tells the two
    // cases apart. An error counts as not running.
    if (rc == 0 && info.si_pid == 0) return true;
    Forget();
    return false;
}

bool ChildProcess::Kill() {
    if (!Running()) return false;
    // Without a descriptor, or when signalling through it fails, the plain number is used; the
    // child is not yet reaped, so it still names this child.
    if (pidfd_ < 0 || PidfdSignal(pidfd_, SIGKILL) != 0) ::kill(pid_, SIGKILL);
    siginfo_t info{};
    ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED);
    Forget();
    return true;
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& args, std::string* error) {
    Kill();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        // posix_spawnp returns the error number itself, so errno is not consulted.
        if (error) *error = std::strerror(rc);
        return false;
    }
    pid_ = pid;
    pidfd_ = PidfdOpen(pid);
    return true;
}

}  // namespace orv::scripting

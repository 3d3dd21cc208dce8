/*
 * Starts child programs, signals them and collects their exits. A ChildProcess holds one child's
 * pid and pidfd; Close sends SIGTERM and hands both to the single Reaper. Its thread polls the
 * pidfds, kills children past their deadline and ends once its list is empty. One mutex guards the
 * list, the running flag and the thread handle, and an eventfd cuts the poll short when a child is
 * added or the process exits.
 */
#include "platform/process/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

extern char** environ;

namespace orv::process {

namespace {

// Without the system call this gives -1, which the rest of the code takes as "no pidfd" and works
// by pid instead.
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

// Signals the child through its pidfd when there is one.
void Signal(pid_t pid, int pidfd, int sig) {
    // The fallback to kill relies on the child not being reaped yet, as its number cannot be
    // reused until then; callers check with Reaped or Running first.
    if (pidfd < 0 || PidfdSignal(pidfd, sig) != 0) ::kill(pid, sig);
}

// The child has ended and is reaped now (until then its number stays its own).
bool Reaped(pid_t pid) {
    siginfo_t info{};
    const int rc = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG);
    // With WNOHANG a child still running gives 0 and leaves si_pid zero. An error, such as ECHILD
    // for a child already reaped, also counts as ended, so it is not watched forever.
    return rc != 0 || info.si_pid != 0;
}

// The children asked to end, watched until each is reaped.
class Reaper {
public:
    using Clock = std::chrono::steady_clock;

    static Reaper& instance() {
        static Reaper reaper;
        return reaper;
    }

    ~Reaper() {
        std::unique_lock lock(mutex_);
        for (Closing& c : closing_) c.deadline = Clock::now();  // the process ends: no more grace
        Wake();
        std::thread t = std::move(thread_);
        // Run needs the mutex to finish, so joining with it held would deadlock.
        lock.unlock();
        if (t.joinable()) t.join();
        if (wake_ >= 0) ::close(wake_);
    }

    void add(pid_t pid, int pidfd, std::chrono::milliseconds grace) {
        std::lock_guard lock(mutex_);
        closing_.push_back({pid, pidfd, Clock::now() + grace, false});
        if (running_) {
            Wake();
            return;
        }
        // Assigning over a joinable std::thread would terminate the program. The join cannot block
        // on the mutex held here, because Run clears running_ under that mutex and only returns
        // afterwards.
        if (thread_.joinable()) thread_.join();  // it ended: it cleared running_ last
        running_ = true;
        thread_ = std::thread(&Reaper::Run, this);
    }

    bool waitEmpty(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return emptied_.wait_for(lock, timeout, [&] { return closing_.empty(); });
    }

private:
    struct Closing {
        pid_t pid;
        int pidfd;
        Clock::time_point deadline;
        bool killed;
    };

    // Non-blocking, so that the read in Run returns at once when the poll ended for another
    // reason.
    Reaper() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

    void Wake() {
        if (wake_ < 0) return;
        const std::uint64_t one = 1;
        (void)!::write(wake_, &one, sizeof one);
    }

    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            std::erase_if(closing_, [](const Closing& c) {
                if (!Reaped(c.pid)) return false;
                if (c.pidfd >= 0) ::close(c.pidfd);
                return true;
            });
            // The empty check and the clearing of running_ share one lock hold: an add either
            // comes before and is seen here, or comes after and starts a new thread.
            if (closing_.empty()) {
                emptied_.notify_all();
                running_ = false;
                return;
            }
            const auto now = Clock::now();
            // The 50 ms cap is for children without a pidfd, whose end no descriptor reports, and
            // for a missing eventfd.
            auto next = now + std::chrono::milliseconds(50);
            std::vector<pollfd> fds;
            for (Closing& c : closing_) {
                if (!c.killed && now >= c.deadline) {
                    Signal(c.pid, c.pidfd, SIGKILL);
                    c.killed = true;
                }
                if (!c.killed) next = std::min(next, c.deadline);
                if (c.pidfd >= 0) fds.push_back({c.pidfd, POLLIN, 0});
            }
            if (wake_ >= 0) fds.push_back({wake_, POLLIN, 0});
            // The cast drops fractions, so 1 is added to avoid waking just before a deadline: 19.6
            // ms becomes 19, then 20.
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1;
            // The lock is released while polling so that add and waitEmpty can proceed. fds is a
            // local copy, and its pidfds stay open because only this thread closes them.
            lock.unlock();
            ::poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(1, wait)));
            std::uint64_t drained;
            if (wake_ >= 0) (void)!::read(wake_, &drained, sizeof drained);
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable emptied_;
    std::vector<Closing> closing_;
    std::thread thread_;
    bool running_ = false;
    int wake_ = -1;
};

}  // namespace

// Quotes are dropped and may stand inside a word: x"y z" "" gives "xy z" and an empty argument,
// which is what any is for. An unclosed quote runs to the end.
std::vector<std::string> SplitArguments(std::string_view param) {
    std::vector<std::string> args;
    std::string current;
    bool quoted = false, any = false;
    for (char c : param) {
        if (c == '"') {
            quoted = !quoted;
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
    // Zero must not reach kill, where it would address the whole process group.
    if (pid_ <= 0) return false;
    if (!Reaped(pid_)) return true;
    Forget();
    return false;
}

bool ChildProcess::Kill() {
    if (!Running()) return false;
    Signal(pid_, pidfd_, SIGKILL);
    siginfo_t info{};
    ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED);
    Forget();
    return true;
}

bool ChildProcess::Close(std::chrono::milliseconds grace) {
    if (!Running()) return false;
    Signal(pid_, pidfd_, SIGTERM);
    Reaper::instance().add(pid_, pidfd_, grace);  // the reaper owns the pidfd now
    // Cleared so that neither the destructor nor Forget closes a descriptor the reaper still
    // polls.
    pidfd_ = -1;
    pid_ = 0;
    return true;
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& args, std::string* error,
                         Lookup lookup) {
    // This comes first, so the old child is gone even when the new program fails to start.
    Kill();
    // The pointers lead into program and args, which outlive the spawn call; the list must end
    // with a null.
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
    const int rc = lookup == Lookup::SearchPath
                       ? ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ)
                       : ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        // posix_spawn returns the error number itself, so errno is not consulted.
        if (error) *error = std::strerror(rc);
        return false;
    }
    pid_ = pid;
    // A child that has already exited still keeps its pid until reaped, so this cannot open
    // another process.
    pidfd_ = PidfdOpen(pid);
    return true;
}

bool WaitForClosedChildren(std::chrono::milliseconds timeout) { return Reaper::instance().waitEmpty(timeout); }

}  // namespace orv::process

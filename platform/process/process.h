#pragma once
// Programs started by the system: by posix_spawn from an argument list (no
// shell reads the text), watched through a pidfd so that a signal reaches
// only that child while it runs, never a process that later got its number.
//
// A child is ended at once (Kill: SIGKILL, then reaped), or asked to end
// (Close: SIGTERM) and handed to the process's reaper, a thread that exists
// while it has children to watch: it reaps each one that ends and kills
// (SIGKILL) one still running after its grace, so no closed child is left
// running or a zombie. A child that is neither killed nor closed outlives the
// object that started it.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace orv::process {

// The parameters split at blanks; double quotes group blanks into one argument.
std::vector<std::string> SplitArguments(std::string_view param);

// How long a closed child has to end before it is killed.
inline constexpr std::chrono::milliseconds kCloseGrace{5000};

class ChildProcess {
public:
    // Where Start looks for the program: on PATH (a name without a '/'), or
    // exactly as given (relative to the current folder).
    enum class Lookup { SearchPath, AsGiven };

    ChildProcess() = default;
    ~ChildProcess();  // lets the child run on
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Kills the child still running, then starts the program with argv
    // [program, args...]; the host's environment and folder, no file
    // descriptors but 0, 1 and 2. False with the reason when it did not start.
    bool Start(const std::string& program, const std::vector<std::string>& args, std::string* error = nullptr,
               Lookup lookup = Lookup::SearchPath);
    // Kills the child while it runs and reaps it; false (nothing signalled) when none runs.
    bool Kill();
    // Asks the child to end (SIGTERM) and leaves it to the reaper, which
    // kills it after grace if it has not ended; returns at once. False when none runs.
    bool Close(std::chrono::milliseconds grace = kCloseGrace);
    // The child runs (one that ended is reaped here).
    bool Running();
    pid_t pid() const { return pid_; }

private:
    void Forget();
    pid_t pid_ = 0;
    int pidfd_ = -1;
};

// Waits until the reaper holds no child (at most timeout); true when none is left.
bool WaitForClosedChildren(std::chrono::milliseconds timeout);

}  // namespace orv::process

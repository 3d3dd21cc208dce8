#pragma once
// The programs a script starts: one at a time, by posix_spawn from an
// argument list (no shell reads the text), watched through a pidfd so that
// a kill reaches only that child while it runs, never a process that later
// got its number. A child outlives the component that started it.

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace orv::scripting {

// The parameters split at blanks; double quotes group blanks into one argument.
std::vector<std::string> SplitArguments(std::string_view param);

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();  // lets the child run on
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Kills the child still running, then starts the program (searched on
    // PATH) with the arguments; the host's environment and folder, no file
    // descriptors but 0, 1 and 2. False with the reason when it did not start.
    bool Start(const std::string& program, const std::vector<std::string>& args, std::string* error = nullptr);
    // Kills the child while it runs; false (nothing signalled) when none runs.
    bool Kill();
    // The child runs (one that ended is reaped here).
    bool Running();
    pid_t pid() const { return pid_; }

private:
    void Forget();
    pid_t pid_ = 0;
    int pidfd_ = -1;
};

}  // namespace orv::scripting

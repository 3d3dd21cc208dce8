/*
 * Runs LibreOffice as a child process to turn a document into another format. The program is
 * looked up on PATH; each conversion gets a fresh profile folder, runs under a time limit, and
 * counts as done only when the expected output file exists. The child is started in a process
 * group of its own, so that it can be killed together with its helpers.
 */
#include "platform/office/converter.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace orv::office {

namespace {

std::filesystem::path onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return {};
    std::string all = path;
    std::size_t start = 0;
    // The last piece has no colon behind it, so its end is cut to the size. For "/usr/bin:/bin",
    // 13 characters long, the pieces are 0 to 8 and 9 to 13, and start then becomes 14 and ends
    // the loop.
    while (start <= all.size()) {
        const std::size_t end = std::min(all.find(':', start), all.size());
        const std::filesystem::path dir = all.substr(start, end - start);
        // An empty piece would mean the current folder, and it is skipped.
        if (!dir.empty()) {
            const std::filesystem::path candidate = dir / name;
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        start = end + 1;
    }
    return {};
}

}  // namespace

bool runProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                std::chrono::milliseconds timeLimit, std::string& error) {
    std::vector<char*> argv;
    std::string arg0 = program.string();
    argv.push_back(arg0.data());
    // argv needs writable strings. The pointers lead into this copy and arg0, so neither may
    // change before the spawn.
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    // The child cannot wait for input on its standard streams and its output is dropped, so its
    // exit status is all the caller learns from it.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_init(&attr);
    posix_spawnattr_setpgroup(&attr, 0);  // a group of its own, to be stopped whole
    sigset_t none;
    // Signals blocked in the calling thread would otherwise stay blocked in the child.
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        // posix_spawn returns the error number itself, so errno is not used here.
        error = program.string() + ": " + std::strerror(rc);
        return false;
    }
    // The descriptor becomes readable when the child ends, which lets poll wait with a time limit.
    // Where the call is not supported it gives -1 and the loop below is used.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    bool finished = false;
    int status = 0;
    if (pidfd >= 0) {
        pollfd p{pidfd, POLLIN, 0};
        int r;
        do r = ::poll(&p, 1, static_cast<int>(timeLimit.count()));
        while (r < 0 && errno == EINTR);
        ::close(pidfd);
        // Poll gives 0 when the time is up; that and an error both count as not finished.
        finished = r > 0;
    } else {
        // Without process descriptors: look in small steps up to the limit.
        const auto deadline = std::chrono::steady_clock::now() + timeLimit;
        while (std::chrono::steady_clock::now() < deadline) {
            // This call already collects the child, so this branch returns by itself and must not
            // go on to the waitpid calls further down.
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                finished = true;
                break;
            }
            ::usleep(10000);
        }
        if (finished) {
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
            error = program.filename().string() + " failed";
            return false;
        }
    }
    if (!finished) {
        ::kill(-pid, SIGKILL);
        // The signal went to the whole group; this wait collects the killed child so that no
        // zombie is left.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        error = program.filename().string() + " did not finish within " + std::to_string(timeLimit.count()) +
                " ms and was stopped";
        return false;
    }
    // Poll only told that the child had ended; its status is collected here.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Helpers it left behind in its group go with it.
    ::kill(-pid, SIGKILL);
    // Death by a signal counts as a failure, like any exit code other than 0.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    error = program.filename().string() + " failed";
    return false;
}

DocConverter DocConverter::installed() {
    for (const char* name : {"soffice", "libreoffice"})
        if (std::filesystem::path p = onPath(name); !p.empty()) return DocConverter(p, kDefaultTimeLimit);
    return {};
}

std::filesystem::path DocConverter::convert(const std::filesystem::path& input,
                                            const std::filesystem::path& outputFolder, const std::string& format,
                                            std::string& error) const {
    if (!available()) {
        error = "LibreOffice is not installed";
        return {};
    }
    // With a profile of its own the run does not hand its work to a LibreOffice that is already
    // open, or get stuck on that one's lock.
    std::string pattern = (std::filesystem::temp_directory_path() / "corvane-soffice-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        error = std::string("no temporary folder: ") + std::strerror(errno);
        return {};
    }
    const std::filesystem::path profile = pattern;
    const std::vector<std::string> args = {"-env:UserInstallation=file://" + profile.string(),
                                           "--headless",
                                           "--norestore",
                                           "--nolockcheck",
                                           "--convert-to",
                                           format,
                                           "--outdir",
                                           outputFolder.string(),
                                           input.string()};
    const bool ok = runProgram(program_, args, timeLimit_, error);
    std::error_code ec;
    // Done whether or not the run succeeded; the error code keeps a failed removal from throwing.
    std::filesystem::remove_all(profile, ec);
    if (!ok) return {};
    // The format may name a filter behind a colon: "pdf:writer_pdf_Export" gives "pdf", and
    // without a colon the whole text is used.
    const std::string ext = format.substr(0, format.find(':'));
    std::filesystem::path out = outputFolder / input.stem();
    // Appended rather than replaced, so "plan.v2.doc" gives "plan.v2.pdf" and keeps its inner dot.
    out += "." + ext;
    // An exit code of 0 does not prove that a file was written, so the file itself is looked for.
    if (!std::filesystem::is_regular_file(out, ec)) {
        error = "LibreOffice wrote no " + ext + " file for " + input.filename().string();
        return {};
    }
    return out;
}

}  // namespace orv::office

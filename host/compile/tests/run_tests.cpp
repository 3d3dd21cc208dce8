// The compiled program itself: made of the real Corvane program file, started
// offscreen with settings and folders of its own, it opens its project and
// runs it; a second start of the same program is refused while a copy under
// another name runs beside it.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "host/compile/compiledstart.h"
#include "host/compile/compiler.h"
#include "host/compile/filelistmd5.h"
#include "host/compile/payload.h"
#include "host/compile/tests/testing.h"

extern char** environ;

namespace orv::compile {
namespace {

using testing::ReadBytes;
using testing::RecordingPrompts;
using testing::TempFolder;
using testing::WriteBytes;

const std::string kRunnableProject =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Project ProjectXMLVersion=\"1.1\" ComponentCount=\"0\" ConnLinkCount=\"0\" CheckConfiguration=\"False\">\n"
    "  <CompileParams AsDialog=\"True\" AsFullWindowMax=\"False\" CX=\"640\" CY=\"480\" SaveConfigOnClose=\"False\""
    " ProjectGUID=\"{0B5E7C21-3F7A-4D2E-9A11-5C0FFEE00001}\"/>\n"
    "  <Page name=\"Стенд\" StartVisibility=\"True\" BackColor=\"16777215\" ForeColor=\"0\" CoordinateGrid=\"True\""
    " Top=\"0\" Bottom=\"300\" Left=\"0\" Right=\"400\"/>\n"
    "</Project>\n";

// A started program with its stderr in a file; killed when it goes.
class Started {
public:
    Started(const std::string& program, const std::vector<std::string>& env, const std::filesystem::path& errFile) {
        std::vector<char*> envp;
        for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Started() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool running() {
        if (pid_ <= 0) return false;
        return ::waitpid(pid_, nullptr, WNOHANG) == 0;
    }
    bool started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

// Waits (at most about 60 s of real time) until the file holds text.
bool WaitForText(const std::filesystem::path& file, const std::string& text) {
    for (int i = 0; i < 1200; ++i) {
        if (ReadBytes(file).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(CompiledProgram, OpensItsProjectAndRunsItOncePerProgramName) {
    TempFolder tmp;
    const auto work = tmp.path() / "Work Dir";
    std::filesystem::create_directories(work);
    // The outside controls are found beside the program's folder, as in an installation.
    std::filesystem::create_directory_symlink(CORVANE_LIB_DIR, tmp.path() / "lib");
    const auto project = work / "Proj.cvp";
    WriteBytes(project, kRunnableProject);

    RecordingPrompts prompts;
    CompileRequest request;
    request.projectPath = project.string();
    request.sourceProgram = CORVANE_PROGRAM;
    request.prompts = &prompts;
    request.ask = [](const std::string&, const std::string&) { return false; };
    ASSERT_EQ(BuildCompiledProgram(request), CompileOutcome::Declined) << ::testing::PrintToString(prompts.texts);
    const std::string program = (work / "Proj.exe").string();
    std::string payload;
    ASSERT_EQ(ReadPayload(program, payload), PayloadStatus::Ok);
    EXPECT_EQ(payload, kRunnableProject);
    // The program file is the designer's up to its payload.
    EXPECT_EQ(FindPayload(program)->imageSize, FindPayload(CORVANE_PROGRAM)->imageSize);

    const auto config = tmp.path() / "config";
    const auto state = tmp.path() / "state";
    const std::vector<std::string> env = {
        "QT_QPA_PLATFORM=offscreen",
        "CORVANE_SETTINGS=" + (tmp.path() / "settings.reg").string(),
        "XDG_CONFIG_HOME=" + config.string(),
        "XDG_DATA_HOME=" + (tmp.path() / "data").string(),
        "XDG_STATE_HOME=" + state.string(),
        "XDG_RUNTIME_DIR=" + tmp.path().string(),
        "HOME=" + tmp.path().string(),
        "PATH=/usr/bin:/bin",
    };
    const auto log = state / "corvane" / "log" / "corvane.log";
    const auto extracted = config / "corvane" / ".Proj.tmp";

    Started first(program, env, tmp.path() / "first.err");
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(WaitForText(log, "Запущен проект: " + extracted.string()))
        << ReadBytes(tmp.path() / "first.err") << ReadBytes(log);
    EXPECT_TRUE(first.running());
    EXPECT_EQ(ReadBytes(extracted), kRunnableProject);

    // The same program again is refused.
    Started second(program, env, tmp.path() / "second.err");
    ASSERT_TRUE(second.started());
    EXPECT_TRUE(WaitForText(tmp.path() / "second.err", kSecondInstance)) << ReadBytes(tmp.path() / "second.err");

    // A copy under another name runs beside it.
    const std::string copy = (work / "Proj copy.exe").string();
    std::filesystem::copy_file(program, copy);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
    Started third(copy, env, tmp.path() / "third.err");
    ASSERT_TRUE(third.started());
    EXPECT_TRUE(WaitForText(log, "Запущен проект: " + (config / "corvane" / ".Proj copy.tmp").string()))
        << ReadBytes(tmp.path() / "third.err") << ReadBytes(log);
    EXPECT_TRUE(first.running());
    EXPECT_TRUE(third.running());
}

}  // namespace
}  // namespace orv::compile

#include <sys/stat.h>

#include "host/compile/compiledstart.h"
#include "host/compile/filelistmd5.h"
#include "host/compile/compiler.h"
#include "host/compile/payload.h"
#include "host/compile/tests/testing.h"

namespace orv::compile {
namespace {

using testing::ReadBytes;
using testing::RecordingPrompts;
using testing::TempFolder;
using testing::WriteBytes;

const std::string kDesignerImage = std::string("designer program image ") + std::string(5000, 'x');
const std::string kOnePageProject = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Project>\n  <Page name=\"Страница 1\"/>\n</Project>\n";

struct Bench {
    TempFolder tmp;
    RecordingPrompts prompts;
    std::vector<std::string> asked;
    std::vector<std::pair<std::string, std::string>> launched;
    bool answer = true;

    std::string designer() {
        const auto path = tmp.path() / "Corvane";
        if (!FileExists(path.string())) WriteBytes(path, kDesignerImage + std::string(kDesignerMarker) + MakeTrailer(15));
        return path.string();
    }
    CompileRequest request(const std::string& project) {
        CompileRequest r;
        r.projectPath = project;
        r.sourceProgram = designer();
        r.prompts = &prompts;
        r.ask = [this](const std::string& text, const std::string& caption) {
            asked.push_back(caption + ": " + text);
            return answer;
        };
        r.launch = [this](const std::string& program, const std::string& folder) {
            launched.emplace_back(program, folder);
            return true;
        };
        return r;
    }
};

TEST(Compile, ProgramNames) {
    const struct {
        const char* project;
        const char* program;
    } cases[] = {
        {"/Work/Proj.cvp", "/Work/Proj.exe"},
        {"D:\\Work\\Proj.cvp", "D:\\Work\\Proj.exe"},
        {"/Work/proj", "/Work/proj.exe"},
        {"/Work/Proj.CVP", "/Work/Proj.exe"},
        {"/Work/a.cvp.cvp", "/Work/a.exe.exe"},
        {"/Work/Stand.ccfg", "/Work/Stand.ccfg.exe"},
        {"/Mixed\\Dir/Proj.cvp", "/Mixed\\Dir/Proj.exe"},
    };
    for (const auto& c : cases) EXPECT_EQ(CompiledProgramPath(c.project), c.program) << c.project;
}

TEST(Compile, TheProgramCarriesTheProjectByteForByte) {
    Bench b;
    const auto project = b.tmp.path() / "Proj.cvp";
    WriteBytes(project, kOnePageProject);
    EXPECT_EQ(BuildCompiledProgram(b.request(project.string())), CompileOutcome::Started);

    const auto program = b.tmp.path() / "Proj.exe";
    std::string payload;
    ASSERT_EQ(ReadPayload(program, payload), PayloadStatus::Ok);
    EXPECT_EQ(payload, kOnePageProject);
    EXPECT_EQ(FindPayload(program)->imageSize, kDesignerImage.size());
    struct stat st {};
    ASSERT_EQ(::stat(program.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    EXPECT_TRUE(b.prompts.texts.empty());
    EXPECT_EQ(b.asked, std::vector<std::string>{"Внимание: Подготовлен исполняемый модуль программы: " +
                                                program.string() + ", Запустить программу?"});
    ASSERT_EQ(b.launched.size(), 1u);
    EXPECT_EQ(b.launched[0].first, program.string());
    EXPECT_EQ(b.launched[0].second, b.tmp.folder());

    // A compiled program can itself be the source: its project is replaced, not added to.
    const auto other = b.tmp.path() / "Other.cvp";
    WriteBytes(other, kOnePageProject + "<!-- other -->");
    CompileRequest r = b.request(other.string());
    r.sourceProgram = program.string();
    b.answer = false;
    EXPECT_EQ(BuildCompiledProgram(r), CompileOutcome::Declined);
    ASSERT_EQ(ReadPayload(b.tmp.path() / "Other.exe", payload), PayloadStatus::Ok);
    EXPECT_EQ(payload, kOnePageProject + "<!-- other -->");
    EXPECT_EQ(FindPayload(b.tmp.path() / "Other.exe")->imageSize, kDesignerImage.size());
    EXPECT_EQ(b.launched.size(), 1u);
}

TEST(Compile, RebuildingOverwritesAReadOnlyProgram) {
    Bench b;
    const auto project = b.tmp.path() / "Proj.cvp";
    WriteBytes(project, kOnePageProject);
    const auto program = b.tmp.path() / "Proj.exe";
    WriteBytes(program, "an older build");
    ::chmod(program.c_str(), 0444);
    b.answer = false;
    EXPECT_EQ(BuildCompiledProgram(b.request(project.string())), CompileOutcome::Declined);
    std::string payload;
    ASSERT_EQ(ReadPayload(program, payload), PayloadStatus::Ok);
    EXPECT_EQ(payload, kOnePageProject);
}

TEST(Compile, NoSavedProjectBuildsNothing) {
    Bench b;
    for (const std::string& path : {std::string(), b.tmp.folder() + "Untitled.cvp", b.tmp.path().string()}) {
        EXPECT_EQ(BuildCompiledProgram(b.request(path)), CompileOutcome::NotBuilt) << path;
    }
    EXPECT_TRUE(b.prompts.texts.empty());
    EXPECT_TRUE(b.asked.empty());
    EXPECT_FALSE(FileExists(b.tmp.folder() + "Untitled.exe"));
}

TEST(Compile, FailuresAreReportedAndLeaveNoPartialProgram) {
    const std::string older = "an older build";
    const struct {
        const char* what;
        std::string project;       // bytes of Proj.cvp
        bool designerHasPayload;   // the source carries the designer's marker
        bool targetIsFolder;
        const char* reason;
    } cases[] = {
        {"empty project", "", true, false, kReadProblem},
        {"project shorter than a compiled project", "<Project/>", true, false, kReadProblem},
        {"source without its resource", kOnePageProject, false, false, kNoResource},
        {"target cannot be written", kOnePageProject, true, true, kSaveFailed},
    };
    for (const auto& c : cases) {
        Bench b;
        const auto project = b.tmp.path() / "Proj.cvp";
        WriteBytes(project, c.project);
        const auto program = b.tmp.path() / "Proj.exe";
        if (c.targetIsFolder) std::filesystem::create_directory(program);
        else WriteBytes(program, older);
        CompileRequest r = b.request(project.string());
        if (!c.designerHasPayload) WriteBytes(r.sourceProgram, kDesignerImage);

        EXPECT_EQ(BuildCompiledProgram(r), CompileOutcome::Failed) << c.what;
        EXPECT_EQ(b.prompts.texts, (std::vector<std::string>{c.reason, kBuildFailed})) << c.what;
        EXPECT_TRUE(b.asked.empty()) << c.what;
        if (!c.targetIsFolder) {
            EXPECT_EQ(ReadBytes(program), older) << c.what;
        }
        for (const auto& entry : std::filesystem::directory_iterator(b.tmp.path()))
            EXPECT_NE(entry.path().extension(), ".part") << c.what;
    }
}

}  // namespace
}  // namespace orv::compile

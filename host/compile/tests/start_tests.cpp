#include <sys/stat.h>

#include <algorithm>
#include <sys/wait.h>
#include <unistd.h>

#include "host/compile/compiledstart.h"
#include "host/compile/filelistmd5.h"
#include "host/compile/payload.h"
#include "host/compile/tests/testing.h"
#include "platform/xml/xmldocument.h"

namespace orv::compile {
namespace {

using testing::ReadBytes;
using testing::RecordingPrompts;
using testing::TempFolder;
using testing::WriteBytes;

const std::string kStandInImage(64, 'I');

std::filesystem::path MakeProgram(const std::filesystem::path& path, const std::string& payload) {
    WriteBytes(path, kStandInImage + payload + MakeTrailer(payload.size()));
    return path;
}

TEST(CompiledStart, PayloadThreshold) {
    TempFolder tmp;
    RecordingPrompts prompts;

    // 15 bytes: the designer, no message, nothing written.
    auto program = MakeProgram(tmp.path() / "Stand.exe", std::string(kDesignerMarker));
    StartupSettings s = DetectCompiledProject(program, tmp.folder(), prompts);
    EXPECT_FALSE(s.compiledProject);
    EXPECT_FALSE(CarriesProject(program));
    EXPECT_TRUE(prompts.texts.empty());
    EXPECT_FALSE(FileExists(tmp.folder() + ".Stand.tmp"));

    // No payload at all: the designer too.
    WriteBytes(program, kStandInImage);
    EXPECT_FALSE(DetectCompiledProject(program, tmp.folder(), prompts).compiledProject);
    EXPECT_TRUE(prompts.texts.empty());

    // 16 bytes of garbage: compiled mode, the XML error and the defaults.
    MakeProgram(program, "0123456789abcdef");
    EXPECT_TRUE(CarriesProject(program));
    s = DetectCompiledProject(program, tmp.folder(), prompts);
    EXPECT_TRUE(s.compiledProject);
    EXPECT_EQ(s.programName, "Stand");
    EXPECT_EQ(s.extractedProjectPath, tmp.folder() + ".Stand.tmp");
    EXPECT_EQ(ReadBytes(s.extractedProjectPath), "0123456789abcdef");
    EXPECT_EQ(prompts.texts, std::vector<std::string>{kXmlOpenError});
    EXPECT_FALSE(s.asDialog);
    EXPECT_FALSE(s.fullWindow);
    EXPECT_EQ(s.compiledWidth, 498);
    EXPECT_EQ(s.compiledHeight, 400);
    EXPECT_FALSE(s.saveConfigOnClose);
    EXPECT_EQ(s.projectGuid, "");
}

TEST(CompiledStart, CompileParamsOfARealProject) {
    TempFolder tmp;
    RecordingPrompts prompts;
    const std::string project =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<Project ProjectXMLVersion=\"1.1\" ComponentCount=\"0\" ConnLinkCount=\"0\">\n"
        "  <CompileParams AsDialog=\"True\" AsFullWindowMax=\"True\" CX=\"abc\" CY=\"300\" SaveConfigOnClose=\"True\""
        " ProjectGUID=\"{11111111-2222-3333-4444-555555555555}\"/>\n"
        "  <Page name=\"Main\"/>\n"
        "  <CompileParams AsFullWindowMax=\"False\" CY=\"\" ProjectGUID=\"{AAAAAAAA-2222-3333-4444-555555555555}\"/>\n"
        "</Project>\n";
    auto program = MakeProgram(tmp.path() / "Pump Stand", project);
    const StartupSettings s = DetectCompiledProject(program, tmp.folder(), prompts);
    EXPECT_TRUE(prompts.texts.empty());
    ASSERT_TRUE(s.compiledProject);
    EXPECT_EQ(s.programName, "Pump Stand");
    EXPECT_EQ(ReadBytes(s.extractedProjectPath), project);
    EXPECT_TRUE(s.asDialog);                 // only in the first element
    EXPECT_FALSE(s.fullWindow);              // the later element wins
    EXPECT_EQ(s.compiledWidth, 0);           // "abc" reads as 0
    EXPECT_EQ(s.compiledHeight, 300);        // an empty value keeps what was read
    EXPECT_TRUE(s.saveConfigOnClose);
    EXPECT_EQ(s.projectGuid, "{AAAAAAAA-2222-3333-4444-555555555555}");

    // Attributes that are missing keep the defaults.
    CXmlDocument doc;
    WriteBytes(tmp.path() / "p.cvp", "<Project><CompileParams CY=\"12\"/></Project>");
    ASSERT_TRUE(doc.Load((tmp.path() / "p.cvp").string()));
    StartupSettings d;
    ReadCompileParams(doc, d);
    EXPECT_EQ(d.compiledWidth, 498);
    EXPECT_EQ(d.compiledHeight, 12);
}

TEST(CompiledStart, NamesAndFoldersKeepTheirCase) {
    const struct {
        const char* path;
        const char* folder;
        const char* file;
        const char* program;
    } cases[] = {
        {"/opt/Stand/Pump.exe", "/opt/Stand/", "Pump.exe", "Pump"},
        {"/opt/Stand/Pump.EXE", "/opt/Stand/", "Pump.EXE", "Pump"},
        {"/opt/Stand/Pump", "/opt/Stand/", "Pump", "Pump"},
        {"D:\\Work\\Proj.exe", "D:\\Work\\", "Proj.exe", "Proj"},
        {"/home/Ann/D:\\Old/Mixed\\Name.exe", "/home/Ann/D:\\Old/Mixed\\", "Name.exe", "Name"},
        {"Bare.exe", "", "Bare.exe", "Bare"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
        EXPECT_EQ(FileNameOf(c.path), c.file) << c.path;
        EXPECT_EQ(ProgramNameOf(c.path), c.program) << c.path;
    }
    EXPECT_EQ(ExtractedFileName("Pump"), ".Pump.tmp");
}

TEST(CompiledStart, WithoutAConfigurationFolderTheProjectGoesBesideTheProgram) {
    TempFolder tmp;
    RecordingPrompts prompts;
    std::filesystem::create_directory(tmp.path() / "Bin Dir");
    auto program = MakeProgram(tmp.path() / "Bin Dir" / "Stand.exe", "<Project><Page name=\"P\"/></Project>");
    const StartupSettings s = DetectCompiledProject(program, "", prompts);
    EXPECT_EQ(s.extractedProjectPath, (tmp.path() / "Bin Dir").string() + "/.Stand.tmp");
    EXPECT_TRUE(FileExists(s.extractedProjectPath));
    EXPECT_TRUE(prompts.texts.empty());
}

TEST(CompiledStart, ExtractionNeverWritesThroughAnExistingFileOrLink) {
    TempFolder tmp;
    RecordingPrompts prompts;
    const std::string project = "<Project><Page name=\"P\"/></Project>";
    const auto victim = tmp.path() / "victim";
    WriteBytes(victim, "do not touch");
    const auto planted = tmp.path() / ".Stand.tmp";
    std::filesystem::create_symlink(victim, planted);

    const std::string path = ExtractProjectResource(tmp.folder(), ".Stand.tmp", project, prompts);
    EXPECT_EQ(path, planted.string());
    EXPECT_EQ(ReadBytes(victim), "do not touch");
    EXPECT_FALSE(std::filesystem::is_symlink(planted));
    EXPECT_EQ(ReadBytes(planted), project);
    struct stat st {};
    ASSERT_EQ(::stat(planted.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // An older read-only copy is replaced as well.
    ::chmod(planted.c_str(), 0400);
    EXPECT_EQ(ExtractProjectResource(tmp.folder(), ".Stand.tmp", "<Project/>", prompts), planted.string());
    EXPECT_EQ(ReadBytes(planted), "<Project/>");
    EXPECT_TRUE(prompts.texts.empty());

    // A folder in the way, or a folder that does not exist: the message, no path.
    std::filesystem::create_directory(tmp.path() / ".Dir.tmp");
    EXPECT_EQ(ExtractProjectResource(tmp.folder(), ".Dir.tmp", project, prompts), "");
    EXPECT_EQ(ExtractProjectResource(tmp.folder() + "no/", ".Stand.tmp", project, prompts), "");
    EXPECT_EQ(prompts.texts, (std::vector<std::string>{kCreateFileError + tmp.folder() + ".Dir.tmp",
                                                       kCreateFileError + tmp.folder() + "no/.Stand.tmp"}));
    // No half-written files are left behind.
    int parts = 0;
    for (const auto& entry : std::filesystem::directory_iterator(tmp.path()))
        if (entry.path().extension() == ".part") ++parts;
    EXPECT_EQ(parts, 0);
}

TEST(CompiledStart, WhatAKilledInstanceLeftIsRemoved) {
    TempFolder tmp;
    for (const char* name : {".Stand.tmp", "..Stand.tmp.0123456789ab.part", "..Stand.tmp.short.part",
                             "..Other.tmp.0123456789ab.part", "Stand.tmp"})
        WriteBytes(tmp.path() / name, "x");
    RemoveStaleExtraction(tmp.path(), "Stand");
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(tmp.path())) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"..Other.tmp.0123456789ab.part", "..Stand.tmp.short.part", "Stand.tmp"}));
}

TEST(CompiledStart, TheWindowFitsTheScreen) {
    const struct {
        std::int32_t width, height;
        int expectedWidth, expectedHeight;
    } cases[] = {
        {640, 480, 640, 480},
        {2147483647, 2147483647, 1920, 1080},
        {0, -5, kMinWindowSide, kMinWindowSide},
        {-2147483647 - 1, 3000, kMinWindowSide, 1080},
    };
    for (const auto& c : cases) {
        const WindowSize size = BoundWindowSize(c.width, c.height, 1920, 1080);
        EXPECT_EQ(size.width, c.expectedWidth) << c.width;
        EXPECT_EQ(size.height, c.expectedHeight) << c.height;
    }
}

TEST(InstanceLock, OneInstancePerProgramName) {
    TempFolder tmp;
    InstanceLock first;
    ASSERT_EQ(first.Acquire(tmp.path(), "Stand.exe"), InstanceLock::Result::Acquired);
    InstanceLock second;
    EXPECT_EQ(second.Acquire(tmp.path(), "Stand.exe"), InstanceLock::Result::Taken);
    EXPECT_FALSE(second.held());
    InstanceLock copy;
    EXPECT_EQ(copy.Acquire(tmp.path(), "Stand copy.exe"), InstanceLock::Result::Acquired);

    // A child process is refused too while the lock is held.
    const pid_t child = ::fork();
    if (child == 0) {
        InstanceLock other;
        ::_exit(other.Acquire(tmp.path(), "Stand.exe") == InstanceLock::Result::Taken ? 0 : 1);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    first.Release();
    EXPECT_FALSE(std::filesystem::exists(tmp.path() / ".Stand.exe.lock"));  // a released lock leaves no file
    EXPECT_EQ(second.Acquire(tmp.path(), "Stand.exe"), InstanceLock::Result::Acquired);
    EXPECT_EQ(InstanceLock().Acquire(tmp.path() / "missing", "Stand.exe"), InstanceLock::Result::Unavailable);

    // A holder that is killed leaves its lock file; the next instance takes it over.
    second.Release();
    const pid_t killed = ::fork();
    if (killed == 0) {
        InstanceLock held;
        held.Acquire(tmp.path(), "Stand.exe");
        ::_exit(held.held() ? 0 : 1);  // no release
    }
    ::waitpid(killed, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(std::filesystem::exists(tmp.path() / ".Stand.exe.lock"));
    InstanceLock next;
    EXPECT_EQ(next.Acquire(tmp.path(), "Stand.exe"), InstanceLock::Result::Acquired);
    next.Release();
    EXPECT_FALSE(std::filesystem::exists(tmp.path() / ".Stand.exe.lock"));

    EXPECT_TRUE(IsDesignerProgramName("Corvane.exe"));
    EXPECT_TRUE(IsDesignerProgramName("Corvane"));
    EXPECT_FALSE(IsDesignerProgramName("corvane.exe"));
}

}  // namespace
}  // namespace orv::compile

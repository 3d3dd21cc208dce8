/*
 * Tests the start of the program from its command line to a running project, mostly against real
 * files in a folder of the test's own. A typical test writes a program file with a payload, builds
 * a CCorvane2App over it and calls DetectStartMode, then InitInstance, then ExitInstance, the
 * order RunHost uses. No message loop runs here, so posted messages are delivered by hand with
 * processPostedMessages, and the start timer's handler is called directly. Results are read from
 * the model, the frame, the settings store and the texts that the recording prompts collected.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <dlfcn.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "host/app/application.h"
#include "host/app/hugepageheap.h"
#include "host/app/startup.h"
#include "host/app/tests/filedialog.h"
#include "host/app/tests/programtest.h"
#include "host/compile/payload.h"
#include "host/pages/pagearea.h"
#include "host/ribbon/framecommands.h"
#include "platform/com/class_registry.h"
#include "platform/dataserver/process_stand.h"
#include "platform/dataserver/stand.h"
#include "platform/registry/store.h"
#include "platform/win/window.h"

namespace orv::app {
namespace {

using orv::com::Variant;
using namespace orv::app::testing;

// GoogleTest builds a new fixture for each test, so the model and the prompts start fresh. Inside
// orv::app the name testing means orv::app::testing, which is why GoogleTest's own PrintToString
// is written with a leading ::.
class AppTest : public testing::ProgramTest {
protected:
    // Keeps the texts of the boxes in order, so a test can check what the user would have been
    // told without a box waiting for an answer.
    RecordingPrompts prompts;
};

// The expected values stand in the order file name, unregister, embedding, automation. A switch
// may begin with a slash or a dash, and the first argument that is no switch becomes the project:
// "-Automation a.cvp b.cvp" gives a.cvp. An unknown word with a slash counts as a path, since
// paths here begin with one too.
TEST(CommandLine, SwitchesAndTheProjectFile) {
    const struct {
        std::vector<std::string> args;
        CommandLineInfo expect;
    } cases[] = {
        {{}, {}},
        {{"/home/ann/Stand.cvp"}, {"/home/ann/Stand.cvp", false, false, false}},
        {{"/Unregserver"}, {"", true, false, false}},
        {{"-unregister"}, {"", true, false, false}},
        {{"/Embedding"}, {"", false, true, false}},
        {{"-Automation", "a.cvp", "b.cvp"}, {"a.cvp", false, false, true}},
        {{"/unknown"}, {"/unknown", false, false, false}},
    };
    for (const auto& c : cases) {
        const CommandLineInfo info = ParseCommandLine(c.args);
        const std::string what = c.args.empty() ? "(none)" : c.args.front();
        EXPECT_EQ(info.fileName, c.expect.fileName) << what;
        EXPECT_EQ(info.unregister, c.expect.unregister) << what;
        EXPECT_EQ(info.embedding, c.expect.embedding) << what;
        EXPECT_EQ(info.automation, c.expect.automation) << what;
    }
}

// The expected value is the tunables text for a second start, and nullopt means that the program
// goes on as it is. The word in brackets is the mode the kernel has in force, and only madvise
// asks for a restart. Settings already there are kept: check=3 comes first and hugetlb=1 is added
// after a colon. Because a hugetlb entry of any value gives nullopt, the restarted program does
// not start itself again and again.
TEST(HugePageHeap, TheProgramStartsAgainOnlyWhenThatGainsHugePages) {
    const struct {
        const char* tunables;
        const char* system;
        std::optional<std::string> expect;
    } cases[] = {
        {nullptr, "always [madvise] never\n", "glibc.malloc.hugetlb=1"},
        {"glibc.malloc.check=3", "always [madvise] never\n", "glibc.malloc.check=3:glibc.malloc.hugetlb=1"},
        {"", "always [madvise] never\n", "glibc.malloc.hugetlb=1"},
        // Set already (to 0 on purpose, or by the first start): as it is.
        {"glibc.malloc.hugetlb=0", "always [madvise] never\n", std::nullopt},
        {"glibc.malloc.hugetlb=1", "always [madvise] never\n", std::nullopt},
        // Huge pages always given, never given, or no such setting.
        {nullptr, "[always] madvise never\n", std::nullopt},
        {nullptr, "always madvise [never]\n", std::nullopt},
        {nullptr, "", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HugePageTunables(c.tunables, c.system), c.expect) << (c.tunables ? c.tunables : "(unset)") << " / " << c.system;
}

TEST_F(AppTest, TheOutsideControlsOfTheProgramFolderAreRegisteredAtStartTheGridAndTheSerialPortAmongThem) {
    // A store of the test's own: nothing registered yet.
    orv::registry::Store::instance().deleteKey(orv::registry::kClassesKey);
    // With the classes key deleted just before, whatever the registry finds below was put there by
    // this call.
    RegisterOutsideControls(CONTROLS_FOLDER);
    orv::com::ClassRegistry registry;
    // Six of the twelve classes in the start-up table are looked up: the four controls of the
    // shell, the grid and the serial port.
    for (const char* text : {orv::shell::kServerControlClsid, orv::shell::kUnitControlClsid,
                             orv::shell::kPathControlClsid, orv::shell::kLogControlClsid,
                             "{6262D3A0-531B-11CF-91F6-C2863C385E30}", "{648A5600-2C6E-101B-82B6-000000000014}"}) {
        orv::com::Guid clsid;
        ASSERT_EQ(orv::com::clsidFromString(text, clsid), orv::com::S_OK);
        const auto info = registry.find(clsid);
        // An ASSERT, because the next line reads through info.
        ASSERT_TRUE(info) << text;
        EXPECT_TRUE(std::filesystem::is_regular_file(info->file)) << text;
    }
}

// Registering has to leave three ways to the class: by its id, by the name "Corvane2.Document" and
// through the type library, version 2.0. Unregistering is then checked on the class and on the
// type library, so that neither stays behind alone.
TEST_F(AppTest, AutomationClassIsRegisteredAndRemoved) {
    const auto file = root() / "Corvane";
    ASSERT_TRUE(RegisterAutomationServer(file));
    orv::com::ClassRegistry registry;
    orv::com::Guid clsid, libid;
    ASSERT_EQ(orv::com::clsidFromString(kDocumentClsid, clsid), orv::com::S_OK);
    ASSERT_EQ(orv::com::clsidFromString(kTypeLibId, libid), orv::com::S_OK);
    const auto info = registry.find(clsid);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->progId, "Corvane2.Document");
    EXPECT_EQ(info->file, file);
    EXPECT_EQ(info->typeLib, libid);
    EXPECT_EQ(registry.clsidFromProgId("Corvane2.Document"), clsid);
    EXPECT_TRUE(registry.typeLibRegistered(libid, 2, 0));

    EXPECT_TRUE(UnregisterAutomationServer());
    EXPECT_FALSE(registry.find(clsid));
    EXPECT_FALSE(registry.typeLibRegistered(libid, 2, 0));
}

TEST_F(AppTest, DocumentAnswersICorvane2AndHandsProjectsToTheFrame) {
    orv::com::Ref<CCorvane2Doc> doc(new CCorvane2Doc(model));
    QWidget window;
    doc->SetMainWindow(&window);
    Variant result;
    // Id 1 succeeds and leaves the window hidden; id 2 shows it maximised. Both are called without
    // arguments.
    EXPECT_EQ(doc->invoke(1, orv::com::DISPATCH_METHOD, {}, &result), orv::com::S_OK);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(doc->invoke(2, orv::com::DISPATCH_METHOD, {}, &result), orv::com::S_OK);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);

    // Without a frame the path is only kept.
    EXPECT_TRUE(doc->OnOpenDocument("/Work/Stand.cvp"));
    EXPECT_EQ(model.projectPath, "/Work/Stand.cvp");
}

// The payload decides the start mode: a program file that carries the designer marker starts as
// the designer, with a ribbon, and takes its project from the command line.
TEST_F(AppTest, DesignerStartsWithTheRibbonAndOpensTheCommandLineProject) {
    const auto file = root() / "Stand.cvp";
    writeBytes(file, project("{00000000-0000-0000-0000-000000000001}", "Первая"));
    const auto designer = program("Corvane", std::string(orv::compile::kDesignerMarker));
    CCorvane2App app(model, prompts, designer, {file.string()});
    ASSERT_TRUE(app.DetectStartMode());
    EXPECT_FALSE(app.startup().compiledProject);
    ASSERT_TRUE(app.InitInstance()) << ::testing::PrintToString(prompts.texts);
    EXPECT_TRUE(app.frame()->ribbon());
    EXPECT_EQ(model.projectPath, file.string());
    // The path is in the model as soon as InitInstance returns, but the page is looked for after
    // the posted messages have been delivered, since opening a project goes through a message to
    // the frame.
    orv::win::processPostedMessages();
    ASSERT_EQ(model.pages.size(), 1u);
    EXPECT_EQ(model.pages[0].name, "Первая");
    EXPECT_FALSE(model.running);
    EXPECT_FALSE(model.compiledStarted);
    // The start registered the automation class with this program file.
    orv::com::Guid clsid;
    orv::com::clsidFromString(kDocumentClsid, clsid);
    EXPECT_EQ(orv::com::ClassRegistry().find(clsid)->file, designer);
    app.ExitInstance();
}

// The class is registered first, so there is something to remove. InitInstance returning false is
// no failure here: it tells the caller not to enter the message loop.
TEST_F(AppTest, UnregisterSwitchRemovesTheClassAndEnds) {
    ASSERT_TRUE(RegisterAutomationServer(root() / "Corvane"));
    CCorvane2App app(model, prompts, program("Corvane", std::string(orv::compile::kDesignerMarker)), {"/Unregserver"});
    ASSERT_TRUE(app.DetectStartMode());
    EXPECT_FALSE(app.InitInstance());
    orv::com::Guid clsid;
    orv::com::clsidFromString(kDocumentClsid, clsid);
    EXPECT_FALSE(orv::com::ClassRegistry().find(clsid));
}

// A program file whose payload is a project starts as that compiled project. The name comes from
// the file: Pump.exe gives "Pump", and the project is written out as .Pump.tmp in the
// configuration folder, byte for byte as carried. DetectStartMode does this much alone, before any
// frame exists; the window size of 640 by 480 is read from the project too.
TEST_F(AppTest, CompiledProgramOpensAndRunsItsProjectFromTheStartTimer) {
    const std::string carried = project("{00000000-0000-0000-0000-00000000000A}", "Стенд");
    CCorvane2App app(model, prompts, program("Pump.exe", carried), {});
    ASSERT_TRUE(app.DetectStartMode());
    const auto& s = app.startup();
    ASSERT_TRUE(s.compiledProject);
    EXPECT_EQ(s.programName, "Pump");
    EXPECT_EQ(s.extractedProjectPath, (configFolder() / ".Pump.tmp").string());
    EXPECT_EQ(readBytes(s.extractedProjectPath), carried);
    EXPECT_TRUE(s.asDialog);
    EXPECT_EQ(s.compiledWidth, 640);
    EXPECT_EQ(s.compiledHeight, 480);

    ASSERT_TRUE(app.InitInstance()) << ::testing::PrintToString(prompts.texts);
    CCorvaneFrame* frame = app.frame();
    EXPECT_FALSE(frame->ribbon());   // a compiled program has no menu
    EXPECT_FALSE(frame->splash());
    // Stands in for the timer's tick. It marks the project as started and sets its path; the pages
    // and the running state are checked once the posted messages are through.
    frame->OnStartTimer();
    EXPECT_TRUE(model.compiledStarted);
    EXPECT_EQ(model.projectPath, s.extractedProjectPath);
    EXPECT_EQ(frame->compiledProjectFile(), s.extractedProjectPath);
    orv::win::processPostedMessages();
    ASSERT_EQ(model.pages.size(), 1u);
    EXPECT_EQ(model.pages[0].name, "Стенд");
    EXPECT_TRUE(model.running);
    // The run command does not stop a started compiled project.
    frame->runCommand().OnRunStop();
    EXPECT_TRUE(model.running);
    EXPECT_TRUE(prompts.texts.empty()) << ::testing::PrintToString(prompts.texts);
    app.ExitInstance();
}

// A compiled program that saves its configuration prefers the saved file at the next start,
// provided the project id in it equals the carried one. With equal ids the page "Сохранённая" is
// opened from the .ccfg file; with the id ending in FF the program falls back to the project it
// carries and shows "Из программы".
TEST_F(AppTest, SavedConfigurationIsOpenedOnlyForTheSameProject) {
    const std::string guid = "{00000000-0000-0000-0000-00000000000B}";
    for (const bool sameProject : {true, false}) {
        SCOPED_TRACE(sameProject ? "same project" : "another project");
        // A model for each pass, so the pages of the first pass cannot be counted in the second.
        CCommon m;
        CCorvane2App app(m, prompts, program("Mixer.exe", project(guid, "Из программы", true)), {});
        ASSERT_TRUE(app.DetectStartMode());
        ASSERT_TRUE(app.startup().saveConfigOnClose);
        ASSERT_TRUE(app.InitInstance());
        CCorvaneFrame* frame = app.frame();
        // The file's name contains the frame's configuration number, so it can be asked for only
        // after InitInstance. It then has to be written before OnStartTimer, which picks the
        // project to open.
        const std::string saved = frame->ConfigurationFile();
        EXPECT_EQ(saved, configFolder().string() + "/Mixer" + std::to_string(frame->configurationNumber()) + ".ccfg");
        writeBytes(saved, project(sameProject ? guid : "{00000000-0000-0000-0000-0000000000FF}", "Сохранённая", true));
        frame->OnStartTimer();
        orv::win::processPostedMessages();
        EXPECT_EQ(m.projectPath, sameProject ? saved : app.startup().extractedProjectPath);
        ASSERT_EQ(m.pages.size(), 1u);
        EXPECT_EQ(m.pages[0].name, sameProject ? "Сохранённая" : "Из программы");
        app.ExitInstance();
        // Removed after ExitInstance, so the next pass begins without the file of this one.
        std::filesystem::remove(saved);
    }
}

// The check for a running instance belongs to DetectStartMode: the first application gets no
// further than that and already keeps the second one out. It stays alive to the end of the test,
// so its claim on the name holds throughout.
TEST_F(AppTest, ASecondStartOfTheSameCompiledProgramIsRefused) {
    const std::string carried = project("{00000000-0000-0000-0000-00000000000C}", "P");
    const auto first = program("Line.exe", carried);
    CCorvane2App running(model, prompts, first, {});
    ASSERT_TRUE(running.DetectStartMode());

    // A model and prompts apart from the first application's, so the refusal can be told from
    // anything the running one might say.
    CCommon other;
    RecordingPrompts otherPrompts;
    CCorvane2App again(other, otherPrompts, first, {});
    EXPECT_FALSE(again.DetectStartMode());
    EXPECT_EQ(otherPrompts.texts, std::vector<std::string>{orv::compile::kSecondInstance});

    // A copy under another name starts beside it; so does the designer's own name.
    CCorvane2App copy(other, otherPrompts, program("Line copy.exe", carried), {});
    EXPECT_TRUE(copy.DetectStartMode());
    EXPECT_TRUE(copy.startup().compiledProject);
    // Carries a project like the others, yet a second start under the name Corvane is let through,
    // so several designers can be open together.
    CCorvane2App designerName(other, otherPrompts, program("Corvane", carried), {});
    EXPECT_TRUE(designerName.DetectStartMode());
    CCorvane2App designerAgain(other, otherPrompts, root() / "Corvane", {});
    EXPECT_TRUE(designerAgain.DetectStartMode());
    // Still the one text from the refused start: none of the later four applications added a box.
    EXPECT_EQ(otherPrompts.texts.size(), 1u);
}

// Two things are checked together: a window size no screen can hold, and files left in the
// configuration folder. DetectStartMode reports the size unchanged, and the frame is cut to the
// screen's free area by the end of InitInstance, with its width no smaller than kMinWindowSide.
TEST_F(AppTest, ACompiledProgramFitsTheScreenAndClearsWhatAKilledInstanceLeft) {
    std::string carried = project("{00000000-0000-0000-0000-00000000000D}", "P");
    const std::string size = "CX=\"640\" CY=\"480\"";
    // Relies on the helper writing exactly this size text: if it is not found, replace throws
    // out_of_range and the test fails at once.
    carried.replace(carried.find(size), size.size(), "CX=\"2147483647\" CY=\"2147483647\"");
    // A killed instance left its project and an unfinished new one.
    std::filesystem::create_directories(configFolder());
    writeBytes(configFolder() / ".Huge.tmp", "left by a killed instance");
    writeBytes(configFolder() / "..Huge.tmp.0123456789ab.part", "half written");
    writeBytes(configFolder() / "..Other.tmp.0123456789ab.part", "another program's");

    CCorvane2App app(model, prompts, program("Huge.exe", carried), {});
    ASSERT_TRUE(app.DetectStartMode());
    EXPECT_EQ(app.startup().compiledWidth, 2147483647);  // as the project says
    // The old .Huge.tmp did not block the start and now holds the carried project.
    EXPECT_EQ(readBytes(configFolder() / ".Huge.tmp"), carried);
    EXPECT_FALSE(std::filesystem::exists(configFolder() / "..Huge.tmp.0123456789ab.part"));
    // Leftovers are matched by program name: the unfinished file of Huge is gone, while the one
    // that belongs to Other is not this program's to delete.
    EXPECT_TRUE(std::filesystem::exists(configFolder() / "..Other.tmp.0123456789ab.part"));

    ASSERT_TRUE(app.InitInstance()) << ::testing::PrintToString(prompts.texts);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(app.frame()->width(), screen.width());
    EXPECT_LE(app.frame()->height(), screen.height());
    EXPECT_GE(app.frame()->width(), orv::compile::kMinWindowSide);
    app.ExitInstance();
}

// A damaged store must cost only the lines that cannot be read. Two good keys are written, three
// bad lines are put among them, and both keys must still give their values after the box was
// shown.
TEST_F(AppTest, ADamagedSettingsFileIsReportedInABoxAtStartAndKeepsWhatReads) {
    const auto file = root() / "store" / "settings.reg";
    {
        // The inner block ends this store before its file is read and changed behind its back.
        orv::registry::Store store(file);
        ASSERT_TRUE(store.setString("HKEY_CLASSES_ROOT\\CLSID\\{A}\\InprocServer32", "", "/lib/libA.so"));
        ASSERT_TRUE(store.setString("HKEY_CLASSES_ROOT\\CLSID\\{B}\\InprocServer32", "", "/lib/libB.so"));
    }
    std::string text = readBytes(file);
    // Goes in right at the start of a line that opens a section, so no good line is split. The
    // three lines are junk bytes, a section name made of a control character and a dword that is
    // not a number, which is the count of 3 in the box.
    text.insert(text.find("\n[") + 1, std::string("\x01\x02 junk \xFF\n[\x03]\n\"v\"=dword:zz\n"));
    writeBytes(file, text);

    orv::registry::Store store(file);
    CheckSettingsStore(prompts, store);
    ASSERT_EQ(prompts.texts.size(), 1u);
    EXPECT_NE(prompts.texts[0].find("Файл настроек повреждён: " + file.string()), std::string::npos) << prompts.texts[0];
    EXPECT_NE(prompts.texts[0].find("Не прочитано строк: 3"), std::string::npos) << prompts.texts[0];
    // The box also has to name the copy set aside; only the beginning of that name is checked.
    EXPECT_NE(prompts.texts[0].find(file.string() + ".corrupt"), std::string::npos) << prompts.texts[0];
    EXPECT_EQ(store.getString("HKEY_CLASSES_ROOT\\CLSID\\{A}\\InprocServer32", ""), "/lib/libA.so");
    EXPECT_EQ(store.getString("HKEY_CLASSES_ROOT\\CLSID\\{B}\\InprocServer32", ""), "/lib/libB.so");

    // The next start finds the store sound and says nothing.
    prompts.texts.clear();
    CheckSettingsStore(prompts, store);
    EXPECT_TRUE(prompts.texts.empty());
    // A store that is no file is named in the box, and left alone.
    orv::registry::Store device("/dev/zero");
    CheckSettingsStore(prompts, device);
    ASSERT_EQ(prompts.texts.size(), 1u);
    EXPECT_NE(prompts.texts[0].find("не является обычным файлом: /dev/zero"), std::string::npos) << prompts.texts[0];
}

// A second Store over the same file plays another process. The first read finds nothing, and that
// answer must hold until the event loop begins a new turn, even though the value is in the file by
// then.
TEST_F(AppTest, TheProgramsStoreLooksAtItsFileOncePerTurnOfTheEventLoop) {
    const auto file = root() / "store" / "settings.reg";
    orv::registry::Store store(file);
    const QMetaObject::Connection following = FollowSettingsOncePerTurn(store);
    ASSERT_TRUE(following);
    EXPECT_FALSE(store.getString("K", "v"));
    orv::registry::Store otherProcess(file);
    ASSERT_TRUE(otherProcess.setString("K", "v", "x"));
    EXPECT_FALSE(store.getString("K", "v"));  // within the turn: as it was
    // The loop's next turn: the change is seen.
    QTimer::singleShot(0, [] {});
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(store.getString("K", "v"), "x");
    // The connection holds a reference to the local store, and the dispatcher lives on after this
    // test, so the link has to be cut before the store goes.
    QObject::disconnect(following);
}

// The border lies between 15 and 16 bytes of payload. With 16 bytes the program counts as compiled
// even if they are no project: one box reports the XML error and the window falls back to 498 by
// 400. With 15 it does not count as compiled and no second box appears.
TEST_F(AppTest, GarbagePayloadStartsCompiledWithDefaults) {
    CCorvane2App app(model, prompts, program("Odd.exe", "0123456789abcdef"), {});
    ASSERT_TRUE(app.DetectStartMode());
    EXPECT_TRUE(app.startup().compiledProject);
    EXPECT_EQ(prompts.texts, std::vector<std::string>{orv::compile::kXmlOpenError});
    EXPECT_EQ(app.startup().compiledWidth, 498);
    EXPECT_EQ(app.startup().compiledHeight, 400);

    CCorvane2App short15(model, prompts, program("Short.exe", "0123456789abcde"), {});
    ASSERT_TRUE(short15.DetectStartMode());
    EXPECT_FALSE(short15.startup().compiledProject);
    EXPECT_EQ(prompts.texts.size(), 1u);
}

}  // namespace
}  // namespace orv::app

namespace orv::app {
namespace {

// Twelve projects are added to a list that holds ten, newest first, so P1 and P2 fall out. Adding
// P5 again moves it to the top: P5, P12, P11 and so on down to P6, then P4 and P3. The stored
// names count from 1, so File1 is entry 0 and File10 is entry 9.
TEST_F(AppTest, RecentProjectsAreKeptInTheProfile) {
    RecentProjectList list;
    for (int i = 1; i <= 12; ++i) list.Add("/Work/P" + std::to_string(i) + ".cvp");
    list.Add("/Work/P5.cvp");  // again: to the top, not twice
    ASSERT_EQ(list.entries().size(), 10u);
    EXPECT_EQ(list.entries()[0], "/Work/P5.cvp");
    EXPECT_EQ(list.entries()[1], "/Work/P12.cvp");
    EXPECT_EQ(list.entries()[9], "/Work/P3.cvp");
    list.WriteList();
    orv::registry::Profile profile;
    EXPECT_EQ(profile.getString("Last Projects", "File1"), "/Work/P5.cvp");
    EXPECT_EQ(profile.getString("Last Projects", "File10"), "/Work/P3.cvp");

    // A second list filled from the profile alone shows that the order survives being written and
    // read back.
    RecentProjectList read;
    read.ReadList();
    EXPECT_EQ(read.entries(), list.entries());

    // Menu texts are shortened from the middle: the root and the file name stay, and the folders
    // between become dots, with the path's own kind of slash. A path that is short enough stays
    // whole, and a file name too long by itself is shown without its folder. The list runs newest
    // first, so text 0 belongs to the path added last; an index past the end gives an empty text.
    RecentProjectList names;
    for (const char* path : {"/home/ann/projects/measurement/stands/Pump.cvp", "D:\\Work\\Stands\\Old\\Archive\\Line.cvp",
                             "/Work/P1.cvp", "/home/ann/a-very-long-project-name-for-the-pump-stand.cvp"})
        names.Add(path);
    EXPECT_EQ(names.MenuText(0), "a-very-long-project-name-for-the-pump-stand.cvp");
    EXPECT_EQ(names.MenuText(1), "/Work/P1.cvp");
    EXPECT_EQ(names.MenuText(2), "D:\\...\\Line.cvp");
    EXPECT_EQ(names.MenuText(3), "/home/.../Pump.cvp");
    EXPECT_EQ(names.MenuText(4), "");
}

TEST_F(AppTest, NewPageAndComponentHelp) {
    CCorvane2App app(model, prompts, program("Corvane", std::string(orv::compile::kDesignerMarker)), {});
    ASSERT_TRUE(app.DetectStartMode());
    ASSERT_TRUE(app.InitInstance());
    app.frame()->commands().OnNewPage();  // the frame's command 57600
    ASSERT_EQ(model.pages.size(), 1u);
    // A running project must not get new pages: the count stays at 1 after OnFileNew.
    model.running = true;
    app.OnFileNew();
    EXPECT_EQ(model.pages.size(), 1u);
    model.running = false;

    std::vector<std::string> shown;
    // Takes the place of the real viewer and collects the parameter it would have been given.
    app.SetHelpViewer([&](const std::string& parameter) { shown.push_back(parameter); });
    // Help needs a real component: neither a selection holding kNoIndex nor an empty one may reach
    // the viewer.
    model.selection = {kNoIndex};
    app.OnComponentHelp();
    model.selection.clear();
    app.OnComponentHelp();
    EXPECT_TRUE(shown.empty());

    model.components.emplace_back();
    // The help topic is the component's program id with its dots turned into underscores:
    // ORV.Multiplication.1 becomes ORV_Multiplication_1.htm inside Help.chm.
    model.components.back().progId = "ORV.Multiplication.1";
    model.selection = {std::int32_t(model.components.size() - 1)};
    app.OnComponentHelp();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], orv::shell::HostFolders::process().scada + "Help/Help.chm::ORV_Multiplication_1.htm");
    // The folder is joined as it is given, so it has to end with a slash.
    EXPECT_EQ(CCorvane2App::HelpParameter("/opt/corvane/scada/", "ORV_Sum_1"),
              "/opt/corvane/scada/Help/Help.chm::ORV_Sum_1.htm");
    app.ExitInstance();
}

}  // namespace
}  // namespace orv::app

namespace orv::app {
namespace {

// Drives the frame's commands with a designer project open: the status line, run and stop, the
// compile option, and a Save As that the user cancels. The steps build on one another, so their
// order matters.
TEST_F(AppTest, FrameCommandsReachTheProgram) {
    const auto file = root() / "Proj.cvp";
    writeBytes(file, project("{00000000-0000-0000-0000-00000000000D}", "Цех"));
    CCorvane2App app(model, prompts, program("Corvane", std::string(orv::compile::kDesignerMarker)), {file.string()});
    ASSERT_TRUE(app.DetectStartMode());
    ASSERT_TRUE(app.InitInstance());
    orv::win::processPostedMessages();
    CCorvaneFrame* frame = app.frame();
    ASSERT_EQ(model.pages.size(), 1u);

    // The status line counts what the design view drew last.
    model.drawnComponents = 7;
    model.drawnLinks = 3;
    frame->commands().UpdateStatusLine();
    EXPECT_TRUE(frame->progress().rememberedText().startsWith(
        QString::fromUtf8("Количество компонетов = 7; соединительных линий = 3.")));

    // Run and stop through the frame's command.
    frame->commands().OnRunStop();
    EXPECT_TRUE(model.running);
    frame->commands().OnRunStop();
    EXPECT_FALSE(model.running);

    // With the compile option on, Run saves the project and builds the program beside it instead.
    std::vector<std::string> asked;
    // Answers the question about starting the built program with no. The outcome is therefore
    // Declined although the program file was written, and the text is kept to check the path in
    // it.
    frame->SetCompileQuestion([&](const std::string& text, const std::string&) {
        asked.push_back(text);
        return false;
    });
    // Turns the compile option on and builds nothing yet; the next OnRunStop does the building.
    frame->commands().OnCompile();
    ASSERT_TRUE(frame->compileOption());
    frame->commands().OnRunStop();
    EXPECT_FALSE(model.running);
    EXPECT_EQ(frame->lastCompileOutcome(), orv::compile::CompileOutcome::Declined);
    const auto built = root() / "Proj.exe";
    ASSERT_EQ(asked, std::vector<std::string>{"Подготовлен исполняемый модуль программы: " + built.string() +
                                              ", Запустить программу?"});
    std::string payload;
    // The payload read back from Proj.exe must equal the project file byte for byte, which is what
    // lets the built program open it later.
    ASSERT_EQ(orv::compile::ReadPayload(built, payload), orv::compile::PayloadStatus::Ok);
    EXPECT_EQ(payload, readBytes(file));

    // An untitled project whose Save As is cancelled builds nothing and does not run.
    std::filesystem::remove(built);
    model.projectPath.clear();
    // Has to be arranged before the command, because the file dialog comes up inside OnRunStop and
    // the test gets no turn of its own until it is closed.
    WhenFileDialogShows([](QFileDialog& dialog) { dialog.reject(); });
    frame->commands().OnRunStop();
    EXPECT_FALSE(model.running);
    EXPECT_EQ(frame->lastCompileOutcome(), orv::compile::CompileOutcome::Declined);  // unchanged: no build
    EXPECT_FALSE(std::filesystem::exists(built));
    // No second question was asked, which confirms that the cancelled save stopped the command
    // before the build.
    EXPECT_EQ(asked.size(), 1u);
    app.ExitInstance();
}

}  // namespace
}  // namespace orv::app

namespace orv::app {
namespace {

// A failed open must leave the current project untouched, with its unsaved changes. Three kinds of
// bad file are tried one after another on the same open project, so each pass also shows that the
// one before did no harm. A good file at the end shows that opening still works.
TEST_F(AppTest, OpeningAFileTheLoaderCannotReadKeepsTheOpenProject) {
    // The open project: two pages, the second not shown at the start.
    const auto file = root() / "Open.cvp";
    std::string twoPages = project("{00000000-0000-0000-0000-00000000000E}", "Стенд");
    // Placed before the closing tag, so the page becomes the second one in the project.
    twoPages.insert(twoPages.find("</Project>"), "  <Page name=\"Пульт\" StartVisibility=\"False\"/>\n");
    writeBytes(file, twoPages);
    CCorvane2App app(model, prompts, program("Corvane", std::string(orv::compile::kDesignerMarker)), {file.string()});
    ASSERT_TRUE(app.DetectStartMode());
    ASSERT_TRUE(app.InitInstance());
    orv::win::processPostedMessages();
    CCorvaneFrame* frame = app.frame();
    ASSERT_EQ(model.pages.size(), 2u);
    ASSERT_EQ(model.pages[0].name, "Стенд");
    // The user's unsaved work: a component record.
    model.components.emplace_back();
    model.components.back().progId = "ORV.Sum.1";
    prompts.texts.clear();

    writeBytes(root() / "Broken.cvp", "<?xml version=\"1.0\"?>\n<Project><Page name=\"x\">");
    writeBytes(root() / "Empty.cvp", "");
    const struct {
        const char* name;
        std::filesystem::path path;
    } unreadable[] = {
        {"missing", root() / "Missing.cvp"},
        {"not well-formed", root() / "Broken.cvp"},
        {"empty", root() / "Empty.cvp"},
    };
    for (const auto& c : unreadable) {
        SCOPED_TRACE(c.name);
        // Emptied for each pass, so the count of one box below belongs to this file alone.
        prompts.texts.clear();
        // An open is asked for in two steps: the path goes into the model, then the message to the
        // frame makes it load. The path must be set first, because the message carries none.
        model.projectPath = c.path.string();
        orv::win::PostMessage(frame->handle(), orv::shell::WM_ORV_OPEN_PROJECT, 0, 0);
        orv::win::processPostedMessages();
        // Both pages and the added component must still be there, so the loader may not clear the
        // model before it knows that the new file can be read.
        ASSERT_EQ(model.pages.size(), 2u);
        EXPECT_EQ(model.pages[0].name, "Стенд");
        EXPECT_EQ(model.pages[1].name, "Пульт");
        ASSERT_EQ(model.components.size(), 1u);
        EXPECT_EQ(model.components[0].progId, "ORV.Sum.1");
        ASSERT_EQ(prompts.texts.size(), 1u);
        EXPECT_TRUE(prompts.texts[0].starts_with(ProjectLoader::kXmlError)) << prompts.texts[0];
        // The box names the file that failed, not the project that stays open.
        EXPECT_NE(prompts.texts[0].find(c.path.string()), std::string::npos) << prompts.texts[0];
    }

    // A readable file still replaces the open project.
    const auto other = root() / "Other.cvp";
    writeBytes(other, project("{00000000-0000-0000-0000-00000000000F}", "Цех"));
    prompts.texts.clear();
    model.projectPath = other.string();
    orv::win::PostMessage(frame->handle(), orv::shell::WM_ORV_OPEN_PROJECT, 0, 0);
    orv::win::processPostedMessages();
    ASSERT_EQ(model.pages.size(), 1u);
    EXPECT_EQ(model.pages[0].name, "Цех");
    // The added component is gone, so a good file replaces the old project and is not merged into
    // it.
    EXPECT_TRUE(model.components.empty());
    EXPECT_TRUE(prompts.texts.empty());
    app.ExitInstance();
}

}  // namespace
}  // namespace orv::app

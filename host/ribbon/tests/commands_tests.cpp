// The frame's commands without a frame: the enable and check rules, the
// handlers each id reaches, the window messages, the looks in the settings
// store and the settings the project writer is given.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>

#include "host/model/common.h"
#include "host/persistence/projectwriter.h"
#include "host/ribbon/buildribbon.h"
#include "host/ribbon/commandids.h"
#include "host/ribbon/framecommands.h"
#include "host/ribbon/looks.h"
#include "host/ribbon/ribbonbar.h"
#include "platform/registry/store.h"

using namespace orv::ribbon;

namespace {

class NoPrompts : public PromptService {
public:
    int show(orv::win::HWND, const std::string& text, const std::string& caption, unsigned) override {
        shown.push_back(caption + "|" + text);
        return kIdOk;
    }
    std::vector<std::string> shown;
};

class CommandsTest : public ::testing::Test {
protected:
    CCommon model;
    NoPrompts prompts;
    std::unique_ptr<FrameCommands> commands = std::make_unique<FrameCommands>(model, prompts, FrameMode{});
    CommandTable& table() { return commands->table(); }
    CommandState state(int id) { return table().State(id); }
    void addPage() { model.pages.emplace_back(); }
};

}  // namespace

TEST_F(CommandsTest, FileCommandsAreOfferedByTheirOwnRules) {
    const std::pair<int, CommandSeam FrameSeams::*> files[] = {
        {cmd::kOpen, &FrameSeams::open},          {cmd::kSave, &FrameSeams::save},
        {cmd::kSaveAs, &FrameSeams::saveAs},      {cmd::kMergeProjects, &FrameSeams::merge},
        {cmd::kCloseAllPages, &FrameSeams::closeAll}, {cmd::kCopy, &FrameSeams::copy},
        {cmd::kPaste, &FrameSeams::paste},
    };
    FrameSeams& s = commands->seams();
    for (const auto& [id, member] : files) {
        SCOPED_TRACE(id);
        // Without its work the command is not offered.
        EXPECT_FALSE(state(id).enabled);
        int runs = 0;
        bool offered = false;
        s.*member = {[&runs] { ++runs; }, [&offered] { return offered; }};
        EXPECT_FALSE(state(id).enabled);
        EXPECT_FALSE(table().Execute(id));
        offered = true;
        EXPECT_TRUE(state(id).enabled);
        EXPECT_TRUE(table().Execute(id));
        EXPECT_EQ(runs, 1);
        s.*member = {};
    }
}

TEST_F(CommandsTest, AsDialogAndFullWindowAreExclusiveAndCxCyFollowAsDialog) {
    EXPECT_FALSE(state(cmd::kCx).enabled);
    EXPECT_FALSE(state(cmd::kCy).enabled);
    ASSERT_TRUE(table().Execute(cmd::kAsDialog));
    EXPECT_TRUE(state(cmd::kAsDialog).checked);
    EXPECT_TRUE(state(cmd::kCx).enabled);
    EXPECT_TRUE(state(cmd::kCy).enabled);

    ASSERT_TRUE(table().Execute(cmd::kAsFullWindow));
    EXPECT_TRUE(state(cmd::kAsFullWindow).checked);
    EXPECT_FALSE(state(cmd::kAsDialog).checked);
    EXPECT_FALSE(state(cmd::kCx).enabled);

    ASSERT_TRUE(table().Execute(cmd::kAsDialog));
    EXPECT_TRUE(state(cmd::kAsDialog).checked);
    EXPECT_FALSE(state(cmd::kAsFullWindow).checked);
    EXPECT_FALSE(commands->options().asFullWindowMax);

    // Both set (as a loaded project may have them): neither shows its mark.
    commands->options().asFullWindowMax = true;
    EXPECT_FALSE(state(cmd::kAsDialog).checked);
    EXPECT_FALSE(state(cmd::kAsFullWindow).checked);
}

TEST_F(CommandsTest, EnableAndCheckRules) {
    // No pages: nothing to run, compile or clean.
    EXPECT_FALSE(state(cmd::kRunStop).enabled);
    EXPECT_FALSE(state(cmd::kCompile).enabled);
    EXPECT_FALSE(state(cmd::kDestroyAuxiliary).enabled);
    addPage();
    EXPECT_TRUE(state(cmd::kRunStop).enabled);
    EXPECT_FALSE(state(cmd::kRunStop).checked);
    EXPECT_TRUE(state(cmd::kCompile).enabled);

    // Always disabled, always enabled, cut never.
    EXPECT_FALSE(state(cmd::kProgramFullScreen).enabled);
    EXPECT_FALSE(state(cmd::kPagedFullScreen).enabled);
    EXPECT_TRUE(state(cmd::kExit).enabled);
    EXPECT_TRUE(state(cmd::kDebugMessages).enabled);
    EXPECT_FALSE(state(cmd::kCut).enabled);

    // While running: the mark on Run, and the design-time commands off.
    model.running = true;
    EXPECT_TRUE(state(cmd::kRunStop).checked);
    for (int id : {cmd::kCompile, cmd::kSaveConfiguration,
                   cmd::kCheckConfiguration, cmd::kScrollLines, cmd::kGridLinkage, cmd::kOpcTags,
                   cmd::kDestroyAuxiliary, cmd::kSpare32845, cmd::kPalettePane, cmd::kWatchPane})
        EXPECT_FALSE(state(id).enabled) << id;
    EXPECT_TRUE(state(cmd::kRunStop).enabled);
}

TEST_F(CommandsTest, RunIsNotOfferedToAProgramStartedForAutomation) {
    FrameMode automation;
    automation.automation = true;
    FrameCommands other(model, prompts, automation);
    addPage();
    EXPECT_FALSE(other.table().State(cmd::kRunStop).enabled);
}

TEST_F(CommandsTest, EachCommandReachesItsHandler) {
    std::vector<std::string> reached;
    FrameSeams& s = commands->seams();
    auto note = [&](const char* name) { return [&reached, name] { reached.push_back(name); }; };
    s.newPage = note("newPage");
    s.open = {note("open"), {}};
    s.save = {note("save"), {}};
    s.merge = {note("merge"), {}};
    s.saveAs = {note("saveAs"), {}};
    s.closeAll = {note("closeAll"), {}};
    s.runStop = note("runStop");
    s.copy = {note("copy"), {}};
    s.paste = {note("paste"), {}};
    s.selectAll = note("selectAll");
    s.switchInterface = note("switch");
    s.autoscale = note("autoscale");
    s.help = note("help");
    s.undo = note("undo");
    s.print = {note("print"), {}};
    s.quickPrint = {note("quickPrint"), {}};
    s.printPreview = {note("printPreview"), {}};
    s.showOpcTags = note("opcTags");
    s.destroyAuxiliary = note("auxiliary");
    s.close = note("close");
    s.align = [&](int id) { reached.push_back("align" + std::to_string(id)); };
    s.cyclePane = [&](bool next) { reached.push_back(next ? "nextPane" : "previousPane"); };
    s.compileOptionChanged = [&](bool on) { reached.push_back(on ? "compileOn" : "compileOff"); };
    addPage();
    model.projectPath = "/p/a.cvp";

    const std::pair<int, const char*> cases[] = {
        {cmd::kNewPage, "newPage"},       {cmd::kMergeProjects, "merge"},
        {cmd::kOpen, "open"},             {cmd::kSave, "save"},
        {cmd::kCopy, "copy"},             {cmd::kPaste, "paste"},
        {cmd::kSaveAs, "saveAs"},         {cmd::kCloseAllPages, "closeAll"},
        {cmd::kRunStop, "runStop"},       {cmd::kSelectAll, "selectAll"},
        {cmd::kSwitchInterface, "switch"}, {cmd::kAutoscale, "autoscale"},
        {cmd::kHelp, "help"},             {cmd::kHelpIndex, "help"},
        {cmd::kUndo, "undo"},             {cmd::kPrint, "print"},
        {cmd::kQuickPrint, "quickPrint"}, {cmd::kPrintPreview, "printPreview"},
        {cmd::kOpcTags, "opcTags"},       {cmd::kDestroyAuxiliary, "auxiliary"},
        {cmd::kExit, "close"},            {cmd::kAppExit, "close"},
        {cmd::kAlignLeft, "align32857"},  {cmd::kSpaceVertical, "align32866"},
        {cmd::kNextPane, "nextPane"},     {cmd::kPreviousPane, "previousPane"},
        {cmd::kCompile, "compileOn"},
    };
    for (const auto& [id, name] : cases) {
        reached.clear();
        EXPECT_TRUE(table().Execute(id)) << id;
        EXPECT_EQ(reached, std::vector<std::string>{name}) << id;
    }
}

TEST_F(CommandsTest, WindowMessagesReachTheirHandlers) {
    std::vector<std::string> reached;
    FrameSeams& s = commands->seams();
    s.runStop = [&] { reached.push_back("runStop"); };
    // WM_ORV_COPY comes from the component menu, which offers it only with a selection.
    s.copy = {[&] { reached.push_back("copy"); }, [] { return false; }};
    s.pasteAt = [&](int x, int y) { reached.push_back("pasteAt " + std::to_string(x) + "," + std::to_string(y)); };
    s.close = [&] { reached.push_back("close"); };
    s.opcValue = [&](orv::win::WPARAM w, orv::win::LPARAM l) {
        reached.push_back("opcValue " + std::to_string(w) + "," + std::to_string(l));
    };
    s.opcStarted = [&] { reached.push_back("opcStarted"); };
    s.reorderComponents = [&] { reached.push_back("reorder"); };
    s.fillProjectTree = [&] { reached.push_back("tree"); };

    struct Case {
        orv::win::UINT message;
        orv::win::WPARAM w;
        orv::win::LPARAM l;
        orv::win::LRESULT answer;
        std::vector<std::string> reached;
    };
    const Case cases[] = {
        {1124, 0, 0, 1, {}},
        {1426, 0, 0, 0, {}},
        // The run command is asked for by the program: the button's rule does not apply.
        {1277, 0, 0, 0, {"runStop"}},
        {1278, 0, 0, 0, {"copy"}},
        {1279, 120, 45, 0, {"pasteAt 120,45"}},
        {1281, 0, 0, 0, {"close"}},
        {1284, 7, 9, 0, {"opcValue 7,9"}},
        {1288, 0, 0, 0, {"opcStarted"}},
        {1291, 0, 0, 0, {"reorder"}},
        {1294, 0, 0, 0, {"tree"}},
        // The selection goes to the properties pane; without one nothing happens.
        {1275, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        reached.clear();
        auto answer = commands->OnMessage(c.message, c.w, c.l);
        ASSERT_TRUE(answer.has_value()) << c.message;
        EXPECT_EQ(*answer, c.answer) << c.message;
        EXPECT_EQ(reached, c.reached) << c.message;
    }
    EXPECT_EQ(prompts.shown.size(), 1u);
    EXPECT_NE(prompts.shown[0].find("close by automation"), std::string::npos);
    EXPECT_FALSE(commands->OnMessage(1242, 0, 0).has_value());  // the frame's own map opens projects
    EXPECT_FALSE(commands->OnMessage(0x7777, 0, 0).has_value());
}

TEST_F(CommandsTest, TheChosenLookSurvivesARestart) {
    LoadLook();
    EXPECT_EQ(CurrentLook(), orv::registry::Store::instance().getDword(orv::registry::kProfileKey, kLookValue)
                                 .value_or(kDefaultLook));
    ASSERT_TRUE(table().Execute(217));
    EXPECT_EQ(CurrentLook(), 217);
    EXPECT_TRUE(state(217).checked);
    EXPECT_FALSE(state(215).checked);
    // Another process reading the same store, and this one starting again.
    orv::registry::Store again(orv::registry::Store::instance().path());
    EXPECT_EQ(again.getDword(orv::registry::kProfileKey, "ApplicationLook"), 217u);
    SetCurrentLook(kDefaultLook);
    EXPECT_EQ(LoadLook(), 217);
    FrameCommands restarted(model, prompts, FrameMode{});
    EXPECT_TRUE(restarted.table().State(217).checked);
    table().Execute(kDefaultLook);
}

TEST_F(CommandsTest, ScrollLinesAndGridLinkageLiveInTheProfile) {
    auto& store = orv::registry::Store::instance();
    store.setDword(orv::registry::kProfileKey, "bScrollLines", 0);
    store.setDword(orv::registry::kProfileKey, "bGridLinkage", 0);
    std::vector<bool> snapping;
    commands->seams().gridSnapping = [&](bool on) { snapping.push_back(on); };
    EXPECT_FALSE(state(cmd::kScrollLines).checked);
    table().Execute(cmd::kScrollLines);
    EXPECT_EQ(store.getDword(orv::registry::kProfileKey, "bScrollLines"), 1u);
    EXPECT_TRUE(state(cmd::kScrollLines).checked);
    table().Execute(cmd::kGridLinkage);
    EXPECT_EQ(store.getDword(orv::registry::kProfileKey, "bGridLinkage"), 1u);
    ASSERT_FALSE(snapping.empty());
    EXPECT_TRUE(snapping.back());
    // Written elsewhere: the rule reads the profile again.
    store.setDword(orv::registry::kProfileKey, "bGridLinkage", 0);
    EXPECT_FALSE(state(cmd::kGridLinkage).checked);
    EXPECT_FALSE(snapping.back());
}

TEST_F(CommandsTest, TheWriterGetsTheFramesSettings) {
    RibbonBar ribbon(table(), nullptr);
    BuildRibbon(ribbon);
    FrameParts parts;
    parts.ribbon = &ribbon;
    commands->Attach(parts);
    commands->SetSizeBoxTexts(std::string("640"), std::string("480"));
    table().Execute(cmd::kAsDialog);
    table().Execute(cmd::kCheckConfiguration);
    table().Execute(cmd::kSaveConfigOnClose);
    ProjectWriter writer(model);
    commands->PrepareWriter(writer);
    EXPECT_TRUE(writer.settings.asDialog);
    EXPECT_FALSE(writer.settings.fullWindowMax);
    EXPECT_TRUE(writer.settings.checkConfiguration);
    EXPECT_TRUE(writer.settings.saveConfigOnClose);
    EXPECT_EQ(writer.settings.ribbonCx, "640");
    EXPECT_EQ(writer.settings.ribbonCy, "480");
    EXPECT_FALSE(writer.settings.compiledMode);

    // A compiled dialog project writes its own window size.
    FrameMode compiled;
    compiled.compiledProject = true;
    compiled.cx = 800;
    compiled.cy = 600;
    FrameCommands program(model, prompts, compiled);
    ProjectWriter programWriter(model);
    program.PrepareWriter(programWriter);
    EXPECT_TRUE(programWriter.settings.compiledMode);
    EXPECT_EQ(programWriter.settings.compiledWidth, 800);
    EXPECT_EQ(programWriter.settings.compiledHeight, 600);
    EXPECT_FALSE(programWriter.settings.ribbonCx);
}

TEST_F(CommandsTest, CompileOptionChangesTheRunButtonsImageAndARunItsCaption) {
    RibbonBar ribbon(table(), nullptr);
    BuildRibbon(ribbon);
    FrameParts parts;
    parts.ribbon = &ribbon;
    commands->Attach(parts);
    addPage();
    auto* run = static_cast<RibbonButton*>(ribbon.findElement(cmd::kRunStop)->widget);
    auto iconName = [&] { return run->icon().name(); };
    EXPECT_EQ(ribbon.findElement(cmd::kRunStop)->smallImage, kRunImage);
    EXPECT_EQ(iconName(), "media-playback-start");
    table().Execute(cmd::kCompile);
    EXPECT_EQ(ribbon.findElement(cmd::kRunStop)->smallImage, kRunCompileImage);
    EXPECT_EQ(iconName(), "run-build");
    EXPECT_TRUE(state(cmd::kCompile).checked);
    table().Execute(cmd::kCompile);
    EXPECT_EQ(ribbon.findElement(cmd::kRunStop)->smallImage, kRunImage);

    // While a run is on the button says what it does then; its command keeps its caption.
    bool started = false;
    commands->seams().runStop = [&] { model.running = started = !started; };
    table().Execute(cmd::kRunStop);
    EXPECT_EQ(run->caption(), QString::fromUtf8("Остановить"));
    EXPECT_EQ(iconName(), "media-playback-stop");
    EXPECT_EQ(ribbon.findElement(cmd::kRunStop)->caption, QString::fromUtf8("Запустить проект"));
    table().Execute(cmd::kRunStop);
    EXPECT_EQ(run->caption(), QString::fromUtf8("Запустить проект"));
    EXPECT_EQ(iconName(), "media-playback-start");
}

TEST_F(CommandsTest, RecentFilesOpenWhileTheyExist) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string there = dir.filePath("there.cvp").toStdString();
    const std::string gone = dir.filePath("gone.cvp").toStdString();
    { std::ofstream(there) << "<Project/>"; }
    std::vector<RecentFile> list{{there, ".../there.cvp"}, {gone, ".../gone.cvp"}};
    std::vector<std::string> opened;
    bool openOffered = true;
    commands->seams().recentFiles = [&] { return list; };
    commands->seams().openFile = [&](const std::string& path) { opened.push_back(path); };
    commands->seams().open = {[] {}, [&] { return openOffered; }};
    RibbonBar ribbon(table(), nullptr);
    BuildRibbon(ribbon);
    FrameParts parts;
    parts.ribbon = &ribbon;
    commands->Attach(parts);
    ASSERT_EQ(commands->RecentFiles().size(), 2u);
    // The menu shows the list's own texts.
    EXPECT_EQ(ribbon.recentFiles(), (QStringList{".../there.cvp", ".../gone.cvp"}));

    EXPECT_TRUE(table().Execute(cmd::kRecentFileFirst + 1));
    EXPECT_TRUE(opened.empty());
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_NE(prompts.shown[0].find(gone + ": Файл не найден"), std::string::npos);

    EXPECT_TRUE(table().Execute(cmd::kRecentFileFirst));
    EXPECT_EQ(opened, std::vector<std::string>{there});
    // The recent files wait while Open does.
    openOffered = false;
    EXPECT_FALSE(state(cmd::kRecentFileFirst).enabled);
}

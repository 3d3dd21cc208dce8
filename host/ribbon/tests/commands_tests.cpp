// The frame's commands without a frame: the enable and check rules, the
// handlers each id reaches, the window messages, the looks in the settings
// store and the autosave.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>

#include "host/model/common.h"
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

TEST_F(CommandsTest, OpenOnlyWithoutAProjectFileMergeTheReverse) {
    struct Case {
        const char* path;
        bool running;
        bool open;
        bool merge;
    };
    const Case cases[] = {
        {"", false, true, false},
        {"/p/stand.cvp", false, false, true},
        {"/p/untitled.tmp", false, false, true},
        {"/p/notes.txt", false, true, false},
        {"", true, false, false},
        {"/p/stand.cvp", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.running ? " running" : ""));
        model.projectPath = c.path;
        model.running = c.running;
        EXPECT_EQ(state(cmd::kOpen).enabled, c.open);
        EXPECT_EQ(state(cmd::kMergeProjects).enabled, c.merge);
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
    // No pages: nothing to run, compile, save as or clean.
    EXPECT_FALSE(state(cmd::kRunStop).enabled);
    EXPECT_FALSE(state(cmd::kCompile).enabled);
    EXPECT_FALSE(state(cmd::kSaveAs).enabled);
    EXPECT_FALSE(state(cmd::kDestroyAuxiliary).enabled);
    addPage();
    EXPECT_TRUE(state(cmd::kRunStop).enabled);
    EXPECT_FALSE(state(cmd::kRunStop).checked);
    EXPECT_TRUE(state(cmd::kCompile).enabled);
    EXPECT_TRUE(state(cmd::kSaveAs).enabled);

    // Save: a path, a change and a table that is not empty; never after a compiled start.
    EXPECT_FALSE(state(cmd::kSave).enabled);
    model.projectPath = "/p/a.cvp";
    model.modified = true;
    EXPECT_FALSE(state(cmd::kSave).enabled);
    model.components.emplace_back();
    EXPECT_TRUE(state(cmd::kSave).enabled);
    model.compiledStarted = true;
    EXPECT_FALSE(state(cmd::kSave).enabled);
    model.compiledStarted = false;

    // Copy needs a selected record; the empty selection marker is not one.
    model.selection = {kNoIndex};
    EXPECT_FALSE(state(cmd::kCopy).enabled);
    model.selection = {0};
    EXPECT_TRUE(state(cmd::kCopy).enabled);

    // Always disabled, always enabled, cut never.
    EXPECT_FALSE(state(cmd::kProgramFullScreen).enabled);
    EXPECT_FALSE(state(cmd::kPagedFullScreen).enabled);
    EXPECT_TRUE(state(cmd::kExit).enabled);
    EXPECT_TRUE(state(cmd::kDebugMessages).enabled);
    EXPECT_FALSE(state(cmd::kCut).enabled);

    // While running: the mark on Run, and the design-time commands off.
    model.running = true;
    EXPECT_TRUE(state(cmd::kRunStop).checked);
    for (int id : {cmd::kCloseAllPages, cmd::kCompile, cmd::kSaveAs, cmd::kSaveConfiguration,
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
    std::vector<RecentFile> recent;
    s.addRecentFile = [&](const std::string& path) { recent.insert(recent.begin(), {path, path}); };
    auto note = [&](const char* name) { return [&reached, name] { reached.push_back(name); }; };
    s.newPage = note("newPage");
    s.mergeProject = note("merge");
    s.saveAs = note("saveAs");
    s.closeAllPages = note("closeAll");
    s.runStop = note("runStop");
    s.copy = note("copy");
    s.selectAll = note("selectAll");
    s.switchInterface = note("switch");
    s.autoscale = note("autoscale");
    s.help = note("help");
    s.undo = note("undo");
    s.print = note("print");
    s.showOpcTags = note("opcTags");
    s.destroyAuxiliary = note("auxiliary");
    s.close = note("close");
    s.align = [&](int id) { reached.push_back("align" + std::to_string(id)); };
    s.cyclePane = [&](bool next) { reached.push_back(next ? "nextPane" : "previousPane"); };
    s.insertObjects = [&](std::optional<QPoint> at) { reached.push_back(at ? "pasteAt" : "paste"); };
    s.writeProject = [&](const std::string& path) {
        reached.push_back("write " + path);
        return true;
    };
    s.compileOptionChanged = [&](bool on) { reached.push_back(on ? "compileOn" : "compileOff"); };
    addPage();
    model.projectPath = "/p/a.cvp";

    const std::pair<int, const char*> cases[] = {
        {cmd::kNewPage, "newPage"},       {cmd::kMergeProjects, "merge"},
        {cmd::kSaveAs, "saveAs"},         {cmd::kCloseAllPages, "closeAll"},
        {cmd::kRunStop, "runStop"},       {cmd::kSelectAll, "selectAll"},
        {cmd::kSwitchInterface, "switch"}, {cmd::kAutoscale, "autoscale"},
        {cmd::kHelp, "help"},             {cmd::kHelpIndex, "help"},
        {cmd::kUndo, "undo"},             {cmd::kPrint, "print"},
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
    // Copy with a selection; paste while the clipboard file is there (the rule is the file's).
    model.selection = {0};
    reached.clear();
    EXPECT_TRUE(table().Execute(cmd::kCopy));
    EXPECT_EQ(reached, std::vector<std::string>{"copy"});
    EXPECT_FALSE(table().Execute(cmd::kPaste));
    reached.clear();
    EXPECT_TRUE(table().Invoke(cmd::kPaste));
    EXPECT_EQ(reached, std::vector<std::string>{"paste"});
    EXPECT_TRUE(model.selection.empty());  // the selection is cleared first
    // Save writes the project path and leaves the project unmodified.
    model.modified = true;
    model.components.emplace_back();
    reached.clear();
    EXPECT_TRUE(table().Execute(cmd::kSave));
    EXPECT_EQ(reached, std::vector<std::string>{"write /p/a.cvp"});
    EXPECT_FALSE(model.modified);
    // Open asks for a file and hands it to the project path; a cancelled choice changes nothing.
    model.projectPath.clear();
    s.chooseProjectFile = [] { return std::string(); };
    EXPECT_TRUE(table().Execute(cmd::kOpen));
    EXPECT_EQ(model.projectPath, "");
    s.chooseProjectFile = [] { return std::string("/p/b.cvp"); };
    EXPECT_TRUE(table().Execute(cmd::kOpen));
    EXPECT_EQ(model.projectPath, "/p/b.cvp");
    ASSERT_FALSE(recent.empty());
    EXPECT_EQ(recent.front().path, "/p/b.cvp");
}

TEST_F(CommandsTest, WindowMessagesReachTheirHandlers) {
    std::vector<std::string> reached;
    FrameSeams& s = commands->seams();
    s.runStop = [&] { reached.push_back("runStop"); };
    s.copy = [&] { reached.push_back("copy"); };
    s.insertObjects = [&](std::optional<QPoint> at) {
        reached.push_back(at ? "pasteAt " + std::to_string(at->x()) + "," + std::to_string(at->y()) : "paste");
    };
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

TEST_F(CommandsTest, AutosaveGoesToTheConfigurationFolderAndWaitsOutARun) {
    std::vector<std::string> written;
    commands->seams().writeProject = [&](const std::string& path) {
        written.push_back(path);
        return true;
    };
    FrameParts parts;
    parts.suitePath = [](const std::string& key) { return key == "DirConfig" ? std::string("/cfg/") : std::string(); };
    commands->Attach(parts);
    EXPECT_EQ(commands->AutosavePath(), "/cfg/_autosave");
    model.projectPath = "C:\\p\\a.cvp";
    EXPECT_EQ(commands->AutosavePath(), "/cfg/a.cvp_autosave");
    model.projectPath = "/home/op/stand.cvp";
    commands->OnTimer(kTimerAutosave);
    model.running = true;
    commands->OnTimer(kTimerAutosave);
    EXPECT_EQ(written, std::vector<std::string>{"/cfg/stand.cvp_autosave"});
}

TEST_F(CommandsTest, CompileOptionChangesTheRunButtonsImage) {
    RibbonBar ribbon(table(), nullptr);
    BuildRibbon(ribbon);
    FrameParts parts;
    parts.ribbon = &ribbon;
    commands->Attach(parts);
    addPage();
    EXPECT_EQ(ribbon.findElement(cmd::kRunStop)->smallImage, kRunImage);
    table().Execute(cmd::kCompile);
    EXPECT_EQ(ribbon.findElement(cmd::kRunStop)->smallImage, kRunCompileImage);
    EXPECT_TRUE(state(cmd::kCompile).checked);
    table().Execute(cmd::kCompile);
    EXPECT_EQ(ribbon.findElement(cmd::kRunStop)->smallImage, kRunImage);
}

TEST_F(CommandsTest, RecentFilesOpenWhileTheyExist) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string there = dir.filePath("there.cvp").toStdString();
    const std::string gone = dir.filePath("gone.cvp").toStdString();
    { std::ofstream(there) << "<Project/>"; }
    std::vector<RecentFile> list;
    commands->seams().recentFiles = [&] { return list; };
    commands->seams().addRecentFile = [&](const std::string& path) {
        std::erase_if(list, [&](const RecentFile& f) { return f.path == path; });
        list.insert(list.begin(), {path, "..." + path.substr(path.find_last_of('/'))});
    };
    RibbonBar ribbon(table(), nullptr);
    BuildRibbon(ribbon);
    FrameParts parts;
    parts.ribbon = &ribbon;
    commands->Attach(parts);
    commands->AddRecentFile(gone);
    commands->AddRecentFile(there);
    ASSERT_EQ(commands->RecentFiles().size(), 2u);
    // The menu shows the list's own texts.
    EXPECT_EQ(ribbon.recentFiles(), (QStringList{".../there.cvp", ".../gone.cvp"}));

    EXPECT_TRUE(table().Execute(cmd::kRecentFileFirst + 1));
    EXPECT_EQ(model.projectPath, "");
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_NE(prompts.shown[0].find(gone + ": Файл не найден"), std::string::npos);

    EXPECT_TRUE(table().Execute(cmd::kRecentFileFirst));
    EXPECT_EQ(model.projectPath, there);
    // With a project file open the recent files wait, like Open.
    EXPECT_FALSE(state(cmd::kRecentFileFirst).enabled);
}

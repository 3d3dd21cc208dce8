// The main frame with its ribbon and commands: the designer has the ribbon,
// a compiled project none; messages posted to the frame's window and its
// timers reach the commands.

#include <gtest/gtest.h>

#include <QAction>
#include <QDockWidget>
#include <QMdiArea>
#include <QTest>
#include <QApplication>
#include <QLabel>
#include <QStatusBar>
#include <QLineEdit>

#include "host/model/common.h"
#include "host/ribbon/commandids.h"
#include "host/ribbon/framecommands.h"
#include "host/ribbon/ribbonbar.h"
#include "host/shell/mainframe.h"
#include "platform/win/clock.h"
#include "platform/win/window.h"

using namespace orv::ribbon;

namespace {

// Every outside control answers every call with 0 (Connect succeeds).
class QuietControl : public COleControl {
public:
    orv::com::HRESULT invoke(orv::com::DispId, std::uint16_t, std::span<const orv::com::Variant>,
                             orv::com::Variant* result, unsigned*) override {
        if (result) *result = orv::com::Variant(std::int32_t(0));
        return orv::com::S_OK;
    }
};

class Prompts : public PromptService {
public:
    int show(orv::win::HWND, const std::string& text, const std::string&, unsigned) override {
        shown.push_back(text);
        return kIdOk;
    }
    std::vector<std::string> shown;
};

class FrameTest : public ::testing::Test {
protected:
    void TearDown() override {
        frame.reset();
        orv::win::processPostedMessages();
    }
    orv::shell::CMainFrame& make(bool compiled, bool automation = true, bool asDialog = false, bool full = false) {
        orv::shell::StartupOptions options;
        options.asDialog = asDialog;
        options.asFullWindowMax = full;
        options.cx = 520;
        options.cy = 310;
        options.compiledProject = compiled;
        options.splashMs = 0;
        options.automation = automation;  // no splash
        frame = std::make_unique<orv::shell::CMainFrame>(
            model, prompts, options,
            [](std::string_view, int) { return orv::com::Ref<COleControl>(new QuietControl); });
        EXPECT_EQ(frame->Create(), 0);
        return *frame;
    }
    orv::win::ManualClock clock{1000};
    CCommon model;
    Prompts prompts;
    std::unique_ptr<orv::shell::CMainFrame> frame;
};

}  // namespace

TEST_F(FrameTest, TheDesignerHasTheRibbonACompiledProjectNone) {
    orv::shell::CMainFrame& designer = make(false);
    ASSERT_NE(designer.ribbon(), nullptr);
    EXPECT_EQ(designer.menuWidget(), designer.ribbon());
    EXPECT_EQ(designer.ribbon()->categories().size(), 3u);
    EXPECT_NE(designer.ribbon()->edit(cmd::kCx), nullptr);
    frame.reset();

    orv::shell::CMainFrame& compiled = make(true);
    EXPECT_EQ(compiled.ribbon(), nullptr);
    EXPECT_EQ(compiled.menuWidget(), nullptr);
    // The status line stays as it was: there are no CX and CY boxes.
    const QString before = compiled.progress().shownText();
    clock.advance(500);
    EXPECT_EQ(compiled.progress().shownText(), before);
}

TEST_F(FrameTest, MessagesToTheFramesWindowReachTheirHandlers) {
    orv::shell::CMainFrame& f = make(false);
    std::vector<std::string> reached;
    f.commands().seams().runStop = [&] { reached.push_back("runStop"); };
    f.commands().seams().reorderComponents = [&] { reached.push_back("reorder"); };
    f.commands().seams().pasteAt = [&](int x, int y) {
        reached.push_back("pasteAt " + std::to_string(x) + "," + std::to_string(y));
    };
    EXPECT_EQ(orv::win::SendMessage(f.handle(), 1124, 0, 0), 1);
    EXPECT_EQ(orv::win::SendMessage(f.handle(), 1279, 3, 4), 0);
    orv::win::PostMessage(f.handle(), 1277, 0, 0);
    orv::win::PostMessage(f.handle(), 1291, 0, 0);
    orv::win::processPostedMessages();
    EXPECT_EQ(reached, (std::vector<std::string>{"pasteAt 3,4", "runStop", "reorder"}));
}

TEST_F(FrameTest, TimersShowTheWindowAndWriteTheStatusLine) {
    orv::shell::CMainFrame& f = make(false);
    f.resize(900, 600);
    f.hide();
    f.commands().seams().drawnCounts = [] { return std::pair<int, int>{12, 5}; };
    clock.advance(500);
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(f.progress().rememberedText(),
              QString::fromUtf8("Количество компонетов = 12; соединительных линий = 5. cx = %1; cy = %2")
                  .arg(f.width())
                  .arg(f.height()));
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
    int paints = 0;
};

TEST_F(FrameTest, AnIdleFrameRepaintsNothingOnItsTimers) {
    orv::shell::CMainFrame& f = make(false);
    f.resize(900, 600);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    std::pair<int, int> counts{4, 6};
    f.commands().seams().drawnCounts = [&] { return counts; };
    // The first ticks write the status line.
    for (int i = 0; i < 4; ++i) {
        clock.advance(250);
        QApplication::processEvents();
    }
    PaintCounter bar(f.statusBar()), text(f.progress().textElement());
    // Two seconds of status ticks with nothing changed: the status line is not drawn again.
    for (int i = 0; i < 8; ++i) {
        clock.advance(250);
        QApplication::processEvents();
    }
    EXPECT_EQ(bar.paints + text.paints, 0);
    // A change shows at the next tick.
    counts = {5, 6};
    clock.advance(500);
    QApplication::processEvents();
    EXPECT_GT(text.paints, 0);
    EXPECT_TRUE(f.progress().shownText().startsWith(QString::fromUtf8("Количество компонетов = 5")));
}

TEST_F(FrameTest, AcceleratorsAndPanesOfTheFrame) {
    orv::shell::CMainFrame& f = make(false);
    const std::pair<int, QKeySequence> keys[] = {
        {cmd::kRunStop, QKeySequence(Qt::Key_F5)},
        {cmd::kSave, QKeySequence(Qt::CTRL | Qt::Key_S)},
        {cmd::kOpen, QKeySequence(Qt::CTRL | Qt::Key_O)},
        {cmd::kSwitchInterface, QKeySequence(Qt::Key_F6)},
        {cmd::kAlignLeft, QKeySequence(Qt::CTRL | Qt::Key_T)},
        {cmd::kSameHeight, QKeySequence(Qt::CTRL | Qt::Key_K)},
    };
    for (const auto& [id, key] : keys) {
        bool found = false;
        for (QAction* a : f.actions())
            if (a->data().toInt() == id && a->shortcuts().contains(key)) found = true;
        EXPECT_TRUE(found) << id;
    }
    // Tab pages through the page area.
    bool tab = false;
    for (QAction* a : f.mdiArea()->actions())
        if (a->data().toInt() == cmd::kNextPage && a->shortcut() == QKeySequence(Qt::Key_Tab)) tab = true;
    EXPECT_TRUE(tab);
    // The pane toggles show the panes' state and switch them.
    CommandTable& table = f.commands().table();
    f.show();
    const bool visible = f.palettePane()->isVisible();
    EXPECT_EQ(table.State(cmd::kPalettePane).checked, visible);
    EXPECT_TRUE(table.Execute(cmd::kPalettePane));
    EXPECT_EQ(f.palettePane()->isVisible(), !visible);
    EXPECT_EQ(table.State(cmd::kPalettePane).checked, !visible);
}

TEST_F(FrameTest, ASelectedComponentBringsThePropertiesPane) {
    orv::shell::CMainFrame& f = make(false);
    f.show();
    ComponentRecord box;
    box.progId = "GroupBox";
    model.components.push_back(box);
    ComponentRecord link;  // a record without a control that is no group box
    model.components.push_back(link);
    f.propertiesPane()->hide();
    // Modes 1 and 2 only refresh a visible pane; a record without control is ignored.
    orv::win::SendMessage(f.handle(), 1275, 0, 1);
    orv::win::SendMessage(f.handle(), 1275, 1, 0);
    EXPECT_FALSE(f.propertiesPane()->isVisible());
    EXPECT_EQ(orv::win::SendMessage(f.handle(), 1275, 0, 0), 0);
    EXPECT_TRUE(f.propertiesPane()->isVisible());
    // An index at the table's size shows the page; the pane stays as it is.
    EXPECT_EQ(orv::win::SendMessage(f.handle(), 1275, 2, 0), 0);
    EXPECT_TRUE(f.propertiesPane()->isVisible());
}

TEST_F(FrameTest, ALoadedProjectsSizeBoxesAndTheStatusTimer) {
    orv::shell::CMainFrame& f = make(false);
    f.commands().SetSizeBoxTexts(std::string("640"), std::nullopt);
    EXPECT_EQ(f.ribbon()->edit(cmd::kCx)->text(), "640");
    EXPECT_EQ(f.ribbon()->edit(cmd::kCy)->text(), "200");
    // Timer 26 writes the status line (after the start timer's tick, timer 29 kept out of the way).
    clock.advance(60);
    orv::win::KillTimer(f.handle(), 29);
    f.commands().seams().drawnCounts = [] { return std::pair<int, int>{3, 1}; };
    f.commands().RestartStatusTimer();
    clock.advance(499);
    EXPECT_FALSE(f.progress().rememberedText().startsWith(QString::fromUtf8("Количество компонетов = 3")));
    clock.advance(1);
    EXPECT_TRUE(f.progress().rememberedText().startsWith(QString::fromUtf8("Количество компонетов = 3")));
}

TEST_F(FrameTest, KeysRunTheirCommandsWhileTheyAreEnabled) {
    orv::shell::CMainFrame& f = make(false, false);
    f.show();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    std::vector<std::string> reached;
    f.commands().seams().runStop = [&] { reached.push_back("runStop"); };
    bool modified = false;
    f.commands().seams().save = {[&] { reached.push_back("save"); }, [&] { return modified; }};
    f.commands().seams().align = [&](int id) { reached.push_back("align" + std::to_string(id)); };
    // No page yet: F5 does nothing; nothing to save: Ctrl+S does nothing.
    QTest::keyClick(&f, Qt::Key_F5);
    QTest::keyClick(&f, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(reached.empty());
    model.pages.emplace_back();
    QTest::keyClick(&f, Qt::Key_F5);
    QTest::keyClick(&f, Qt::Key_J, Qt::ControlModifier);
    modified = true;
    QTest::keyClick(&f, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(reached, (std::vector<std::string>{"runStop", "align32859", "save"}));
}

TEST_F(FrameTest, ACompiledDialogKeepsItsSize) {
    struct Case {
        bool asDialog, full, fixed;
    };
    for (const Case c : {Case{true, false, true}, Case{true, true, false}, Case{false, false, false}}) {
        orv::shell::CMainFrame& f = make(true, true, c.asDialog, c.full);
        SCOPED_TRACE(std::to_string(c.asDialog) + std::to_string(c.full));
        EXPECT_EQ(f.minimumSize() == QSize(520, 310) && f.maximumSize() == QSize(520, 310), c.fixed);
        frame.reset();
    }
}

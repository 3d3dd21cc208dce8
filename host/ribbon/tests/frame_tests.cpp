// The main frame with its ribbon and commands: the designer has the ribbon,
// a compiled project none; messages posted to the frame's window and its
// timers reach the commands.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include <QAction>
#include <QDockWidget>
#include <QMdiArea>
#include <QTest>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QCheckBox>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QLabel>
#include <QToolButton>
#include <QStatusBar>
#include <QLineEdit>

#include "host/model/common.h"
#include "host/ribbon/commandids.h"
#include "host/palette/classview.h"
#include "host/panes/propertieswnd.h"
#include "host/panes/propertygrid.h"
#include "host/ribbon/commandids.h"
#include "host/ribbon/framecommands.h"
#include "host/ribbon/looks.h"
#include "host/ribbon/ribbonbar.h"
#include "host/shell/mainframe.h"
#include "host/shell/panetitle.h"
#include "platform/registry/store.h"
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
    // Each test's frame starts as on a first start.
    void SetUp() override {
        orv::registry::Store::instance().deleteKey(std::string(orv::registry::kProfileKey) + "\\Workspace");
    }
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

TEST_F(FrameTest, TheWindowStartsWhereItWasClosedWithItsPanes) {
    // A first start: 90 % of the screen's free area, centred.
    struct Case {
        QRect screen, placement;
    };
    for (const Case& c : {Case{{0, 0, 1280, 800}, {64, 40, 1152, 720}}, Case{{1920, 30, 1000, 700}, {1970, 65, 900, 630}}})
        EXPECT_EQ(orv::shell::CMainFrame::FirstPlacement(c.screen), c.placement);
    orv::shell::CMainFrame& first = make(false);
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(first.size(), orv::shell::CMainFrame::FirstPlacement(screen->availableGeometry()).size());

    // Moved, resized, the watch pane shown and the palette closed: so it starts next time.
    first.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&first));
    first.setGeometry(30, 20, 900, 640);
    first.watchPane()->show();
    first.palettePane()->hide();
    QApplication::processEvents();
    first.close();
    frame.reset();
    orv::shell::CMainFrame& again = make(false);
    EXPECT_EQ(again.size(), QSize(900, 640));
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    EXPECT_TRUE(again.watchPane()->isVisible());
    EXPECT_FALSE(again.palettePane()->isVisible());
    EXPECT_TRUE(again.propertiesPane()->isVisible());
}

TEST_F(FrameTest, EachPaneShowsItsPictureAndCaptionAndClosesFromItsBar) {
    orv::shell::CMainFrame& f = make(false);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    for (QDockWidget* pane : {f.palettePane(), f.projectTreePane(), f.watchPane(), f.propertiesPane(), f.logPane()}) {
        SCOPED_TRACE(pane->objectName().toStdString());
        auto* bar = dynamic_cast<orv::shell::PaneTitleBar*>(pane->titleBarWidget());
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->caption()->text(), pane->windowTitle());
        EXPECT_FALSE(bar->picture()->pixmap().isNull());
        pane->show();
        QApplication::processEvents();
        bar->floatButton()->click();
        EXPECT_TRUE(pane->isFloating());
        bar->floatButton()->click();
        EXPECT_FALSE(pane->isFloating());
        bar->closeButton()->click();
        EXPECT_FALSE(pane->isVisible());
    }
    // The pictures differ from pane to pane.
    std::vector<QImage> pictures;
    for (QDockWidget* pane : {f.palettePane(), f.projectTreePane(), f.watchPane(), f.propertiesPane(), f.logPane()})
        pictures.push_back(static_cast<orv::shell::PaneTitleBar*>(pane->titleBarWidget())->picture()->pixmap().toImage());
    for (std::size_t i = 0; i < pictures.size(); ++i)
        for (std::size_t j = i + 1; j < pictures.size(); ++j) EXPECT_NE(pictures[i], pictures[j]) << i << " " << j;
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

// The commands are brought up to date by what moves them: the user's clicks
// and keys, a pane shown or hidden by any means, the end of a load or of a
// run switch; the frame's timers write only the status line.
TEST_F(FrameTest, CommandsFollowTheChangesThatMoveThemAndNotTheTimers) {
    orv::shell::CMainFrame& f = make(false, false);
    f.show();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));  // the program's coming to the front is behind us
    CommandTable& table = f.commands().table();
    QAction* run = table.action(cmd::kRunStop);
    QAction* palette = table.action(cmd::kPalettePane);
    ASSERT_TRUE(run && palette);
    QApplication::processEvents();
    EXPECT_FALSE(run->isEnabled());  // no page yet

    // A page appears behind the commands' back: the timers leave the Run command as it was.
    model.pages.emplace_back();
    for (int i = 0; i < 4; ++i) {
        clock.advance(500);
        QApplication::processEvents();
    }
    EXPECT_FALSE(run->isEnabled());
    // The user's next click anywhere shows it.
    QTest::mouseClick(f.statusBar(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(run->isEnabled());

    // A pane closed by other means than its command: its toggle loses the check mark.
    f.palettePane()->show();
    QApplication::processEvents();
    EXPECT_TRUE(palette->isChecked());
    f.palettePane()->hide();
    QApplication::processEvents();
    EXPECT_FALSE(palette->isChecked());

    // A run switched by the program (its end restarts the status timer): the
    // commands that a run disables are disabled at once.
    model.running = true;
    f.commands().RestartStatusTimer();
    EXPECT_FALSE(palette->isEnabled());
    EXPECT_TRUE(run->isChecked());
    model.running = false;
    f.commands().RestartStatusTimer();
    EXPECT_TRUE(palette->isEnabled());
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

// ---- readable text in every look ------------------------------------------------------------------

namespace {

// The contrast of a piece of text with what it is drawn on: the commonest
// colour of the region is its background, the pixel farthest from it its ink.
double InkContrast(const QImage& image, const QRect& region) {
    std::map<QRgb, int> counts;
    const QRect r = region.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) ++counts[image.pixel(x, y)];
    if (counts.empty()) return 0;
    QRgb background = counts.begin()->first;
    for (const auto& [colour, n] : counts)
        if (n > counts[background]) background = colour;
    double best = 1;
    for (const auto& [colour, n] : counts)
        best = std::max(best, ContrastRatio(QColor(colour), QColor(background)));
    return best;
}

struct TextProbe {
    QString what;
    double contrast;
};

// Every text of the ribbon, the palette and the property grid: its contrast.
std::vector<TextProbe> ProbeTexts(orv::shell::CMainFrame& f) {
    std::vector<TextProbe> out;
    auto probe = [&](QWidget* w, QRect region, const QString& what) {
        const QImage image = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
        out.push_back({what, InkContrast(image, region)});
    };
    // The ribbon's captions, check boxes and edit boxes, buttons without their pictures.
    for (QWidget* w : f.ribbon()->findChildren<QWidget*>()) {
        if (!w->isVisible()) continue;
        if (auto* button = dynamic_cast<RibbonButton*>(w)) {
            if (button->toolButtonStyle() == Qt::ToolButtonIconOnly) continue;
            const QIcon icon = button->icon();
            button->setIcon(QIcon());
            probe(button, button->rect().adjusted(2, 2, -2, -2), button->caption());
            button->setIcon(icon);
        } else if (auto* box = qobject_cast<QCheckBox*>(w)) {
            QStyleOptionButton option;
            option.initFrom(box);
            option.text = box->text();
            probe(box, box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box), box->text());
        } else if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty()) {
            probe(label, label->rect(), label->text());
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            probe(edit, edit->rect().adjusted(4, 4, -4, -4), edit->text());
        } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < tabs->count(); ++i) probe(tabs, tabs->tabRect(i).adjusted(4, 4, -4, -4), tabs->tabText(i));
        }
    }
    // The trees' rows, right of their pictures.
    auto rows = [&](QTreeWidget& tree) {
        QTreeWidgetItemIterator it(&tree);
        for (; *it; ++it)
            for (int c = 0; c < tree.columnCount(); ++c) {
                if ((*it)->text(c).isEmpty()) continue;
                QRect r = tree.visualRect(tree.indexFromItem(*it, c));
                if (!(*it)->icon(c).isNull()) r.setLeft(r.left() + tree.iconSize().width() + 6);
                probe(tree.viewport(), r.adjusted(1, 1, -1, -1), (*it)->text(c));
            }
    };
    rows(f.paletteView()->tree());
    if (auto* grid = f.propertiesView()->grid())
        for (QTreeWidget* tree : grid->findChildren<QTreeWidget*>()) rows(*tree);
    return out;
}

}  // namespace

TEST_F(FrameTest, TextIsReadableInEveryLookWhateverTheDesktopsTheme) {
    // A dark desktop: the program's looks do not take its colours.
    const QPalette desktop = QApplication::palette();
    QPalette dark;
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button, QPalette::AlternateBase})
        dark.setColor(role, QColor(35, 35, 38));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) dark.setColor(role, QColor(225, 225, 225));
    QApplication::setPalette(dark);

    orv::shell::CMainFrame& f = make(false);
    f.resize(1180, 760);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    // A palette and a property grid with something in them.
    orv::palette::CClassView& palette = *f.paletteView();
    palette.AddRootItem("Компоненты ВП Corvane");
    palette.AppendGroupIcon(0);
    const auto group = palette.AddGroupItem(1, "Логика и арифметика");
    palette.AddComponentItem(palette.AppendComponentIcon(""), "Сумматор", group, 0);
    palette.Finish();
    palette.tree().expandAll();
    orv::panes::PropertyGridCtrl& grid = *f.propertiesView()->grid();
    auto* common = new orv::panes::GridProperty(std::string("Общие свойства"));
    common->AddSubItem(new orv::panes::GridProperty("Name", orv::com::Variant(std::string("Пульт оператора"))));
    common->AddSubItem(new orv::panes::GridProperty("Interval", orv::com::Variant(std::int32_t(250))));
    grid.AddProperty(common);
    grid.ExpandAll(true);

    CommandTable& table = f.commands().table();
    for (int look = cmd::kLookFirst; look <= cmd::kLookLast; ++look) {
        ASSERT_TRUE(table.Execute(look));
        QApplication::processEvents();
        SCOPED_TRACE(look);
        const std::vector<TextProbe> texts = ProbeTexts(f);
        EXPECT_GT(texts.size(), 20u);
        for (const TextProbe& t : texts) EXPECT_GE(t.contrast, 4.5) << t.what.toStdString();
    }
    table.Execute(kDefaultLook);
    frame.reset();
    QApplication::setPalette(desktop);
}

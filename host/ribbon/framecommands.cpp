#include "host/ribbon/framecommands.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDockWidget>
#include <QEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>

#include <filesystem>

#include "host/model/common.h"
#include "host/panes/propertieswnd.h"
#include "host/persistence/projectwriter.h"
#include "host/ribbon/buildribbon.h"
#include "host/ribbon/commandicons.h"
#include "host/ribbon/commandids.h"
#include "host/ribbon/looks.h"
#include "host/ribbon/ribbonbar.h"
#include "platform/registry/store.h"
#include "platform/win/window.h"

namespace orv::ribbon {

using namespace cmd;
using orv::win::LPARAM;
using orv::win::LRESULT;
using orv::win::WPARAM;

namespace {

bool profileFlag(const char* name) {
    return orv::registry::Store::instance().getDword(orv::registry::kProfileKey, name).value_or(0) != 0;
}

void setProfileFlag(const char* name, bool on) {
    orv::registry::Store::instance().setDword(orv::registry::kProfileKey, name, on ? 1 : 0);
}

CommandState enabled(bool on) { return {on, false}; }

}  // namespace

FrameCommands::FrameCommands(CCommon& model, PromptService& prompts, FrameMode mode)
    : model_(model), prompts_(prompts), mode_(mode) {
    registerCommands();
    refresh_ = new QTimer(this);
    refresh_->setSingleShot(true);
    refresh_->setInterval(0);
    connect(refresh_, &QTimer::timeout, this, [this] { table_.UpdateAll(); });
}

FrameCommands::~FrameCommands() {
    if (parts_.frame) parts_.frame->removeEventFilter(this);
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

void FrameCommands::RefreshSoon() {
    if (!refresh_->isActive()) refresh_->start();
}

bool FrameCommands::pagesExist() const { return !model_.pages.empty(); }

// ---- the table ---------------------------------------------------------------------------------------

void FrameCommands::registerCommands() {
    CommandTable& t = table_;
    const bool& running = model_.running;

    for (int id = kLookFirst; id <= kLookLast; ++id) {
        t.SetHandler(id, [this, id] { OnApplicationLook(id); });
        t.SetUpdate(id, [id] { return CommandState{true, CurrentLook() == id}; }, true);
    }

    // The file commands: their work and their rules come with their seams.
    addCommandSeam(kOpen, &FrameSeams::open);
    addCommandSeam(kSave, &FrameSeams::save);
    addCommandSeam(kSaveAs, &FrameSeams::saveAs);
    addCommandSeam(kMergeProjects, &FrameSeams::merge);
    addCommandSeam(kCloseAllPages, &FrameSeams::closeAll);
    addCommandSeam(kCopy, &FrameSeams::copy);
    addCommandSeam(kPaste, &FrameSeams::paste);
    // A recent file is offered when Open is.
    for (int i = 0; i < kRecentFileCount; ++i) {
        t.SetHandler(kRecentFileFirst + i, [this, i] { OnOpenRecentFile(i); });
        t.SetUpdate(kRecentFileFirst + i, [this] {
            return enabled(seams_.openFile && (!seams_.open.offered || seams_.open.offered()));
        });
    }

    t.SetHandler(kRunStop, [this] { OnRunStop(); });
    t.SetUpdate(kRunStop, [this, &running] { return CommandState{pagesExist() && !mode_.automation, running}; }, true);

    t.SetHandler(kPalettePane, [this] { OnTogglePane(parts_.palette); });
    t.SetHandler(kPropertiesPane, [this] { OnTogglePane(parts_.properties); });
    t.SetHandler(kProjectTreePane, [this] { OnTogglePane(parts_.projectTree); });
    t.SetHandler(kWatchPane, [this] { OnTogglePane(parts_.watch); });
    const std::pair<int, QDockWidget* FrameParts::*> panes[] = {{kPalettePane, &FrameParts::palette},
                                                                {kPropertiesPane, &FrameParts::properties},
                                                                {kProjectTreePane, &FrameParts::projectTree},
                                                                {kWatchPane, &FrameParts::watch}};
    for (const auto& [id, member] : panes)
        t.SetUpdate(id, [this, member = member] {
            CommandState s;
            paneRule(parts_.*member, s);
            return s;
        }, true);

    t.SetHandler(kDebugMessages, [] {});
    t.SetHandler(kScrollLines, [this] { OnScrollLines(); });
    t.SetUpdate(kScrollLines, [this, &running] {
        if (running) return CommandState{false, options_.scrollLines};
        options_.scrollLines = profileFlag("bScrollLines");
        return CommandState{true, options_.scrollLines};
    }, true);
    t.SetHandler(kFullScreen, [] {});
    t.SetUpdate(kFullScreen, [this] { return CommandState{true, seams_.fullScreen && seams_.fullScreen()}; }, true);
    t.SetHandler(kProgramFullScreen, [] {});
    t.SetUpdate(kProgramFullScreen, [] { return CommandState{}; }, true);
    t.SetHandler(kPagedFullScreen, [] {});
    t.SetUpdate(kPagedFullScreen, [] { return CommandState{}; }, true);

    t.SetHandler(kSpare32836, [] {});
    t.SetHandler(kSpare32845, [] {});
    t.SetUpdate(kSpare32845, [&running] { return enabled(!running); });

    t.SetHandler(kCompile, [this] { OnCompile(); });
    t.SetUpdate(kCompile, [this, &running] {
        if (running) return CommandState{false, false};
        return CommandState{pagesExist(), pagesExist() && options_.compileToExe};
    }, true);
    t.SetHandler(kDestroyAuxiliary, [this] { OnDestroyAuxiliary(); });
    t.SetUpdate(kDestroyAuxiliary, [this, &running] { return enabled(!running && pagesExist()); });

    t.SetHandler(kSaveConfiguration, [] {});
    t.SetUpdate(kSaveConfiguration, [&running] { return enabled(!running); });
    t.SetHandler(kCheckConfiguration, [this] { OnCheckConfiguration(); });
    t.SetUpdate(kCheckConfiguration, [this, &running] { return CommandState{!running, options_.checkConfiguration}; },
                true);
    t.SetHandler(kAsDialog, [this] { OnAsDialog(); });
    t.SetUpdate(kAsDialog, [this] { return CommandState{true, options_.asDialog && !options_.asFullWindowMax}; }, true);
    t.SetHandler(kAsFullWindow, [this] { OnAsFullWindow(); });
    t.SetUpdate(kAsFullWindow, [this] { return CommandState{true, options_.asFullWindowMax && !options_.asDialog}; },
                true);
    for (int id : {kCx, kCy}) {
        t.SetHandler(id, [] {});
        t.SetUpdate(id, [this] { return enabled(options_.asDialog); });
    }
    t.SetHandler(kSaveConfigOnClose, [this] { OnSaveConfigOnClose(); });
    t.SetUpdate(kSaveConfigOnClose, [this] { return CommandState{true, options_.saveConfigOnClose}; }, true);
    t.SetHandler(kExit, [this] { OnAppExit(); });
    t.SetHandler(kAppExit, [this] { OnAppExit(); });
    t.SetHandler(kNextPage, [this] { OnNextPage(); });
    t.SetHandler(kGridLinkage, [this] { OnGridLinkage(); });
    t.SetUpdate(kGridLinkage, [this, &running] {
        if (running) return CommandState{false, options_.gridLinkage};
        options_.gridLinkage = profileFlag("bGridLinkage");
        if (seams_.gridSnapping) seams_.gridSnapping(options_.gridLinkage);
        return CommandState{true, options_.gridLinkage};
    }, true);
    t.SetHandler(kOpcTags, [this] { OnShowOpcTags(); });
    t.SetUpdate(kOpcTags, [this, &running] { return enabled(!running && bool(seams_.showOpcTags)); });

    t.Add(kCut);  // menus only: no handler, so never enabled

    t.SetHandler(kStatusBar, [this] {
        if (QStatusBar* bar = parts_.frame ? parts_.frame->statusBar() : nullptr) bar->setVisible(!bar->isVisible());
    });
    t.SetUpdate(kStatusBar, [this] {
        QStatusBar* bar = parts_.frame ? parts_.frame->statusBar() : nullptr;
        return CommandState{bar != nullptr, bar && bar->isVisible()};
    }, true);

    // Commands whose work is elsewhere: each reaches its seam.
    auto seam = [this](int id, std::function<void()> FrameSeams::*member) {
        table_.SetHandler(id, [this, member] {
            if (seams_.*member) (seams_.*member)();
        });
        table_.SetUpdate(id, [this, member] { return enabled(bool(seams_.*member)); });
    };
    seam(kNewPage, &FrameSeams::newPage);
    seam(kSelectAll, &FrameSeams::selectAll);
    seam(kSwitchInterface, &FrameSeams::switchInterface);
    seam(kAutoscale, &FrameSeams::autoscale);
    seam(kHelp, &FrameSeams::help);
    seam(kHelpIndex, &FrameSeams::help);
    seam(kUndo, &FrameSeams::undo);
    addCommandSeam(kPrint, &FrameSeams::print);
    addCommandSeam(kQuickPrint, &FrameSeams::quickPrint);
    addCommandSeam(kPrintPreview, &FrameSeams::printPreview);
    t.SetHandler(kNewPage, [this] { OnNewPage(); });
    for (int id = kAlignLeft; id <= kSpaceVertical; ++id) {
        t.SetHandler(id, [this, id] {
            if (seams_.align) seams_.align(id);
        });
        t.SetUpdate(id, [this] { return enabled(bool(seams_.align)); });
    }
    for (int id : {kNextPane, kPreviousPane}) {
        t.SetHandler(id, [this, id] {
            if (seams_.cyclePane) seams_.cyclePane(id == kNextPane);
        });
        t.SetUpdate(id, [this] { return enabled(bool(seams_.cyclePane)); });
    }
}

void FrameCommands::addCommandSeam(int id, CommandSeam FrameSeams::*member) {
    table_.SetHandler(id, [this, member] {
        if (const CommandSeam& seam = seams_.*member; seam.run) seam.run();
    });
    table_.SetUpdate(id, [this, member] {
        const CommandSeam& seam = seams_.*member;
        return enabled(seam.run && (!seam.offered || seam.offered()));
    });
}

bool FrameCommands::paneRule(QDockWidget* pane, CommandState& s) const {
    if (model_.running) return false;
    s.enabled = pane != nullptr;
    s.checked = pane && pane->isVisible();
    return true;
}

// ---- binding to the frame -----------------------------------------------------------------------

void FrameCommands::Attach(FrameParts parts) {
    if (parts_.frame) parts_.frame->removeEventFilter(this);
    parts_ = std::move(parts);
    RefreshRecentFiles();
    if (parts_.frame) {
        parts_.frame->installEventFilter(this);
        // What the user does anywhere in the program may move a command.
        if (QCoreApplication* app = QCoreApplication::instance()) {
            app->removeEventFilter(this);
            app->installEventFilter(this);
        }
        addAccelerators();
        // A compiled dialog project keeps the size it was given.
        if (mode_.compiledProject && mode_.asDialog && !mode_.asFullWindowMax)
            parts_.frame->setFixedSize(mode_.cx, mode_.cy);
    }
    // The Run button follows the run: its command's check mark is the running flag.
    if (QAction* run = table_.action(kRunStop)) connect(run, &QAction::toggled, this, [this] { ShowRunButton(); });
    // A pane shown or hidden by any means moves its toggle's check mark.
    for (QDockWidget* pane : {parts_.palette, parts_.projectTree, parts_.watch, parts_.properties})
        if (pane) connect(pane, &QDockWidget::visibilityChanged, this, [this] { RefreshSoon(); });
    table_.UpdateAll();
    ShowRunButton();
}

void FrameCommands::addAccelerators() {
    struct Accelerator {
        int id;
        QList<QKeySequence> keys;
    };
    const Accelerator accelerators[] = {
        {kHelp, {Qt::Key_F1}},
        {kSwitchInterface, {Qt::Key_F6}},
        {kCopy, {QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)}},
        {kCut, {QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::SHIFT | Qt::Key_Delete)}},
        {kPaste, {QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)}},
        {kUndo, {QKeySequence(Qt::CTRL | Qt::Key_Z), QKeySequence(Qt::ALT | Qt::Key_Backspace)}},
        {kNewPage, {QKeySequence(Qt::CTRL | Qt::Key_N)}},
        {kOpen, {QKeySequence(Qt::CTRL | Qt::Key_O)}},
        {kPrint, {QKeySequence(Qt::CTRL | Qt::Key_P)}},
        {kSave, {QKeySequence(Qt::CTRL | Qt::Key_S)}},
        {kRunStop, {Qt::Key_F5}},
        {kAlignLeft, {QKeySequence(Qt::CTRL | Qt::Key_T)}},
        {kAlignCentreVertical, {QKeySequence(Qt::CTRL | Qt::Key_G)}},
        {kAlignRight, {QKeySequence(Qt::CTRL | Qt::Key_B)}},
        {kAlignTop, {QKeySequence(Qt::CTRL | Qt::Key_U)}},
        {kAlignCentreHorizontal, {QKeySequence(Qt::CTRL | Qt::Key_J)}},
        {kAlignBottom, {QKeySequence(Qt::CTRL | Qt::Key_M)}},
        {kSameWidth, {QKeySequence(Qt::CTRL | Qt::Key_I)}},
        {kSameHeight, {QKeySequence(Qt::CTRL | Qt::Key_K)}},
        {kNextPane, {Qt::Key_F10}},
        {kPreviousPane, {Qt::Key_F9}},
    };
    for (const Accelerator& a : accelerators) {
        auto* action = new QAction(parts_.frame);
        action->setObjectName(QStringLiteral("accelerator%1").arg(a.id));
        action->setData(a.id);
        action->setShortcuts(a.keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, [this, id = a.id] { table_.Execute(id); });
        parts_.frame->addAction(action);
    }
    // Tab goes to the next page while the pages have the focus; the panes keep
    // Tab for moving between their own fields.
    if (parts_.pageArea) {
        auto* tab = new QAction(parts_.pageArea);
        tab->setObjectName(QStringLiteral("accelerator%1").arg(kNextPage));
        tab->setData(kNextPage);
        tab->setShortcut(QKeySequence(Qt::Key_Tab));
        tab->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(tab, &QAction::triggered, this, [this] { table_.Execute(kNextPage); });
        parts_.pageArea->addAction(tab);
    }
}

bool FrameCommands::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyRelease:
    case QEvent::Drop:
    // Back from another program (which may have filled the clipboard file).
    case QEvent::ApplicationActivate: RefreshSoon(); break;
    // The mouse coming to the ribbon: its buttons are right before they are clicked.
    case QEvent::Enter:
        if (parts_.ribbon && watched == static_cast<QObject*>(parts_.ribbon)) RefreshSoon();
        break;
    default: break;
    }
    if (watched == parts_.frame &&
        (event->type() == QEvent::Resize || event->type() == QEvent::WindowStateChange)) {
        const bool maximized = parts_.frame->isMaximized();
        const bool minimized = parts_.frame->isMinimized();
        if (!maximized || (wasMinimized_ && !minimized)) {
            wasMinimized_ = false;
            if (parts_.window) orv::win::SetTimer(parts_.window, kTimerResize, kResizePeriodMs);
        }
        if (minimized) wasMinimized_ = true;
    }
    return QObject::eventFilter(watched, event);
}

// ---- timers and messages -----------------------------------------------------------------------------

void FrameCommands::OnTimer(std::uintptr_t id) {
    switch (id) {
    case kTimerLoaded:
        if (parts_.window) orv::win::KillTimer(parts_.window, kTimerLoaded);
        break;
    case kTimerShow:
        if (parts_.frame && !parts_.frame->isVisible()) parts_.frame->show();
        break;
    default: break;
    }
    UpdateStatusLine();
    // The end of a load (timer 27) moves the commands; the other ticks only
    // write the status line.
    if (id == kTimerLoaded) table_.UpdateAll();
}

void FrameCommands::UpdateStatusLine() {
    if (!parts_.ribbon || !parts_.ribbon->edit(kCx) || !parts_.ribbon->edit(kCy) || !parts_.setStatusText) return;
    const auto [components, links] = seams_.drawnCounts ? seams_.drawnCounts() : std::pair<int, int>{0, 0};
    const QSize client = parts_.frame ? parts_.frame->size() : QSize();
    parts_.setStatusText(
        QString::fromUtf8(kStatusFormat).arg(components).arg(links).arg(client.width()).arg(client.height()));
}

std::optional<LRESULT> FrameCommands::OnMessage(orv::win::UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case msg::kAnswerOne: return 1;
    case msg::kAnswerZero: return 0;
    case msg::kComponentSelected: return OnComponentSelected(wParam, lParam);
    case msg::kRunStop: table_.Invoke(kRunStop); return 0;
    case msg::kCopy: table_.Invoke(kCopy); return 0;
    case msg::kPaste: OnPasteAt(int(wParam), int(lParam)); return 0;
    case msg::kCloseByAutomation: OnCloseByAutomation(); return 0;
    case msg::kOpcValue:
        if (seams_.opcValue) seams_.opcValue(wParam, lParam);
        return 0;
    case msg::kOpcStarted:
        if (seams_.opcStarted) seams_.opcStarted();
        return 0;
    case msg::kSortComponents:
        if (seams_.reorderComponents) seams_.reorderComponents();
        return 0;
    case msg::kRefreshProjectTree:
        if (seams_.fillProjectTree) seams_.fillProjectTree();
        return 0;
    default: return std::nullopt;
    }
}

// ---- handlers ------------------------------------------------------------------------------------------

void FrameCommands::OnApplicationLook(int id) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SetCurrentLook(id);
    ApplyLook(id);
    if (FindLook(id).resetsDocking && parts_.frame)
        parts_.frame->setDockOptions(parts_.frame->dockOptions() | QMainWindow::AnimatedDocks);
    SaveLook(id);
    QApplication::restoreOverrideCursor();
}

void FrameCommands::OnOpenRecentFile(int index) {
    const std::vector<RecentFile> files = RecentFiles();
    if (index < 0 || std::size_t(index) >= files.size() || !seams_.openFile) return;
    const std::string path = files[std::size_t(index)].path;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        prompts_.show(parts_.window, path + ": Файл не найден", "Внимание");
        return;
    }
    seams_.openFile(path);
}

void FrameCommands::OnNewPage() {
    if (seams_.newPage) seams_.newPage();
}

void FrameCommands::OnRunStop() {
    if (seams_.runStop) seams_.runStop();
}

void FrameCommands::OnTogglePane(QDockWidget* pane) {
    if (!pane || !parts_.frame) return;
    if (pane->isVisible()) {
        pane->hide();
    } else {
        pane->setAllowedAreas(Qt::AllDockWidgetAreas);
        if (pane->isFloating()) pane->setFloating(false);
        pane->show();
        pane->raise();
    }
}

void FrameCommands::OnScrollLines() {
    options_.scrollLines = !options_.scrollLines;
    setProfileFlag("bScrollLines", options_.scrollLines);
}

void FrameCommands::OnGridLinkage() {
    options_.gridLinkage = !options_.gridLinkage;
    setProfileFlag("bGridLinkage", options_.gridLinkage);
    if (seams_.gridSnapping) seams_.gridSnapping(options_.gridLinkage);
}

void FrameCommands::ShowRunButton() {
    if (!parts_.ribbon) return;
    const int image = options_.compileToExe ? kRunCompileImage : kRunImage;
    parts_.ribbon->SetSmallImage(kRunStop, image);
    if (model_.running)
        parts_.ribbon->ShowButton(kRunStop, QString::fromUtf8(kStopCaption), ThemeIcon(kStopIcon));
    else
        parts_.ribbon->ShowButton(kRunStop, QString::fromUtf8(kRunCaption), ImageList(kCategorySmallImages, 16).icon(image));
}

void FrameCommands::OnCompile() {
    options_.compileToExe = !options_.compileToExe;
    ShowRunButton();
    if (seams_.compileOptionChanged) seams_.compileOptionChanged(options_.compileToExe);
    if (parts_.frame) parts_.frame->update();
}

void FrameCommands::OnDestroyAuxiliary() {
    if (seams_.destroyAuxiliary) seams_.destroyAuxiliary();
    if (parts_.pageArea)
        for (QMdiSubWindow* page : parts_.pageArea->subWindowList()) page->update();
}

void FrameCommands::OnCheckConfiguration() { options_.checkConfiguration = !options_.checkConfiguration; }

void FrameCommands::OnAsDialog() {
    options_.asDialog = !options_.asDialog;
    if (options_.asFullWindowMax) options_.asFullWindowMax = false;
}

void FrameCommands::OnAsFullWindow() {
    options_.asFullWindowMax = !options_.asFullWindowMax;
    if (options_.asDialog) options_.asDialog = false;
}

void FrameCommands::OnSaveConfigOnClose() { options_.saveConfigOnClose = !options_.saveConfigOnClose; }

void FrameCommands::close() {
    if (seams_.close) seams_.close();
    else if (parts_.frame) parts_.frame->close();
}

void FrameCommands::OnAppExit() { close(); }

void FrameCommands::OnNextPage() {
    if (parts_.pageArea) parts_.pageArea->activateNextSubWindow();
}

void FrameCommands::OnShowOpcTags() {
    if (seams_.showOpcTags) seams_.showOpcTags();
}

void FrameCommands::OnPasteAt(int x, int y) {
    if (seams_.pasteAt) seams_.pasteAt(x, y);
}

void FrameCommands::OnCloseByAutomation() {
    QString name = QCoreApplication::applicationName();
    if (name.isEmpty()) name = QStringLiteral("Corvane");
    prompts_.show(parts_.window, kCloseByAutomationText, name.toStdString());
    close();
}

LRESULT FrameCommands::OnComponentSelected(WPARAM index, LPARAM mode) {
    orv::panes::CPropertiesWnd* view = parts_.propertiesView;
    if (index >= WPARAM(model_.RecordCount())) {
        if (view && view->handle()) view->ShowPage();
        return 0;
    }
    const ComponentRecord* record = model_.Record(int(index));
    if (!record) return 0;
    if (!record->control && record->progId != "GroupBox") return 0;
    if (!view || !view->handle()) return 0;
    QDockWidget* pane = parts_.properties;
    const bool visible = pane && pane->isVisible();
    if (mode == 0) {
        if (pane && !visible) {
            pane->setAllowedAreas(Qt::AllDockWidgetAreas);
            pane->show();
            pane->raise();
        }
        view->ShowComponent();
    } else if (mode == 1 || mode == 2) {
        if (visible) view->ShowComponent();
    }
    return 0;
}

// ---- services for the program ----------------------------------------------------------------------

int FrameCommands::CurrentLookId() { return CurrentLook(); }

void FrameCommands::SetSizeBoxTexts(const std::optional<std::string>& cx, const std::optional<std::string>& cy) {
    if (!parts_.ribbon) return;
    if (QLineEdit* box = parts_.ribbon->edit(kCx); box && cx) box->setText(QString::fromStdString(*cx));
    if (QLineEdit* box = parts_.ribbon->edit(kCy); box && cy) box->setText(QString::fromStdString(*cy));
}

void FrameCommands::RestartStatusTimer() {
    if (parts_.window) orv::win::SetTimer(parts_.window, kTimerResize, kResizePeriodMs);
    table_.UpdateAll();
}

// ---- files -------------------------------------------------------------------------------------------

void FrameCommands::PrepareWriter(ProjectWriter& writer) const {
    writer.settings.asDialog = options_.asDialog;
    writer.settings.fullWindowMax = options_.asFullWindowMax;
    writer.settings.checkConfiguration = options_.checkConfiguration;
    writer.settings.saveConfigOnClose = options_.saveConfigOnClose;
    if (parts_.ribbon) {
        if (QLineEdit* cx = parts_.ribbon->edit(kCx)) writer.settings.ribbonCx = cx->text().toStdString();
        if (QLineEdit* cy = parts_.ribbon->edit(kCy)) writer.settings.ribbonCy = cy->text().toStdString();
    }
    writer.settings.compiledMode = mode_.compiledProject;
    writer.settings.compiledWidth = mode_.cx;
    writer.settings.compiledHeight = mode_.cy;
}

std::vector<RecentFile> FrameCommands::RecentFiles() const {
    return seams_.recentFiles ? seams_.recentFiles() : std::vector<RecentFile>{};
}

void FrameCommands::RefreshRecentFiles() {
    if (!parts_.ribbon) return;
    QStringList texts;
    for (const RecentFile& f : RecentFiles())
        texts << QString::fromStdString(f.menuText.empty() ? f.path : f.menuText);
    parts_.ribbon->SetRecentFiles(texts);
}


}  // namespace orv::ribbon

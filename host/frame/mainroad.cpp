/*
 * Connects the main window's commands, panes and page views to the project model, mostly by
 * filling their callback slots with lambdas that run for as long as the road lives.
 * InstallMainRoad builds the object once per frame, loads the component library and then queues
 * the opening of a project, so the palette is filled before the pages come. Each page frame that
 * is attached passes through joinPage, which puts its key widgets under watch and makes them
 * targets for palette drops. Running, saving and the echoes of component values come back through
 * the methods further down, which share the model's running flag, the identified user and the
 * scroll sizes saved for a run. The destructor takes back the pointers and callbacks that the
 * model holds.
 */
#include "host/frame/mainroad.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDockWidget>
#include <QGuiApplication>
#include <QScreen>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QStatusBar>
#include <QTimer>

#include <filesystem>

#include "host/design/designview.h"
#include "host/dialogs/shadowdialog.h"
#include "host/loading/projectloader.h"
#include "host/pages/childframe.h"
#include "host/pages/pagearea.h"
#include "host/files/filecommands.h"
#include "host/pages/operateview.h"
#include "host/palette/classview.h"
#include "host/palette/palettedrag.h"
#include "host/palette/projectview.h"
#include "host/panes/propertieswnd.h"
#include "host/panes/panehost.h"
#include "host/panes/watchview.h"
#include "host/persistence/projectwriter.h"
#include "host/ribbon/commandids.h"
#include "host/ribbon/framecommands.h"
#include "host/users/servicerights.h"
#include "host/run/runcommand.h"
#include "host/shell/mainframe.h"
#include "platform/registry/store.h"
#include "platform/win/window.h"

namespace orv::frame {

namespace {
// The profile value that keeps the operator pages' scroll bars during a run.
constexpr const char* kScrollLinesValue = "bScrollLines";
// The least height a docked pane is shown with.
constexpr int kPaneMinimumHeight = 120;
// How long a notice stays on the status line.
constexpr int kNoticeMs = 10000;
}  // namespace

// The frame is the QObject parent, so it owns the road and deletes it along with its other
// children. The helpers made with new have the road as parent in the same way, while channels_ is
// held by a unique_ptr.
MainRoad::MainRoad(orv::shell::CMainFrame& frame, CCommon& model, MainRoadParts parts)
    : QObject(&frame),
      frame_(frame),
      model_(model),
      parts_(std::move(parts)),
      layoutFrame_(frame),
      runLayout_(layoutFrame_) {
    // FindMainRoad looks the road up among the frame's direct children by this very name; change
    // both together.
    setObjectName("mainRoad");
    channels_ = std::make_unique<CVirtualChannels>(model_);
    // The model receives a plain pointer here, which the destructor sets back to null before
    // channels_ is destroyed.
    model_.SetVirtualChannelUsers(channels_.get());
    interfaces_ = new PageInterfaces(model_, frame_, parts_.prompts, this);
    service_ = new orv::service::CServiceMode(model_, *this, orv::registry::Store::instance(), this);
    order_ = new orv::service::CWindowOrderTask(model_, this);
    sinks_ = new PageSinks(model_, this, this);
    // The hook is set before WatchArea and AttachAllPages, so that a frame reported by either of
    // them already reaches joinPage.
    sinks_->frameAttached = [this](orv::pages::CChildFrame& page) { joinPage(page); };
    sinks_->WatchArea(frame_.mdiArea());
    sinks_->AttachAllPages();
    joinFrameCommands();
    joinPageContext();
    // Asks who the user is when the remembered one lacks the service right. A cancelled
    // identification answers false and keeps the remembered user; a completed one replaces that
    // user even when the new one has no right either, and the answer is then false too.
    serviceRight = [this] {
        const orv::users::ServiceRights rights;
        if (rights.Has(identifiedUser_)) return true;
        orv::dialogs::CShadowDialog& backdrop = frame_.shadowDialog();
        backdrop.setMode(orv::dialogs::CShadowDialog::kRegistrationMode);
        std::string user;
        if (!backdrop.Identify(&user)) return false;
        identifiedUser_ = user;
        return rights.Has(user);
    };
}

// Has to run after interfaces_ and order_ are made: the lambdas use them when called, and the
// command states computed by UpdateAll at the end already ask interfaces_.
void MainRoad::joinFrameCommands() {
    orv::ribbon::FrameCommands& commands = frame_.commands();
    orv::ribbon::FrameSeams& seams = commands.seams();
    seams.switchInterface = [this] { interfaces_->SwitchInterface(); };
    commands.table().SetUpdate(
        orv::ribbon::cmd::kSwitchInterface, [this] { return interfaces_->SwitchState(); }, true);
    seams.align = [this](int command) { interfaces_->Align(command); };
    seams.reorderComponents = [this] { order_->Request(); };
    // The program's run command, with the shell's layout around it.
    seams.runStop = [this, programs = seams.runStop] {
        // programs is the seam's earlier value, copied by the capture before the assignment
        // replaces it. Reading the seam here instead would call this lambda again without end.
        // When the seam was empty, RunStop uses the run command from parts_.
        if (programs) runStopWithLayout(programs);
        else RunStop();
    };
    // The properties pane works on the copies of the interface the current page shows.
    if (orv::panes::ModelPaneHost* panes = frame_.paneHost())
        panes->operatorKind = [](void* page) {
            // The pane passes its page as void*, so the cast holds only if the pointer was a
            // CChildFrame* when it was handed over; nothing is checked at run time.
            return static_cast<orv::pages::CChildFrame*>(page)->kind() == orv::pages::CChildFrame::kOperate;
        };
    if (orv::pages::PageArea* pages = frame_.pages())
        pages->context().findTwinView = [this](orv::pages::CBasic& view, int index) {
            interfaces_->FindTwinView(view, index, false);
        };
    // The design views' grid snapping and the page fit of the page in front.
    seams.gridSnapping = [](bool on) { orv::design::CCorvane2View::snapToGrid = on; };
    // A page can own a design view while it shows the operator view, so the kind is tested as well
    // as the view before the page is fitted.
    seams.autoscale = [this] {
        orv::pages::CChildFrame* page = interfaces_->activeFrame();
        auto* design = page ? dynamic_cast<orv::design::CCorvane2View*>(page->designView()) : nullptr;
        if (design && page->kind() == orv::pages::CChildFrame::kDesign && design->FitPageEnabled()) design->FitPage();
    };
    commands.table().SetUpdate(orv::ribbon::cmd::kAutoscale, [this] {
        orv::pages::CChildFrame* page = interfaces_->activeFrame();
        const bool design = page && page->kind() == orv::pages::CChildFrame::kDesign;
        // Enabled while a design page is in front and the project is stopped.
        return orv::ribbon::CommandState{design && !model_.running, false};
    });
    // F9 and F10 walk the frame's visible panes.
    seams.cyclePane = [this](bool next) {
        std::vector<QDockWidget*> panes;
        for (QDockWidget* pane : {frame_.palettePane(), frame_.projectTreePane(), frame_.watchPane(),
                                  frame_.propertiesPane(), frame_.logPane()})
            if (pane && pane->isVisible()) panes.push_back(pane);
        if (panes.empty()) return;
        // An index equal to the number of panes means that none of them holds the keyboard focus.
        std::size_t at = panes.size();
        for (std::size_t i = 0; i < panes.size(); ++i)
            if (panes[i]->isAncestorOf(QApplication::focusWidget())) at = i;
        const std::size_t n = panes.size();
        // With three panes, next from 2 gives (2 + 1) % 3 = 0 and previous from 0 gives (0 + 3 -
        // 1) % 3 = 2. Adding n before taking 1 away keeps the unsigned index from wrapping below
        // zero. With no pane focused, next starts at the first pane and previous at the last.
        const std::size_t to = at == n ? (next ? 0 : n - 1) : (next ? (at + 1) % n : (at + n - 1) % n);
        if (QWidget* content = panes[to]->widget()) content->setFocus(Qt::OtherFocusReason);
    };
    seams.fullScreen = [this] { return frame_.isFullScreen(); };
    // A pane shown beside the others in a dock side gets room to show its rows.
    for (QDockWidget* pane : {frame_.projectTreePane(), frame_.watchPane()}) {
        if (!pane) continue;
        // A docked pane that appears lower than 120 is enlarged to 240, while one of exactly 120
        // keeps its height. Floating panes are left out because resizeDocks deals with the docked
        // layout.
        connect(pane, &QDockWidget::visibilityChanged, this, [this, pane](bool visible) {
            if (visible && !pane->isFloating() && pane->height() < kPaneMinimumHeight)
                frame_.resizeDocks({pane}, {kPaneMinimumHeight * 2}, Qt::Vertical);
        });
    }
    commands.table().UpdateAll();
}

// Without a page area the method returns at once, so the class icons, the switch pause and the
// properties pane's page callbacks set further down are not joined either.
void MainRoad::joinPageContext() {
    orv::pages::PageArea* pages = frame_.pages();
    if (!pages) return;
    orv::pages::PageContext& context = pages->context();
    context.sinkHost = this;
    context.palette = [this] { return MenuPalette(); };
    // The design pages draw each class with the icon the palette shows for it.
    model_.classIcon = [this](const std::string& progId) -> std::shared_ptr<const IconImage> {
        // The palette view is fetched at each call, so the callback keeps working if the view
        // appears later, and gives a null icon while there is none.
        orv::palette::CClassView* palette = frame_.paletteView();
        return palette ? palette->ClassIconImage(progId) : nullptr;
    };
    context.watchAdd = [this](int index, int twin) {
        orv::panes::CWatchView* watch = frame_.watchView();
        if (!watch) return;
        // A component already in the list gets no second row, but the pane is brought into view in
        // both cases.
        if (!watch->FindRow(index)) watch->AddComponent(index, twin);
        if (QDockWidget* pane = frame_.watchPane()) pane->setVisible(true);
    };
    context.watchRemove = [this](int index) {
        if (orv::panes::CWatchView* watch = frame_.watchView()) watch->RemoveComponent(index);
    };
    context.projectTreeRemove = [this](int index) {
        if (orv::palette::CProjectView* tree = frame_.projectView()) tree->RemoveComponentItem(index);
    };
    // The channel's user is found by its window; the text argument plays no part.
    context.virtualChannelRemoved = [this](const std::string&, orv::win::HWND window) {
        channels_->removeUser(window);
    };
    // True when the clipboard file exists as a regular file in the program's folder. The
    // error_code overload turns a file system error into false instead of an exception, and an
    // empty folder name is ruled out first, since the path would then be relative to the working
    // directory.
    context.clipboardHasObjects = [] {
        const std::string folder = orv::shell::HostFolders::process().scada;
        std::error_code ec;
        return !folder.empty() &&
               std::filesystem::is_regular_file(std::filesystem::path(folder) / orv::files::kClipboardFile, ec);
    };
    context.resetProperties = [this] {
        if (orv::panes::CPropertiesWnd* properties = frame_.propertiesView()) properties->ResetState();
    };
    context.statusText = [this](const std::string& text) {
        if (QStatusBar* bar = frame_.progress().statusBar()) bar->showMessage(QString::fromStdString(text), kNoticeMs);
    };
    // The project tree forgets the shown component the same way.
    if (orv::palette::CProjectView* tree = frame_.projectView()) tree->resetProperties = context.resetProperties;
    // The interface switch's pause before the twin flashes on the operator view.
    interfaces_->interfaceSwitch().pause = [](int ms) {
        // A nested event loop waits the given milliseconds, so painting and timers go on during
        // the pause. User input is held back until afterwards, which keeps a click from starting
        // another command in the middle of the switch.
        QEventLoop wait;
        QTimer::singleShot(ms, &wait, &QEventLoop::quit);
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    };
    // The properties pane's page edits: the page's views take its colours and repaint.
    if (orv::panes::ModelPaneHost* panes = frame_.paneHost()) {
        panes->applyPage = [this](int page, bool) { RefreshPage(page); };
        panes->redraw = [this] {
            orv::pages::CChildFrame* page = interfaces_->activeFrame();
            if (orv::pages::CBasic* view = page ? PageInterfaces::shownView(*page) : nullptr) {
                // The design view first renders its contents anew, since repainting alone would
                // not redo that step; an operator view needs just the repaint below.
                if (auto* design = dynamic_cast<orv::design::CCorvane2View*>(view)) design->Render(true);
                view->Invalidate(true);
            }
        };
    }
}

// When a page is destroyed, KeepPagesTabbed runs from a zero timer, that is, after the deletion
// has finished and control is back in the event loop. Called directly from the signal, it would
// walk the area's windows while one is half gone. Having the road as the timer's context drops the
// call if the road dies first.
void MainRoad::joinPage(orv::pages::CChildFrame& page) {
    interfaces_->WatchFrame(page);
    // A page that goes (its question answered over the backdrop, which took the
    // activation) leaves the others tabbed at full size, one of them active.
    connect(&page, &QObject::destroyed, this, [this] { QTimer::singleShot(0, this, [this] { KeepPagesTabbed(); }); });
    // The keys count where the view has the keyboard focus; palette drags are taken there too.
    // A design view makes its schematic when its page is first seen: it is
    // watched from then on.
    for (orv::pages::CBasic* view : {page.designView(), static_cast<orv::pages::CBasic*>(page.operateView())}) {
        if (!view) continue;
        auto* design = dynamic_cast<orv::design::CCorvane2View*>(view);
        // Until the renderer exists, KeyWidgetOf would answer the canvas, and the drop filter
        // would then sit on the canvas instead of on the schematic that later receives the keys
        // and drags.
        if (design && !design->hasRenderer())
            design->WhenRendererMade([this, view, guard = QPointer<MainRoad>(this)] {
                // The view keeps this callback and may outlive the road, so the guarded pointer is
                // tested before any member is touched.
                if (guard) watchView(*view);
            });
        else
            watchView(*view);
    }
}

// May be called again for the same widget: the service mode is told each time, but the event
// filter and the destroyed connection are set up once, because dropTargets_ remembers the widget.
void MainRoad::watchView(orv::pages::CBasic& view) {
    QWidget* keys = KeyWidgetOf(view);
    service_->WatchWidget(keys, &view);
    if (!keys || dropTargets_.count(keys)) return;
    keys->setAcceptDrops(true);
    keys->installEventFilter(this);
    dropTargets_[keys] = &view;
    // Erasing the entry keeps dropTargets_ free of dead widgets, on which the destructor would
    // otherwise call removeEventFilter.
    connect(keys, &QObject::destroyed, this, [this, keys] { dropTargets_.erase(keys); });
}

// Does nothing unless the area is in tabbed mode. It first makes sure that some page is active and
// then maximises the visible pages that are not.
void MainRoad::KeepPagesTabbed() {
    QMdiArea* area = frame_.mdiArea();
    if (!area || area->viewMode() != QMdiArea::TabbedView) return;
    QMdiSubWindow* active = area->activeSubWindow();
    if (!active) {
        const QList<QMdiSubWindow*> history = area->subWindowList(QMdiArea::ActivationHistoryOrder);
        // The history lists the most recently activated window last, so walking it backwards finds
        // the visible page the user was on most recently.
        for (auto it = history.rbegin(); it != history.rend() && !active; ++it)
            if ((*it)->isVisible()) active = *it;
        if (active) area->setActiveSubWindow(active);
    }
    // Hidden pages are passed over, because showMaximized would make them visible.
    for (QMdiSubWindow* page : area->subWindowList())
        if (page->isVisible() && !page->isMaximized()) page->showMaximized();
}

// Handles palette drags over the watched key widgets; other objects and other events go to the
// base class. Drag and drop events are answered with true even when refused, so the widget's own
// handlers do not see them.
bool MainRoad::eventFilter(QObject* watched, QEvent* event) {
    const auto target = dropTargets_.find(watched);
    if (target == dropTargets_.end()) return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both event types. While
        // the project runs, drags are refused here and drops below.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (!model_.running && orv::palette::IsPaletteDrop(drag->mimeData())) drag->acceptProposedAction();
        else drag->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QPoint p = drop->position().toPoint();
        if (!model_.running && DropOnView(*target->second, drop->mimeData(), p.x(), p.y()))
            drop->acceptProposedAction();
        else
            drop->ignore();
        return true;
    }
    default: return QObject::eventFilter(watched, event);
    }
}

// Places a dragged palette class by replaying the mouse events of an ordinary palette placement at
// (x, y), which are coordinates of the widget that took the drop. False means that the data could
// not be prepared as a palette drop; true says that the events were replayed, not that a component
// was made.
bool MainRoad::DropOnView(orv::pages::CBasic& view, const QMimeData* data, int x, int y) {
    orv::pages::PageArea* pages = frame_.pages();
    if (!pages || !orv::palette::PreparePaletteDrop(model_, data, &pages->context())) return false;
    // The view places as it does for a pending palette placement under the
    // mouse: the design view at the move, the operator view at the release.
    if (view.isDesignView()) view.OnMouseMove(x, y);
    view.OnLButtonUp(x, y);
    // Cleared whatever the view did with the events, so that the next plain click on a page does
    // not place a component.
    pages->context().placementPending = false;
    if (QWidget* keys = KeyWidgetOf(view)) keys->setFocus(Qt::MouseFocusReason);
    // Delivers the messages posted during the placement before the drop is answered.
    orv::win::processPostedMessages();
    return true;
}

// Copies the catalogue's entries into the form the pages' menu takes. The list is empty before the
// library is loaded, and entries go without an icon when there is no palette view.
std::vector<orv::pages::MenuPaletteEntry> MainRoad::MenuPalette() const {
    std::vector<orv::pages::MenuPaletteEntry> menu;
    if (!catalogue_) return menu;
    for (const PaletteEntry& e : catalogue_->entries()) {
        orv::pages::MenuPaletteEntry m;
        m.group = e.number;
        m.name = e.name;
        m.groupName = e.groupName;
        m.progId = e.progId;
        m.clsid = e.clsid;
        m.inOperate = e.inOperate;
        m.inDesign = e.InDesign;
        if (const orv::palette::CClassView* palette = frame_.paletteView()) m.icon = palette->EntryIcon(e.index);
        menu.push_back(std::move(m));
    }
    return menu;
}

// The schematic's widget takes the keys of a design view once its renderer and that widget exist;
// in the other cases the canvas does. The answer for one view can therefore change, which is why
// joinPage waits for the renderer.
QWidget* KeyWidgetOf(orv::pages::CBasic& view) {
    if (auto* design = dynamic_cast<orv::design::CCorvane2View*>(&view); design && design->hasRenderer())
        if (QWidget* schematic = design->renderer()->widget()) return schematic;
    return view.canvas();
}

// The model may outlive the road, so it must be left neither the pointer to channels_ nor the icon
// callback that captures this.
MainRoad::~MainRoad() {
    model_.SetVirtualChannelUsers(nullptr);
    model_.classIcon = nullptr;
    for (const auto& [widget, view] : dropTargets_) widget->removeEventFilter(this);
}

// Null when there is no such child or when the child of that name is of another type.
MainRoad* FindMainRoad(orv::shell::CMainFrame& frame) {
    return dynamic_cast<MainRoad*>(frame.findChild<QObject*>("mainRoad", Qt::FindDirectChildrenOnly));
}

// Calling it again for the same frame returns the road already there and disregards the new model
// and parts.
MainRoad* InstallMainRoad(orv::shell::CMainFrame& frame, CCommon& model, MainRoadParts parts) {
    if (MainRoad* road = FindMainRoad(frame)) return road;
    // Copied before parts is moved into the constructor, after which its strings can no longer be
    // relied on.
    const std::string file = parts.projectFile;
    auto* road = new MainRoad(frame, model, std::move(parts));
    road->LoadComponentLibrary();
    if (!file.empty()) road->RequestOpen(file);
    return road;
}

// ---- what the user does ---------------------------------------------------------------------------

bool MainRoad::RequestOpen(const std::string& path) {
    // The message carries no path: its handler finds it in model_.projectPath, which is therefore
    // set first. True means that the message was queued, not that the project is open.
    if (path.empty() || !frame_.handle()) return false;
    model_.projectPath = path;
    return orv::win::PostMessage(frame_.handle(), orv::shell::WM_ORV_OPEN_PROJECT, 0, 0);
}

// Sends the message instead of posting it, so the load has been handled when SendMessage returns
// and its outcome can be judged. A loader error gives false, and so does a project that ends up
// with no pages.
bool MainRoad::Open(const std::string& path) {
    if (path.empty() || !frame_.handle()) return false;
    model_.projectPath = path;
    orv::win::SendMessage(frame_.handle(), orv::shell::WM_ORV_OPEN_PROJECT, 0, 0);
    if (parts_.loader && !parts_.loader->lastError().empty()) return false;
    return !model_.pages.empty();
}

void MainRoad::RunStop() {
    runStopWithLayout([this] {
        if (parts_.run) parts_.run->OnRunStop();
    });
}

// Compares the running flag before and after the call, so the layout follows what happened and not
// what was asked. From stopped to running gives SetRunLayout(true); a refused start leaves the
// flag false on both sides and changes nothing.
void MainRoad::runStopWithLayout(const std::function<void()>& runStop) {
    const bool wasRunning = model_.running;
    // Whether the user had minimised the ribbon, so that the stop leaves it so.
    if (!wasRunning) runLayout_.RecordShellLayout();
    runStop();
    // A refused call, a build instead of a run, a load under way: the layout stays.
    if (model_.running != wasRunning) runLayout_.SetRunLayout(model_.running);
}

namespace {
// The writer's shell: the twins are synchronised before the file is written.
class RoadWriterShell : public ProjectWriterShell {
public:
    explicit RoadWriterShell(MainRoad& road) : road_(road) {}
    void SyncTwinsOfAllPages() override { road_.SyncTwinsOfAllPages(); }
    void LogMessage(int level, std::uint32_t eventId, const std::string& text) override {
        road_.LogMessage(level, eventId, text);
    }

private:
    MainRoad& road_;
};
}  // namespace

// The project's path and its modified mark change only after a successful write, so a failed save
// leaves the project as it was.
bool MainRoad::SaveAs(const std::string& path) {
    if (path.empty()) return false;
    ProjectWriter writer(model_);
    RoadWriterShell shell(*this);
    writer.SetShell(&shell);
    writer.SetPromptService(parts_.prompts);
    if (!writer.SaveProject(path)) {
        // Told, not only logged: the project stays modified.
        ShowMessage(std::string(ProjectWriter::kCannotSaveText) + "\n" + path);
        return false;
    }
    // The writer may report another file name than the one asked for; that name wins, and path is
    // kept when it reports none.
    model_.projectPath = writer.writtenFile().empty() ? path : writer.writtenFile();
    model_.SetModified(false);
    return true;
}

bool MainRoad::LoadComponentLibrary() {
    const std::string folder = orv::shell::HostFolders::process().scada;
    std::error_code ec;
    // Without its description the palette stays empty; the ignore list is optional then too.
    if (folder.empty() || !std::filesystem::is_regular_file(std::filesystem::path(folder) / kLibraryFileName, ec)) {
        // The absence is logged as information and not shown in a box, so the program starts
        // without the library.
        LogMessage(kLogInformation, kEventId, kNoLibraryText + folder + kLibraryFileName);
        return false;
    }
    // Without an ignore list nothing is ignored: that is said once in the log, not in a box at every start.
    const std::string ignoreList = folder + kIgnoreFileName;
    // ShowMessage compares this text with its argument character by character to recognise the
    // notice, so it must match the wording of the message and be set before the load that can
    // raise it.
    if (!std::filesystem::exists(ignoreList, ec)) missingIgnoreText_ = ignoreList + ": Файл не найден";
    orv::palette::CClassView* palette = frame_.paletteView();
    catalogue_ = std::make_unique<LibraryCatalogue>(model_, *this, palette);
    catalogue_->SetScadaFolder(folder);
    if (palette) palette->SetCatalogue(catalogue_.get());
    catalogue_->LoadComponentLibrary();
    // At the first start the palette is as wide as its captions need (at most a
    // third of the screen); later the pane keeps the width the user left it.
    if (QDockWidget* pane = frame_.palettePane(); palette && pane && !frame_.panesRestored()) {
        const QScreen* screen = frame_.screen() ? frame_.screen() : QGuiApplication::primaryScreen();
        // On a screen 1920 wide the limit is 640: captions needing 700 get 640, captions needing
        // 300 get 300. Without a known screen the limit is 400. The pane is widened if need be but
        // not narrowed.
        const int wanted = std::min(palette->CaptionWidth(), screen ? screen->availableGeometry().width() / 3 : 400);
        if (wanted > pane->width()) frame_.resizeDocks({pane}, {wanted}, Qt::Horizontal);
    }
    return catalogue_->libraryLoaded();
}

// ---- the pages as the run command and the save see them -------------------------------------------

void MainRoad::ShowOperatorView(int page) {
    orv::pages::CChildFrame* frame = orv::pages::PageFrame(model_, page);
    if (!frame || !frame->designView() || !frame->operateView()) return;
    // A page that already shows its operator view is first switched back to the design view, so
    // that the switch to the operator view below takes place in full in either case.
    if (frame->kind() == orv::pages::CChildFrame::kOperate) interfaces_->Switch(*frame->operateView());
    interfaces_->Switch(*frame->designView());
    const auto scrollLines = orv::registry::Store::instance().getDword(orv::registry::kProfileKey, kScrollLinesValue);
    // A missing profile value counts as 0, so the scroll bars are hidden during a run unless the
    // value is set to something else.
    if (scrollLines.value_or(0) == 0) {
        orv::pages::CCorvane2ViewOperate& view = *frame->operateView();
        // The sizes have to be saved before the next call zeroes them; ShowDesignView puts them
        // back after the run.
        savedScroll_[&view] = {view.totalSize(), view.pageStep(), view.lineStep()};
        view.SetPageScrollSizes({0, 0}, {0, 0}, {0, 0});
        if (QAbstractScrollArea* area = view.scrollArea()) {
            area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        }
    }
}

void MainRoad::ShowDesignView(int page) {
    orv::pages::CChildFrame* frame = orv::pages::PageFrame(model_, page);
    if (!frame || !frame->operateView()) return;
    orv::pages::CCorvane2ViewOperate& view = *frame->operateView();
    if (frame->kind() == orv::pages::CChildFrame::kOperate) interfaces_->Switch(view);
    // An entry exists only for a view whose scroll bars were taken away, so other views keep their
    // settings. It is erased after use, and the next run saves the sizes afresh.
    if (auto saved = savedScroll_.find(&view); saved != savedScroll_.end()) {
        if (QAbstractScrollArea* area = view.scrollArea()) {
            area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        }
        view.SetPageScrollSizes(saved->second.total, saved->second.page, saved->second.line);
        savedScroll_.erase(saved);
    }
}

// Lets both views of the page take over its changed record. The design view is told by a message,
// sent only when its window exists, and the operator view gets the colour directly. The page also
// comes to the front.
void MainRoad::RefreshPage(int page) {
    orv::pages::CChildFrame* frame = orv::pages::PageFrame(model_, page);
    if (!frame) return;
    const PageRecord& record = model_.pages[std::size_t(page)];
    if (orv::pages::CBasic* design = frame->designView(); design && design->handle())
        orv::win::SendMessage(design->handle(), orv::pages::WM_ORV_PAGE_NAME_CHANGED, 0, 0);
    BringFrameToTop(frame);
    if (orv::pages::CCorvane2ViewOperate* operate = frame->operateView()) {
        operate->SetBackColor(record.backColor);
        operate->Invalidate(true);
    }
}

void MainRoad::ShowStartPage(int page) {
    orv::pages::CChildFrame* frame = orv::pages::PageFrame(model_, page);
    if (!frame || !frame->designView() || !frame->operateView()) return;
    interfaces_->Switch(*frame->designView());
    interfaces_->Switch(*frame->operateView());
    frame->show();
    frame->setFocus(Qt::OtherFocusReason);
}

void MainRoad::SendComponentObjects(int index) {
    const ComponentRecord* r = model_.Record(index);
    // A record without a page view, or an index without a record, is passed over.
    if (auto* view = r ? dynamic_cast<orv::pages::CBasic*>(r->view) : nullptr) view->SendComponentObjects(index);
}

void MainRoad::SyncTwinsOfAllPages() { interfaces_->SyncTwinsOfAllPages(); }

// The saved sizes are keyed by view address, so they must go with the project: a later view could
// be created at the same address and would be given a stranger's sizes.
void MainRoad::ProjectClosed() {
    channels_->RemoveAll();
    savedScroll_.clear();
}

// ---- SinkHost ---------------------------------------------------------------------------------------

void MainRoad::FilterParamChanged(std::int32_t key, int field, float value, const std::string& text) {
    channels_->filters.OnParamChanged(key, field, value, text);
}

void MainRoad::FormulaParamChanged(std::int32_t key, int field, float value, const std::string& text) {
    channels_->formulas.OnParamChanged(key, field, value, text);
}

// Gives a watched component its row when its first echo arrives without one. Later echoes find the
// row and return early, so a pane the user has closed meanwhile is not opened again by each value.
void MainRoad::ensureWatchRow(int index) {
    orv::panes::CWatchView* watch = frame_.watchView();
    const ComponentRecord* r = model_.Record(index);
    if (!watch || !r || !r->watched || watch->FindRow(index)) return;
    watch->AddComponent(index, model_.FindTwinIndex(index));
    if (QDockWidget* pane = frame_.watchPane()) pane->setVisible(true);
}

void MainRoad::OnFloatEcho(int index, int pinId, float value) {
    ensureWatchRow(index);
    if (auto* watch = frame_.watchView()) watch->OnFloatEcho(index, pinId, value);
}

void MainRoad::OnIntEcho(int index, int pinId, std::int32_t value) {
    ensureWatchRow(index);
    if (auto* watch = frame_.watchView()) watch->OnIntEcho(index, pinId, value);
}

void MainRoad::OnTextEcho(int index, int pinId, const std::string& text) {
    ensureWatchRow(index);
    if (auto* watch = frame_.watchView()) watch->OnTextEcho(index, pinId, text);
}

void MainRoad::OnArrayEcho(int index, int pinId, const float* data, std::int32_t count) {
    ensureWatchRow(index);
    if (auto* watch = frame_.watchView()) watch->OnArrayEcho(index, pinId, data, count);
}

void MainRoad::WriteOpcItem(const orv::com::Variant& value, std::uint8_t quality, const std::string& host,
                            const std::string& server, const std::string& tag) {
    frame_.WriteOpcItem(value, quality, host, server, tag);
}

// In registration mode the identified user is remembered, and serviceRight then starts from that
// user; a cancelled dialog keeps the former one. Other modes just return whether the dialog was
// confirmed.
bool MainRoad::ConfirmOnBackdrop(int mode, const std::string&) {
    orv::dialogs::CShadowDialog& backdrop = frame_.shadowDialog();
    backdrop.setMode(mode);
    if (mode == orv::dialogs::CShadowDialog::kRegistrationMode) {
        std::string user;
        if (!backdrop.Identify(&user)) return false;
        identifiedUser_ = user;
        return true;
    }
    return orv::dialogs::CShadowDialog::Confirmed(backdrop.DoModal());
}

void MainRoad::HideMainWindow() { frame_.hide(); }

void MainRoad::ShowMainWindow() {
    frame_.show();
    frame_.raise();
}

// Posted, so the caller returns to the message loop before the frame starts to close.
void MainRoad::CloseMainFrame() { orv::win::PostMessage(frame_.handle(), orv::win::WM_CLOSE, 0, 0); }

void MainRoad::BringFrameToTop(void* childFrame) {
    // Only a frame that is still one of the project's pages.
    for (const PageRecord& p : model_.pages) {
        // The pointer is compared before it is cast or used, so one left from a page that is gone
        // matches no record and is not dereferenced. The null test keeps a null argument from
        // matching a page that has no frame yet.
        if (p.childFrame != childFrame || !childFrame) continue;
        auto* frame = static_cast<orv::pages::CChildFrame*>(childFrame);
        if (QMdiArea* area = frame_.mdiArea()) area->setActiveSubWindow(frame);
        frame->raise();
        return;
    }
}

// ---- LibraryHost -------------------------------------------------------------------------------------

bool MainRoad::hasWindow() const { return frame_.handle() != 0; }

void MainRoad::LogMessage(int level, std::uint32_t eventId, const std::string& text) {
    frame_.LogMessage(level, eventId, text);
}

// The notice of a missing ignore list is logged the first time and dropped after that. Other texts
// go to the prompt service or, when there is none, to the log as errors.
void MainRoad::ShowMessage(const std::string& text) {
    if (!missingIgnoreText_.empty() && text == missingIgnoreText_) {
        if (!missingIgnoreLogged_) LogMessage(kLogInformation, kEventId, text);
        missingIgnoreLogged_ = true;
        return;
    }
    if (parts_.prompts) parts_.prompts->show(frame_.handle(), text, "");
    else LogMessage(kLogError, kEventId, text);
}

}  // namespace orv::frame

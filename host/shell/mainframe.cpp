/*
 * Runs the host's main window from start to shutdown. Create builds the outside controls, the page
 * area, the ribbon or the plain window of a compiled project, and the docks, in an order that
 * later steps depend on, and answers -1 when a needed part fails. From then on FrameWindow turns
 * window messages and timers into calls on the frame and passes the rest to the commands, while
 * EventSink brings in the controls' events. Closing goes through closeEvent, which saves the
 * workspace and disconnects the server once; the destructor runs the same shutdown if no close
 * did.
 */
#include "host/shell/mainframe.h"

#include <QCloseEvent>
#include <QDockWidget>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMenuBar>
#include <QMetaObject>
#include <QScreen>
#include <QShowEvent>
#include <QStatusBar>
#include <QTabWidget>

#include "host/dialogs/shadowdialog.h"
#include "host/opc/opcmessages.h"
#include "host/pages/pagearea.h"
#include "host/palette/palettepanes.h"
#include "host/panes/panehost.h"
#include "host/panes/propertieswnd.h"
#include "host/panes/watchview.h"
#include "host/ribbon/buildribbon.h"
#include "host/ribbon/commandicons.h"
#include "host/ribbon/commandids.h"
#include "host/ribbon/framecommands.h"
#include "host/ribbon/looks.h"
#include "host/ribbon/ribbonbar.h"
#include "host/shell/logpane.h"
#include "host/shell/panetitle.h"
#include "host/shell/splash.h"
#include "platform/registry/store.h"
#include "platform/win/window.h"

namespace orv::shell {

using orv::com::DispId;
using orv::com::Variant;
using orv::win::HWND;

namespace {

// Members of the outside controls the frame calls.
constexpr DispId kLogAddMessage = 1;
constexpr DispId kPathGetPath = 6;
constexpr DispId kServerConnect = 2;
constexpr DispId kServerDisconnect = 3;
constexpr DispId kServerNumFileUsed = 27;
constexpr DispId kUnitGetResult = 5;

// Meter lists of the model by kind, and the member each kind's component answers.
constexpr std::size_t kAcVoltmeters = 0;
constexpr std::size_t kDcVoltmeters = 1;
constexpr std::size_t kVibrometers = 2;
constexpr int kDcVoltmeterUnit = 33995;
constexpr int kVibrometerUnit = 33994;
constexpr int kAcVoltmeterUnit = 33993;

}  // namespace

// The frame's window of the window layer: its timers and the messages posted to it.
class CMainFrame::FrameWindow : public orv::win::Window {
    ORV_DECLARE_MESSAGE_MAP()

public:
    explicit FrameWindow(CMainFrame& frame) : frame_(frame) {}
    // Destroyed here and not left to the base: once this destructor has finished, messages would
    // no longer reach this class's handlers.
    ~FrameWindow() override { destroy(); }

private:
    orv::win::LRESULT onTimer(orv::win::WPARAM id, orv::win::LPARAM) {
        frame_.onTimer(id);
        return 0;
    }
    orv::win::LRESULT onClose(orv::win::WPARAM, orv::win::LPARAM) {
        frame_.onCloseMessage();
        return 0;
    }
    orv::win::LRESULT onOpenProject(orv::win::WPARAM, orv::win::LPARAM) {
        frame_.OnOpenProject();
        return 0;
    }
    // The frame's other messages go to its commands.
    orv::win::LRESULT defaultHandler(orv::win::UINT message, orv::win::WPARAM wParam,
                                     orv::win::LPARAM lParam) override {
        // An empty answer means the commands did not handle the message; an answer of 0 does count
        // as handled. commands_ is used unchecked because the frame's constructor makes it before
        // Create gives this window a handle.
        if (auto answer = frame_.commands_->OnMessage(message, wParam, lParam)) return *answer;
        return orv::win::Window::defaultHandler(message, wParam, lParam);
    }
    CMainFrame& frame_;
};

ORV_BEGIN_MESSAGE_MAP(CMainFrame::FrameWindow, orv::win::Window)
ORV_ON_MESSAGE(orv::win::WM_TIMER, &CMainFrame::FrameWindow::onTimer)
ORV_ON_MESSAGE(orv::win::WM_CLOSE, &CMainFrame::FrameWindow::onClose)
ORV_ON_MESSAGE(WM_ORV_OPEN_PROJECT, &CMainFrame::FrameWindow::onOpenProject)
ORV_END_MESSAGE_MAP()

// The frame's sink for the events of the Server and Unit controls: the control id comes first.
class CMainFrame::EventSink : public orv::com::Dispatch {
public:
    explicit EventSink(CMainFrame* frame) : frame_(frame) {}
    // The controls are given the sink as their client site, so an event may arrive while the frame
    // is being destroyed. After this call such events answer S_OK and do nothing.
    void disconnect() { frame_ = nullptr; }

    orv::com::HRESULT invoke(DispId id, std::uint16_t, std::span<const Variant> args, Variant* = nullptr,
                             unsigned* = nullptr) override {
        if (args.empty()) return orv::com::DISP_E_BADPARAMCOUNT;
        const auto controlId = args[0].to<std::int32_t>();
        if (!controlId) return orv::com::DISP_E_TYPEMISMATCH;
        if (frame_) frame_->OnControlEvent(*controlId, id);
        return orv::com::S_OK;
    }

private:
    CMainFrame* frame_;
};

int CMainFrame::currentLook() { return orv::ribbon::CurrentLook(); }

CMainFrame::CMainFrame(CCommon& model, PromptService& prompts, StartupOptions options, ControlFactory controls)
    : model_(model),
      prompts_(prompts),
      options_(std::move(options)),
      controls_(controls ? std::move(controls) : registeredControls()),
      window_(std::make_unique<FrameWindow>(*this)),
      sink_(new EventSink(this)) {
    setObjectName("mainFrame");
    setWindowTitle(QStringLiteral("Corvane"));
    orv::ribbon::LoadLook();
    commands_ = std::make_unique<orv::ribbon::FrameCommands>(
        model_, prompts_,
        orv::ribbon::FrameMode{options_.automation, options_.compiledProject, options_.asDialog,
                               options_.asFullWindowMax, options_.cx, options_.cy});
    opc_ = std::make_unique<orv::opc::OpcFrameMessages>(model_);
}

CMainFrame::~CMainFrame() {
    pages_.reset();  // the pages and their components go first
    shadow_.reset();
    // Disconnects the server while its control is still attached; after a normal close this does
    // nothing.
    Shutdown();
    // Cut off before the controls close, so that an event raised by Close does not reach a
    // half-destroyed frame.
    sink_->disconnect();
    model_.server.detach();
    for (auto& unit : model_.units) unit.detach();
    for (auto* c : {&logControl_, &pathControl_, &serverControl_}) {
        if (*c) (*c)->Close();
        c->reset();
    }
    for (auto& c : unitControls_) {
        if (c) c->Close();
        c.reset();
    }
    // Cleared only where the value is still this frame's, so another frame's registration
    // survives.
    if (model_.mainFrame == window_->handle()) model_.mainFrame = 0;
    if (orv::win::MainWindow() == window_->handle()) orv::win::SetMainWindow(0);
    window_.reset();
}

HWND CMainFrame::handle() const { return window_ ? window_->handle() : 0; }

// Answers an empty reference when the factory or the window creation fails. The site is set before
// the window is made, so an event raised during creation already has the sink to go to.
orv::com::Ref<COleControl> CMainFrame::makeControl(const char* clsid, int controlId) {
    orv::com::Ref<COleControl> control = controls_(clsid, controlId);
    if (!control) return {};
    control->SetClientSite(sink_.get(), controlId);
    if (!control->CreateControlWindow(handle(), {}, controlId)) return {};
    return control;
}

// Answers 0, or -1 when the frame window, the docks, the Server control or a Unit control cannot
// be made. A missing log or path control is tolerated. The log control comes early so that the
// failures after it can be logged.
int CMainFrame::Create() {
    // 1. The frame itself.
    if (!window_->create(0, {0, 0, 1024, 768}, 0, "Corvane")) return -1;
    RestorePlacement();

    // 2. The log control: its result is not checked; LogMessage asks whether its window exists.
    logControl_ = makeControl(kLogControlClsid, 0);

    // 3. The path control and the suite's folders.
    HostFolders& folders = HostFolders::process();
    pathControl_ = makeControl(kPathControlClsid, 0);
    if (pathControl_) {
        pathControl_->showWindow(true);
        // The folder is appended without a separator, so InstallLocation is taken to end in one:
        // "/opt/suite/" gives "/opt/suite/scada/". An empty path stays empty and does not become
        // the relative "scada/".
        folders.scada = GetSuitePath("InstallLocation");
        if (!folders.scada.empty()) folders.scada += "scada/";
        folders.install = GetSuitePath("InstallLocation");
        folders.appData = ReadScadaAppDataFolder();
        folders.config = GetSuitePath("DirConfig");
    } else {
        // The folders are shared by the whole process, so they are reset here and do not keep
        // values set earlier.
        folders = HostFolders{};
        LogMessage(kLogWarning, kEventIdStartup, kLogNoPathControl);
    }

    // 4. The splash, unless embedded, started for automation or a compiled project.
    if (options_.automation) {
        automation_ = true;
    } else if (!options_.compiledProject) {
        splash_ = std::make_unique<CSplashWnd>(options_.programFile, options_.version);
        splash_->ShowSplash(options_.splashMs);
    }

    // 5. The main window handle, which components also reach through the window layer.
    model_.mainFrame = handle();
    orv::win::SetMainWindow(handle());

    // 6, 7. The look and the tabbed page area.
    orv::ribbon::ApplyLook(orv::ribbon::CurrentLook());
    mdiArea_ = new QMdiArea(this);
    mdiArea_->setObjectName("pageArea");
    mdiArea_->setViewMode(QMdiArea::TabbedView);
    mdiArea_->setDocumentMode(true);
    mdiArea_->setTabsClosable(false);
    mdiArea_->setTabPosition(QTabWidget::North);
    mdiArea_->setBackground(QColor(171, 171, 171));
    setCentralWidget(mdiArea_);
    pages_ = std::make_unique<orv::pages::PageArea>(model_, mdiArea_);

    // 8. A compiled project has no menu; the designer has the ribbon.
    if (options_.compiledProject) {
        setMenuBar(nullptr);
        // asDialog alone takes away the maximize button; asFullWindowMax alone gives a frameless
        // window over the primary screen. With both or neither the window keeps its usual frame.
        if (options_.asDialog && !options_.asFullWindowMax) {
            setWindowFlag(Qt::WindowMaximizeButtonHint, false);
        } else if (!options_.asDialog && options_.asFullWindowMax) {
            setWindowFlag(Qt::FramelessWindowHint, true);
            if (QScreen* screen = QGuiApplication::primaryScreen()) setGeometry(screen->geometry());
            setWindowState(Qt::WindowMaximized);
        }
    } else {
        ribbon_ = new orv::ribbon::RibbonBar(commands_->table(), this);
        orv::ribbon::BuildRibbon(*ribbon_);
        setMenuWidget(ribbon_);
    }

    // 9. The status bar with its progress indicator.
    auto* status = new QStatusBar(this);
    status->setObjectName("statusBar");
    setStatusBar(status);
    progress_.Attach(status);
    progress_.SetVisible(false);
    progress_.SetText(QString::fromUtf8(kStatusText), true, false);

    // 10, 11. Docking and the panes.
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks | QMainWindow::AllowNestedDocks);
    if (!CreateDockingWindows()) return -1;
    CreateLogPane();
    // Comes after both dock steps, because restoreState places docks that already exist and finds
    // them by object name.
    RestorePanes();

    // 12. The Server control, connected.
    if (!CreateHostServerControl()) {
        LogMessage(kLogError, kEventIdStartup, kLogNoServerControl);
        return -1;
    }

    // 13. The five Unit controls.
    for (UnitControl& unit : model_.units) {
        if (!CreateHostUnitControl(unit)) {
            LogMessage(kLogError, kEventIdStartup, kLogNoUnitControl);
            return -1;
        }
    }

    // 14. Nobody has asked for channels yet; the push sends nothing.
    PushChannelsToRequesters();

    // 15. The server watchdog.
    StartWatchdog();

    // 16. The component library.
    LoadComponentLibrary();

    // 17. Timers and the title.
    orv::win::SetTimer(handle(), kTimerStart, kStartDelayMs);
    setWindowTitle(QString::fromUtf8(kFrameTitle));
    orv::win::SetTimer(handle(), kTimerStatus, kStatusPeriodMs);
    orv::win::SetTimer(handle(), kTimerAutosave, kAutosavePeriodMs);

    // 18. A compiled dialog project has its own size.
    if (options_.compiledProject && options_.asDialog && !options_.asFullWindowMax)
        setGeometry(0, 0, options_.cx, options_.cy);

    // 19. Each start begins with scroll lines and grid linkage off.
    auto& store = orv::registry::Store::instance();
    store.setDword(orv::registry::kProfileKey, "bScrollLines", bScrollLines_ ? 1 : 0);
    store.setDword(orv::registry::kProfileKey, "bGridLinkage", bGridLinkage_ ? 1 : 0);

    // 21. The data server's configuration number.
    configurationNumber_ = model_.server.ConfigurationNumber();

    // The commands, accelerators and size rules work on the frame from here on.
    commands_->Attach({this, handle(), ribbon_, mdiArea_, palettePane_, projectTreePane_, watchPane_, propertiesPane_,
                       propertiesView_.get(),
                       [this](const QString& text) { progress_.SetText(text, true, false); },
                       [this](const std::string& key) { return GetSuitePath(key); },
                       [] { return HostFolders::process().scada; }, [] { return HostFolders::process().appData; }});
    // The OPC exchange's messages, and the backdrop's question before a page is removed.
    commands_->seams().opcValue = [this](orv::win::WPARAM item, orv::win::LPARAM) { opc_->OnOpcValue(item); };
    commands_->seams().opcStarted = [this] { opc_->OnOpcStarted(); };
    // The text passed in is not used. The dialog is made at the first question and kept for later
    // ones.
    pages_->context().confirm = [this](const std::string&) {
        return orv::dialogs::CShadowDialog::Confirmed(shadowDialog().DoModal());
    };
    commands_->seams().fillProjectTree = [this] {
        if (projectView_ && paletteView_) projectView_->FillTree(paletteView_->fullCopy());
    };
    return 0;
}

void CMainFrame::WriteOpcItem(const orv::com::Variant& value, std::uint8_t quality, const std::string& host,
                              const std::string& server, const std::string& tag) {
    opc_->WriteOpcItem(value, quality, host, server, tag);
}

orv::dialogs::CShadowDialog& CMainFrame::shadowDialog() {
    if (!shadow_) {
        passwords_ = std::make_unique<orv::dialogs::PasswordStore>();
        shadow_ = std::make_unique<orv::dialogs::CShadowDialog>(prompts_, *passwords_, this);
    }
    return *shadow_;
}

// ---- the workspace ---------------------------------------------------------------------------------

namespace {
std::string WorkspaceKey() { return std::string(orv::registry::kProfileKey) + "\\" + CMainFrame::kWorkspaceKey; }

// An absent value comes back as an empty array, which the callers read as nothing saved.
QByteArray ReadBinary(const char* name) {
    const auto bytes = orv::registry::Store::instance().getBinary(WorkspaceKey(), name);
    return bytes ? QByteArray(reinterpret_cast<const char*>(bytes->data()), qsizetype(bytes->size())) : QByteArray();
}

void WriteBinary(const char* name, const QByteArray& bytes) {
    orv::registry::Store::instance().setBinary(WorkspaceKey(), name,
                                               orv::registry::Binary(bytes.begin(), bytes.end()));
}
}  // namespace

// Nine tenths of the area, centred. For 1920 by 1040 at the origin the size is 1728 by 936 and the
// corner (96, 52). Without a valid area, as when there is no screen, it answers 1180 by 760 at the
// origin.
QRect CMainFrame::FirstPlacement(const QRect& area) {
    if (!area.isValid()) return {0, 0, 1180, 760};
    const QSize size(area.width() * 9 / 10, area.height() * 9 / 10);
    return QRect(area.topLeft() + QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2), size);
}

// The designer's window gets its place before it is first shown, so it is
// made there once; a compiled project has rules of its own.
void CMainFrame::RestorePlacement() {
    if (options_.compiledProject) {
        resize(1180, 760);
        return;
    }
    const QByteArray saved = ReadBinary(kPlacementValue);
    // restoreGeometry answers false for bytes it cannot use, and the first placement then serves
    // as it does for a missing value.
    if (!saved.isEmpty() && restoreGeometry(saved)) return;
    QScreen* screen = QGuiApplication::primaryScreen();
    setGeometry(FirstPlacement(screen ? screen->availableGeometry() : QRect()));
}

void CMainFrame::RestorePanes() {
    if (options_.compiledProject) return;
    const QByteArray saved = ReadBinary(kPanesValue);
    if (!saved.isEmpty()) panesRestored_ = restoreState(saved);
}

// Writes what RestorePlacement and RestorePanes read at the next start. A compiled project skips
// both sides, so it leaves the designer's layout as it was.
void CMainFrame::SaveWorkspace() {
    if (options_.compiledProject) return;
    WriteBinary(kPlacementValue, saveGeometry());
    WriteBinary(kPanesValue, saveState());
}

// Makes the four docks from one table, then puts their contents in. It needs pages_, whose context
// goes to the palette panes. It answers false when the watch or properties view cannot be created,
// which ends Create.
bool CMainFrame::CreateDockingWindows() {
    struct Pane {
        QDockWidget** dock;
        const char* caption;
        const char* name;
        int size;
        Qt::DockWidgetArea side;
        bool visible;
        int toggle;  // the command that shows and hides it (its picture too)
    };
    const Pane panes[] = {
        {&palettePane_, kPaletteCaption, "palettePane", 260, Qt::LeftDockWidgetArea, true, orv::ribbon::cmd::kPalettePane},
        {&projectTreePane_, kProjectTreeCaption, "projectTreePane", 260, Qt::LeftDockWidgetArea, false,
         orv::ribbon::cmd::kProjectTreePane},
        {&watchPane_, kWatchCaption, "watchPane", 260, Qt::LeftDockWidgetArea, false, orv::ribbon::cmd::kWatchPane},
        {&propertiesPane_, kPropertiesCaption, "propertiesPane", 340, Qt::RightDockWidgetArea, true,
         orv::ribbon::cmd::kPropertiesPane},
    };
    for (const Pane& p : panes) {
        auto* dock = new QDockWidget(QString::fromUtf8(p.caption), this);
        // saveState stores a dock under this name; a renamed dock would no longer find its saved
        // place.
        dock->setObjectName(p.name);
        dock->setAllowedAreas(Qt::AllDockWidgetAreas);
        dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                          QDockWidget::DockWidgetFloatable);
        dock->setTitleBarWidget(new PaneTitleBar(dock, orv::ribbon::CommandIcon(p.toggle)));
        // Filled by the pane's own part of the shell.
        auto* content = new QWidget(dock);
        content->setObjectName(QString::fromLatin1(p.name) + "Content");
        content->setAutoFillBackground(true);
        content->setBackgroundRole(QPalette::Base);
        dock->setWidget(content);
        addDockWidget(p.side, dock);
        resizeDocks({dock}, {p.size}, Qt::Horizontal);
        dock->setVisible(p.visible);
        *p.dock = dock;
    }
    // The watch pane and the properties pane fill their docks.
    paneHost_ = std::make_unique<orv::panes::ModelPaneHost>(model_);
    watchView_ = std::make_unique<orv::panes::CWatchView>(model_);
    propertiesView_ = std::make_unique<orv::panes::CPropertiesWnd>(model_, prompts_, *paneHost_);
    if (!watchView_->Create(handle()) || !propertiesView_->Create(handle())) return false;
    propertiesView_->SetWatchView(watchView_.get());
    watchPane_->setWidget(watchView_->view());
    propertiesPane_->setWidget(propertiesView_->grid());
    // The palette and the project tree fill theirs.
    pageFrames_ = std::make_unique<orv::palette::ChildFramePages>(model_);
    const orv::palette::PalettePanes palettes =
        orv::palette::InstallPalettePanes(palettePane_, projectTreePane_, model_, &pages_->context(),
                                          pageFrames_.get());
    paletteView_ = palettes.palette;
    projectView_ = palettes.project;
    return true;
}

// Kept apart from the table in CreateDockingWindows, whose rows need a toggle command; this pane
// takes its picture from the theme. LogPane gets no model and so shows the process's log. It is
// sized by height, as it lies at the bottom.
void CMainFrame::CreateLogPane() {
    logPane_ = new QDockWidget(QString::fromUtf8(kLogCaption), this);
    logPane_->setObjectName("logPane");
    logPane_->setAllowedAreas(Qt::AllDockWidgetAreas);
    logPane_->setTitleBarWidget(new PaneTitleBar(logPane_, orv::ribbon::ThemeIcon(orv::ribbon::kLogPaneIcon)));
    logView_ = new LogPane(logPane_);
    logPane_->setWidget(logView_);
    addDockWidget(Qt::BottomDockWidgetArea, logPane_);
    resizeDocks({logPane_}, {120}, Qt::Vertical);
}

// Answers false, after a prompt, when the control or its window cannot be made or the attached
// wrapper has no window or object. A refused connection is no such failure: connected_ is false,
// the error is shown if it has a phrase, and the start goes on.
bool CMainFrame::CreateHostServerControl() {
    orv::com::Ref<COleControl> control = controls_(kServerControlClsid, kServerControlId);
    bool created = false;
    if (control) {
        control->SetClientSite(sink_.get(), kServerControlId);
        created = control->CreateControlWindow(handle(), {}, kServerControlId);
    }
    if (!created) {
        prompts_.show(handle(), kCannotCreateServer, kCaptionAttention, PromptService::kOk);
        return false;
    }
    // Kept before the check below, so the destructor closes the control even when that check
    // fails.
    serverControl_ = control;
    model_.server.attach(control, control->handle());
    if (!model_.server.hasWindow() || !model_.server.object()) {
        prompts_.show(handle(), kServerNotFound, kCaptionAttention, PromptService::kOk);
        return false;
    }
    Variant result;
    // Means no usable answer: it remains when the call fails and is put in when the result is no
    // number. Only 0 counts as connected.
    int code = -101;
    if (model_.server.call(kServerConnect, &result) >= 0) code = result.to<std::int32_t>().value_or(-101);
    connected_ = code == 0;
    if (code != 0) ShowServerConnectError(code);
    return true;
}

bool CMainFrame::CreateHostUnitControl(UnitControl& unit) {
    orv::com::Ref<COleControl> control = makeControl(kUnitControlClsid, unit.controlId());
    if (!control) {
        prompts_.show(handle(), kCannotCreateUnit, kCaptionAttention, PromptService::kOk);
        return false;
    }
    // The unit must be an element of model_.units: its distance from the first gives the slot, so
    // the third unit goes into slot 2.
    const std::size_t slot = std::size_t(&unit - model_.units.data());
    unitControls_[slot] = control;
    unit.attach(control, control->handle());
    return true;
}

void CMainFrame::ShowServerConnectError(int code) {
    const char* phrase = ServerConnectErrorPhrase(code);
    if (!phrase) return;
    // During Create the title is still "Corvane", since the final title is set after the
    // connection.
    prompts_.show(handle(), windowTitle().toStdString() + phrase, kCaptionAttention, PromptService::kOk);
}

void CMainFrame::LogMessage(int level, std::uint32_t eventId, const std::string& text) {
    // Without a live log window the message is dropped, so callers may log before the control
    // exists or after it failed.
    if (!logControl_ || !orv::win::IsWindow(logControl_->handle())) return;
    Variant result;
    logControl_->callMethod(kLogAddMessage, &result, std::int32_t(level), std::int32_t(eventId), text);
}

// Answers an empty string when the control is missing, the call fails or the result is no text;
// Create tests for that before it builds the scada path.
std::string CMainFrame::GetSuitePath(const std::string& key) {
    if (!pathControl_ || !orv::win::IsWindow(pathControl_->handle())) return {};
    std::string k = key;
    Variant result;
    if (pathControl_->callMethod(kPathGetPath, &result, &k) < 0) return {};
    return result.to<std::string>().value_or(std::string());
}

void CMainFrame::PushChannelsToRequesters() {
    // A copy, so a control that subscribes or leaves while it is being filled does not disturb the
    // loop.
    const auto requesters = model_.channelSubscribers;
    for (const auto& [window, reserved] : requesters) {
        (void)reserved;
        if (!orv::win::IsWindow(window)) continue;
        if (auto* control = dynamic_cast<COleControl*>(orv::win::FromHandle(window))) model_.FillChannels(control);
    }
}

// ---- the watchdog --------------------------------------------------------------------------------
// The frame asks the Server control on its own thread, from a timer, whether
// the data server is still there; when it has gone, one close is posted and
// the asking stops.

void CMainFrame::StartWatchdog() {
    if (watchdogStop_) return;
    watchdogArmed_ = orv::win::SetTimer(handle(), kTimerWatchdog, kWatchdogPeriodMs);
}

void CMainFrame::PollServer() {
    // A tick already on its way when the stop was set ends here and takes the timer with it.
    if (watchdogStop_ || closePosted_) {
        orv::win::KillTimer(handle(), kTimerWatchdog);
        watchdogArmed_ = false;
        return;
    }
    Variant result;
    // A failed call is not taken for a lost server; the next tick asks again.
    if (model_.server.call(kServerNumFileUsed, &result, std::int32_t(0)) < 0) return;
    // -1 is the sign that the server has gone. An answer that is no number reads as 0 and counts
    // as alive.
    if (result.to<std::int32_t>().value_or(0) != -1) return;
    closePosted_ = true;
    orv::win::KillTimer(handle(), kTimerWatchdog);
    watchdogArmed_ = false;
    // Posted, so this tick finishes before the frame starts to close. The message returns through
    // FrameWindow::onClose to close().
    orv::win::PostMessage(handle(), orv::win::WM_CLOSE, 0, 0);
}

// ---- timers and messages ------------------------------------------------------------------------

void CMainFrame::onTimer(std::uintptr_t id) {
    switch (id) {
    case kTimerStart:
        // Killed first, so the start work runs once even if it handles messages itself.
        orv::win::KillTimer(handle(), kTimerStart);
        OnStartTimer();
        break;
    case kTimerStatus: OnStatusTimer(); break;
    case kTimerAutosave: OnAutosaveTimer(); break;
    // Returns past commands_->OnTimer: the watchdog's ticks stay with the frame, while the other
    // timers go on to the commands.
    case kTimerWatchdog: PollServer(); return;
    default: break;
    }
    commands_->OnTimer(id);
}

void CMainFrame::onCloseMessage() {
    ++closeRequests_;
    close();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // Saved before OnClose, and on the first close alone; a repeated close event is just accepted.
    if (!closeHandled_) SaveWorkspace();
    if (!closeHandled_) {
        closeHandled_ = true;
        ++closeCount_;
        OnClose();
    }
    event->accept();
}

void CMainFrame::OnClose() {
    if (model_.running) closing_ = true;
    Shutdown();
}

// Reached from OnClose and from the destructor; shutDown_ lets the work run once.
void CMainFrame::Shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    // Set before the disconnect, so a late watchdog tick stops at the top of PollServer.
    watchdogStop_ = true;
    if (handle()) {
        for (auto id : {kTimerWatchdog, kTimerStart, kTimerStatus, kTimerAutosave}) orv::win::KillTimer(handle(), id);
    }
    watchdogArmed_ = false;
    // Disconnect is owed only after a Connect that answered 0.
    if (connected_ && model_.server.hasWindow()) {
        Variant result;
        model_.server.call(kServerDisconnect, &result);
    }
    connected_ = false;
    if (splash_) splash_->close();
}

void CMainFrame::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Queued, so the splash closes when the event loop next runs and not in the middle of the
    // show. The splash is the call's context object, so the call is dropped if it is destroyed
    // first.
    if (splash_ && splash_->isVisible())
        QMetaObject::invokeMethod(splash_.get(), [s = splash_.get()] { s->close(); }, Qt::QueuedConnection);
}

// ---- the outside controls' events ------------------------------------------------------------------

void CMainFrame::OnControlEvent(int controlId, DispId event) {
    if (controlId == kServerControlId) {
        // Server events 1 to 4 send the channels out again; its other events are ignored.
        if (event >= 1 && event <= 4) PushChannelsToRequesters();
        return;
    }
    if (event != 1) return;
    switch (controlId) {
    // The last two arguments are the member called on the component and how many values it takes:
    // one for a voltmeter, three for a vibrometer.
    case kDcVoltmeterUnit: OnMeterResult(controlId, kDcVoltmeters, 4, 1); break;
    case kVibrometerUnit: OnMeterResult(controlId, kVibrometers, 6, 3); break;
    case kAcVoltmeterUnit: OnMeterResult(controlId, kAcVoltmeters, 10, 1); break;
    default: break;
    }
}

UnitControl* CMainFrame::unitById(int controlId) {
    for (UnitControl& unit : model_.units)
        if (unit.controlId() == controlId) return &unit;
    return nullptr;
}

// Fetches the reading from the Unit control, finds the component by the row index that came with
// it and hands the values on. A missing unit, row or window ends it silently.
void CMainFrame::OnMeterResult(int controlId, std::size_t list, DispId method, int values) {
    UnitControl* unit = unitById(controlId);
    if (!unit) return;
    std::int32_t code = 0;
    // -1 stays when the control sets no index, and the check after the call then stops.
    std::int32_t index = -1;
    orv::com::FloatArray result(std::size_t(values), 0.0f);
    Variant answer;
    if (unit->call(kUnitGetResult, &answer, &code, &result, &index, std::int32_t(values)) < 0) return;
    if (index < 0) return;
    const auto& rows = model_.meterLists[list];
    // With three rows the valid indexes are 0 to 2. An empty row must be refused too, because
    // back() needs an element.
    if (std::size_t(index) >= rows.size() || rows[std::size_t(index)].empty()) return;
    // A row ends with the window of its component.
    const HWND window = HWND(rows[std::size_t(index)].back());
    if (!orv::win::IsWindow(window)) return;
    auto* component = dynamic_cast<COleControl*>(orv::win::FromHandle(window));
    if (!component) return;
    // The control was given the array by address and may have changed its length; padding with
    // zeros keeps the elements read below in range.
    result.resize(std::size_t(values), 0.0f);
    Variant r;
    if (values == 3) component->callMethod(method, &r, result[0], result[1], result[2]);
    else component->callMethod(method, &r, result[0]);
}

// ---- components -------------------------------------------------------------------------------------

bool CMainFrame::IsValidComponent(int index) {
    ComponentRecord* record = model_.Record(index);
    if (!record) return false;
    return CCommon::IsValidWindow(record->control.get());
}

// Answers null for a record whose window is not valid, where model_.Record would still give the
// record.
ComponentRecord* CMainFrame::GetComponentRecord(int index) {
    return IsValidComponent(index) ? model_.Record(index) : nullptr;
}

COleControl* CMainFrame::GetComponentWindow(int index) {
    return IsValidComponent(index) ? model_.Record(index)->control.get() : nullptr;
}

}  // namespace orv::shell

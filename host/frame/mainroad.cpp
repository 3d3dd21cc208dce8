#include "host/frame/mainroad.h"

#include <QDockWidget>
#include <QMdiArea>

#include <filesystem>

#include "host/design/designview.h"
#include "host/dialogs/shadowdialog.h"
#include "host/loading/projectloader.h"
#include "host/pages/childframe.h"
#include "host/pages/pagearea.h"
#include "host/palette/classview.h"
#include "host/panes/panehost.h"
#include "host/panes/watchview.h"
#include "host/persistence/projectwriter.h"
#include "host/ribbon/commandids.h"
#include "host/ribbon/framecommands.h"
#include "host/run/runcommand.h"
#include "host/shell/mainframe.h"
#include "platform/win/window.h"

namespace orv::frame {

MainRoad::MainRoad(orv::shell::CMainFrame& frame, CCommon& model, MainRoadParts parts)
    : QObject(&frame),
      frame_(frame),
      model_(model),
      parts_(std::move(parts)),
      layoutFrame_(frame),
      runLayout_(layoutFrame_) {
    setObjectName("mainRoad");
    interfaces_ = new PageInterfaces(model_, frame_, parts_.prompts, this);
    service_ = new orv::service::CServiceMode(model_, *this, orv::registry::Store::instance(), this);
    order_ = new orv::service::CWindowOrderTask(model_, this);
    sinks_ = new PageSinks(model_, this, this);
    sinks_->frameAttached = [this](orv::pages::CChildFrame& page) { joinPage(page); };
    sinks_->WatchArea(frame_.mdiArea());
    sinks_->AttachAllPages();
    joinFrameCommands();
}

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
        if (programs) runStopWithLayout(programs);
        else RunStop();
    };
    // The properties pane works on the copies of the interface the current page shows.
    if (orv::panes::ModelPaneHost* panes = frame_.paneHost())
        panes->operatorKind = [](void* page) {
            return static_cast<orv::pages::CChildFrame*>(page)->kind() == orv::pages::CChildFrame::kOperate;
        };
    if (orv::pages::PageArea* pages = frame_.pages())
        pages->context().findTwinView = [this](orv::pages::CBasic& view, int index) {
            interfaces_->FindTwinView(view, index, false);
        };
    commands.table().UpdateAll();
}

void MainRoad::joinPage(orv::pages::CChildFrame& page) {
    interfaces_->WatchFrame(page);
    // The keys count where the view has the keyboard focus.
    for (orv::pages::CBasic* view : {page.designView(), static_cast<orv::pages::CBasic*>(page.operateView())})
        if (view) service_->WatchWidget(KeyWidgetOf(*view), view);
}

QWidget* KeyWidgetOf(orv::pages::CBasic& view) {
    if (auto* design = dynamic_cast<orv::design::CCorvane2View*>(&view); design && design->renderer())
        if (QWidget* schematic = design->renderer()->widget()) return schematic;
    return view.canvas();
}

MainRoad::~MainRoad() = default;

MainRoad* FindMainRoad(orv::shell::CMainFrame& frame) {
    return dynamic_cast<MainRoad*>(frame.findChild<QObject*>("mainRoad", Qt::FindDirectChildrenOnly));
}

MainRoad* InstallMainRoad(orv::shell::CMainFrame& frame, CCommon& model, MainRoadParts parts) {
    if (MainRoad* road = FindMainRoad(frame)) return road;
    const std::string file = parts.projectFile;
    auto* road = new MainRoad(frame, model, std::move(parts));
    road->LoadComponentLibrary();
    if (!file.empty()) road->RequestOpen(file);
    return road;
}

// ---- what the user does ---------------------------------------------------------------------------

bool MainRoad::RequestOpen(const std::string& path) {
    if (path.empty() || !frame_.handle()) return false;
    model_.projectPath = path;
    return orv::win::PostMessage(frame_.handle(), orv::shell::WM_ORV_OPEN_PROJECT, 0, 0);
}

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

void MainRoad::runStopWithLayout(const std::function<void()>& runStop) {
    const bool wasRunning = model_.running;
    // Whether the user had minimised the ribbon, so that the stop leaves it so.
    if (!wasRunning) runLayout_.RecordShellLayout();
    runStop();
    // A refused call, a build instead of a run, a load under way: the layout stays.
    if (model_.running != wasRunning) runLayout_.SetRunLayout(model_.running);
}

bool MainRoad::SaveAs(const std::string& path) {
    if (path.empty()) return false;
    ProjectWriter writer(model_);
    writer.SetPromptService(parts_.prompts);
    if (!writer.SaveProject(path)) return false;
    model_.projectPath = writer.writtenFile().empty() ? path : writer.writtenFile();
    model_.SetModified(false);
    return true;
}

bool MainRoad::LoadComponentLibrary() {
    const std::string folder = orv::shell::HostFolders::process().scada;
    std::error_code ec;
    // Without its description the palette stays empty; the ignore list is optional then too.
    if (folder.empty() || !std::filesystem::is_regular_file(std::filesystem::path(folder) / kLibraryFileName, ec)) {
        LogMessage(kLogInformation, kEventId, kNoLibraryText + folder + kLibraryFileName);
        return false;
    }
    orv::palette::CClassView* palette = frame_.paletteView();
    catalogue_ = std::make_unique<LibraryCatalogue>(model_, *this, palette);
    catalogue_->SetScadaFolder(folder);
    if (palette) palette->SetCatalogue(catalogue_.get());
    catalogue_->LoadComponentLibrary();
    return catalogue_->libraryLoaded();
}

// ---- SinkHost ---------------------------------------------------------------------------------------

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

bool MainRoad::ConfirmOnBackdrop(int mode, const std::string&) {
    orv::dialogs::CShadowDialog& backdrop = frame_.shadowDialog();
    backdrop.setMode(mode);
    if (mode == orv::dialogs::CShadowDialog::kRegistrationMode) return backdrop.Identify();
    return orv::dialogs::CShadowDialog::Confirmed(backdrop.DoModal());
}

void MainRoad::HideMainWindow() { frame_.hide(); }

void MainRoad::ShowMainWindow() {
    frame_.show();
    frame_.raise();
}

void MainRoad::CloseMainFrame() { orv::win::PostMessage(frame_.handle(), orv::win::WM_CLOSE, 0, 0); }

void MainRoad::BringFrameToTop(void* childFrame) {
    // Only a frame that is still one of the project's pages.
    for (const PageRecord& p : model_.pages) {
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

void MainRoad::ShowMessage(const std::string& text) {
    if (parts_.prompts) parts_.prompts->show(frame_.handle(), text, "");
    else LogMessage(kLogError, kEventId, text);
}

}  // namespace orv::frame

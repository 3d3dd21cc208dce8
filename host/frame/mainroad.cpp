#include "host/frame/mainroad.h"

#include <QDockWidget>
#include <QMdiArea>

#include <filesystem>

#include "host/loading/projectloader.h"
#include "host/pages/childframe.h"
#include "host/pages/pagearea.h"
#include "host/palette/classview.h"
#include "host/panes/watchview.h"
#include "host/persistence/projectwriter.h"
#include "host/run/runcommand.h"
#include "host/shell/mainframe.h"
#include "platform/win/window.h"

namespace orv::frame {

MainRoad::MainRoad(orv::shell::CMainFrame& frame, CCommon& model, MainRoadParts parts)
    : QObject(&frame), frame_(frame), model_(model), parts_(std::move(parts)) {
    setObjectName("mainRoad");
    sinks_ = new PageSinks(model_, this, this);
    sinks_->WatchArea(frame_.mdiArea());
    sinks_->AttachAllPages();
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
    if (parts_.run) parts_.run->OnRunStop();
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

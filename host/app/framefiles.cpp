#include "host/app/framefiles.h"
#include "host/frame/mainroad.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QProcess>

#include "host/app/hostframe.h"
#include "host/loading/startqueue.h"
#include "host/pages/basic.h"
#include "host/pages/operateview.h"
#include "host/pages/pagearea.h"
#include "host/ribbon/framecommands.h"
#include "platform/win/window.h"

namespace orv::app {

namespace {

std::string withSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
    return folder;
}

}  // namespace

FrameFiles::FrameFiles(CCorvaneFrame& frame, CCommon& model) : frame_(frame), model_(model) {}

orv::win::HWND FrameFiles::frameWindow() const { return frame_.handle(); }

std::string FrameFiles::ChooseFile(const orv::files::FileDialog& request) {
    QFileDialog dialog(&frame_, QString::fromStdString(request.title), QString::fromStdString(request.startFolder));
    dialog.setObjectName(kDialogName);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    QStringList filters;
    for (const auto& [description, pattern] : request.filters) {
        // A description that names its pattern is shown as it is.
        const QString text = QString::fromStdString(description);
        filters << (description.find(pattern) != std::string::npos
                        ? text
                        : text + QStringLiteral(" (") + QString::fromStdString(pattern) + QStringLiteral(")"));
    }
    dialog.setNameFilters(filters);
    if (!filters.isEmpty()) dialog.selectNameFilter(filters.front());
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? std::string() : chosen.front().toStdString();
}

void FrameFiles::SetTitle(const std::string& title) {
    frame_.setWindowTitle(QString::fromStdString(title));
    frame_.update();
}

void FrameFiles::SetWaitCursor(bool wait) {
    if (wait == waitCursor_) return;
    waitCursor_ = wait;
    if (wait) QApplication::setOverrideCursor(Qt::WaitCursor);
    else QApplication::restoreOverrideCursor();
}

void FrameFiles::ShowProgress(bool visible) { frame_.progress().SetVisible(visible); }

void FrameFiles::SetProgressRange(int low, int high) { frame_.progress().SetRange(low, high); }

void FrameFiles::SetProgressText(const std::string& text) {
    frame_.progress().SetText(QString::fromStdString(text), true, false);
}

void FrameFiles::SetStatusText(const std::string& text) { SetProgressText(text); }

void FrameFiles::SyncTwinsOfAllPages() {
    if (orv::frame::MainRoad* road = orv::frame::FindMainRoad(frame_)) road->SyncTwinsOfAllPages();
}

void FrameFiles::LogMessage(int level, std::uint32_t eventId, const std::string& text) {
    frame_.LogMessage(level, eventId, text);
}

// The folders the frame's commands were given when the frame was built.
std::string FrameFiles::scadaFolder() const {
    const orv::ribbon::FrameParts& parts = frame_.commands().parts();
    return withSlash(parts.clipboardFolder ? parts.clipboardFolder() : orv::shell::HostFolders::process().scada);
}

std::string FrameFiles::configFolder() const {
    const orv::ribbon::FrameParts& parts = frame_.commands().parts();
    std::string folder = parts.suitePath ? parts.suitePath("DirConfig") : std::string();
    if (folder.empty()) folder = orv::shell::HostFolders::process().config;
    return withSlash(folder);
}

std::string FrameFiles::projectsFolder() const {
    const orv::ribbon::FrameParts& parts = frame_.commands().parts();
    const std::string appData =
        withSlash(parts.projectFolder ? parts.projectFolder() : orv::shell::HostFolders::process().appData);
    return appData.empty() ? std::string() : appData + "Projects/";
}

ProjectLoader& FrameFiles::loader() { return frame_.loader(); }

void FrameFiles::PrepareWriter(ProjectWriter& writer) {
    writer.SetShell(this);
    frame_.commands().PrepareWriter(writer);
    if (frame_.compiledProject()) {
        // A compiled program keeps its project's identity, so its saved configuration is found again.
        writer.settings.compiledProjectGuid = frame_.startup().projectGuid;
        writer.settings.saveConfigOnClose = saveConfigOnClose();
    }
}

orv::files::ActivePage FrameFiles::activePage(const CCommon& model) const {
    orv::files::ActivePage active = FilesHost::activePage(model);
    if (active.page < 0) return active;
    const orv::pages::CChildFrame* page = frame_.pages() ? frame_.pages()->frame(active.page) : nullptr;
    if (!page) return {};
    active.operatorView = page->kind() == orv::pages::CChildFrame::kOperate;
    return active;
}

void FrameFiles::ClosePage(CCommon& model, int page) {
    orv::pages::CChildFrame* frame = frame_.pages() ? frame_.pages()->frame(page) : nullptr;
    if (!frame) {
        FilesHost::ClosePage(model, page);
        return;
    }
    // The page goes without its question: everything is being removed.
    orv::pages::PageContext& context = frame_.pages()->context();
    const bool before = context.deletingAllPages;
    context.deletingAllPages = true;
    frame->OnClose();
    delete frame;
    context.deletingAllPages = before;
}

void FrameFiles::RedrawActiveView() {
    const orv::files::ActivePage active = activePage(model_);
    orv::pages::CChildFrame* page = active.page >= 0 && frame_.pages() ? frame_.pages()->frame(active.page) : nullptr;
    if (!page) return;
    orv::pages::CBasic* view = active.operatorView ? static_cast<orv::pages::CBasic*>(page->operateView())
                                                   : page->designView();
    if (view) view->Invalidate();
}

void FrameFiles::ReorderComponentWindows() { SortComponentWindows(model_); }

void FrameFiles::ShowStartPage(int page) {
    orv::pages::CChildFrame* frame = frame_.pages() ? frame_.pages()->frame(page) : nullptr;
    if (!frame) return;
    frame->show();
    frame->raise();
}

void FrameFiles::StopRunForClose() { frame_.StopRunForClose(); }

bool FrameFiles::compiledProject() const { return frame_.compiledProject(); }

bool FrameFiles::saveConfigOnClose() const { return frame_.startup().saveConfigOnClose; }

std::string FrameFiles::programFile() const {
    return frame_.sourceProgram().empty() ? frame_.startup().programName : frame_.sourceProgram();
}

int FrameFiles::configurationNumber() const { return frame_.configurationNumber(); }

std::string FrameFiles::compiledProjectFile() const { return frame_.compiledProjectFile(); }

void FrameFiles::StartCompiledRun() {
    frame_.runCommand().OnRunStop();
    frame_.show();
}

void FrameFiles::RestartProgram() {
    if (restart_) {
        restart_();
        return;
    }
    const std::string program = programFile();
    QProcess::startDetached(QString::fromStdString(program), {},
                            QString::fromStdString(orv::shell::HostFolders::process().install));
}

void FrameFiles::ExitProcess(int code) {
    // The program ends from its event loop; the frame goes without its close question.
    if (!restart_) QCoreApplication::exit(code);
}

void FrameFiles::AddRecentFile(const std::string& path) {
    if (recent_) {
        recent_->Add(path);
        recent_->WriteList();
    } else {
        FilesHost::AddRecentFile(path);
    }
    frame_.commands().RefreshRecentFiles();
}

bool FrameFiles::PostOpenProject() {
    return frame_.handle() && orv::win::PostMessage(frame_.handle(), orv::shell::WM_ORV_OPEN_PROJECT, 0, 0);
}

}  // namespace orv::app

#include "host/app/hostframe.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QProcess>
#include <QString>

#include <filesystem>

#include "host/app/framefiles.h"
#include "host/compile/filelistmd5.h"
#include "host/files/filecommands.h"
#include "host/frame/mainroad.h"
#include "host/panes/propertieswnd.h"
#include "host/pages/pagearea.h"
#include "host/ribbon/framecommands.h"
#include "platform/log/log_model.h"
#include "platform/xml/xmldocument.h"
#include "platform/win/window.h"

namespace orv::app {

namespace {

constexpr int kLogInformation = 4;
constexpr int kLogError = 1;

bool namesExistingFile(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// The ProjectGUID of a project file's CompileParams (the last element's); empty when it has none.
std::string ProjectGuidOf(const std::string& path) {
    CXmlDocument doc;
    if (!doc.Load(path)) return {};
    orv::compile::StartupSettings read;
    orv::compile::ReadCompileParams(doc, read);
    return read.projectGuid;
}

}  // namespace

CCorvaneFrame::CCorvaneFrame(CCommon& model, PromptService& prompts, orv::shell::StartupOptions options,
                             orv::compile::StartupSettings& settings, orv::shell::ControlFactory controls)
    : CMainFrame(model, prompts, std::move(options), std::move(controls)),
      model_(model),
      prompts_(prompts),
      startup_(settings),
      loader_(model, *this),
      opc_(model),
      runCommand_(model, gate_, *this, *this, opc_) {
    loaderSettings_.asDialog = settings.asDialog;
    loaderSettings_.fullWindow = settings.fullWindow;
    loaderSettings_.compiledWidth = settings.compiledWidth;
    loaderSettings_.compiledHeight = settings.compiledHeight;
    loaderSettings_.saveConfigOnClose = settings.saveConfigOnClose;
    // The OPC exchange's lines go to the log pane while the log control's window exists, from any thread.
    opc_.SetLogSource([this] {
        const orv::win::HWND log = logControl() ? logControl()->handle() : 0;
        return orv::opc::OpcLogLine([log](int level, std::uint32_t eventId, const std::string& text) {
            if (orv::win::IsWindow(log)) orv::log::hostLog().addMessage(level, eventId, text);
        });
    });
    // The frame's run command and compile option reach the program's run command.
    commands().seams().runStop = [this] { runCommand_.OnRunStop(); };
    commands().seams().compileOptionChanged = [this](bool on) { compileOption_ = on; };
    // The status line counts what the design view drew last.
    commands().seams().drawnCounts = [this] { return std::pair<int, int>{model_.drawnComponents, model_.drawnLinks}; };

    // The file commands, with their rules.
    filesHost_ = std::make_unique<FrameFiles>(*this, model);
    files_ = std::make_unique<orv::files::FileCommands>(model, prompts, *filesHost_);
    orv::files::FileCommands& f = *files_;
    orv::ribbon::FrameSeams& seams = commands().seams();
    seams.open = {[&f] { f.OnFileOpen(); }, [&f] { return f.CanOpen(); }};
    seams.save = {[&f] { f.OnFileSave(); }, [&f] { return f.CanSave(); }};
    seams.saveAs = {[&f] { f.OnFileSaveAs(); }, [&f] { return f.CanSaveAs(); }};
    seams.merge = {[&f] { f.OnMergeProjects(); }, [&f] { return f.CanMerge(); }};
    seams.closeAll = {[&f] { f.OnCloseAllWindows(); }, [&f] { return f.CanCloseAll(); }};
    seams.copy = {[&f] { f.OnEditCopy(); }, [&f] { return f.CanCopy(); }};
    seams.paste = {[&f] { f.OnEditPaste(); }, [&f] { return f.CanPaste(); }};
    seams.pasteAt = [&f](int x, int y) { f.OnPasteAt(x, y); };
    seams.openFile = [&f](const std::string& path) { f.OpenProjectFile(path); };
    seams.recentFiles = [this] {
        orv::files::RecentProjectList read;
        const orv::files::RecentProjectList* list = filesHost_->recentList();
        if (!list) {
            read.ReadList();
            list = &read;
        }
        std::vector<orv::ribbon::RecentFile> entries;
        for (int i = 0; i < int(list->entries().size()); ++i)
            entries.push_back({list->entries()[std::size_t(i)], list->MenuText(i)});
        return entries;
    };
}

CCorvaneFrame::~CCorvaneFrame() = default;

std::string CCorvaneFrame::ConfigurationFile() const { return files_->ConfigurationFile(); }

void CCorvaneFrame::OnStartTimer() {
    if (!startup_.compiledProject) return;
    CloseProject();
    std::string chosen = startup_.extractedProjectPath;
    if (startup_.saveConfigOnClose) {
        const std::string saved = ConfigurationFile();
        if (namesExistingFile(saved) && ProjectGuidOf(saved) == startup_.projectGuid) chosen = saved;
    }
    model_.projectPath = chosen;
    compiledProjectFile_ = chosen;
    if (!orv::compile::FileExists(chosen)) return;
    model_.compiledStarted = true;
    orv::win::PostMessage(handle(), orv::shell::WM_ORV_OPEN_PROJECT, 0, 0);
}

void CCorvaneFrame::OnOpenProject() {
    const std::string path = model_.projectPath;
    if (path.empty()) return;
    const bool startCompiled = startup_.compiledProject && model_.compiledStarted;
    compiledStartupLoad_ = startCompiled;
    const bool opened = files_->OnOpenProjectMessage(0);
    compiledStartupLoad_ = false;
    if (!startCompiled) return;
    if (!opened) {
        LogMessage(kLogError, LoaderHost::kEventId, kCompiledNotOpened + path);
        return;
    }
    if (model_.running) LogMessage(kLogInformation, LoaderHost::kEventId, kCompiledStarted + path);
}

void CCorvaneFrame::StopRunForClose() {
    // The run command's own stop, so that a cancelled close leaves the pages in design;
    // a started compiled project, which the command does not stop, only switches its components.
    if (model_.running && !model_.compiledStarted) runCommand_.OnRunStop();
    if (model_.running) runCommand_.sequence().SetComponentsRunMode(false);
    model_.running = false;
}

void CCorvaneFrame::SetBusy(bool busy) { filesHost_->SetBusy(busy); }

void CCorvaneFrame::closeEvent(QCloseEvent* event) {
    // Once the close sequence has run, a later request (the watchdog, the window system) only ends the frame.
    if (!closeSequenceDone_) {
        if (!files_->OnClose()) {
            event->ignore();
            return;
        }
        closeSequenceDone_ = true;
    }
    CMainFrame::closeEvent(event);
}

void CCorvaneFrame::OnAutosaveTimer() { files_->OnAutosaveTimer(); }

void CCorvaneFrame::LogMessage(int level, std::uint32_t eventId, const std::string& text) {
    CMainFrame::LogMessage(level, eventId, text);
}

void CCorvaneFrame::ShowMessage(const std::string& text) { prompts_.show(handle(), text, "Corvane"); }

int CCorvaneFrame::AddPage(const std::string& name) {
    if (!pages() || model_.running) return -1;
    return pages()->AddPage(name, false);
}

void CCorvaneFrame::FillTree() {
    // The project tree lists what the load made, as a refresh message would.
    if (commands().seams().fillProjectTree) commands().seams().fillProjectTree();
}

void CCorvaneFrame::ShowPageFrame(int page) {
    if (orv::pages::CChildFrame* frame = pages() ? pages()->frame(page) : nullptr) frame->show();
}

void CCorvaneFrame::SetSizeBoxTexts(const std::optional<std::string>& cx, const std::optional<std::string>& cy) {
    commands().SetSizeBoxTexts(cx, cy);
}

void CCorvaneFrame::RestartStatusTimer() { commands().RestartStatusTimer(); }

void CCorvaneFrame::RestoreFrame() { commands().ReapplyLook(); }

void CCorvaneFrame::CloseProject() {
    files_->DeleteAllComponents(false);
    model_.ClearSelection();
    if (orv::frame::MainRoad* road = orv::frame::FindMainRoad(*this)) road->ProjectClosed();
}

void CCorvaneFrame::ResetSelectionPanes() {
    if (orv::panes::CPropertiesWnd* properties = propertiesView()) properties->ResetState();
}

void CCorvaneFrame::SaveProject(bool hasFile) {
    if (hasFile) files_->OnFileSave();
    else files_->OnFileSaveAs();
}

void CCorvaneFrame::BuildCompiledProgram() {
    orv::compile::CompileRequest request;
    request.projectPath = model_.projectPath;
    request.sourceProgram = sourceProgram_;
    request.prompts = &prompts_;
    request.ask = ask_ ? ask_ : [this](const std::string& text, const std::string& caption) {
        return QMessageBox::question(this, QString::fromStdString(caption), QString::fromStdString(text),
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    request.launch = [](const std::string& program, const std::string& folder) {
        return QProcess::startDetached(QString::fromStdString(program), {}, QString::fromStdString(folder));
    };
    lastCompile_ = orv::compile::BuildCompiledProgram(request);
}

bool CCorvaneFrame::HasFrame(int page) { return pages() && pages()->frame(page) != nullptr; }

void CCorvaneFrame::RefreshPage(int page) {
    if (orv::frame::MainRoad* road = orv::frame::FindMainRoad(*this)) road->RefreshPage(page);
}

void CCorvaneFrame::ShowOperatorView(int page) {
    if (orv::frame::MainRoad* road = orv::frame::FindMainRoad(*this)) road->ShowOperatorView(page);
    else if (auto* frame = pages() ? pages()->frame(page) : nullptr) frame->SetKind(orv::pages::CChildFrame::kOperate);
}

void CCorvaneFrame::ShowDesignView(int page) {
    if (orv::frame::MainRoad* road = orv::frame::FindMainRoad(*this)) road->ShowDesignView(page);
    else if (auto* frame = pages() ? pages()->frame(page) : nullptr) frame->SetKind(orv::pages::CChildFrame::kDesign);
}

void CCorvaneFrame::ShowStartPage(int page) {
    if (orv::frame::MainRoad* road = orv::frame::FindMainRoad(*this)) road->ShowStartPage(page);
}

void CCorvaneFrame::SendComponentObjects(int index) {
    if (orv::frame::MainRoad* road = orv::frame::FindMainRoad(*this)) road->SendComponentObjects(index);
}

void CCorvaneFrame::BringFrameToTop(void* frame) {
    if (orv::frame::MainRoad* road = orv::frame::FindMainRoad(*this)) road->BringFrameToTop(frame);
}

void CCorvaneFrame::ShowFrame(int page) {
    if (auto* frame = pages() ? pages()->frame(page) : nullptr) frame->show();
}

}  // namespace orv::app

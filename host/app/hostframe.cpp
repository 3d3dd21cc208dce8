#include "host/app/hostframe.h"

#include <QMessageBox>
#include <QProcess>
#include <QString>

#include <filesystem>

#include "host/compile/filelistmd5.h"
#include "host/pages/pagearea.h"
#include "host/ribbon/framecommands.h"
#include "host/persistence/projectformat.h"
#include "host/persistence/projectwriter.h"
#include "host/persistence/xmldocument.h"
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

// Whether the loader will take the file: a project path it loads, a file
// within its size bound, a well-formed document with a root element. The
// open project is closed only once this holds, so a missing or broken file
// never costs the user the project that is open.
bool LoaderCanRead(const std::string& path) {
    if (path.find(".cvp") == std::string::npos && path.find(".tmp") == std::string::npos &&
        path.find(".ccfg") == std::string::npos)
        return false;
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > ProjectLoader::kMaxFileBytes) return false;
    CXmlDocument doc;
    return doc.Load(path) && doc.GetRoot();
}

}  // namespace

CCorvaneFrame::CCorvaneFrame(CCommon& model, PromptService& prompts, orv::shell::StartupOptions options,
                             orv::compile::StartupSettings& settings, orv::shell::ControlFactory controls)
    : CMainFrame(model, prompts, std::move(options), std::move(controls)),
      model_(model),
      prompts_(prompts),
      startup_(settings),
      loader_(model, *this),
      runCommand_(model, gate_, *this, *this, opc_) {
    loaderSettings_.asDialog = settings.asDialog;
    loaderSettings_.fullWindow = settings.fullWindow;
    loaderSettings_.compiledWidth = settings.compiledWidth;
    loaderSettings_.compiledHeight = settings.compiledHeight;
    loaderSettings_.saveConfigOnClose = settings.saveConfigOnClose;
    // The frame's run command and compile option reach the program's run command.
    commands().seams().runStop = [this] { runCommand_.OnRunStop(); };
    commands().seams().compileOptionChanged = [this](bool on) { compileOption_ = on; };
}

CCorvaneFrame::~CCorvaneFrame() = default;

std::string CCorvaneFrame::ConfigurationFile() const {
    return orv::shell::HostFolders::process().config + startup_.programName + std::to_string(configurationNumber()) +
           ".ccfg";
}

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
    // A file the loader cannot read leaves the open project as it is: the
    // loader then reports the failure and changes nothing.
    if (LoaderCanRead(path)) CloseProject();
    const bool opened = loader_.OpenProject(path);
    compiledStartupLoad_ = false;
    if (!startCompiled) return;
    if (!opened) {
        LogMessage(kLogError, LoaderHost::kEventId, kCompiledNotOpened + path);
        model_.compiledStarted = false;
        return;
    }
    runCommand_.OnRunStop();
    if (model_.running) LogMessage(kLogInformation, LoaderHost::kEventId, kCompiledStarted + path);
}

void CCorvaneFrame::LogMessage(int level, std::uint32_t eventId, const std::string& text) {
    CMainFrame::LogMessage(level, eventId, text);
}

void CCorvaneFrame::ShowMessage(const std::string& text) { prompts_.show(handle(), text, "Corvane"); }

int CCorvaneFrame::AddPage(const std::string& name) {
    if (!pages() || model_.running) return -1;
    return pages()->AddPage(name, false);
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
    if (pages()) pages()->DeleteAllPages();
    model_.RemoveAllRecords();
    model_.ClearSelection();
}

void CCorvaneFrame::SaveProject(bool hasFile) {
    // Save As (the file dialog) belongs to the file commands; without a file nothing is saved.
    if (!hasFile) return;
    ProjectWriter writer(model_);
    writer.SaveProject(model_.projectPath);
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

void CCorvaneFrame::ShowOperatorView(int page) {
    if (auto* frame = pages() ? pages()->frame(page) : nullptr) frame->SetKind(orv::pages::CChildFrame::kOperate);
}

void CCorvaneFrame::ShowDesignView(int page) {
    if (auto* frame = pages() ? pages()->frame(page) : nullptr) frame->SetKind(orv::pages::CChildFrame::kDesign);
}

void CCorvaneFrame::ShowFrame(int page) {
    if (auto* frame = pages() ? pages()->frame(page) : nullptr) frame->show();
}

}  // namespace orv::app

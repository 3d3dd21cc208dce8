#include "host/app/application.h"
#include "host/frame/mainroad.h"
#include "host/pages/designlinks.h"
#include "host/design/glrenderer.h"

#include <QDesktopServices>
#include <QMdiArea>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <cstdio>

#include "host/app/automationbus.h"
#include "host/app/officeseams.h"
#include "host/app/framefiles.h"
#include "host/app/startup.h"
#include "host/files/filecommands.h"
#include "host/opc/opctagsdlg.h"
#include "platform/com/class_registry.h"
#include "host/pages/childframe.h"
#include "host/pages/pagearea.h"
#include "host/print/pageprinter.h"
#include "host/ribbon/framecommands.h"
#include "platform/opc/factory.h"
#include "platform/path/suite_paths.h"
#include "platform/registry/store.h"
#include "platform/win/window.h"

namespace orv::app {

namespace {

std::string lowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

orv::com::Guid guidOf(const char* text) {
    orv::com::Guid guid;
    orv::com::clsidFromString(text, guid);
    return guid;
}

// The setting of the host the OPC connect dialog offers first (section "OPC").
constexpr const char* kOpcDefaultHostEntry = "DefaultHost";
constexpr const char* kOpcDefaultHost = "localhost";

// The page the frame shows in front: the page area's active one, else the page that last had the focus.
orv::pages::CChildFrame* CurrentPage(CCorvaneFrame* frame) {
    orv::pages::PageArea* pages = frame->pages();
    if (!pages) return nullptr;
    if (QMdiArea* area = frame->mdiArea())
        if (auto* page = dynamic_cast<orv::pages::CChildFrame*>(area->activeSubWindow())) return page;
    return pages->context().activeFrame;
}

}  // namespace

CommandLineInfo ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLineInfo info;
    for (const std::string& argument : arguments) {
        if (argument.size() > 1 && (argument[0] == '/' || argument[0] == '-')) {
            const std::string name = lowerAscii(argument.substr(1));
            if (name == "unregserver" || name == "unregister") {
                info.unregister = true;
                continue;
            }
            if (name == "embedding") {
                info.embedding = true;
                continue;
            }
            if (name == "automation") {
                info.automation = true;
                continue;
            }
        }
        if (info.fileName.empty()) info.fileName = argument;
    }
    return info;
}

// ---- the document ---------------------------------------------------------------------------------

ORV_BEGIN_DISPATCH_MAP(CCorvane2Doc, orv::com::Dispatch)
    ORV_DISP_METHOD(1, "testMessage", testMessage)
    ORV_DISP_METHOD(2, "ShowWin", ShowWin)
ORV_END_DISPATCH_MAP()

void CCorvane2Doc::ShowWin() {
    if (!window_) return;
    window_->showMaximized();
    window_->update();
    window_->raise();
    window_->activateWindow();
}

bool CCorvane2Doc::OnOpenDocument(const std::string& path) {
    if (opener_) return opener_(path);
    model_.projectPath = path;
    if (model_.mainFrame && orv::win::IsWindow(model_.mainFrame))
        orv::win::PostMessage(model_.mainFrame, orv::shell::WM_ORV_OPEN_PROJECT, 0, 0);
    return true;
}

// ---- registration -------------------------------------------------------------------------------

bool RegisterAutomationServer(const std::filesystem::path& programFile) {
    orv::com::ClassRegistry registry;
    orv::com::ClassInfo info;
    info.clsid = guidOf(kDocumentClsid);
    info.progId = kDocumentProgId;
    info.typeName = kDocumentProgId;
    info.file = programFile;
    info.versionMajor = kTypeLibMajor;
    info.versionMinor = kTypeLibMinor;
    info.typeLib = guidOf(kTypeLibId);
    orv::com::TypeLibInfo lib;
    lib.libid = guidOf(kTypeLibId);
    lib.versionMajor = kTypeLibMajor;
    lib.versionMinor = kTypeLibMinor;
    lib.name = "Corvane2";
    lib.file = programFile;
    return registry.registerClass(info) && registry.registerTypeLib(lib);
}

bool UnregisterAutomationServer() {
    orv::com::ClassRegistry registry;
    const bool cls = registry.unregisterClass(guidOf(kDocumentClsid), kDocumentProgId);
    const bool lib = registry.unregisterTypeLib(guidOf(kTypeLibId), kTypeLibMajor, kTypeLibMinor);
    return cls && lib;
}

// ---- the application ----------------------------------------------------------------------------

CCorvane2App::CCorvane2App(CCommon& model, PromptService& prompts, std::filesystem::path programFile,
                           std::vector<std::string> arguments)
    : model_(model),
      prompts_(prompts),
      programFile_(std::move(programFile)),
      arguments_(std::move(arguments)),
      commandLine_(ParseCommandLine(arguments_)),
      startup_(orv::compile::ProcessStartupSettings()),
      document_(new CCorvane2Doc(model)) {}

CCorvane2App::~CCorvane2App() { ExitInstance(); }

std::string CCorvane2App::configFolder() const {
    if (configFolder_) return *configFolder_;
    return orv::path::folderOf("DirConfig").value_or(std::string());
}

bool CCorvane2App::DetectStartMode() {
    startup_ = orv::compile::StartupSettings{};
    if (!orv::compile::CarriesProject(programFile_)) return true;
    const std::string folder = configFolder();
    const std::string fileName = programFile_.filename().string();
    if (!orv::compile::IsDesignerProgramName(fileName)) {
        const std::filesystem::path lockFolder =
            lockFolder_ ? *lockFolder_
                        : std::filesystem::path(folder.empty() ? orv::compile::FolderOf(programFile_.string()) : folder);
        switch (lock_.Acquire(lockFolder, fileName)) {
        case orv::compile::InstanceLock::Result::Acquired:
            // No other instance runs: what a killed one left is stale.
            orv::compile::RemoveStaleExtraction(
                folder.empty() ? std::filesystem::path(orv::compile::FolderOf(programFile_.string()))
                               : std::filesystem::path(folder),
                orv::compile::ProgramNameOf(programFile_.string()));
            break;
        case orv::compile::InstanceLock::Result::Taken:
            std::fprintf(stderr, "Corvane: %s\n", orv::compile::kSecondInstance);
            prompts_.show(0, orv::compile::kSecondInstance, "Corvane");
            return false;
        case orv::compile::InstanceLock::Result::Unavailable:
            std::fprintf(stderr, "Corvane: the instance lock of %s cannot be made in %s\n", fileName.c_str(),
                         lockFolder.c_str());
            break;
        }
    }
    startup_ = orv::compile::DetectCompiledProject(programFile_, folder, prompts_);
    return true;
}

bool CCorvane2App::InitInstance() {
    // The designer's pages draw with OpenGL: its driver loads while the frame is built.
    if (!startup_.compiledProject) orv::design::CGlRenderer::LoadDriverAhead();
    orv::shell::StartupOptions options = ProgramStartupOptions();
    options.programFile = programFile_.string();
    options.automation = commandLine_.embedding || commandLine_.automation;
    options.compiledProject = startup_.compiledProject;
    options.asDialog = startup_.asDialog;
    options.asFullWindowMax = startup_.fullWindow;
    options.cx = startup_.compiledWidth;
    options.cy = startup_.compiledHeight;
    if (startup_.compiledProject) {
        // The window of a compiled program fits the screen, whatever the project says.
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
        const auto size = orv::compile::BoundWindowSize(options.cx, options.cy, area.width(), area.height());
        options.cx = size.width;
        options.cy = size.height;
    }

    recent_.ReadList();
    model_.SetPromptService(&prompts_);
    frame_ = controls_ ? std::make_unique<CCorvaneFrame>(model_, prompts_, options, startup_, controls_)
                       : std::make_unique<CCorvaneFrame>(model_, prompts_, options, startup_);
    frame_->SetSourceProgram(programFile_.string());
    frame_->filesHost().SetRecentList(&recent_);
    if (frame_->Create() != 0) {
        frame_.reset();
        return false;
    }
    // The designer's pages draw with OpenGL: the window is made for that before it shows.
    if (!options.compiledProject) orv::design::CGlRenderer::PrepareWindow(frame_.get());
    document_->SetMainWindow(frame_.get());
    // The report's Word scripts show documents on the desktop and paste the clipboard.
    InstallOfficeSeams();
    // Shell open, drag and drop, the command line and the recent list: the save question first.
    document_->SetOpener([this](const std::string& path) { return frame_->files().OpenProjectFile(path); });
    frame_->commands().seams().openFile = [this](const std::string& path) { document_->OnOpenDocument(path); };
    // Pages get the OpenGL design view with link creation.
    if (frame_->pages())
        frame_->pages()->context().designViewFactory = orv::pages::MakeDesignViewFactory(options.compiledProject);
    frame_->commands().seams().newPage = [this] { OnFileNew(); };
    frame_->commands().seams().help = [this] { OnComponentHelp(); };
    InstallPrinting();
    InstallOpcTags();
    orv::frame::InstallMainRoad(*frame_, model_, {&frame_->loader(), &frame_->runCommand(), &prompts_, {}});
    frame_->show();

    if (!commandLine_.embedding && !commandLine_.automation) {
        if (commandLine_.unregister) {
            UnregisterAutomationServer();
            return false;
        }
        if (!RegisterAutomationServer(programFile_))
            std::fprintf(stderr, "Corvane: the automation class could not be registered\n");
    }
    // The automation object answers other processes on the session bus.
    bus_ = std::make_unique<AutomationBus>(*document_);
    if (std::string why; !bus_->Register(&why))
        std::fprintf(stderr, "Corvane: the automation object is not on the session bus (%s)\n", why.c_str());
    if (!commandLine_.fileName.empty()) return document_->OnOpenDocument(commandLine_.fileName);
    return true;
}

void CCorvane2App::InstallPrinting() {
    CCorvaneFrame* frame = frame_.get();
    auto current = [frame] { return CurrentPage(frame); };
    printer_ = std::make_unique<orv::print::PagePrinter>(model_, frame, current, [this, frame](const std::string& text) {
        prompts_.show(frame->handle(), text, orv::shell::kCaptionAttention, PromptService::kOk);
    });
    orv::print::PagePrinter* printer = printer_.get();
    auto offered = [printer] { return printer->HasPage(); };
    orv::ribbon::FrameSeams& seams = frame->commands().seams();
    seams.print = {[printer] { printer->OnPrint(); }, offered};
    seams.quickPrint = {[printer] { printer->OnQuickPrint(); }, offered};
    seams.printPreview = {[printer] { printer->OnPrintPreview(); }, offered};
}

void CCorvane2App::InstallOpcTags() {
    CCorvaneFrame* frame = frame_.get();
    orv::opc::TagBrowserServices services;
    services.transport = [] { return orv::opc::TransportFromSettings(orv::registry::Profile()); };
    services.palette = [frame] {
        orv::pages::PageArea* pages = frame->pages();
        return pages && pages->context().palette ? pages->context().palette()
                                                 : std::vector<orv::pages::MenuPaletteEntry>{};
    };
    services.activeDesignView = [frame]() -> orv::pages::CBasic* {
        orv::pages::CChildFrame* page = CurrentPage(frame);
        return page ? page->designView() : nullptr;
    };
    services.defaultHost = [] {
        return orv::registry::Profile().getString(orv::opc::kSettingsSection, kOpcDefaultHostEntry, kOpcDefaultHost);
    };
    opcTags_ = std::make_unique<orv::opc::COPCTagsTreeListDlg>(model_, prompts_, std::move(services), frame);
    orv::opc::COPCTagsTreeListDlg* tags = opcTags_.get();
    frame->commands().seams().showOpcTags = [tags] { tags->ShowBrowser(); };
    // The menu of an OPC input on a page shows it too.
    if (frame->pages()) frame->pages()->context().showOpcTags = [tags](int) { tags->ShowBrowser(); };
}

void CCorvane2App::OnFileNew() {
    if (model_.running || !frame_ || !frame_->pages()) return;
    frame_->pages()->AddPage(std::string());
}

void CCorvane2App::OnComponentHelp() {
    if (model_.selection.empty()) return;
    const ComponentRecord* record = model_.Record(model_.selection.front());
    if (!record) return;
    std::string topic = record->progId;
    std::replace(topic.begin(), topic.end(), '.', '_');
    ShowHelpTopic(topic);
}

std::string CCorvane2App::HelpParameter(const std::string& scadaFolder, const std::string& topic) {
    return scadaFolder + "Help/Help.chm::" + topic + ".htm";
}

void CCorvane2App::ShowHelpTopic(const std::string& topic) {
    const std::string parameter = HelpParameter(orv::shell::HostFolders::process().scada, topic);
    if (helpViewer_) {
        helpViewer_(parameter);
        return;
    }
    // The desktop's viewer is given the help file itself.
    const std::string file = parameter.substr(0, parameter.find("::"));
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file)));
}

void CCorvane2App::ExitInstance() {
    if (exited_) return;
    exited_ = true;
    RemoveOfficeSeams();
    orv::design::CGlRenderer::DriverLoadedAhead();
    bus_.reset();
    if (frame_) recent_.WriteList();
    if (document_) {
        document_->SetMainWindow(nullptr);
        document_->SetOpener(nullptr);
    }
    printer_.reset();
    opcTags_.reset();
    frame_.reset();
    model_.SetPromptService(nullptr);
    lock_.Release();
}

}  // namespace orv::app

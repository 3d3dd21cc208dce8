#pragma once
// CCorvane2App: the program's application object. Before anything else it
// decides whether the program file is the designer or a compiled project
// (host/compile), keeps a compiled program to one running instance per
// program file name, registers (or, with the unregister switch, removes) the
// host's automation class, builds the main frame and opens the project file
// the command line names. CCorvane2Doc is the automation object ICorvane2 and
// the way a project file reaches the main frame.

#include <QApplication>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/app/hostframe.h"
#include "host/compile/compiledstart.h"
#include "host/files/recentlist.h"
#include "platform/com/dispatch.h"
#include "platform/com/guid.h"

namespace orv::print {
class PagePrinter;
}
namespace orv::opc {
class COPCTagsTreeListDlg;
}

namespace orv::app {

class AutomationBus;

// Identifiers of the host's automation server.
inline constexpr const char* kDocumentClsid = "{7C9C3F52-A3A2-4E32-9945-DDD061BBBF7B}";
inline constexpr const char* kDispatchInterfaceId = "{C0F165A5-1EA8-4273-80DF-E592E5865E69}";
inline constexpr const char* kTypeLibId = "{7E0E6661-0DD0-4FDE-A08A-5ADD44362C89}";
inline constexpr std::uint16_t kTypeLibMajor = 2;
inline constexpr std::uint16_t kTypeLibMinor = 0;
inline constexpr const char* kDocumentProgId = "Corvane2.Document";
inline constexpr const char* kDocumentTypeString =
    "\nCorvane2\nCorvane2\nCorvane2 Files (*.CVP)\n.CVP\nCorvane2.Document\nCorvane2.Document";

// What the command line asks for. Switches start with '/' or '-' and are
// known by name in any case ("Unregserver" or "Unregister", "Embedding",
// "Automation"); the first other argument is the project file to open.
struct CommandLineInfo {
    std::string fileName;
    bool unregister = false;
    bool embedding = false;
    bool automation = false;
};
CommandLineInfo ParseCommandLine(const std::vector<std::string>& arguments);

// The program's one recent-project list.
using orv::files::RecentProjectList;

// The automation object of the document class: ICorvane2.
class CCorvane2Doc : public orv::com::Dispatch {
    ORV_DECLARE_DISPATCH_MAP()

public:
    explicit CCorvane2Doc(CCommon& model) : model_(model) {}

    // testMessage (1): does nothing.
    void testMessage() {}
    // ShowWin (2): the main window maximised, updated and on top.
    void ShowWin();

    // Hands a project file to the main frame through its opener (which asks
    // about a modified project first); without one the path is set and
    // WM_ORV_OPEN_PROJECT posted when the frame has a window. The document
    // never reads the file. False when the open project stays.
    bool OnOpenDocument(const std::string& path);

    void SetMainWindow(QWidget* window) { window_ = window; }
    void SetOpener(std::function<bool(const std::string&)> opener) { opener_ = std::move(opener); }
    bool hasOpener() const { return bool(opener_); }

private:
    CCommon& model_;
    QWidget* window_ = nullptr;
    std::function<bool(const std::string&)> opener_;
};

// Writes the automation class (document class id, ProgID, program file, type
// library 2.0) into the class registry, or removes it.
bool RegisterAutomationServer(const std::filesystem::path& programFile);
bool UnregisterAutomationServer();

class CCorvane2App {
public:
    CCorvane2App(CCommon& model, PromptService& prompts, std::filesystem::path programFile,
                 std::vector<std::string> arguments);
    ~CCorvane2App();

    // The compiled-project detection: a compiled program takes its instance
    // lock first (false, after the message, when another instance holds it),
    // then writes its project out and reads its CompileParams.
    bool DetectStartMode();
    // Registration, the main frame, the command line. False ends the program.
    bool InitInstance();

    const orv::compile::StartupSettings& startup() const { return startup_; }
    const CommandLineInfo& commandLine() const { return commandLine_; }
    CCorvaneFrame* frame() const { return frame_.get(); }
    // Print, quick print and print preview of the current page.
    orv::print::PagePrinter* printer() const { return printer_.get(); }
    // The OPC tag browser of the frame (hidden until command 32872); null before InitInstance.
    orv::opc::COPCTagsTreeListDlg* opcTags() const { return opcTags_.get(); }
    CCorvane2Doc* document() const { return document_.get(); }
    // The automation object on the session bus; null before InitInstance.
    AutomationBus* automationBus() const { return bus_.get(); }
    // The frame's factory of outside controls (tests give their own).
    void SetControlFactory(orv::shell::ControlFactory factory) { controls_ = std::move(factory); }
    // The configuration folder the compiled project is written to; the
    // suite's "DirConfig" unless set.
    void SetConfigFolder(std::string folder) { configFolder_ = std::move(folder); }
    // Where the instance lock lives: the configuration folder unless set.
    void SetLockFolder(std::filesystem::path folder) { lockFolder_ = std::move(folder); }

    // The frame, the pages and the automation object go; the recent-project list is written.
    void ExitInstance();

    // Command 57600: a new page; ignored while the project runs.
    void OnFileNew();
    // Command 57664: the help topic of the first selected component (its
    // ProgID with every "." made "_"); nothing without a selected component.
    void OnComponentHelp();
    // Opens one topic of the suite's help file: the parameter text is the
    // "scada" folder + "Help/Help.chm::" + topic + ".htm".
    void ShowHelpTopic(const std::string& topic);
    static std::string HelpParameter(const std::string& scadaFolder, const std::string& topic);
    // Shows the help (the parameter text); the desktop's viewer of the help file unless set.
    void SetHelpViewer(std::function<void(const std::string& parameter)> viewer) { helpViewer_ = std::move(viewer); }

    RecentProjectList& recentProjects() { return recent_; }

private:
    std::string configFolder() const;
    // The print commands of the frame's current page.
    void InstallPrinting();
    // The OPC tag browser, made hidden with the frame, and the commands that show it.
    void InstallOpcTags();

    CCommon& model_;
    PromptService& prompts_;
    std::filesystem::path programFile_;
    std::vector<std::string> arguments_;
    CommandLineInfo commandLine_;
    orv::compile::StartupSettings& startup_;
    orv::compile::InstanceLock lock_;
    std::optional<std::string> configFolder_;
    std::optional<std::filesystem::path> lockFolder_;
    orv::shell::ControlFactory controls_;
    std::unique_ptr<CCorvaneFrame> frame_;
    std::unique_ptr<orv::print::PagePrinter> printer_;
    // A window of the frame: it goes before the frame.
    std::unique_ptr<orv::opc::COPCTagsTreeListDlg> opcTags_;
    orv::com::Ref<CCorvane2Doc> document_;
    std::unique_ptr<AutomationBus> bus_;
    RecentProjectList recent_;
    std::function<void(const std::string&)> helpViewer_;
    bool exited_ = false;
};

}  // namespace orv::app

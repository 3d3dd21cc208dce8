#pragma once
// CCorvaneFrame: the program's main frame. It is the shell's CMainFrame with
// what the program adds around it: the project loader and the run command
// working on the frame's pages, the file commands (save, save as, open,
// merge, close all, copy and paste, the close question, the autosave) with
// the frame's commands routed to them, the opening of a project on
// WM_ORV_OPEN_PROJECT, the start of a compiled program from timer 23, and the
// compiling of the open project when the compile option is on.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/compile/compiledstart.h"
#include "host/compile/compiler.h"
#include "host/loading/projectloader.h"
#include "host/opc/exchange/exchange.h"
#include "host/run/runcommand.h"
#include "host/run/runhost.h"
#include "host/run/startgate.h"
#include "host/shell/mainframe.h"

namespace orv::files {
class FileCommands;
}

namespace orv::app {

class FrameFiles;

class CCorvaneFrame : public orv::shell::CMainFrame, public LoaderHost, public RunShell, public RunPages {
public:
    // Log texts of the program's start.
    static constexpr const char* kCompiledStarted = "Запущен проект: ";
    static constexpr const char* kCompiledNotOpened = "Не удалось открыть проект: ";

    CCorvaneFrame(CCommon& model, PromptService& prompts, orv::shell::StartupOptions options,
                  orv::compile::StartupSettings& settings,
                  orv::shell::ControlFactory controls = orv::shell::registeredControls());
    ~CCorvaneFrame() override;

    ProjectLoader& loader() { return loader_; }
    CRunCommand& runCommand() { return runCommand_; }
    // The file commands of the frame, and the frame as they see it.
    orv::files::FileCommands& files() { return *files_; }
    FrameFiles& filesHost() { return *filesHost_; }
    const orv::compile::StartupSettings& startup() const { return startup_; }
    const std::string& sourceProgram() const { return sourceProgram_; }
    // The project file a compiled program opened at its start (extracted or
    // its saved configuration); empty otherwise.
    const std::string& compiledProjectFile() const { return compiledProjectFile_; }
    // The saved configuration of a compiled program: configuration folder,
    // program name, configuration number, ".ccfg".
    std::string ConfigurationFile() const;

    // The compile option (command 32837): the run command builds a program.
    void SetCompileOption(bool on) { compileOption_ = on; }
    // The designer's program file the compiled copies are made of.
    void SetSourceProgram(std::string path) { sourceProgram_ = std::move(path); }
    // The question after a build (text, caption; true for Yes); a message box unless set.
    void SetCompileQuestion(std::function<bool(const std::string&, const std::string&)> ask) {
        ask_ = std::move(ask);
    }
    // The outcome of the last build.
    orv::compile::CompileOutcome lastCompileOutcome() const { return lastCompile_; }

    // Timer 23: the start of a compiled program.
    void OnStartTimer() override;
    // WM_ORV_OPEN_PROJECT: the open project is replaced by the project path's
    // file once the loader can read it (otherwise the failure is reported and
    // the open project stays); a compiled program's start then runs it.
    void OnOpenProject() override;
    // A close of a running project: the run is stopped first.
    void StopRunForClose();

    // ---- LoaderHost and RunShell ------------------------------------------------------------
    void LogMessage(int level, std::uint32_t eventId, const std::string& text) override;
    void ShowMessage(const std::string& text) override;
    int AddPage(const std::string& name) override;
    void ShowPageFrame(int page) override;
    LoaderSettings& settings() override { return loaderSettings_; }
    // The host-wide busy flag (a load, a save, a run switch): a close waits it out.
    void SetBusy(bool busy) override;
    bool compiledProject() const override { return startup_.compiledProject; }
    bool compiledStartupLoad() const override { return compiledStartupLoad_; }
    void CloseProject() override;
    // The end of a load: the project tree lists the open project.
    void FillTree() override;

    void SetSizeBoxTexts(const std::optional<std::string>& cx, const std::optional<std::string>& cy) override;
    void RestartStatusTimer() override;

    bool compileOption() const override { return compileOption_; }
    // The properties pane forgets its component and the project tree its selection.
    void ResetSelectionPanes() override;
    void RestoreFrame() override;
    bool closing() const override { return CMainFrame::closing(); }
    // The run command's save before a build: Save with a file, Save As without.
    void SaveProject(bool hasFile) override;
    void BuildCompiledProgram() override;

    // ---- RunPages: the main road turns the pages through the interface switch ----------------
    bool HasFrame(int page) override;
    void RefreshPage(int page) override;
    void ShowOperatorView(int page) override;
    void ShowDesignView(int page) override;
    void ShowFrame(int page) override;
    void ShowStartPage(int page) override;
    void SendComponentObjects(int index) override;
    void BringFrameToTop(void* frame) override;

protected:
    // The close question and the rest of the close sequence; a refused or
    // cancelled close leaves the window open.
    void closeEvent(QCloseEvent* event) override;
    void OnAutosaveTimer() override;

private:
    CCommon& model_;
    PromptService& prompts_;
    orv::compile::StartupSettings& startup_;
    LoaderSettings loaderSettings_;
    ProjectLoader loader_;
    StartGate gate_;
    orv::opc::OpcHostExchange opc_;
    CRunCommand runCommand_;
    std::string compiledProjectFile_;
    std::string sourceProgram_;
    std::function<bool(const std::string&, const std::string&)> ask_;
    bool compileOption_ = false;
    bool compiledStartupLoad_ = false;
    bool closeSequenceDone_ = false;
    std::unique_ptr<FrameFiles> filesHost_;
    std::unique_ptr<orv::files::FileCommands> files_;
    orv::compile::CompileOutcome lastCompile_ = orv::compile::CompileOutcome::NotBuilt;
};

}  // namespace orv::app

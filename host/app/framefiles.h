#pragma once
// FrameFiles: the program's main frame as the file commands see it. The
// project dialogs are the frame's own file dialogs, the loader and the writer
// are the frame's, the pages are the frame's page area, the busy flag and the
// progress are the frame's, and the recent list is the program's one list.

#include <functional>
#include <string>

#include "host/files/filecommands.h"
#include "host/persistence/projectwriter.h"

namespace orv::app {

class CCorvaneFrame;

class FrameFiles : public orv::files::FilesHost, public ProjectWriterShell {
public:
    // The object name of the project file dialogs.
    static constexpr const char* kDialogName = "projectFileDialog";

    FrameFiles(CCorvaneFrame& frame, CCommon& model);

    // The program's recent list (not owned); without one the profile's list is used.
    void SetRecentList(orv::files::RecentProjectList* list) { recent_ = list; }
    orv::files::RecentProjectList* recentList() const { return recent_; }
    // Close all: starts the program anew and ends this one. Tests give their
    // own, which then does both (the test program goes on).
    void SetRestart(std::function<void()> restart) { restart_ = std::move(restart); }

    // ---- FilesHost ----------------------------------------------------------------------------
    orv::win::HWND frameWindow() const override;
    // A file dialog of the frame (not the desktop's own), run modally.
    std::string ChooseFile(const orv::files::FileDialog& dialog) override;
    void SetTitle(const std::string& title) override;
    bool busy() const override { return busy_; }
    void SetBusy(bool busy) override { busy_ = busy; }
    void SetWaitCursor(bool wait) override;
    void ShowProgress(bool visible) override;
    void SetProgressRange(int low, int high) override;
    void SetProgressText(const std::string& text) override;
    std::string scadaFolder() const override;
    std::string configFolder() const override;
    std::string projectsFolder() const override;
    ProjectLoader& loader() override;
    void PrepareWriter(ProjectWriter& writer) override;
    orv::files::ActivePage activePage(const CCommon& model) const override;
    void ClosePage(CCommon& model, int page) override;
    void RedrawActiveView() override;
    void ReorderComponentWindows() override;
    void ShowStartPage(int page) override;
    void StopRunForClose() override;
    bool compiledProject() const override;
    bool saveConfigOnClose() const override;
    std::string programFile() const override;
    int configurationNumber() const override;
    std::string compiledProjectFile() const override;
    void StartCompiledRun() override;
    void RestartProgram() override;
    void ExitProcess(int code) override;
    void AddRecentFile(const std::string& path) override;
    bool PostOpenProject() override;

    // ---- ProjectWriterShell -------------------------------------------------------------------
    void SetStatusText(const std::string& text) override;
    void SyncTwinsOfAllPages() override;
    void LogMessage(int level, std::uint32_t eventId, const std::string& text) override;

private:
    CCorvaneFrame& frame_;
    CCommon& model_;
    orv::files::RecentProjectList* recent_ = nullptr;
    std::function<void()> restart_;
    bool busy_ = false;
    bool waitCursor_ = false;
};

}  // namespace orv::app

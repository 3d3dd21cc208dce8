#pragma once
// The project's file commands and what goes with them: Save, Save As, Open,
// the open-project message, close all, removing everything, the clipboard
// file "copy.xml" with copy and paste, merging another project through the
// work file "compare.tmp", giving a file fresh GUIDs, the close sequence of
// the main window and the autosave timer.
//
// The commands never lose work: the modified flag is cleared only once the
// project has really been written (or replaced by a file as it stands on
// disk), a changed project is never replaced or dropped without the save
// question, a failed save cancels what would drop the project, and files
// added into the open project never take over its path.
//
// Everything runs on the user-interface thread. What the commands need of the
// main frame comes through FilesHost; its defaults do what a headless host does.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/files/recentlist.h"
#include "host/model/common.h"
#include "platform/win/types.h"

class CXmlDocument;
class ProjectLoader;
class ProjectWriter;

namespace orv::files {

// Texts and names the commands use.
inline constexpr const char* kUntitled = "Без Имени";
inline constexpr const char* kClipboardFile = "copy.xml";
inline constexpr const char* kCopyWorkFile = "copy.tmp";
inline constexpr const char* kMergeWorkFile = "compare.tmp";
inline constexpr const char* kAutosaveSuffix = "_autosave";
inline constexpr const char* kCopyRoot = "CopyObjects";
inline constexpr const char* kXmlError = "Ошибка открытия файла проекта. Ошибка открытия XML";
inline constexpr const char* kSaveQuestion = "Сохранить изменения в Corvane программе?";
inline constexpr const char* kSaveQuestionCaption = "Внимание";
inline constexpr const char* kLoadingLinks = "Загрузка соединений";
inline constexpr const char* kStatusReady = "Строка состояния";
inline constexpr const char* kRecentSection = RecentProjectList::kSection;
inline constexpr int kRecentCount = RecentProjectList::kSize;
inline constexpr const char* kLastPathEntry = "LastPath";
// The longest start folder the file dialogs are given.
inline constexpr std::size_t kMaxStartFolder = 199;

// Timers of the main frame the commands arm and kill.
inline constexpr std::uintptr_t kAutosaveTimer = 18;
inline constexpr unsigned kAutosavePeriodMs = 300000;
inline constexpr std::uintptr_t kLastFrameTimer = 29;

// The message box of the save question: buttons Yes, No and Cancel with the
// question icon, and the answers.
inline constexpr unsigned kYesNoCancel = 0x3;
inline constexpr unsigned kIconQuestion = 0x20;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

// Dispatch ids of the outside controls the commands call.
inline constexpr int kServerDisconnect = 3;
inline constexpr int kUnitStopProgram = 1;

// One file dialog: an empty answer cancels.
struct FileDialog {
    bool save = false;             // a save dialog (asks before overwriting)
    std::string title;
    // Pairs of (description, pattern); the first is selected.
    std::vector<std::pair<std::string, std::string>> filters;
    std::string startFolder;       // empty: the dialog's own choice
};

// The active page as paste sees it.
struct ActivePage {
    int page = -1;              // index of the model's pages; -1: none (or no active view)
    bool operatorView = false;  // the active view is the operator view ("operate")
};

class FilesHost {
public:
    virtual ~FilesHost() = default;

    // ---- the frame ---------------------------------------------------------------------------
    // The main frame's window: owner of the prompts and of the timers.
    virtual orv::win::HWND frameWindow() const { return 0; }
    virtual std::string ChooseFile(const FileDialog& dialog) = 0;
    virtual void SetTitle(const std::string& title) { (void)title; }
    // The host-wide busy flag (a load, a save, GUID renewal, a run switch).
    virtual bool busy() const { return false; }
    virtual void SetBusy(bool busy) { (void)busy; }
    virtual void SetWaitCursor(bool wait) { (void)wait; }
    virtual void ShowProgress(bool visible) { (void)visible; }
    virtual void SetProgressRange(int low, int high) { (void)low, (void)high; }
    virtual void SetProgressText(const std::string& text) { (void)text; }

    // ---- folders (each ends with '/') ----------------------------------------------------------
    // The installation's "scada/" folder: clipboard and work files.
    virtual std::string scadaFolder() const = 0;
    // "DirConfig": autosave and configuration files; read at each use.
    virtual std::string configFolder() const = 0;
    // Where the project dialogs start when "LastPath" is empty ("DirScadaAppData" + "Projects/").
    virtual std::string projectsFolder() const { return {}; }

    // ---- loading and writing -------------------------------------------------------------------
    // The frame's loader (its pages, messages and settings).
    virtual ProjectLoader& loader() = 0;
    // The frame's settings and shell for a writer about to write the project.
    virtual void PrepareWriter(ProjectWriter& writer) { (void)writer; }
    // Opens a project file as the frame does (with add, into the open project): clears an untouched
    // default project and fills the project tree. Default: loader().OpenProject.
    virtual bool OpenProject(const std::string& path, bool add);
    // The component library is read once before the first open.
    virtual bool libraryLoaded() const { return true; }
    virtual void LoadComponentLibrary() {}
    // Posts the open-project message to the frame, which then calls
    // OnOpenProjectMessage(0); false when there is no frame to post to.
    virtual bool PostOpenProject() { return false; }

    // ---- pages ---------------------------------------------------------------------------------
    // Default: the page whose frame is the model's current frame, design view.
    virtual ActivePage activePage(const CCommon& model) const;
    // Closes page (an index of the model's pages) through its frame without
    // asking; the page record goes with it.
    virtual void ClosePage(CCommon& model, int page);
    // The page views' own selection lists of the page are emptied.
    virtual void ClearViewSelections(int page) { (void)page; }
    // Record index goes to the saved selection list of the page's view that is not active.
    virtual void AddToSavedSelection(int page, bool operatorView, int index) { (void)page, (void)operatorView, (void)index; }
    virtual void RedrawActiveView() {}
    // Orders the component windows by their sort index.
    virtual void ReorderComponentWindows() {}
    // A page marked visible at start: its frame on top, scroll sizes as the profile says.
    virtual void ShowStartPage(int page) { (void)page; }

    // ---- run and compiled program --------------------------------------------------------------
    // Puts a running project back into design mode for a close (closing flag,
    // design layout, components to edit mode); the project is not running afterwards.
    virtual void StopRunForClose() {}
    virtual bool compiledProject() const { return false; }
    virtual bool saveConfigOnClose() const { return false; }
    // The program's own file (a compiled program) and the configuration number of the data server.
    virtual std::string programFile() const { return {}; }
    virtual int configurationNumber() const { return 0; }
    // The project file extracted from a compiled program; empty when none.
    virtual std::string compiledProjectFile() const { return {}; }
    // A compiled program starts its run after its open and shows its window.
    virtual void StartCompiledRun() {}

    // ---- the close sequence ------------------------------------------------------------------
    virtual void SetWatchdogStopFlag() {}
    virtual void DisconnectServer(CCommon& model);
    virtual void StopOpcThreads() {}
    virtual void ClearPalette() {}
    // Ends the server watchdog thread and waits for it.
    virtual void EndWatchdog() {}
    // Close all: the host program started anew, then this process ends.
    virtual void RestartProgram() {}
    virtual void ExitProcess(int code) { (void)code; }

    // ---- recent list ---------------------------------------------------------------------------
    // Puts the path at the top of "Last Projects" and writes the list
    // (default: the list as the profile holds it).
    virtual void AddRecentFile(const std::string& path);
};

class FileCommands {
public:
    FileCommands(CCommon& model, PromptService& prompts, FilesHost& host);

    // ---- commands (one per command id or message) ------------------------------------------------
    // 32811: true when the project was written. An untitled project is saved through Save As.
    bool OnFileSave();
    // 32854: true when the project was written under a chosen name.
    bool OnFileSaveAs();
    // 57601.
    void OnFileOpen();
    // Shell open, drag and drop and the recent list: once the save question
    // allows it, path becomes the project path and the open-project message
    // opens it (posted to the frame when there is one, else at once). False
    // when the question kept the open project.
    bool OpenProjectFile(const std::string& path);
    // WM_ORV_OPEN_PROJECT (0x4DA): opens model.projectPath, which the caller
    // set (the start of a compiled program). wParam 0 replaces the open
    // project, but only once the loader can read the file: a missing or
    // broken file is reported and the open project stays with its own path.
    // True when the file was loaded.
    bool OnOpenProjectMessage(orv::win::WPARAM wParam);
    // 32814.
    void OnCloseAllWindows();
    // 324.
    void OnMergeProjects();
    bool MergeProjectFile(const std::string& path);
    // 57634, WM_ORV_COPY.
    void OnEditCopy();
    // 57637: clears the selection, then pastes.
    void OnEditPaste();
    // WM_ORV_PASTE (wParam, lParam: the point on the page).
    void OnPasteAt(int x, int y);
    void InsertObjectsFromFile(int x, int y, bool atPoint);
    void SelectPastedComponents(int firstIndex);
    // WM_CLOSE, 32856: true when the frame may now close (the frame's own close follows).
    bool OnClose();
    // Timer 18.
    void OnAutosaveTimer();
    // Removes every component and page; with reset the project becomes untitled.
    void DeleteAllComponents(bool reset);

    // ---- enable rules ------------------------------------------------------------------------------
    bool CanSave() const;
    bool CanSaveAs() const;
    bool CanOpen() const;
    bool CanMerge() const;
    bool CanCopy() const;
    bool CanPaste() const;
    bool CanCloseAll() const;

    // ---- files -------------------------------------------------------------------------------------
    bool RenewProjectGuids(const std::string& source, const std::string& destination);
    bool RenewClipboardGuids(const std::string& source, const std::string& destination);
    std::string ClipboardFile() const;
    std::string MergeWorkFile() const;
    std::string AutosaveFile() const;
    std::string ConfigurationFile() const;
    // Writes the project to path with the frame's writer.
    bool WriteProject(const std::string& path);

    // The save question, when the project is modified: Yes saves (a failed or
    // cancelled save answers false), No goes on, Cancel answers false.
    bool ConfirmDiscard();

    int pasteCounter() const { return pasteCounter_; }
    bool deletingAll() const { return deletingAll_; }

private:
    bool renewGuids(const std::string& source, const std::string& destination, bool clipboard);
    void message(const std::string& text);
    std::string startFolder() const;
    void rememberLastPath(const std::string& path);
    bool hasProjectFile() const;

    CCommon& model_;
    PromptService& prompts_;
    FilesHost& host_;
    int pasteCounter_ = 0;
    bool deletingAll_ = false;
    bool closing_ = false;
    // The path of the project OpenProjectFile is replacing, until its message came.
    std::optional<std::string> replacedPath_;
};

// Whether the loader will take the file: a project file name it loads
// (".cvp", ".tmp", ".ccfg"), within its size bound, a well-formed document
// with a root element.
bool LoaderCanRead(const std::string& path);

// The autosave file of a project path in folder: the project's file name, a
// short hash of its whole path (so two projects of one name never share it)
// and "_autosave"; an untitled project is "Без Имени_autosave".
std::string AutosaveFileName(const std::string& folder, const std::string& projectPath);
// The configuration file of a compiled program: folder, the program's file
// name without its folder and ".exe", the configuration number and ".ccfg".
std::string ConfigurationFileName(const std::string& folder, const std::string& programFile, int number);

}  // namespace orv::files

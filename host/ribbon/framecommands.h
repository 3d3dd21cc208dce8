#pragma once
// The main frame's commands, timers, accelerators and window messages: the
// handler and the enable and check rule of every command id, the status
// line, the autosave, the application looks, the size rules of a compiled
// dialog project and the messages the rest of the host sends the frame.
//
// The commands' enabled states and check marks are brought up to date on the
// changes that move them, never by polling: after every command, after the
// user's clicks, keys and drops (whatever they changed in the host), when the
// mouse comes to the ribbon or the program comes back to the front, when a
// pane is shown or hidden, at the end of a load and at every run start and
// stop, and when a menu opens. The frame's timers refresh the status line only.
//
// Commands whose work belongs to other parts of the host (the file commands
// open, save, save as, merge, close all, copy and paste; run and stop, new
// page, the page views' alignment and interface switch, the OPC messages, the
// project tree) reach the seam the program gives in seams(); while a seam is
// empty the command does nothing. The file commands bring their own enable
// rules with them.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/ribbon/commandtable.h"
#include "platform/win/types.h"

class CCommon;
class ProjectWriter;
class PromptService;
class QDockWidget;
class QMainWindow;
class QMdiArea;

namespace orv::panes {
class CPropertiesWnd;
}

namespace orv::ribbon {

class RibbonBar;

// Messages the frame answers (the frame's own map handles WM_ORV_OPEN_PROJECT).
namespace msg {
inline constexpr orv::win::UINT kAnswerOne = 1124;
inline constexpr orv::win::UINT kAnswerZero = 1426;
inline constexpr orv::win::UINT kOpenProject = 1242;
inline constexpr orv::win::UINT kComponentSelected = 1275;
inline constexpr orv::win::UINT kRunStop = 1277;
inline constexpr orv::win::UINT kCopy = 1278;
inline constexpr orv::win::UINT kPaste = 1279;
inline constexpr orv::win::UINT kCloseByAutomation = 1281;
inline constexpr orv::win::UINT kOpcValue = 1284;
inline constexpr orv::win::UINT kOpcStarted = 1288;
inline constexpr orv::win::UINT kSortComponents = 1291;
inline constexpr orv::win::UINT kRefreshProjectTree = 1294;
}  // namespace msg

// Timers of the frame this object handles.
inline constexpr std::uintptr_t kTimerResize = 26;
inline constexpr std::uintptr_t kTimerLoaded = 27;
inline constexpr std::uintptr_t kTimerShow = 29;
inline constexpr int kResizePeriodMs = 500;

inline constexpr const char* kStatusFormat = "Количество компонетов = %1; соединительных линий = %2. cx = %3; cy = %4";
inline constexpr const char* kCloseByAutomationText = "close by automation";
// Entries of the recent list the application menu shows (one command id each).
inline constexpr int kRecentFileCount = 10;

// One entry of the recent-project list: the file and the text the menu shows for it.
struct RecentFile {
    std::string path;
    std::string menuText;
};

// The parts of the frame the commands work on. Any may be null.
struct FrameParts {
    QMainWindow* frame = nullptr;
    orv::win::HWND window = 0;
    RibbonBar* ribbon = nullptr;  // none in a compiled project
    QMdiArea* pageArea = nullptr;
    QDockWidget* palette = nullptr;
    QDockWidget* projectTree = nullptr;
    QDockWidget* watch = nullptr;
    QDockWidget* properties = nullptr;
    orv::panes::CPropertiesWnd* propertiesView = nullptr;
    // The status bar's text element (remembered, redrawn).
    std::function<void(const QString&)> setStatusText;
    // The folder the path control gives for a key ("DirConfig").
    std::function<std::string(const std::string&)> suitePath;
    // The suite's "scada" folder: the clipboard and work files.
    std::function<std::string()> clipboardFolder;
    // The suite's application-data folder ("DirScadaAppData"), which holds "Projects".
    std::function<std::string()> projectFolder;
};

// How the program runs: fixed at start.
struct FrameMode {
    bool automation = false;
    bool compiledProject = false;
    bool asDialog = false;
    bool asFullWindowMax = false;
    int cx = 498;
    int cy = 400;
};

// The frame's switches the commands show and change. The project's own
// choices (asDialog, asFullWindowMax, checkConfiguration) come with a loaded
// project and go into the saved file.
struct FrameOptions {
    bool compileToExe = false;
    bool checkConfiguration = false;
    bool asDialog = false;
    bool asFullWindowMax = false;
    bool saveConfigOnClose = false;
    bool scrollLines = false;
    bool gridLinkage = false;
};

// A command whose work and enable rule belong to another part of the host:
// disabled while run is empty; offered whenever offered is empty.
struct CommandSeam {
    std::function<void()> run;
    std::function<bool()> offered;
};

// Work that other parts of the host do.
struct FrameSeams {
    // The file commands.
    CommandSeam open;                        // 57601, Ctrl+O
    CommandSeam save;                        // 32811, Ctrl+S
    CommandSeam saveAs;                      // 32854
    CommandSeam merge;                       // 324
    CommandSeam closeAll;                    // 32814
    CommandSeam copy;                        // 57634, WM_ORV_COPY
    CommandSeam paste;                       // 57637
    // Pastes at a point of the current page.
    std::function<void(int x, int y)> pasteAt;  // WM_ORV_PASTE
    // Opens a project file of the recent list (the way shell open does).
    std::function<void(const std::string&)> openFile;
    // The recent-project list, newest first.
    std::function<std::vector<RecentFile>()> recentFiles;

    std::function<void()> newPage;           // 57600
    std::function<void()> runStop;           // 32776, WM_ORV_RUN_STOP
    std::function<void()> selectAll;         // 57642
    std::function<void()> switchInterface;   // 32772
    std::function<void()> autoscale;         // 32847
    std::function<void(int)> align;          // 32857-32866
    std::function<void()> help;              // 32829, 57664
    std::function<void()> undo;              // 57643
    CommandSeam print;                       // 57607, Ctrl+P: print the current page
    CommandSeam quickPrint;                  // 57608: the same without the print dialog
    CommandSeam printPreview;                // 57609
    std::function<void(bool next)> cyclePane;  // 57680, 57681
    std::function<void()> destroyAuxiliary;  // 32838, before the pages are repainted
    std::function<void()> showOpcTags;       // 32872
    std::function<void(orv::win::WPARAM, orv::win::LPARAM)> opcValue;  // WM_ORV_OPC_VALUE
    std::function<void()> opcStarted;        // WM_ORV_OPC_STARTED
    std::function<void()> reorderComponents; // WM_ORV_SORT_COMPONENTS
    std::function<void()> fillProjectTree;   // WM_ORV_REFRESH_PROJECT_TREE
    // The compile option changed (the run command reads it).
    std::function<void(bool)> compileOptionChanged;
    // The design views' grid snapping.
    std::function<void(bool)> gridSnapping;
    // Components and links the schematic renderer counted at its last drawing.
    std::function<std::pair<int, int>()> drawnCounts;
    // The class library's full-screen mode is on.
    std::function<bool()> fullScreen;
    // The close handler; the frame's close() unless set.
    std::function<void()> close;
};

class FrameCommands : public QObject {
public:
    FrameCommands(CCommon& model, PromptService& prompts, FrameMode mode);
    ~FrameCommands() override;

    CommandTable& table() { return table_; }
    FrameSeams& seams() { return seams_; }
    FrameOptions& options() { return options_; }
    const FrameMode& mode() const { return mode_; }

    // Binds the frame's parts: the rules, accelerators and size handling start working.
    void Attach(FrameParts parts);
    const FrameParts& parts() const { return parts_; }

    // ---- timers and messages ----------------------------------------------------------------
    // A tick of any of the frame's timers; ends with the status line.
    void OnTimer(std::uintptr_t id);
    // A message of the frame's window; nothing when it is not one of the frame's.
    std::optional<orv::win::LRESULT> OnMessage(orv::win::UINT message, orv::win::WPARAM wParam,
                                               orv::win::LPARAM lParam);
    void UpdateStatusLine();

    // ---- command handlers ------------------------------------------------------------------------
    void OnApplicationLook(int id);
    void OnOpenRecentFile(int index);
    void OnNewPage();
    void OnRunStop();
    // The Run button as the run stands: "Остановить" with the stop picture
    // while a run is on, else its own caption and picture (the compile option's).
    void ShowRunButton();
    void OnTogglePane(QDockWidget* pane);
    void OnScrollLines();
    void OnGridLinkage();
    void OnCompile();
    void OnDestroyAuxiliary();
    void OnCheckConfiguration();
    void OnAsDialog();
    void OnAsFullWindow();
    void OnSaveConfigOnClose();
    void OnAppExit();
    void OnNextPage();
    void OnShowOpcTags();
    void OnPasteAt(int x, int y);
    void OnCloseByAutomation();
    orv::win::LRESULT OnComponentSelected(orv::win::WPARAM index, orv::win::LPARAM mode);

    // ---- services for the program ---------------------------------------------------------------
    // The texts of the CX and CY boxes a loaded project gives; nothing without the ribbon.
    void SetSizeBoxTexts(const std::optional<std::string>& cx, const std::optional<std::string>& cy);
    // Timer 26 (the status line) from now; the run command calls it at
    // every start and stop, so the commands show the run as it now stands.
    void RestartStatusTimer();
    // The commands' states and check marks once the current event is handled
    // (many changes in a row: once).
    void RefreshSoon();
    // The current look applied again (the run command does it at each start and stop).
    void ReapplyLook() { OnApplicationLook(CurrentLookId()); }

    // The frame's settings a project file keeps (the compiled-project switches,
    // the CX and CY boxes, the compiled window size), for a writer about to write.
    void PrepareWriter(ProjectWriter& writer) const;
    std::vector<RecentFile> RecentFiles() const;
    // The application menu shows the recent list as it stands.
    void RefreshRecentFiles();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static int CurrentLookId();
    void registerCommands();
    void addAccelerators();
    bool pagesExist() const;
    bool paneRule(QDockWidget* pane, CommandState& s) const;
    void addCommandSeam(int id, CommandSeam FrameSeams::*member);
    void close();

    CCommon& model_;
    PromptService& prompts_;
    FrameMode mode_;
    FrameOptions options_;
    FrameSeams seams_;
    FrameParts parts_;
    CommandTable table_;
    bool wasMinimized_ = false;
    QTimer* refresh_ = nullptr;  // RefreshSoon's single shot
};

}  // namespace orv::ribbon

#pragma once
// CMainFrame: the host's one top-level window. It builds the shell when it is
// created (Create): the log and path controls, the splash, the ribbon (or, for
// a compiled project, a frame without menu), the status bar with its progress
// indicator, the four docking panes, the Server control and the five Unit
// controls of the whole process, the server watchdog and the component
// library; then its timers. It receives the outside controls' events and
// hands the meter results to the components.
//
// The frame is a Qt main window with a window of the window layer (handle())
// that the outside controls are children of and that the rest of the host
// posts its messages to.
// Every message box goes through the prompt service it is given.

#include <QMainWindow>
#include <QRect>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "host/model/common.h"
#include "host/shell/progressindicator.h"
#include "host/shell/shellservices.h"
#include "platform/win/types.h"

class QDockWidget;
class QMdiArea;
class QMenuBar;

namespace orv::pages {
class PageArea;
}

namespace orv::panes {
class CPropertiesWnd;
class CWatchView;
class ModelPaneHost;
}  // namespace orv::panes

namespace orv::palette {
class CClassView;
class CProjectView;
class ChildFramePages;
}  // namespace orv::palette

namespace orv::ribbon {
class FrameCommands;
class RibbonBar;
}  // namespace orv::ribbon

namespace orv::dialogs {
class CShadowDialog;
class PasswordStore;
}  // namespace orv::dialogs

namespace orv::opc {
class OpcFrameMessages;
}

namespace orv::shell {

class CSplashWnd;
class LogPane;

// Opens the project the model's project path names (wParam 0, lParam 0).
inline constexpr orv::win::UINT WM_ORV_OPEN_PROJECT = 1242;

class CMainFrame : public QMainWindow {
public:
    // Timers of the frame.
    static constexpr std::uintptr_t kTimerAutosave = 18;
    static constexpr std::uintptr_t kTimerStart = 23;
    static constexpr std::uintptr_t kTimerStatus = 29;
    static constexpr std::uintptr_t kTimerWatchdog = 9001;
    static constexpr int kStartDelayMs = 50;
    static constexpr int kStatusPeriodMs = 500;
    static constexpr int kAutosavePeriodMs = 300000;
    // How often the frame asks the Server control whether the data server is still there.
    static constexpr int kWatchdogPeriodMs = 100;

    // Control ids of the outside controls and of the ribbon and status bar.
    static constexpr int kServerControlId = 33999;
    static constexpr int kRibbonId = 59398;
    static constexpr int kStatusBarId = 59393;

    // Texts of the frame's string table.
    static constexpr const char* kStatusText = "Строка состояния";
    static constexpr const char* kPaletteCaption = "Перечень компонентов ВП";
    static constexpr const char* kProjectTreeCaption = "Компоненты в проекте";
    static constexpr const char* kWatchCaption = "Окно отладки";
    static constexpr const char* kPropertiesCaption = "Настраиваемые свойства";
    static constexpr const char* kLogCaption = "Журнал сообщений";

    CMainFrame(CCommon& model, PromptService& prompts, StartupOptions options,
               ControlFactory controls = registeredControls());
    ~CMainFrame() override;

    // Builds the frame; 0 when it is complete, -1 when the program must end.
    int Create();
    // The frame's window of the window layer; 0 before Create.
    orv::win::HWND handle() const;

    // ---- operations of the frame ---------------------------------------------------------
    // The component record at index while its control window is alive, else null.
    virtual ComponentRecord* GetComponentRecord(int index);
    virtual COleControl* GetComponentWindow(int index);
    virtual bool IsValidComponent(int index);

    // One line to the log control while its window exists (dispatch id 1).
    void LogMessage(int level, std::uint32_t eventId, const std::string& text);
    // The folder the path control gives for key; empty without the control.
    std::string GetSuitePath(const std::string& key);
    // The title followed by the code's phrase, in a box; nothing for codes without one.
    void ShowServerConnectError(int code);
    // Pushes the data server's channel and device lists to every component
    // that asked for them and still has its window.
    void PushChannelsToRequesters();

    // The OPC write request of an OPC input component (one host, server and tag);
    // the exchange's two messages reach the frame's window.
    void WriteOpcItem(const orv::com::Variant& value, std::uint8_t quality, const std::string& host,
                      const std::string& server, const std::string& tag);
    // The confirmation backdrop the frame keeps (made when first asked for).
    orv::dialogs::CShadowDialog& shadowDialog();

    // ---- parts of the shell ------------------------------------------------------------------
    ProgressIndicator& progress() { return progress_; }
    CSplashWnd* splash() const { return splash_.get(); }
    QDockWidget* palettePane() const { return palettePane_; }
    QDockWidget* projectTreePane() const { return projectTreePane_; }
    QDockWidget* watchPane() const { return watchPane_; }
    QDockWidget* propertiesPane() const { return propertiesPane_; }
    QDockWidget* logPane() const { return logPane_; }
    // The panes in the watch and properties docks, and the host side the properties pane asks.
    orv::panes::CWatchView* watchView() const { return watchView_.get(); }
    orv::panes::CPropertiesWnd* propertiesView() const { return propertiesView_.get(); }
    orv::panes::ModelPaneHost* paneHost() const { return paneHost_.get(); }
    // The component palette and the project tree in their docks.
    orv::palette::CClassView* paletteView() const { return paletteView_; }
    // Whether the panes took the places and sizes the last session left them
    // (false at the first start, where they have their default sizes).
    bool panesRestored() const { return panesRestored_; }
    orv::palette::CProjectView* projectView() const { return projectView_; }
    LogPane* logView() const { return logView_; }
    QMdiArea* mdiArea() const { return mdiArea_; }
    // The pages of the project, in the page area; null before Create.
    orv::pages::PageArea* pages() const { return pages_.get(); }
    // The designer's ribbon; null in a compiled project.
    orv::ribbon::RibbonBar* ribbon() const { return ribbon_; }
    // The frame's commands, timers and window messages (and the seams the program fills).
    orv::ribbon::FrameCommands& commands() { return *commands_; }
    COleControl* logControl() const { return logControl_.get(); }
    COleControl* pathControl() const { return pathControl_.get(); }

    // ---- state -------------------------------------------------------------------------------
    bool automation() const { return automation_; }
    bool closing() const { return closing_; }
    int configurationNumber() const { return configurationNumber_; }
    // Whether the watchdog watches the data server: from a timer, or at the Server control's event.
    bool watchdogRunning() const { return watchdogArmed_ || (watchdogByEvent_ && !watchdogStop_ && !closePosted_); }
    bool watchdogByTimer() const { return watchdogArmed_; }
    // How often the frame's close was handled, and how many close requests reached its window.
    int closeCount() const { return closeCount_; }
    int closeRequests() const { return closeRequests_; }
    // The look the profile's "ApplicationLook" gave (215 unless set); the process's current look.
    static int currentLook();

    // Where the designer's window and panes were when it was last closed
    // (the profile's "Workspace" key), and the place of a first start: 90 %
    // of the screen's free area, centred.
    static constexpr const char* kWorkspaceKey = "Workspace";
    static constexpr const char* kPlacementValue = "WindowPlacement";
    static constexpr const char* kPanesValue = "DockingState";
    static QRect FirstPlacement(const QRect& screenArea);
    void SaveWorkspace();

protected:
    // Hooks of the timers and of the creation steps that later parts of the
    // host fill; they do nothing here.
    virtual void OnStartTimer() {}
    virtual void OnStatusTimer() {}
    virtual void OnAutosaveTimer() {}
    virtual void LoadComponentLibrary() {}
    // WM_ORV_OPEN_PROJECT.
    virtual void OnOpenProject() {}

    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class EventSink;
    class FrameWindow;
    friend class EventSink;
    friend class FrameWindow;

    bool CreateDockingWindows();
    void RestorePlacement();
    void RestorePanes();
    void CreateLogPane();
    bool CreateHostServerControl();
    bool CreateHostUnitControl(UnitControl& unit);
    void StartWatchdog();
    void PollServer();
    void OnClose();
    void Shutdown();
    void OnControlEvent(int controlId, orv::com::DispId event);
    void OnMeterResult(int controlId, std::size_t list, orv::com::DispId method, int values);
    UnitControl* unitById(int controlId);
    orv::com::Ref<COleControl> makeControl(const char* clsid, int controlId);

    void onTimer(std::uintptr_t id);
    void onCloseMessage();

    CCommon& model_;
    PromptService& prompts_;
    StartupOptions options_;
    ControlFactory controls_;
    std::unique_ptr<FrameWindow> window_;
    orv::com::Ref<EventSink> sink_;

    orv::com::Ref<COleControl> logControl_;
    orv::com::Ref<COleControl> pathControl_;
    orv::com::Ref<COleControl> serverControl_;
    std::array<orv::com::Ref<COleControl>, 5> unitControls_;

    ProgressIndicator progress_;
    std::unique_ptr<CSplashWnd> splash_;
    std::unique_ptr<orv::opc::OpcFrameMessages> opc_;
    std::unique_ptr<orv::dialogs::PasswordStore> passwords_;
    std::unique_ptr<orv::dialogs::CShadowDialog> shadow_;
    orv::ribbon::RibbonBar* ribbon_ = nullptr;
    std::unique_ptr<orv::ribbon::FrameCommands> commands_;
    QMdiArea* mdiArea_ = nullptr;
    std::unique_ptr<orv::pages::PageArea> pages_;
    QDockWidget* palettePane_ = nullptr;
    QDockWidget* projectTreePane_ = nullptr;
    QDockWidget* watchPane_ = nullptr;
    QDockWidget* propertiesPane_ = nullptr;
    QDockWidget* logPane_ = nullptr;
    LogPane* logView_ = nullptr;

    std::unique_ptr<orv::panes::ModelPaneHost> paneHost_;
    std::unique_ptr<orv::panes::CWatchView> watchView_;
    std::unique_ptr<orv::panes::CPropertiesWnd> propertiesView_;
    std::unique_ptr<orv::palette::ChildFramePages> pageFrames_;
    orv::palette::CClassView* paletteView_ = nullptr;
    bool panesRestored_ = false;
    orv::palette::CProjectView* projectView_ = nullptr;

    bool bScrollLines_ = false;
    bool bGridLinkage_ = false;
    bool automation_ = false;
    bool closing_ = false;
    bool libraryLoaded_ = false;
    int configurationNumber_ = 0;

    bool watchdogArmed_ = false;
    bool watchdogByEvent_ = false;  // the Server control tells when the server goes
    bool watchdogStop_ = false;
    bool closePosted_ = false;
    bool closeHandled_ = false;
    bool shutDown_ = false;
    bool connected_ = false;
    int closeCount_ = 0;
    int closeRequests_ = 0;
};

}  // namespace orv::shell

#pragma once
// The main road: the one place that joins the pieces of the host around the
// main frame so that a project can be opened, shown, run and watched.
//
//  - every page view gets its component event sink as its page is made, so
//    the components' pin declarations, link starts, data-server requests and
//    watched values reach the project model, the watch pane and the frame;
//  - the component library (the palette) is read from the suite's "scada"
//    folder when its description is there;
//  - the frame's loader opens projects, its run command starts and stops
//    them, the project writer saves them;
//  - the project named on the command line is opened through the frame's
//    own open message, as its start timer would;
//  - F6 and the alignment commands reach the page that has the focus (the
//    interface switch), the page menus' twin lookup shows the twin;
//  - the keys released on a page view feed service mode; the operator
//    windows are restacked when a view asks for it; the shell takes its run
//    layout at a start and gives it back at the stop;
//  - the components' Registration event runs the frame's backdrop with the
//    identification of a user, their OPC writes reach the OPC item table;
//  - a palette entry dragged onto a page view is placed there, the page
//    menus offer the palette and know whether the clipboard holds objects,
//    watching and deleting reach the watch pane and the project tree;
//  - the filter and formula components' virtual channels live here: the
//    model registers their users, their events reach them, a deleted copy
//    and a closed project let them go;
//  - the run command turns the pages through the interface switch (so the
//    twins are synchronised at each start and stop), a save synchronises
//    the twins of every page first, and the grid snapping, the page fit and
//    the properties pane's page edits reach the design views.
//
// The program calls InstallMainRoad once, right after the main frame was
// created; the road lives as long as the frame (it is the frame's child).

#include <QObject>

#include <QSize>

#include <functional>
#include <map>
#include <memory>
#include <vector>
#include <string>

#include "host/frame/pagesinks.h"
#include "host/frame/pageinterfaces.h"
#include "host/loading/libraryinfo.h"
#include "host/run/virtualchannels.h"
#include "host/model/common.h"
#include "host/pages/pagecontext.h"
#include "host/service/runlayout.h"
#include "host/service/servicemode.h"
#include "host/service/windoworder.h"
#include "host/sink/eventsink.h"

class ProjectLoader;
class QWidget;
class QMimeData;
class CRunCommand;

namespace orv::shell {
class CMainFrame;
}

namespace orv::frame {

// What the frame holds that the road drives (not owned; each may be null).
struct MainRoadParts {
    ProjectLoader* loader = nullptr;
    CRunCommand* run = nullptr;
    // The frame's message boxes; without one, messages go to the log.
    PromptService* prompts = nullptr;
    // A project file to open now (through WM_ORV_OPEN_PROJECT); empty for none.
    std::string projectFile;
};

class MainRoad : public QObject,
                 public orv::sink::SinkHost,
                 public LibraryHost,
                 public orv::service::ServiceAccess {
public:
    static constexpr std::uint32_t kEventId = 0xC0020008;
    static constexpr int kLogError = 1;
    static constexpr int kLogInformation = 4;
    static constexpr const char* kNoLibraryText = "Описание библиотеки компонентов не найдено: ";

    MainRoad(orv::shell::CMainFrame& frame, CCommon& model, MainRoadParts parts);
    CCommon& model() const { return model_; }
    ~MainRoad() override;

    // ---- what the user does ------------------------------------------------------------------
    // Opens a project file as the open command does: its path becomes the
    // project path and the frame is asked to open it (posted). False for an
    // empty path.
    bool RequestOpen(const std::string& path);
    // The same at once, through the loader; false when nothing was loaded.
    bool Open(const std::string& path);
    // The run and stop command (command 32776, WM_ORV_RUN_STOP), with the
    // shell's run layout.
    void RunStop();
    // Saves the open project to path with the project writer; the project
    // path follows a successful save.
    bool SaveAs(const std::string& path);

    // Reads the component library into the palette when the suite's
    // "scada" folder holds its description; false (and a log line) otherwise.
    bool LoadComponentLibrary();

    // ---- the pages as the run command and the save see them ----------------------------------
    // The page ends showing its operator view through the interface switch
    // (turned to design first when it shows its operator view); with the
    // profile's "bScrollLines" 0 the operator view loses its scroll bars.
    void ShowOperatorView(int page);
    // The page shows its design view again; its operator view gets back its scroll sizes.
    void ShowDesignView(int page);
    // The page's name to its design view, its frame to the top, its back colour to its operator view.
    void RefreshPage(int page);
    // A compiled program's start page: the switch on its design view, then on
    // its operator view, and the focus to its frame.
    void ShowStartPage(int page);
    // The script component of record index gets its neighbours from its page view.
    void SendComponentObjects(int index);
    // Every page's shown view gives its twins its components' properties.
    void SyncTwinsOfAllPages();
    // The project was cleared: no virtual channel has users any more.
    void ProjectClosed();
    // Places a palette drag dropped on view at (x, y) of its key widget; false
    // for data that is not the palette's drag now under way.
    bool DropOnView(orv::pages::CBasic& view, const QMimeData* data, int x, int y);
    // In the tabbed page area every visible page is maximized and one is active.
    void KeepPagesTabbed();
    // The palette as the page menus offer it, in palette order.
    std::vector<orv::pages::MenuPaletteEntry> MenuPalette() const;

    CVirtualChannels& virtualChannels() { return *channels_; }
    PageSinks& sinks() { return *sinks_; }
    LibraryCatalogue* catalogue() const { return catalogue_.get(); }
    PageInterfaces& interfaces() { return *interfaces_; }
    orv::service::CServiceMode& serviceMode() { return *service_; }
    orv::service::CWindowOrderTask& windowOrder() { return *order_; }
    orv::service::CRunLayout& runLayout() { return runLayout_; }

    // ---- SinkHost ----------------------------------------------------------------------------
    void OnFloatEcho(int index, int pinId, float value) override;
    void OnIntEcho(int index, int pinId, std::int32_t value) override;
    void OnTextEcho(int index, int pinId, const std::string& text) override;
    void OnArrayEcho(int index, int pinId, const float* data, std::int32_t count) override;
    bool HasMainFrame() const override { return true; }
    void WriteOpcItem(const orv::com::Variant& value, std::uint8_t quality, const std::string& host,
                      const std::string& server, const std::string& tag) override;
    void HideMainWindow() override;
    void ShowMainWindow() override;
    // The Registration event's mode: the identification of a user (true for a
    // known user with his password); any other mode asks the backdrop's own question.
    bool ConfirmOnBackdrop(int mode, const std::string& text) override;
    void CloseMainFrame() override;
    void BringFrameToTop(void* childFrame) override;
    // Events 155 and 160 of the filter and formula components.
    void FilterParamChanged(std::int32_t key, int field, float value, const std::string& text) override;
    void FormulaParamChanged(std::int32_t key, int field, float value, const std::string& text) override;

    // ---- LibraryHost -------------------------------------------------------------------------
    bool hasWindow() const override;
    void LogMessage(int level, std::uint32_t eventId, const std::string& text) override;
    void ShowMessage(const std::string& text) override;

    // ---- ServiceAccess -----------------------------------------------------------------------
    // Whether the user at the stand holds the service right: the user last
    // identified on the backdrop (by a service code or a component's
    // Registration event) when he holds it, else the backdrop identifies a
    // user now. Without the right a typed service code is refused (and logged).
    std::function<bool()> serviceRight;
    // The user last identified on the backdrop; empty when none.
    const std::string& identifiedUser() const { return identifiedUser_; }
    bool currentUserHasServiceRight() override { return serviceRight && serviceRight(); }

protected:
    // Palette drags over the page views' key widgets.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The frame's commands and messages reach the pieces joined here.
    void joinFrameCommands();
    // The page menus' and the panes' questions reach the pieces joined here.
    void joinPageContext();
    // A page frame whose views got their sinks: its keys feed service mode.
    void joinPage(orv::pages::CChildFrame& frame);
    // Takes the view's keys and palette drops.
    void watchView(orv::pages::CBasic& view);
    // Runs a run-or-stop and follows a change of the run state with the shell's layout.
    void runStopWithLayout(const std::function<void()>& runStop);

    // A watched component gets its row in the watch pane at its first echo
    // when the load did not give it one.
    void ensureWatchRow(int index);

    orv::shell::CMainFrame& frame_;
    CCommon& model_;
    MainRoadParts parts_;
    PageSinks* sinks_ = nullptr;  // child of this
    std::unique_ptr<LibraryCatalogue> catalogue_;
    PageInterfaces* interfaces_ = nullptr;          // child of this
    orv::service::CServiceMode* service_ = nullptr;  // child of this
    orv::service::CWindowOrderTask* order_ = nullptr;  // child of this
    orv::service::MainFrameLayout layoutFrame_;
    orv::service::CRunLayout runLayout_;
    std::unique_ptr<CVirtualChannels> channels_;
    std::string identifiedUser_;
    // The missing ignore list's message, logged once instead of shown.
    std::string missingIgnoreText_;
    bool missingIgnoreLogged_ = false;
    // The key widgets that take palette drops, with their views.
    std::map<QObject*, orv::pages::CBasic*> dropTargets_;
    // The scroll sizes an operator view had before a run took its scroll bars.
    struct ScrollSizes {
        QSize total, page, line;
    };
    std::map<const orv::pages::CBasic*, ScrollSizes> savedScroll_;
};

// Joins the pieces around the frame (see MainRoad) and opens parts.projectFile
// when it names one. The road is owned by the frame; a frame that has one
// keeps it (and it is returned).
MainRoad* InstallMainRoad(orv::shell::CMainFrame& frame, CCommon& model, MainRoadParts parts = {});
// The frame's road; null before InstallMainRoad.
MainRoad* FindMainRoad(orv::shell::CMainFrame& frame);
// The widget of a page view on which the user's keys are released: the design
// page's schematic, else the view's canvas.
QWidget* KeyWidgetOf(orv::pages::CBasic& view);

}  // namespace orv::frame

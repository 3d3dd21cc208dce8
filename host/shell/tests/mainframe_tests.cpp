// Building the frame: the order of its parts, the outside controls, the
// profile and what a missing control does.

#include <QCoreApplication>
#include <QDockWidget>
#include <QLabel>
#include <QProgressBar>

#include "host/pages/pagearea.h"
#include "host/palette/projectview.h"
#include "host/panes/propertieswnd.h"
#include "host/panes/watchview.h"
#include "host/shell/logpane.h"
#include "host/shell/splash.h"
#include "platform/log/log_model.h"
#include "host/shell/tests/shelltest.h"
#include "platform/registry/store.h"
#include "platform/win/window.h"

using namespace orv::shell;

namespace {

std::vector<std::string> dockNames(QMainWindow& frame) {
    std::vector<std::string> names;
    for (auto* dock : frame.findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly))
        names.push_back(dock->objectName().toStdString());
    return names;
}

}  // namespace

TEST_F(ShellTest, StartBuildsTheShellInOrder) {
    auto& store = orv::registry::Store::instance();
    store.setDword(orv::registry::kProfileKey, "bScrollLines", 1);
    store.setDword(orv::registry::kProfileKey, "bGridLinkage", 1);

    auto frame = makeFrame();
    ASSERT_EQ(frame->Create(), 0);
    frame->show();

    // The outside controls, in order, with their control ids.
    const std::vector<std::pair<std::string, int>> expected = {
        {kLogControlClsid, 0},         {kPathControlClsid, 0},        {kServerControlClsid, 33999},
        {kUnitControlClsid, 33998},    {kUnitControlClsid, 33997},    {kUnitControlClsid, 33995},
        {kUnitControlClsid, 33994},    {kUnitControlClsid, 33993},
    };
    EXPECT_EQ(made, expected);
    EXPECT_EQ(orv::win::GetDlgItem(frame->handle(), 33999), model.server.window());
    for (const UnitControl& unit : model.units) {
        EXPECT_TRUE(unit.hasWindow()) << unit.controlId();
        EXPECT_EQ(orv::win::GetDlgCtrlID(unit.window()), unit.controlId());
        EXPECT_FALSE(orv::win::FromHandle(unit.window())->isVisible());
    }
    EXPECT_EQ(stand->connectedClients(), 1);
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(model.mainFrame, frame->handle());

    // The panes: palette, project tree, watch and properties in this order, then the log.
    EXPECT_EQ(dockNames(*frame),
              (std::vector<std::string>{"palettePane", "projectTreePane", "watchPane", "propertiesPane", "logPane"}));
    EXPECT_TRUE(frame->palettePane()->isVisible());
    EXPECT_TRUE(frame->propertiesPane()->isVisible());
    EXPECT_FALSE(frame->projectTreePane()->isVisible());
    EXPECT_FALSE(frame->watchPane()->isVisible());
    EXPECT_TRUE(frame->logPane()->isVisible());
    EXPECT_EQ(frame->palettePane()->windowTitle(), QStringLiteral("Перечень компонентов ВП"));
    EXPECT_EQ(frame->projectTreePane()->windowTitle(), QStringLiteral("Компоненты в проекте"));
    EXPECT_EQ(frame->watchPane()->windowTitle(), QStringLiteral("Окно отладки"));
    EXPECT_EQ(frame->propertiesPane()->windowTitle(), QStringLiteral("Настраиваемые свойства"));
    EXPECT_EQ(frame->dockWidgetArea(frame->palettePane()), Qt::LeftDockWidgetArea);
    EXPECT_EQ(frame->dockWidgetArea(frame->propertiesPane()), Qt::RightDockWidgetArea);
    // The watch pane and the properties pane fill their docks.
    ASSERT_NE(frame->watchView(), nullptr);
    ASSERT_NE(frame->propertiesView(), nullptr);
    EXPECT_EQ(frame->watchPane()->widget(), frame->watchView()->view());
    EXPECT_EQ(frame->propertiesPane()->widget(), static_cast<QWidget*>(frame->propertiesView()->grid()));
    EXPECT_EQ(orv::win::GetParent(frame->watchView()->handle()), frame->handle());
    // So do the component palette and the project tree.
    ASSERT_NE(frame->paletteView(), nullptr);
    EXPECT_EQ(frame->palettePane()->widget(), static_cast<QWidget*>(frame->paletteView()));
    EXPECT_EQ(frame->projectTreePane()->widget(), static_cast<QWidget*>(frame->projectView()));

    // The designer's frame: ribbon, status bar with the hidden progress element, title.
    EXPECT_NE(frame->ribbon(), nullptr);
    EXPECT_FALSE(frame->progress().progressBar()->isVisible());
    EXPECT_EQ(frame->progress().shownText(), QStringLiteral("Строка состояния"));
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("SCADA-система CORVANE"));

    // The suite's folders from the path control.
    const HostFolders& folders = HostFolders::process();
    ASSERT_FALSE(folders.install.empty());
    EXPECT_EQ(folders.install.back(), '/');
    EXPECT_EQ(folders.scada, folders.install + "scada/");
    EXPECT_FALSE(folders.config.empty());
    EXPECT_EQ(folders.install.rfind(home.path().toStdString(), 0), 0u) << folders.install;

    // Each start begins with both settings off.
    EXPECT_EQ(store.getDword(orv::registry::kProfileKey, "bScrollLines"), 0u);
    EXPECT_EQ(store.getDword(orv::registry::kProfileKey, "bGridLinkage"), 0u);
    EXPECT_EQ(frame->configurationNumber(), model.server.ConfigurationNumber());
    EXPECT_TRUE(frame->watchdogRunning());

    // Timer 23 runs once, 50 ms after the start.
    clock->advance(49);
    EXPECT_EQ(frame->startTimers, 0);
    clock->advance(1);
    EXPECT_EQ(frame->startTimers, 1);
    clock->advance(1000);
    EXPECT_EQ(frame->startTimers, 1);

    // Closing disconnects from the data server.
    frame->close();
    EXPECT_EQ(frame->closeCount(), 1);
    EXPECT_EQ(stand->connectedClients(), 0);
}

TEST_F(ShellTest, TheAppDataFolderComesFromTheSuiteKey) {
    orv::registry::Store::instance().setString(orv::registry::kSuiteKey, "DirScadaAppData", "/srv/stand/projects/");
    auto frame = makeFrame();
    ASSERT_EQ(frame->Create(), 0);
    EXPECT_EQ(HostFolders::process().appData, "/srv/stand/projects/");
    orv::registry::Store::instance().deleteValue(orv::registry::kSuiteKey, "DirScadaAppData");
    EXPECT_EQ(ReadScadaAppDataFolder(), "");
}

TEST_F(ShellTest, TheLookAndTheSuitePathsComeFromTheProfileAndThePathControl) {
    auto& store = orv::registry::Store::instance();
    store.deleteValue(orv::registry::kProfileKey, "ApplicationLook");
    makeFrame();
    EXPECT_EQ(CMainFrame::currentLook(), 215);
    store.setDword(orv::registry::kProfileKey, "ApplicationLook", 212);
    auto frame = makeFrame();
    EXPECT_EQ(CMainFrame::currentLook(), 212);

    // Before the path control exists, and for a key the suite does not know, no folder.
    EXPECT_EQ(frame->GetSuitePath("DirConfig"), "");
    ASSERT_EQ(frame->Create(), 0);
    EXPECT_EQ(frame->GetSuitePath("DirConfig"), HostFolders::process().config);
    EXPECT_EQ(frame->GetSuitePath("NoSuchKey"), "");
    EXPECT_EQ(frame->GetSuitePath(""), "");
}

// A control that cannot be created: what the user sees, what is logged and
// whether the frame is complete.
TEST_F(ShellTest, MissingControls) {
    struct Case {
        const char* name;
        std::string refusedClass;
        int refusedId;
        bool logControl;
        int result;
        std::vector<std::string> prompts;
        std::vector<std::pair<int, std::string>> lines;
        int connectedDuring;
    };
    const Case cases[] = {
        {"third unit", "", 33995, true, -1, {kCannotCreateUnit}, {{1, kLogNoUnitControl}}, 1},
        {"first unit", "", 33998, true, -1, {kCannotCreateUnit}, {{1, kLogNoUnitControl}}, 1},
        {"server", kServerControlClsid, -99, true, -1, {kCannotCreateServer}, {{1, kLogNoServerControl}}, 0},
        {"path", kPathControlClsid, -99, true, 0, {}, {{2, kLogNoPathControl}}, 1},
        {"path, no log", kPathControlClsid, -99, false, 0, {}, {}, 1},
        {"unit, no log", "", 33993, false, -1, {kCannotCreateUnit}, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.shown.clear();
        log.clear();
        made.clear();
        refusedClasses.clear();
        refusedIds.clear();
        if (!c.refusedClass.empty()) refusedClasses.insert(c.refusedClass);
        refusedIds.insert(c.refusedId);
        withLogControl = c.logControl;
        HostFolders::process() = {};
        {
            auto frame = makeFrame();
            EXPECT_EQ(frame->Create(), c.result);
            std::vector<std::string> texts;
            for (const Prompt& p : prompts.shown) {
                texts.push_back(p.text);
                EXPECT_EQ(p.caption, "Внимание");
            }
            EXPECT_EQ(texts, c.prompts);
            std::vector<std::pair<int, std::string>> lines;
            for (const LogLine& l : log) {
                lines.emplace_back(l.level, l.text);
                EXPECT_EQ(l.eventId, 0xC0020008u);
            }
            EXPECT_EQ(lines, c.lines);
            EXPECT_EQ(stand->connectedClients(), c.connectedDuring);
            // Nothing is asked for after the control that failed.
            if (c.result != 0 && c.refusedId > 0) {
                EXPECT_EQ(made.back(), (std::pair<std::string, int>{kUnitControlClsid, c.refusedId}));
            }
            if (c.result == 0) {
                EXPECT_TRUE(HostFolders::process().install.empty());
                EXPECT_TRUE(frame->watchdogRunning());
            } else {
                EXPECT_FALSE(frame->watchdogRunning());
            }
        }
        // The program ends cleanly: nothing stays connected or attached.
        EXPECT_EQ(stand->connectedClients(), 0);
        EXPECT_FALSE(model.server.hasWindow());
        EXPECT_EQ(model.mainFrame, 0u);
    }
}

// With the log control of the suite, the lines land in the process's log,
// which the log pane shows.
TEST_F(ShellTest, StartupLinesReachTheLogPane) {
    orv::log::LogModel& hostLog = orv::log::hostLog();
    hostLog.setFile(home.filePath("log/corvane.log").toStdString());
    hostLog.clear();
    realLogControl = true;
    refusedClasses.insert(kPathControlClsid);
    auto frame = makeFrame();
    ASSERT_EQ(frame->Create(), 0);
    frame->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->logView()->model(), &hostLog);
    ASSERT_EQ(hostLog.entries().size(), 1u);
    EXPECT_EQ(hostLog.entries()[0].type, 2);
    EXPECT_EQ(hostLog.entries()[0].eventId, 0xC0020008u);
    EXPECT_EQ(hostLog.entries()[0].text, QString::fromUtf8(kLogNoPathControl));
    EXPECT_EQ(frame->logView()->model()->rowCount(), 1);
    hostLog.setFile({});
}

// The connect code of the Server control: the frame's title and the code's phrase, or nothing.
TEST_F(ShellTest, ConnectErrors) {
    struct Case {
        int code;
        const char* shown;  // null: no box
    };
    const Case cases[] = {
        {-5, nullptr},
        {-6, nullptr},
        {-42, nullptr},
        {-1, "Corvane: нет свободного места для подключения к серверу"},
        {-2, "Corvane: не запускается программа OrvServer.exe"},
        {-3, "Corvane: мало оперативной памяти или дискового пространства"},
        {-4, "Corvane: не хватает вычислительных ресурсов у процессора для подключения дополнительной программы"},
        {-7, "Corvane: не хватает памяти для организации буферов данных"},
        {-8, "Corvane: не хватает хэндлеров памяти в системе. Для устранения этой ошибки необходимо пере-загрузить "
             "компьютер."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        prompts.shown.clear();
        stand->setConnectResult(c.code);
        auto frame = makeFrame();
        // Start-up goes on after a failed connect.
        EXPECT_EQ(frame->Create(), 0);
        if (c.shown) {
            ASSERT_EQ(prompts.shown.size(), 1u);
            EXPECT_EQ(prompts.shown[0].text, c.shown);
            EXPECT_EQ(prompts.shown[0].caption, "Внимание");
        } else {
            EXPECT_TRUE(prompts.shown.empty());
        }
        EXPECT_EQ(stand->connectedClients(), 0);
    }
}

TEST_F(ShellTest, CompiledProjectHasNoMenuAndNoSplash) {
    StartupOptions options;
    options.compiledProject = true;
    options.asDialog = true;
    options.cx = 640;
    options.cy = 480;
    auto frame = makeFrame(options);
    ASSERT_EQ(frame->Create(), 0);
    EXPECT_EQ(frame->ribbon(), nullptr);
    EXPECT_EQ(frame->splash(), nullptr);
    EXPECT_FALSE(frame->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(frame->geometry().size(), QSize(640, 480));

    // With both choices set the window keeps its normal style and size.
    StartupOptions both = options;
    both.asFullWindowMax = true;
    auto second = makeFrame(both);
    ASSERT_EQ(second->Create(), 0);
    EXPECT_FALSE(second->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_NE(second->geometry().size(), QSize(640, 480));

    StartupOptions automation;
    automation.automation = true;
    auto third = makeFrame(automation);
    ASSERT_EQ(third->Create(), 0);
    EXPECT_TRUE(third->automation());
    EXPECT_EQ(third->splash(), nullptr);
    EXPECT_NE(third->ribbon(), nullptr);
}

TEST_F(ShellTest, PagesAreTabsOfThePageAreaAndGoWithTheFrame) {
    auto frame = makeFrame();
    ASSERT_EQ(frame->Create(), 0);
    ASSERT_NE(frame->pages(), nullptr);
    const int page = frame->pages()->AddPage("Стенд");
    ASSERT_EQ(page, 0);
    EXPECT_EQ(frame->pages()->frame(page)->mdiArea(), frame->mdiArea());
    EXPECT_EQ(model.pages.size(), 1u);
    frame.reset();
    EXPECT_TRUE(model.pages.empty());
}

// The palette as the user meets it in the program: every component library of
// the build, described by the library description tool, placed on a new page
// through the palette's own drop, run, stopped and saved; and the settings of
// the components that have them, opened by a double click on either view.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <stdlib.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include "host/frame/tests/eventwait.h"
#include "host/app/application.h"
#include "host/compile/payload.h"
#include "host/design/designview.h"
#include "host/frame/mainroad.h"
#include "host/pages/childframe.h"
#include "host/pages/pagearea.h"
#include "host/palette/classview.h"
#include "host/palette/palettedrag.h"
#include "platform/com/class_registry.h"
#include "platform/dataserver/process_stand.h"
#include "platform/dataserver/stand.h"
#include "platform/win/window.h"
#include "tools/libinfo/libinfo.h"

namespace orv::frame {
namespace {

namespace fs = std::filesystem;

// Message boxes are answered OK and kept.
class KeptPrompts : public PromptService {
public:
    int show(orv::win::HWND, const std::string& text, const std::string&, unsigned) override {
        texts.push_back(text);
        return kIdOk;
    }
    std::vector<std::string> texts;
};

using frame_test::waitFor;

// The error lines of the program's log file (type 1, the second field).
std::vector<std::string> logErrors(const fs::path& file) {
    std::vector<std::string> errors;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        const auto tab = line.find('\t');
        if (tab != std::string::npos && line.compare(tab + 1, 2, "1\t") == 0) errors.push_back(line);
    }
    return errors;
}

// Every component library of the build registered, described for the
// palette in the suite's folder, and the program started on a new page.
class PaletteProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
#if !CORVANE_COMPONENTS_BUILT || !defined(COMPONENT_DIR)
        GTEST_SKIP() << "the component libraries are not part of this build";
#else
        ASSERT_TRUE(home.isValid());
        for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"})
            setenv(var, (root() / var).c_str(), 1);
        for (const char* lib : {SRV_LIBRARY, UNIT_LIBRARY, PATH_LIBRARY, LOG_LIBRARY}) ASSERT_TRUE(enrol(lib)) << lib;
        for (const auto& e : fs::directory_iterator(COMPONENT_DIR)) {
            const std::string name = e.path().filename().string();
            if (name.starts_with("lib") && name.ends_with(".so")) {
                ASSERT_TRUE(enrol(e.path())) << name;
            }
        }
        const libinfo::ScanResult scan = libinfo::ScanFolder(COMPONENT_DIR, libinfo::BuiltGroupOf);
        ASSERT_TRUE(scan.failures.empty()) << ::testing::PrintToString(scan.failures);
        std::string error;
        ASSERT_TRUE(libinfo::WriteDescription(scan.entries, root() / "XDG_DATA_HOME" / "corvane" / "scada", &error))
            << error;
        stand = orv::dataserver::Stand::create();
        ASSERT_TRUE(stand);
        orv::dataserver::setProcessStand(stand);
        orv::shell::HostFolders::process() = {};

        const auto program = root() / "Corvane";
        {
            const std::string marker(orv::compile::kDesignerMarker);
            std::ofstream out(program, std::ios::binary | std::ios::trunc);
            out << std::string(128, 'P') << marker << orv::compile::MakeTrailer(marker.size());
        }
        app = std::make_unique<orv::app::CCorvane2App>(model, prompts, program, std::vector<std::string>{});
        ASSERT_TRUE(app->DetectStartMode());
        ASSERT_TRUE(app->InitInstance());
        frame = app->frame();
        road = FindMainRoad(*frame);
        ASSERT_NE(road, nullptr);
        app->OnFileNew();
        waitFor([] { return false; }, 200);
        ASSERT_EQ(model.pages.size(), 1u);
        page = frame->pages()->frame(0);
        design = dynamic_cast<orv::design::CCorvane2View*>(page->designView());
        ASSERT_NE(design, nullptr);
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
        ASSERT_TRUE(waitFor([&] { return design->hasRenderer(); }, 10000));
#endif
    }
    void TearDown() override {
        if (model.running && road) road->RunStop();
        if (app) app->ExitInstance();
        orv::win::processPostedMessages();
        orv::dataserver::setProcessStand(nullptr);
    }
    fs::path root() const { return home.path().toStdString(); }
    fs::path logFile() const { return root() / "XDG_STATE_HOME" / "corvane" / "log" / "corvane.log"; }

    static bool enrol(const fs::path& file) {
        std::shared_ptr<orv::com::ComponentLibrary> lib;
        if (orv::com::failed(orv::com::ComponentLibrary::open(file, lib, nullptr)) || !lib->registerServer) return false;
        kept().push_back(lib);
        return lib->registerServer() == orv::com::S_OK;
    }
    static std::vector<std::shared_ptr<orv::com::ComponentLibrary>>& kept() {
        static std::vector<std::shared_ptr<orv::com::ComponentLibrary>> libraries;
        return libraries;
    }

    // The palette's entries in palette order.
    std::vector<PaletteEntry> entries() {
        std::vector<PaletteEntry> out;
        for (int i = 0;; ++i) {
            const PaletteEntry* e = frame->paletteView()->EntryAt(i);
            if (!e) break;
            out.push_back(*e);
        }
        return out;
    }

    // Drops the entry on the view at (x, y) of its key widget, as the palette's
    // drag does; the copy made on that view.
    int drop(const PaletteEntry& entry, orv::pages::CBasic& view, int x, int y) {
        const int before = model.RecordCount();
        orv::palette::paletteDrag() = {orv::palette::kComponentsFormat, entry, true, true};
        const std::unique_ptr<QMimeData> data = orv::palette::MakeDragData(entry);
        if (!road->DropOnView(view, data.get(), x, y)) return -1;
        for (int i = before; i < model.RecordCount(); ++i)
            if (const ComponentRecord* r = model.Record(i);
                r && !r->isLink && r->progId == entry.progId && r->operatorView != view.isDesignView())
                return i;
        return -1;
    }

    QTemporaryDir home;
    std::shared_ptr<orv::dataserver::Stand> stand;
    KeptPrompts prompts;
    CCommon model;
    std::unique_ptr<orv::app::CCorvane2App> app;
    orv::app::CCorvaneFrame* frame = nullptr;
    MainRoad* road = nullptr;
    orv::pages::CChildFrame* page = nullptr;
    orv::design::CCorvane2View* design = nullptr;
};

// Each entry of the palette placed on the page, the project run and stopped
// and saved: no message box, no error in the log.
TEST_F(PaletteProgramTest, EveryPaletteEntryPlacedRunStoppedAndSavedShowsNoMessage) {
    const std::vector<PaletteEntry> palette = entries();
    ASSERT_GT(palette.size(), 100u);
    QWidget* schematic = KeyWidgetOf(*design);
    ASSERT_NE(schematic, nullptr);
    std::set<std::string> placed;
    int n = 0;
    for (const PaletteEntry& e : palette) {
        // Spread over the page, a grid of places the palette's drop brings them to.
        const int x = 20 + (n % 6) * 80, y = 40 + (n / 6 % 5) * 60;
        ++n;
        const int index = drop(e, *design, std::min(x, schematic->width() - 20), std::min(y, schematic->height() - 20));
        EXPECT_GE(index, 0) << e.progId;
        if (index >= 0) placed.insert(e.progId);
        ASSERT_TRUE(prompts.texts.empty()) << e.progId << ": " << ::testing::PrintToString(prompts.texts);
    }
    EXPECT_EQ(placed.size(), palette.size());

    road->RunStop();
    ASSERT_TRUE(model.running);
    // The components' run start: their timers and posted messages come in.
    waitFor([] { return false; }, 1500);
    road->RunStop();
    ASSERT_FALSE(model.running);
    waitFor([] { return false; }, 300);
    ASSERT_TRUE(road->SaveAs((root() / "every.cvp").string()));
    EXPECT_TRUE(prompts.texts.empty()) << ::testing::PrintToString(prompts.texts);
    EXPECT_TRUE(logErrors(logFile()).empty()) << ::testing::PrintToString(logErrors(logFile()));
}

// ---- settings opened by a double click --------------------------------------------------------------

// What a component shows when its settings are opened: a modal dialog or a menu.
enum class Shows { Dialog, Menu };
struct SettingsCase {
    const char* progId;
    Shows shows;
};

// The components whose settings a double click opens, on the design view and
// on the operator view where the component has an operator copy.
const SettingsCase kSettingsCases[] = {
    {"ORV.MultiOsc.1", Shows::Dialog},          // the channel choice
    {"ORV.ORV_M1.1", Shows::Dialog},            // the device sheet
    {"ORV_M2.1", Shows::Dialog},                // the device sheet
    {"ORV.MultiGen.1", Shows::Dialog},          // the settings table
    {"ORV.SynchroGenerator.1", Shows::Dialog},  // the tabbed settings
    {"ORV.ChanField.1", Shows::Dialog},         // the channel list
    {"ORV.UnitWorkCtrl.1", Shows::Dialog},      // the formula table
    {"ORV.PelingCtrl.1", Shows::Dialog},        // the zone and the pairs
    {"ORV.GeneratorSinus.1", Shows::Menu},      // the generator number
};

// Double-clicks the window point p of widget w through its window, as the
// pointer does, and tells what opened; whatever it was is closed again.
std::optional<Shows> paletteDoubleClick(QWidget* w, QPoint p) {
    std::optional<Shows> seen;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            seen = Shows::Menu;
            popup->close();
        } else if (QWidget* modal = QApplication::activeModalWidget()) {
            seen = Shows::Dialog;
            modal->close();
        }
    });
    watch.start();
    QWindow* window = w->window()->windowHandle();
    QTest::mouseDClick(window, Qt::LeftButton, {}, w->mapTo(w->window(), p));
    waitFor([&] { return seen.has_value(); }, 3000);
    watch.stop();
    return seen;
}

TEST_F(PaletteProgramTest, ADoubleClickOpensTheSettingsOnBothViews) {
    const std::vector<PaletteEntry> palette = entries();
    QWidget* schematic = KeyWidgetOf(*design);
    orv::pages::CBasic& operate = *page->operateView();
    for (const SettingsCase& c : kSettingsCases) {
        SCOPED_TRACE(c.progId);
        const auto entry = std::find_if(palette.begin(), palette.end(), [&](const PaletteEntry& e) { return e.progId == c.progId; });
        ASSERT_NE(entry, palette.end()) << c.progId << " is not in the palette";
        // Each on a page of its own at a place of its own: the page's design view shows.
        if (page->kind() != orv::pages::CChildFrame::kDesign) road->interfaces().Switch(operate);
        const int designCopy = drop(*entry, *design, schematic->width() / 2 - 60, schematic->height() / 2 + 80);
        ASSERT_GE(designCopy, 0);
        waitFor([] { return false; }, 100);

        // The design view: the box's middle.
        const ModelRect& box = model.Record(designCopy)->startRect;
        const orv::design::PointF middle = design->camera().toWindow(
            {float(box.left) + float(box.width()) / 2, float(box.top) + float(box.height()) / 2});
        model.ClearSelection();
        EXPECT_EQ(paletteDoubleClick(schematic, QPoint(int(middle.x), int(middle.y))), c.shows) << "design view";

        // The operator view, where the component has a copy there.
        const int twin = model.FindTwinIndex(designCopy);
        if (twin >= 0) {
            road->interfaces().Switch(*design);
            ASSERT_EQ(page->kind(), orv::pages::CChildFrame::kOperate);
            waitFor([] { return false; }, 100);
            const ModelRect w = operate.OffsetRectByScroll(model.Record(twin)->rect, true);
            model.ClearSelection();
            EXPECT_EQ(paletteDoubleClick(operate.canvas(), QPoint(w.left + 5, w.top + 5)), c.shows) << "operator view";
        }
        // Gone again: the next one is alone at that place.
        model.ClearSelection();
        for (int i : {designCopy, twin})
            if (i >= 0 && model.Record(i)) {
                model.selection.push_back(i);
                model.Record(i)->selected = true;
            }
        page->designView()->DeleteSelection();
    }
}

}  // namespace
}  // namespace orv::frame

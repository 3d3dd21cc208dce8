// What the walks through the real program need that a shell script cannot do
// itself, on the X server they run under:
//
//   corvane_e2e_tool frame <png file> <controls folder>
//       starts the main frame as Corvane starts it and saves a picture of the
//       screen, and one of the splash beside it; fails unless the frame came up
//       with its panes and without a message box.
//   corvane_e2e_tool grab <png file>
//       saves a picture of the whole screen; fails on a blank screen.
//   corvane_e2e_tool layout <controls folder> <width> <height>
//       builds the main frame as the program builds it, at the size of the
//       program's window, and prints where its controls lie in the window
//       ("<name> <x> <y>", the centre of each), so the walk can click them.
//   corvane_e2e_tool settle <png file>
//       waits (at most 60 s) until the screen has stopped changing for a
//       second, then saves it as grab does: the program has finished what a
//       key or a click started.
//   corvane_e2e_tool differ <png> <png> [RRGGBB]
//       exit status 0 when the two pictures differ in at least one pixel; with
//       a colour, only within the box around the first picture's pixels of
//       that colour (a component known by its background), and status 2
//       when it has none.
//   corvane_e2e_tool box <png> RRGGBB
//       prints "x0 y0 x1 y1", the box around the picture's pixels of that
//       colour (screen coordinates); status 2 when it has none.
//   corvane_e2e_tool locate <controls folder> <Corvane> <width> <height> <what>...
//       runs the program (the road, the palette of the suite's "scada"
//       folder, one new page) at the size of the program's window, on a copy
//       of the settings store, and does what the walk does, printing where
//       the walk must point ("<name> <x> <y>" in the window). Each what is one of
//         page                   the centre of the page's design view
//         find:<text>            the palette's search box, and where the first
//                                component class the search finds lies
//         drop:<ProgID>@<x>,<y>  places the class at that point of the window
//                                as a palette drop does (nothing printed)
//         pins                   every pin of the page's components:
//                                "pin:<ProgID>:<n> x y", and "body:<ProgID> x y"
//         properties:<ProgID>    selects that component and prints its rows
//                                in the properties pane: "property:<name> x y"
//                                (the value column)
//         operate                turns the page to its operator view and prints
//                                "operate x y", where the page's point (0, 0)
//                                lies, and for every operator copy
//                                "control:<ProgID> x y" (its top left corner)
//         opc:<host>,<server>,<branch>,<tag>
//                                shows the OPC tag browser, connects it to the
//                                server, opens the server's node and the
//                                branch's, and prints, in the browser's window,
//                                "opc-connect x y" (its connect button) and the
//                                rows "opc-server", "opc-branch" and "opc-tag"
//       layout prints "workspace-tab" (the ribbon's workspace category) and
//       "opc-tags" (the button of the OPC tag browser on that tab) too.

#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QImage>
#include <QScreen>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include <QLineEdit>
#include <QTreeWidget>

#include "host/app/application.h"
#include "host/app/startup.h"
#include "host/design/designview.h"
#include "host/frame/mainroad.h"
#include "host/opc/kelo/host.h"
#include "host/opc/opctagsdlg.h"
#include "host/pages/childframe.h"
#include "host/pages/pagearea.h"
#include "host/palette/classview.h"
#include "host/palette/palettedrag.h"
#include "host/panes/propertieswnd.h"
#include "host/panes/propertygrid.h"
#include "host/ribbon/buildribbon.h"
#include "host/ribbon/ribbonbar.h"
#include "host/treelist/treelistview.h"
#include "host/shell/splash.h"
#include "platform/opc/factory.h"
#include "platform/registry/store.h"
#include "platform/win/window.h"

namespace {

int fail(const std::string& why) {
    std::fprintf(stderr, "corvane_e2e_tool: %s\n", why.c_str());
    return 1;
}

void wait(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Message boxes are told on stderr and counted, never shown.
class CountingPrompts : public PromptService {
public:
    int show(orv::win::HWND, const std::string& text, const std::string&, unsigned) override {
        std::fprintf(stderr, "prompt: %s\n", text.c_str());
        ++shown;
        return kIdOk;
    }
    int shown = 0;
};

QImage screenPicture() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->grabWindow(0).toImage() : QImage();
}

int save(const QImage& shot, const char* file) {
    if (shot.isNull()) return fail("no picture of the screen");
    std::set<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 5)
        for (int x = 0; x < shot.width(); x += 5) colours.insert(shot.pixel(x, y));
    if (colours.size() < 8) return fail("the screen shows nothing");
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
    if (!shot.save(QString::fromLocal8Bit(file), "PNG")) return fail(std::string("cannot save ") + file);
    return 0;
}

int grab(const char* file) { return save(screenPicture(), file); }

int settle(const char* file) {
    constexpr int kStepMs = 250, kStableSteps = 4, kLimitMs = 60000;
    QElapsedTimer timer;
    timer.start();
    QImage last = screenPicture();
    int stable = 0;
    while (stable < kStableSteps) {
        if (timer.elapsed() > kLimitMs) return fail("the screen never stopped changing");
        wait(kStepMs);
        QImage now = screenPicture();
        stable = now == last ? stable + 1 : 0;
        last = std::move(now);
    }
    return save(last, file);
}

int differ(const char* a, const char* b, const char* colour = nullptr) {
    const QImage first(QString::fromLocal8Bit(a)), second(QString::fromLocal8Bit(b));
    if (first.isNull() || second.isNull()) return fail("a picture cannot be read");
    if (!colour) return first == second ? 1 : 0;
    const QRgb wanted = 0xFF000000u | QString::fromLatin1(colour).toUInt(nullptr, 16);
    QRect box;
    for (int y = 0; y < first.height(); ++y)
        for (int x = 0; x < first.width(); ++x)
            if (first.pixel(x, y) == wanted) box |= QRect(x, y, 1, 1);
    if (box.isEmpty()) {
        std::fprintf(stderr, "corvane_e2e_tool: no pixel of colour %s\n", colour);
        return 2;
    }
    return first.copy(box) == second.copy(box) ? 1 : 0;
}

int colourBox(const char* file, const char* colour) {
    const QImage picture(QString::fromLocal8Bit(file));
    if (picture.isNull()) return fail("the picture cannot be read");
    const QRgb wanted = 0xFF000000u | QString::fromLatin1(colour).toUInt(nullptr, 16);
    QRect box;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) == wanted) box |= QRect(x, y, 1, 1);
    if (box.isEmpty()) {
        std::fprintf(stderr, "corvane_e2e_tool: no pixel of colour %s\n", colour);
        return 2;
    }
    std::printf("%d %d %d %d\n", box.left(), box.top(), box.right(), box.bottom());
    return 0;
}

void print(const char* name, const QWidget* widget, const QWidget* frame) {
    if (!widget || !widget->isVisible()) {
        std::printf("%s hidden\n", name);
        return;
    }
    const QPoint centre = widget->mapTo(frame, widget->rect().center());
    std::printf("%s %d %d\n", name, centre.x(), centre.y());
}

// The main frame as Corvane builds it, with the outside controls of the
// folder registered; what it writes (settings, profile, log) stays in a
// temporary folder.
struct StartedFrame {
    QTemporaryDir home;
    std::unique_ptr<QApplication> app;
    CountingPrompts prompts;
    CCommon model;
    orv::shell::StartupOptions options = orv::app::ProgramStartupOptions();
    std::unique_ptr<orv::app::CCorvaneFrame> frame;
};

bool startFrame(StartedFrame& started, int& argc, char** argv, const char* controls) {
    if (!started.home.isValid()) return false;
    const std::string root = started.home.path().toStdString();
    setenv("CORVANE_SETTINGS", (root + "/settings.reg").c_str(), 1);
    for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"})
        setenv(var, (root + "/" + var).c_str(), 1);
    started.app = std::make_unique<QApplication>(argc, argv);
    QApplication::setApplicationName("Corvane");
    orv::app::RegisterOutsideControls(controls);
    started.frame = orv::app::StartMainFrame(started.model, started.prompts, started.options);
    return started.frame != nullptr;
}

int frameShot(int argc, char** argv) {
    StartedFrame started;
    if (!startFrame(started, argc, argv, argv[3])) return fail("the main frame was not created");
    if (started.prompts.shown) return fail("the start showed a message box");
    wait(1500);
    orv::app::CCorvaneFrame& shown = *started.frame;
    if (!shown.isVisible()) return fail("the main frame is not shown");
    if (shown.splash() && shown.splash()->isVisible()) return fail("the splash is still shown");
    for (QDockWidget* pane : {shown.palettePane(), shown.propertiesPane(), shown.logPane()})
        if (!pane->isVisible() || pane->width() < 100) return fail("a pane is not shown");
    if (const int saved = grab(argv[2])) return saved;
    // The splash as it paints itself, beside the screen.
    const auto splashFile = std::filesystem::path(argv[2]).parent_path() / "splash.png";
    orv::shell::CSplashWnd splash(started.options.programFile, started.options.version);
    if (!splash.Render().save(QString::fromStdString(splashFile.string()), "PNG"))
        return fail("the splash picture could not be saved");
    std::printf("%s\n", argv[2]);
    shown.close();
    return 0;
}

int layout(int argc, char** argv) {
    StartedFrame started;
    if (!startFrame(started, argc, argv, argv[2])) return fail("the main frame was not created");
    auto frame = started.frame.get();
    frame->resize(std::atoi(argv[3]), std::atoi(argv[4]));
    wait(1000);
    print("application-button", frame->findChild<QToolButton*>("applicationButton"), frame);
    const QCheckBox* compile = nullptr;
    for (const QCheckBox* box : frame->findChildren<QCheckBox*>())
        if (box->text() == QStringLiteral("Cкомпилировать в *.EXE")) compile = box;
    print("compile-option", compile, frame);
    // The ribbon's switch of the page interface and its run command.
    print("switch-interface", frame->findChild<QWidget*>(QStringLiteral("button%1").arg(32772)), frame);
    print("run", frame->findChild<QWidget*>(QStringLiteral("button%1").arg(32776)), frame);
    // The workspace category's tab, and on it the OPC tag browser's button.
    if (orv::ribbon::RibbonBar* ribbon = frame->ribbon()) {
        const auto& categories = ribbon->categories();
        auto* tabs = ribbon->findChild<QTabBar*>("categoryTabs");
        for (int i = 0; tabs && i < int(categories.size()); ++i) {
            if (categories[std::size_t(i)]->name() != QString::fromUtf8(orv::ribbon::kWorkspaceCategory)) continue;
            const QPoint tab = tabs->mapTo(frame, tabs->tabRect(i).center());
            std::printf("workspace-tab %d %d\n", tab.x(), tab.y());
            const int before = ribbon->activeCategory();
            ribbon->SetActiveCategory(i);
            wait(300);
            print("opc-tags", frame->findChild<QWidget*>(QStringLiteral("button%1").arg(32872)), frame);
            ribbon->SetActiveCategory(before);
        }
    }
    std::fflush(stdout);
    frame->close();
    return 0;
}

void point(const std::string& name, QPoint p) { std::printf("%s %d %d\n", name.c_str(), p.x(), p.y()); }

void settleEvents(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        orv::win::processPostedMessages();
    }
}

// The rows of the OPC tag browser, as the walk clicks them: the browser shown,
// connected to the server, its node and the branch's opened.
int locateOpcRows(orv::app::CCorvane2App& program, const std::string& spec) {
    QStringList parts = QString::fromStdString(spec).split(',');
    if (parts.size() != 4) return fail("bad opc:" + spec);
    orv::opc::COPCTagsTreeListDlg* tags = program.opcTags();
    if (!tags) return fail("no OPC tag browser");
    tags->ShowBrowser();
    settleEvents(500);
    point("opc-connect", tags->connectButton()->mapTo(tags, tags->connectButton()->rect().center()));
    std::shared_ptr<kelo::session> session;
    try {
        auto host = std::make_shared<kelo::host>(orv::opc::TransportFromSettings(orv::registry::Profile()),
                                                 parts[0].toStdString());
        for (const auto& server : host->browse())
            if (server->progid() == parts[1].toStdString()) session = server->connect();
    } catch (const kelo::error&) {
        return fail("the OPC server cannot be reached");
    }
    if (!session) return fail("no OPC server " + parts[1].toStdString());
    using namespace orv::treelist;
    const HTREEITEM server = tags->AddServer(session, parts[0].toStdString(), parts[1].toStdString());
    auto row = [&](const char* name, HTREEITEM item) {
        RECT r;
        r.left = int(item);
        // The start of its name in the tree's column, where a double click opens it.
        if (!item || !tags->tree().Send(TVM_GETITEMRECT, 0x81, reinterpret_cast<LPARAM>(&r))) return false;
        const QPoint onName(r.left + std::min(24, (r.right - r.left) / 2), (r.top + r.bottom) / 2);
        point(name, tags->view()->viewport()->mapTo(tags, onName));
        return true;
    };
    if (!row("opc-server", server)) return fail("no server row");
    tags->tree().Send(TVM_EXPAND, TVE_EXPAND, server);
    settleEvents(300);
    const HTREEITEM branch = tags->ChildNamed(server, parts[2]);
    if (!row("opc-branch", branch)) return fail("no row of " + parts[2].toStdString());
    tags->tree().Send(TVM_EXPAND, TVE_EXPAND, branch);
    settleEvents(300);
    if (!row("opc-tag", tags->ChildNamed(branch, parts[3]))) return fail("no row of " + parts[3].toStdString());
    return 0;
}

int locate(int argc, char** argv) {
    // The walk's own environment, but a copy of its settings store and folders
    // of its own to write in: the palette and the registered classes are the walk's.
    QTemporaryDir home;
    if (!home.isValid()) return fail("no temporary folder");
    const std::string root = home.path().toStdString();
    std::error_code ec;
    const std::filesystem::path store = orv::registry::Store::defaultPath();
    if (std::filesystem::exists(store, ec))
        std::filesystem::copy_file(store, root + "/settings.reg", std::filesystem::copy_options::overwrite_existing, ec);
    setenv("CORVANE_SETTINGS", (root + "/settings.reg").c_str(), 1);
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_STATE_HOME"}) setenv(var, (root + "/" + var).c_str(), 1);
    QApplication app(argc, argv);
    QApplication::setApplicationName("Corvane");
    orv::app::RegisterOutsideControls(argv[2]);
    CCommon model;
    CountingPrompts prompts;
    orv::app::CCorvane2App program(model, prompts, argv[3], {});
    if (!program.DetectStartMode() || !program.InitInstance()) return fail("the program did not start");
    orv::app::CCorvaneFrame& frame = *program.frame();
    frame.resize(std::atoi(argv[4]), std::atoi(argv[5]));
    program.OnFileNew();
    settleEvents(1000);
    orv::frame::MainRoad* road = orv::frame::FindMainRoad(frame);
    orv::pages::CChildFrame* page = frame.pages() ? frame.pages()->frame(0) : nullptr;
    auto* design = page ? dynamic_cast<orv::design::CCorvane2View*>(page->designView()) : nullptr;
    QWidget* schematic = design ? orv::frame::KeyWidgetOf(*design) : nullptr;
    if (!road || !schematic) return fail("no design page");
    for (int i = 6; i < argc; ++i) {
        const std::string what = argv[i];
        if (what == "page") {
            point("page", schematic->mapTo(&frame, schematic->rect().center()));
        } else if (what.rfind("find:", 0) == 0) {
            orv::palette::CClassView& palette = *frame.paletteView();
            QLineEdit& search = palette.searchBox();
            point("search", search.mapTo(&frame, search.rect().center()));
            search.setText(QString::fromStdString(what.substr(5)));
            settleEvents(1200);
            QTreeWidgetItem* found = nullptr;
            for (QTreeWidgetItemIterator it(&palette.tree()); *it && !found; ++it) {
                const orv::palette::PaletteItemData* data = orv::palette::CViewTree::DataOf(*it);
                if (data && data->tag == orv::palette::kComponentsFormat) found = *it;
            }
            if (!found) return fail("the palette finds nothing for " + what.substr(5));
            QWidget* viewport = palette.tree().viewport();
            point("found", viewport->mapTo(&frame, palette.tree().visualItemRect(found).center()));
        } else if (what.rfind("drop:", 0) == 0) {
            const std::size_t at = what.find('@'), comma = what.find(',', at);
            if (at == std::string::npos || comma == std::string::npos) return fail("bad " + what);
            const std::string progId = what.substr(5, at - 5);
            const QPoint p = schematic->mapFrom(&frame, QPoint(std::atoi(what.c_str() + at + 1),
                                                               std::atoi(what.c_str() + comma + 1)));
            const PaletteEntry* entry = nullptr;
            for (int e = 0; e < 1000 && !entry; ++e)
                if (const PaletteEntry* c = frame.paletteView()->EntryAt(e); c && c->progId == progId) entry = c;
            if (!entry) return fail("the palette has no " + progId);
            orv::palette::paletteDrag() = {orv::palette::kComponentsFormat, *entry, true, true};
            const std::unique_ptr<QMimeData> data = orv::palette::MakeDragData(*entry);
            if (!road->DropOnView(*design, data.get(), p.x(), p.y())) return fail("the drop was refused");
            settleEvents(300);
        } else if (what == "pins") {
            const orv::design::Camera camera = design->camera();
            for (int r = 0; r < model.RecordCount(); ++r) {
                const ComponentRecord* c = model.Record(r);
                if (!c || c->isLink || !c->control || c->view != design) continue;
                const ModelRect& w = c->startRect;
                auto at = [&](orv::design::PointF world) {
                    const orv::design::PointF win = camera.toWindow(world);
                    return schematic->mapTo(&frame, QPoint(int(win.x + 0.5f), int(win.y + 0.5f)));
                };
                point("body:" + c->progId,
                      at({float(w.left) + float(w.width()) / 2, float(w.top) + float(w.height()) / 2}));
                for (const PinRecord& pin : c->pins) {
                    if (!pin.declared) continue;
                    const orv::design::PointF place = orv::design::PinPlace(pin, float(w.width()), float(w.height()));
                    point("pin:" + c->progId + ":" + std::to_string(pin.id),
                          at({float(w.left) + place.x, float(w.top) + place.y}));
                }
            }
        } else if (what.rfind("properties:", 0) == 0) {
            const std::string progId = what.substr(11);
            int index = -1;
            for (int r = 0; r < model.RecordCount() && index < 0; ++r)
                if (const ComponentRecord* c = model.Record(r); c && c->control && c->progId == progId) index = r;
            if (index < 0) return fail("no " + progId + " on the page");
            model.ClearSelection();
            settleEvents(200);  // the notice of the cleared selection first
            model.selection.push_back(index);
            model.Record(index)->selected = true;
            orv::win::SendMessage(frame.handle(), WM_ORV_COMPONENT_SELECTED, orv::win::WPARAM(index), 0);
            settleEvents(500);
            orv::panes::PropertyGridCtrl* grid = frame.propertiesView()->grid();
            QTreeWidget* tree = grid ? grid->tree() : nullptr;
            if (!tree) return fail("no properties pane");
            for (orv::panes::GridProperty* property : grid->allProperties()) {
                QTreeWidgetItem* item = grid->itemOf(property);
                if (!item) continue;
                const QRect cell = tree->visualItemRect(item);
                const int valueX = tree->columnViewportPosition(1) + tree->columnWidth(1) / 2;
                point("property:" + property->name(), tree->viewport()->mapTo(&frame, QPoint(valueX, cell.center().y())));
            }
        } else if (what == "operate") {
            if (page->kind() == orv::pages::CChildFrame::kDesign) road->interfaces().Switch(*design);
            settleEvents(500);
            orv::pages::CBasic* operate = page->operateView();
            QWidget* canvas = operate ? operate->canvas() : nullptr;
            if (!canvas || page->kind() != orv::pages::CChildFrame::kOperate) return fail("no operator view");
            const QPoint origin = canvas->mapTo(&frame, QPoint(-operate->scrollX(), -operate->scrollY()));
            point("operate", origin);
            for (int r = 0; r < model.RecordCount(); ++r) {
                const ComponentRecord* c = model.Record(r);
                if (!c || c->isLink || !c->control || c->view != operate) continue;
                point("control:" + c->progId, origin + QPoint(c->rect.left, c->rect.top));
            }
        } else if (what.rfind("opc:", 0) == 0) {
            if (int failed = locateOpcRows(program, what.substr(4))) return failed;
        } else {
            return fail("unknown: " + what);
        }
    }
    std::fflush(stdout);
    program.ExitInstance();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "frame" && argc == 4) return frameShot(argc, argv);
    if (command == "layout" && argc == 5) return layout(argc, argv);
    if (command == "locate" && argc >= 7) return locate(argc, argv);
    QApplication app(argc, argv);
    if (command == "grab" && argc == 3) return grab(argv[2]);
    if (command == "settle" && argc == 3) return settle(argv[2]);
    if (command == "differ" && argc == 4) return differ(argv[2], argv[3]);
    if (command == "differ" && argc == 5) return differ(argv[2], argv[3], argv[4]);
    if (command == "box" && argc == 4) return colourBox(argv[2], argv[3]);
    return fail("usage: corvane_e2e_tool frame <png> <controls folder> | grab <png> | settle <png> | layout <controls folder> <width> <height> | differ <png> <png> [RRGGBB] | box <png> RRGGBB | locate <controls folder> <Corvane> <width> <height> <what>...");
}

/*
 * Exercises the page sinks on a bare model, then the whole designer program started in-process on
 * a demo project that is first built and written to a temporary file. MainRoadTest prepares the
 * temporary home, the component libraries and a process-wide data-server stand, and has to do so
 * before the program starts. RoadJoinsTest adds the opened demo, an active frame and the record
 * indices of the timer, the sum and their operator twins. Test bodies act through key clicks,
 * window messages, the command table and the road, then read back records, component properties
 * and saved files. Posted messages wait until processPostedMessages or waitFor runs them, so a
 * check made before that sees the old state.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDockWidget>
#include <QMimeData>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMenu>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <dlfcn.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>

#include "host/frame/tests/eventwait.h"
#include "host/app/application.h"
#include "host/app/seams.h"
#include "host/opc/opctagsdlg.h"
#include "platform/office/desktop.h"
#include "host/files/filecommands.h"
#include "host/palette/palettedrag.h"
#include "host/palette/projectview.h"
#include "host/pages/pagemenus.h"
#include "tools/libinfo/libinfo.h"
#include "framework/protocol.h"
#include "host/compile/payload.h"
#include "host/dialogs/identdlg.h"
#include "host/dialogs/passwords.h"
#include "host/dialogs/shadowdialog.h"
#include "host/users/servicerights.h"
#include "host/design/designview.h"
#include "host/frame/demoproject.h"
#include "host/frame/mainroad.h"
#include "host/pages/childframe.h"
#include "host/pages/operateview.h"
#include "host/opc/opctable.h"
#include "host/pages/pagearea.h"
#include "host/panes/propertieswnd.h"
#include "host/panes/propertygrid.h"
#include "host/panes/watchview.h"
#include "host/persistence/projectwriter.h"
#include "host/ribbon/commandids.h"
#include "host/ribbon/framecommands.h"
#include "platform/dataserver/process_stand.h"
#include "platform/dataserver/stand.h"
#include "platform/win/window.h"

namespace orv::frame {
namespace {

using orv::com::Variant;

// Stands in for the message boxes of the program: a prompt is answered at once, so a modal
// question cannot block a test, and its text is kept. A test can then assert that nothing was
// reported, or which file a complaint named.
class RecordingPrompts : public PromptService {
public:
    int show(orv::win::HWND, const std::string& text, const std::string&, unsigned) override {
        texts.push_back(text);
        // The caption and the button flags are ignored, so a question is accepted as readily as a
        // notice. The page deletion test relies on this to have its confirmation answered.
        return kIdOk;
    }
    // In the order shown. Nothing here empties it, so a test that counts prompts clears it first
    // or compares with the size it had before the step.
    std::vector<std::string> texts;
};

[[maybe_unused]] bool registerLibrary(const std::string& file, std::string& error) {
    // RTLD_NOW resolves the symbols here, so a library with an unresolved one fails with a
    // readable message instead of at some later call. The handle is not closed, which keeps the
    // library mapped for the rest of the process.
    void* library = dlopen(file.c_str(), RTLD_NOW);
    if (!library) {
        // dlerror returns the text of the last failure and clears it, so it is read right after
        // the failed dlopen and before any other dl call.
        error = dlerror();
        return false;
    }
    auto reg = reinterpret_cast<orv::com::HRESULT (*)()>(dlsym(library, "DllRegisterServer"));
    // dlsym gives null when the entry point is missing, so the pointer is tested before it is
    // called. A missing entry point and a registration that fails end in the same error text.
    if (!reg || reg() != orv::com::S_OK) {
        error = file + ": not registered";
        return false;
    }
    return true;
}

// Reads in binary mode, so the bytes compare exactly as they stand on disk. A file that cannot be
// opened gives an empty string rather than an error, so a caller that needs the content has to
// check for that.
std::string readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using frame_test::waitFor;

// The design copies (or operator copies) of a class, in table order.
std::vector<int> copiesOf(CCommon& model, const std::string& progId, bool operatorCopies) {
    std::vector<int> found;
    // The table holds links beside components and may have empty slots, so a null record is
    // skipped and a link is filtered out before the class is compared.
    for (int i = 0; i < model.RecordCount(); ++i) {
        const ComponentRecord* r = model.Record(i);
        if (r && !r->isLink && r->progId == progId && r->operatorView == operatorCopies) found.push_back(i);
    }
    // The indices ascend. A class without copies gives an empty vector, on which the at(0) used by
    // several tests throws instead of reading past the end.
    return found;
}

// Counts finished links by walking the whole table. A record still marked pending is left out, so
// a link that was started but not completed does not change the total.
int linkCount(CCommon& model) {
    int links = 0;
    for (int i = 0; i < model.RecordCount(); ++i)
        if (const ComponentRecord* r = model.Record(i); r && r->isLink && !r->link.pending) ++links;
    return links;
}

// Reads a component's property by name through its control. A missing record, a record without a
// control, a failed read and a value that does not convert to float all give -1. The waiting
// conditions ask for values of 1 or more, so a failed read there counts as "not yet" and the wait
// goes on.
float floatProperty(CCommon& model, int index, const char* member) {
    ComponentRecord* r = model.Record(index);
    if (!r || !r->control) return -1.0f;
    Variant v;
    if (r->control->getProperty(r->control->idOfName(member), v) != orv::com::S_OK) return -1.0f;
    return v.to<float>().value_or(-1.0f);
}

// The file without the GUID a load and save renew: the ProjectGUID (the links keep theirs).
std::string withoutProjectGuid(const std::string& text) {
    // The pattern stops at the first closing quote, so only the value is blanked:
    // ProjectGUID="{A}" becomes ProjectGUID="", and the attributes after it stay in the
    // comparison.
    return std::regex_replace(text, std::regex("ProjectGUID=\"[^\"]*\""), "ProjectGUID=\"\"");
}

// Gives each test a temporary home, registered component libraries and a data-server stand, with
// helpers that write the demo file and start the program on it. The environment variables, the
// stand and the host folders belong to the process, so SetUp puts them in place again for each
// test.
class MainRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef COMPONENT_DIR
        // The skip returns from this function alone. A derived SetUp that calls this one has to
        // ask IsSkipped itself before it goes on.
        GTEST_SKIP() << "the logic component libraries are not part of this build";
#else
        ASSERT_TRUE(home.isValid());
        // Each variable points at a folder of its own name under the temporary home, for example
        // <home>/XDG_DATA_HOME. Tests that put palette or clipboard files in place build the same
        // path, so the two have to stay in step.
        for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"})
            setenv(var, (root() / var).c_str(), 1);
        std::string error;
        for (const char* lib : {SRV_LIBRARY, UNIT_LIBRARY, PATH_LIBRARY, LOG_LIBRARY})
            ASSERT_TRUE(registerLibrary(lib, error)) << error;
        // The names are those of the libraries without prefix and suffix: "OrvTimer" is loaded
        // from COMPONENT_DIR/libOrvTimer.so. A block used by the demo or placed by a test has to
        // be registered before its control can be created.
        for (const char* block : {"OrvTimer", "OrvIncrement", "ORVConst", "OrvSum", "OrvComparison", "OrvFloatToStr",
                                  "OrvTable", "OrvGauge", "ORVProcessInd", "OrvChanField", "OrvMultiOsc",
                                  "OrvVoltmetrDC"})
            ASSERT_TRUE(registerLibrary(std::string(COMPONENT_DIR) + "/lib" + block + ".so", error)) << error;
        stand = orv::dataserver::Stand::create();
        ASSERT_TRUE(stand);
        // The stand is reached through the process and not through the model, so it is set before
        // a program or a component asks for data.
        orv::dataserver::setProcessStand(stand);
        // The folders are kept per process. Resetting them here keeps a path set during an earlier
        // test, whose temporary home is gone, out of this one.
        orv::shell::HostFolders::process() = {};
#endif
    }
    void TearDown() override {
        // Messages still queued are run while the stand is in place. Once the next line has taken
        // it away, their handlers would find none.
        orv::win::processPostedMessages();
        orv::dataserver::setProcessStand(nullptr);
    }
    std::filesystem::path root() const { return home.path().toStdString(); }

    // The demo built through the model and written by the project writer.
    std::filesystem::path writeDemo(DemoProject* built = nullptr) {
        const auto file = root() / "demo.cvp";
        // A model of its own: the file is the one thing that passes from the building of the demo
        // to the program opened on it. Record indices in the DemoProject handed back belong to
        // this model, so tests look their components up again after the load.
        CCommon model;
        {
            // The inner scope ends the sinks first and the page area second, both before the
            // records are removed below. The sinks refer to the views and the page area refers to
            // the model, so that order keeps each reference valid.
            orv::pages::PageArea pages(model, nullptr);
            PageSinks sinks(model, nullptr);
            const DemoProject d = BuildDemoProject(model, pages, &sinks);
            // An EXPECT, because an ASSERT returns without a value and cannot stand in a function
            // that returns a path. A failed build therefore still reaches the writer, and a caller
            // that cares checks ok() on the copy it gets.
            EXPECT_TRUE(d.ok()) << d.error;
            if (built) *built = d;
            ProjectWriter writer(model);
            EXPECT_TRUE(writer.SaveProject(file.string()));
            // The pages go while the model still has its records. RemoveAllRecords then clears the
            // table with no view left that shows them.
            pages.DeleteAllPages();
        }
        model.RemoveAllRecords();
        return file;
    }

    // The designer program, started with file on its command line, with the main road.
    std::unique_ptr<orv::app::CCorvane2App> start(CCommon& model, const std::filesystem::path& file) {
        const auto program = root() / "Corvane";
        {
            const std::string marker(orv::compile::kDesignerMarker);
            std::ofstream out(program, std::ios::binary | std::ios::trunc);
            out << std::string(128, 'P') << marker << orv::compile::MakeTrailer(marker.size());
        }
        // The fixture's prompts are handed in, so what the program tells the user lands in
        // prompts.texts. The project file goes in as the single command line argument.
        auto app = std::make_unique<orv::app::CCorvane2App>(model, prompts, program,
                                                            std::vector<std::string>{file.string()});
        EXPECT_TRUE(app->DetectStartMode());
        // Null tells the caller that the program did not start. On success the project is not open
        // yet: the open is a posted message, so callers run processPostedMessages before they look
        // at pages or records.
        if (!app->InitInstance()) return nullptr;
        orv::app::CCorvaneFrame* frame = app->frame();
        // The program installs the road as it builds the frame; a second install keeps that one.
        MainRoad* installed = FindMainRoad(*frame);
        // The braces hand the road the frame's loader and run command and the fixture's prompts.
        // The pointer is kept in the fixture because the tests drive the program through it.
        road = InstallMainRoad(*frame, model, {&frame->loader(), &frame->runCommand(), &prompts, {}});
        EXPECT_NE(installed, nullptr) << "the program did not install the main road";
        EXPECT_EQ(road, installed);
        EXPECT_EQ(FindMainRoad(*frame), road);
        return app;
    }

    // Declared first, so it is destroyed after the other members, and the folder with its files is
    // removed at that moment.
    QTemporaryDir home;
    std::shared_ptr<orv::dataserver::Stand> stand;
    // Declared in the base fixture, so it outlives a program kept by a test body or by a derived
    // fixture.
    RecordingPrompts prompts;
    // Not owned. Null until start() has got past InitInstance, and usable only while the program
    // that start() returned lives.
    MainRoad* road = nullptr;
};

// A view as the sinks' tests see it.
struct PlainSinkView : orv::sink::SinkView {
    // Not owned. The test sets it before the sink that is built on this object can ask for the
    // view.
    PageView* view = nullptr;
    PageView* pageView() override { return view; }
};

TEST(PageSinks, PagesGetTheirSinksAsTheyJoinTheAreaAndLoseThemAsTheyGo) {
    CCommon model;
    QMdiArea area;
    orv::pages::PageArea pages(model, &area);
    PageSinks sinks(model, nullptr);
    // The area is watched before the first page is made, and AttachAllPages is not called until
    // the end. The four sinks counted below can therefore only have come from frames joining the
    // area.
    sinks.WatchArea(&area);
    const int first = pages.AddPage("Первая");
    const int second = pages.AddPage("Вторая", false);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    // Two pages with a design view and an operator view each make four sinks.
    EXPECT_EQ(sinks.count(), 4u);
    for (int page : {first, second}) {
        orv::pages::CChildFrame* frame = pages.frame(page);
        for (orv::pages::CBasic* view : {static_cast<orv::pages::CBasic*>(frame->designView()),
                                         static_cast<orv::pages::CBasic*>(frame->operateView())}) {
            orv::sink::ComponentEventSink* sink = sinks.sinkOf(view);
            ASSERT_NE(sink, nullptr);
            // The view hands its controls this sink, of the view's own kind.
            EXPECT_EQ(view->eventSink(), sink);
            EXPECT_EQ(sink->kind(), view->isDesignView() ? orv::sink::ViewKind::Design : orv::sink::ViewKind::Operator);
        }
    }
    sinks.AttachAllPages();  // nothing twice
    EXPECT_EQ(sinks.count(), 4u);
    pages.DeleteAllPages();
    // The sinks are kept under the address of their view, so an entry that stayed after its view
    // went would be a key to a dead object. The count has to drop to 0 with the pages.
    EXPECT_EQ(sinks.count(), 0u);
}

// A design view that answers what only a view knows: where its last right
// click was and where a component's menu opens.
class AnsweringDesignView : public orv::pages::CDesignPlaceholderView {
public:
    using CDesignPlaceholderView::CDesignPlaceholderView;
    // Four different numbers are used by the two answers, so swapped axes or a mix-up of the two
    // questions would show in the values the test reads.
    void LastRightClick(int& x, int& y) override { x = 12, y = 34; }
    // The index goes into the result, which also proves that the sink hands on the right
    // component: 3 gives x = 103 and y = 203.
    void MenuScrollPosition(int index, int& x, int& y) override { x = 100 + index, y = 200 + index; }
};

// The sink the program gives a view asks the view itself what only it knows.
TEST(PageSinks, TheViewsOwnAnswersReachItsComponents) {
    CCommon model;
    // Without an area there is nothing to watch, so the page gets its sinks through
    // AttachAllPages.
    orv::pages::PageArea pages(model, nullptr);
    // Set before AddPage, because the views are made with the page. The factory hands back a view
    // only when its window could be created, otherwise the unique_ptr drops the object and null is
    // returned.
    pages.context().designViewFactory = [](orv::pages::PageContext& context, orv::pages::CChildFrame& frame) {
        auto view = std::make_unique<AnsweringDesignView>(context);
        return view->CreateView(frame.frameWindow(), &frame) ? std::unique_ptr<orv::pages::CBasic>(std::move(view))
                                                             : nullptr;
    };
    const int page = pages.AddPage("Страница");
    ASSERT_GE(page, 0);
    PageSinks sinks(model, nullptr);
    sinks.AttachAllPages();
    orv::sink::ComponentEventSink* sink = sinks.sinkOf(pages.frame(page)->designView());
    ASSERT_NE(sink, nullptr);
    std::int32_t vertical = 0, horizontal = 0, x = 0, y = 0;
    using orv::com::Variant;
    // The sender's id is the component's index counted from the first component id, so this asks
    // about component 3. No such record is needed, since the view computes its answer. This event
    // carries the vertical position first and the horizontal one second, the reverse of the x, y
    // order in MenuScrollPosition.
    sink->handle(orv::proto::kFirstComponentControlId + 3, orv::proto::EV_GetViewScrollPosition,
                 std::vector<Variant>{Variant::ref(&vertical), Variant::ref(&horizontal)});
    // This event carries x before y. The answer does not depend on the component, so the view's
    // fixed 12 and 34 come back.
    sink->handle(orv::proto::kFirstComponentControlId + 3, orv::proto::EV_GetViewOrigin,
                 std::vector<Variant>{Variant::ref(&x), Variant::ref(&y)});
    EXPECT_EQ(horizontal, 103);
    EXPECT_EQ(vertical, 203);
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, 34);
    pages.DeleteAllPages();
}

TEST(PageSinks, AViewWithASinkOfItsOwnKeepsIt) {
    CCommon model;
    orv::pages::PageArea pages(model, nullptr);
    const int page = pages.AddPage("Страница");
    orv::pages::CBasic* operate = pages.frame(page)->operateView();
    orv::pages::CBasic* design = pages.frame(page)->designView();
    PlainSinkView own;
    own.view = operate;
    orv::sink::ComponentEventSink ownSink(model, orv::sink::ViewKind::Operator, own, nullptr);
    // Set before PageSinks exists, which is what makes the view one that already keeps a sink of
    // its own when AttachAllPages reaches it.
    operate->setEventSink(&ownSink);
    orv::sink::SinkHost host;
    {
        // PageSinks is confined to this block so that its destructor runs while both views are
        // alive. The checks after the block see what it leaves behind.
        PageSinks sinks(model, &host);
        sinks.AttachAllPages();
        EXPECT_EQ(operate->eventSink(), &ownSink);
        // sinkOf answers with the view's own sink too, although PageSinks holds no sink for that
        // view. A caller need not know which of the two kinds a view has.
        EXPECT_EQ(sinks.sinkOf(operate), &ownSink);
        ASSERT_NE(sinks.sinkOf(design), nullptr);
        EXPECT_NE(sinks.sinkOf(design), &ownSink);
        EXPECT_EQ(design->eventSink(), sinks.sinkOf(design));
    }
    // The views outlive the sinks: the given one is taken back, the own one stays.
    EXPECT_EQ(operate->eventSink(), &ownSink);
    // The cast asks that no ComponentEventSink is left on the view. It does not ask for a null
    // pointer, so the view may fall back to a sink of another class.
    EXPECT_EQ(dynamic_cast<orv::sink::ComponentEventSink*>(design->eventSink()), nullptr);
    // ownSink is a local declared after the page area, so it is destroyed before it. Taking it off
    // the view first leaves the view without a pointer to a dead object.
    operate->setEventSink(nullptr);
    pages.DeleteAllPages();
}

TEST_F(MainRoadTest, DemoIsPlacedAndLinkedThroughTheModel) {
    CCommon model;
    orv::pages::PageArea pages(model, nullptr);
    PageSinks sinks(model, nullptr);
    // The sinks are handed to the builder because a component declares its pins through the sink
    // of its view. Without them the records would have no pins to link.
    const DemoProject d = BuildDemoProject(model, pages, &sinks);
    ASSERT_TRUE(d.ok()) << d.error;
    ASSERT_EQ(model.pages.size(), 2u);
    EXPECT_EQ(sinks.count(), 4u);  // two views on each page
    // The first number is the builder's own count, the second is taken from the record table.
    // Together they show that each link reported as made has a finished record.
    EXPECT_EQ(d.links, 10);
    EXPECT_EQ(linkCount(model), 10);

    // Components declared their pins into the model through the views' sinks.
    for (int index : {d.timer, d.increment, d.sum, d.comparison, d.text, d.display, d.gauge, d.bar, d.channels, d.scope}) {
        const ComponentRecord* r = model.Record(index);
        ASSERT_NE(r, nullptr);
        EXPECT_FALSE(r->pins.empty()) << r->progId;
    }
    // The number is a pin id, looked up in the record. A record without such a pin gives null,
    // hence the check before it is used.
    const PinRecord* out = model.Record(d.sum)->pin(3);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(out->declared);
    EXPECT_TRUE(out->connected);

    // The operator panel's classes have twins on the operator page; the blocks do not.
    for (int index : {d.timer, d.sum, d.comparison, d.text, d.display, d.gauge, d.bar, d.scope}) {
        // The index of the other copy of the pair, or a negative number when there is none. The
        // twins are two records that share one guid, which is what the checks below rest on.
        const int twin = model.FindTwinIndex(index);
        ASSERT_GE(twin, 0) << model.Record(index)->progId;
        EXPECT_TRUE(model.Record(twin)->operatorView);
        EXPECT_EQ(model.Record(twin)->guid, model.Record(index)->guid);
        EXPECT_EQ(model.Record(twin)->view, model.pages[std::size_t(d.panelPage)].operatorView);
    }
    // These blocks were placed without an operator copy, so the lookup has to come back negative.
    for (int index : {d.increment, d.addend, d.threshold, d.channels}) EXPECT_LT(model.FindTwinIndex(index), 0);

    // The indicators stand apart on the operator panel, each whole on it, in
    // their windows as in their records.
    const int shown[] = {d.gauge, d.display, d.bar, d.scope};
    // Runs in parallel with the array above: places[i] belongs to shown[i]. Adding an indicator to
    // one of them needs an entry at the same position in the other.
    const DemoPlace places[] = {kDemoGaugePlace, kDemoDisplayPlace, kDemoBarPlace, kDemoScopePlace};
    for (std::size_t i = 0; i < std::size(shown); ++i) {
        const ComponentRecord* r = model.Record(model.FindTwinIndex(shown[i]));
        // A DemoPlace holds a corner and a size, a ModelRect holds four edges, so right and bottom
        // are computed: left 10 with width 200 would give right 210.
        const ModelRect want{places[i].left, places[i].top, places[i].left + places[i].width,
                             places[i].top + places[i].height};
        EXPECT_EQ(r->rect, want) << r->progId;
        // The record and the control's window each keep a rectangle. The window is checked for its
        // size alone.
        const orv::win::Rect w = r->control->rect();
        EXPECT_EQ(w.width(), places[i].width) << r->progId;
        EXPECT_EQ(w.height(), places[i].height) << r->progId;
        // Compares with the earlier indicators only, which takes each pair once: four indicators
        // give six pairs.
        for (std::size_t j = 0; j < i; ++j) {
            const ModelRect o = model.Record(model.FindTwinIndex(shown[j]))->rect;
            // Two rectangles are apart when one ends at or before the start of the other on either
            // axis. Edges that touch count as apart: right 210 and left 210 pass.
            const bool apart = r->rect.right <= o.left || o.right <= r->rect.left || r->rect.bottom <= o.top ||
                               o.bottom <= r->rect.top;
            EXPECT_TRUE(apart) << r->progId << " overlaps " << model.Record(shown[j])->progId;
        }
    }
    EXPECT_EQ(model.Record(d.display)->rect.left, 300) << "the design copies stay where they were placed";

    // The settings the demo gives went to the components and to their twins.
    EXPECT_FLOAT_EQ(floatProperty(model, d.timer, "timer"), kDemoPeriod);
    // The twin is read as well, because a setting given to the design copy alone would leave the
    // operator copy at its default.
    EXPECT_FLOAT_EQ(floatProperty(model, model.FindTwinIndex(d.timer), "timer"), kDemoPeriod);
    EXPECT_FLOAT_EQ(floatProperty(model, d.increment, "Step"), 1.0f);
    EXPECT_FLOAT_EQ(floatProperty(model, d.threshold, "Value"), kDemoThreshold);

    // An unknown class and an incompatible pair of pins are refused.
    EXPECT_EQ(PlaceComponent(model, d.calculationPage, "ORV.NoSuchThing.1", false, 10, 10), -1);
    // Taken before the refused link so that the loop below can look at the slots it may have
    // added. The table is allowed to grow, but a new slot has to be empty.
    const int before = model.RecordCount();
    EXPECT_FALSE(LinkPins(model, d.text, 2, d.increment, 2));  // text output into a pulse input
    EXPECT_EQ(linkCount(model), 10);
    for (int i = before; i < model.RecordCount(); ++i) EXPECT_FALSE(model.Record(i)) << "half-made link " << i;
    pages.DeleteAllPages();
}

TEST_F(MainRoadTest, TheProgramOpensRunsWatchesStopsAndSavesTheDemo) {
    DemoProject built;
    const auto file = writeDemo(&built);
    ASSERT_TRUE(built.ok());
    const std::string written = readBytes(file);
    // readBytes gives an empty string for a missing file, so this also shows that the writer
    // produced one.
    ASSERT_FALSE(written.empty());

    CCommon model;
    auto app = start(model, file);
    ASSERT_TRUE(app) << ::testing::PrintToString(prompts.texts);
    orv::app::CCorvaneFrame* frame = app->frame();
    ASSERT_NE(road, nullptr);
    orv::win::processPostedMessages();  // the open the command line asked for

    // Pages and components are there, each copy with its pins declared.
    ASSERT_EQ(model.pages.size(), 2u) << ::testing::PrintToString(prompts.texts);
    EXPECT_EQ(model.pages[0].name, "Вычисления");
    EXPECT_EQ(model.pages[1].name, "Пульт оператора");
    EXPECT_FALSE(model.pages[0].startVisible);
    EXPECT_TRUE(model.pages[1].startVisible);
    // startVisible is false for the first page, yet both frames are visible here: the flag does
    // not hide a page while the project is being edited.
    for (int page : {0, 1}) EXPECT_TRUE(frame->pages()->frame(page)->isVisible()) << page;
    EXPECT_EQ(road->sinks().count(), 4u);
    // The components are looked up by class, because the indices in built belong to the model that
    // wrote the file and need not be the ones the load hands out.
    const auto sums = copiesOf(model, kSumProgId, false);
    const auto increments = copiesOf(model, kIncrementProgId, false);
    const auto comparisons = copiesOf(model, kComparisonProgId, false);
    const auto texts = copiesOf(model, kFloatToStrProgId, false);
    ASSERT_EQ(sums.size(), 1u);
    ASSERT_EQ(increments.size(), 1u);
    ASSERT_EQ(comparisons.size(), 1u);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(copiesOf(model, kConstProgId, false).size(), 2u);
    EXPECT_EQ(copiesOf(model, kSumProgId, true).size(), 1u);
    EXPECT_EQ(copiesOf(model, kTimerProgId, true).size(), 1u);
    const auto gauges = copiesOf(model, kGaugeProgId, true);
    ASSERT_EQ(gauges.size(), 1u);
    ASSERT_EQ(copiesOf(model, kDigitalIndicatorProgId, true).size(), 1u);
    const auto bars = copiesOf(model, kProcessBarProgId, true);
    ASSERT_EQ(bars.size(), 1u);
    // The rectangle is compared as edges, so width and height are added to the corner of the place
    // constant.
    EXPECT_EQ(model.Record(bars[0])->rect, (ModelRect{kDemoBarPlace.left, kDemoBarPlace.top,
                                                      kDemoBarPlace.left + kDemoBarPlace.width,
                                                      kDemoBarPlace.top + kDemoBarPlace.height}))
        << "the operator panel's layout is kept in the file";
    EXPECT_EQ(linkCount(model), 10);
    const int sum = sums[0], increment = increments[0], comparison = comparisons[0], text = texts[0];
    ASSERT_NE(model.Record(sum)->pin(3), nullptr);
    EXPECT_TRUE(model.Record(sum)->pin(3)->declared);
    // The flag came back from the file. The later checks on the watch pane's row and on the echoed
    // pin value depend on it.
    EXPECT_TRUE(model.Record(sum)->watched);
    EXPECT_FLOAT_EQ(floatProperty(model, increment, "Step"), 1.0f);

    // Run: the timer drives the count, the sum follows it, the comparison
    // turns to 1 once the sum reaches the threshold, the text shows the sum.
    road->RunStop();
    // RunStop is a toggle: this call started the run and the same call further down ends it.
    // Asserting the state here keeps the later one from starting a run by mistake.
    ASSERT_TRUE(model.running);
    EXPECT_EQ(frame->pages()->frame(0)->kind(), orv::pages::CChildFrame::kOperate);
    // Components act on timers and messages, so the test waits in real time and keeps both
    // running. The limit is far above the time needed, and a wait ends as soon as its condition
    // holds.
    ASSERT_TRUE(waitFor([&] { return floatProperty(model, increment, "Value") >= 1.0f; }, 10000))
        << "the count never moved";
    ASSERT_TRUE(waitFor([&] { return floatProperty(model, comparison, "First") >= kDemoThreshold; }, 15000));
    // Asks for one count beyond the threshold, so the chain is seen to go on after the comparison
    // has turned and not to stop there.
    ASSERT_TRUE(waitFor([&] { return floatProperty(model, comparison, "First") >= kDemoThreshold + 1.0f; }, 5000));
    const float count = floatProperty(model, increment, "Value");
    EXPECT_GE(floatProperty(model, sum, "First"), 1.0f);
    // The second input comes from a constant block, so it has the addend exactly, while the first
    // one moves with the count and can only be given a lower bound.
    EXPECT_FLOAT_EQ(floatProperty(model, sum, "Second"), kDemoAddend);
    // The watched sum's echoes reached its pin and the watch pane.
    ASSERT_TRUE(waitFor([&] { return model.Record(sum)->pin(3)->floatValue >= kDemoAddend + 1.0f; }, 5000));
    // FindRow gives 0 when the component has no row, so any other handle means that the pane lists
    // the sum.
    EXPECT_NE(frame->watchView()->FindRow(sum), orv::treelist::HTREEITEM(0));
    ASSERT_TRUE(waitFor([&] { return !model.Record(text)->pin(2)->textValue.empty(); }, 5000));
    // std::stof throws on text that holds no number, which is why the wait for a non-empty text
    // comes first. With a count of at least 1 the sum is at least the addend plus 1.
    EXPECT_GE(std::stof(model.Record(text)->pin(2)->textValue), kDemoAddend + 1.0f);
    EXPECT_GE(count, 1.0f);
    // The needle gauge on the operator page follows the count.
    EXPECT_TRUE(waitFor([&] { return floatProperty(model, gauges[0], "CurrentValue") >= 1.0f; }, 5000));
    // So does the process bar, on its full scale of the gauge's end.
    EXPECT_TRUE(waitFor([&] { return floatProperty(model, bars[0], "currValue") >= 1.0f; }, 5000));
    EXPECT_FLOAT_EQ(floatProperty(model, bars[0], "maxValue"), kDemoGaugeEnd);

    // Stop: the count stands still.
    road->RunStop();
    EXPECT_FALSE(model.running);
    EXPECT_EQ(frame->pages()->frame(0)->kind(), orv::pages::CChildFrame::kDesign);
    // Read after the stop has finished, so a count taken during the stop itself is already in the
    // reference value.
    const float stopped = floatProperty(model, increment, "Value");
    // A condition that is never true turns waitFor into a pause that keeps events and messages
    // running. A plain sleep would hold back a late tick and hide it. The length is three timer
    // periods, turned from seconds into milliseconds.
    waitFor([] { return false; }, 3 * int(kDemoPeriod * 1000));
    EXPECT_FLOAT_EQ(floatProperty(model, increment, "Value"), stopped);

    // Saved under a new name and opened again: the same project, and a save
    // of the reopened project gives the same file.
    const auto copy = root() / "demo-copy.cvp";
    ASSERT_TRUE(road->SaveAs(copy.string()));
    // Saving under a new name moves the project to that file, so a later plain save would go to
    // the copy.
    EXPECT_EQ(model.projectPath, copy.string());
    ASSERT_TRUE(road->Open(copy.string()));
    EXPECT_EQ(model.pages.size(), 2u);
    EXPECT_EQ(linkCount(model), 10);
    const auto again = root() / "demo-again.cvp";
    ASSERT_TRUE(road->SaveAs(again.string()));
    ASSERT_TRUE(road->Open(again.string()));
    const auto third = root() / "demo-third.cvp";
    ASSERT_TRUE(road->SaveAs(third.string()));
    // Both files were written right after an open, so neither holds anything that a load would
    // drop or rewrite. The project's GUID is blanked because a load renews it, and the rest has to
    // match byte for byte.
    EXPECT_EQ(withoutProjectGuid(readBytes(third)), withoutProjectGuid(readBytes(again)));
    // Everything up to here went without a message, which also makes the single prompt expected
    // below belong to the missing file.
    EXPECT_TRUE(prompts.texts.empty()) << ::testing::PrintToString(prompts.texts);

    // A file that is not there is reported.
    const auto missing = root() / "missing.cvp";
    EXPECT_FALSE(road->Open(missing.string()));
    ASSERT_EQ(prompts.texts.size(), 1u);
    EXPECT_NE(prompts.texts[0].find(missing.string()), std::string::npos);
    // Ends the program while the model it refers to is still alive; both are locals of this test.
    app->ExitInstance();
}

// ---- the pieces the road joins to the frame -------------------------------------------------------

using orv::pages::CChildFrame;
namespace cmd = orv::ribbon::cmd;

// A selection is kept twice, as a flag on the record and as an index in the model's list, and this
// helper writes both so they agree. The order of the indices is kept, which matters to alignment,
// where the first one is the reference. Each index has to name a live record, since it is used
// without a check.
void selectOnly(CCommon& model, const std::vector<int>& indices) {
    model.ClearSelection();
    for (int i : indices) {
        model.Record(i)->selected = true;
        model.selection.push_back(std::int32_t(i));
    }
}

// A DC voltmeter placed in the program and named the stand's supply channel:
// at the run start the host starts its meter program with the meter's row,
// and the program's result comes back to the meter through the frame.
TEST_F(MainRoadTest, ADcVoltmeterReadsTheSupplyThroughTheHostsMeterProgram) {
    CCommon model;
    auto app = start(model, writeDemo());
    ASSERT_TRUE(app) << ::testing::PrintToString(prompts.texts);
    orv::win::processPostedMessages();
    // Page 0 is the calculation page. The call gives the index of the new record or -1 when the
    // class is refused, so each result is checked before it is linked.
    const int field = PlaceComponent(model, 0, kChannelListProgId, false, 40, 520);
    const int meter = PlaceComponent(model, 0, "ORV.VoltmetrDC.1", false, 300, 520);
    const int gauge = PlaceComponent(model, 0, kGaugeProgId, false, 560, 520);
    ASSERT_GE(field, 0);
    ASSERT_GE(meter, 0);
    ASSERT_GE(gauge, 0);
    ASSERT_TRUE(PutProperty(model, field, "Channel", orv::com::Variant(std::string("Напряжение питания"))));
    // The gauge's end is moved to 30 so that the 24 expected below lies within its scale.
    ASSERT_TRUE(PutProperty(model, gauge, "ValueTo", orv::com::Variant(30.0f)));
    // Pin ids of the three classes, named here because LinkPins takes bare numbers, each after the
    // component it belongs to.
    constexpr int kChannelsOut = 2, kMeterChannel = 1, kMeterValue = 3, kGaugeIn = 1;
    ASSERT_TRUE(LinkPins(model, field, kChannelsOut, meter, kMeterChannel));
    ASSERT_TRUE(LinkPins(model, meter, kMeterValue, gauge, kGaugeIn));

    // The channel field names its channel at the run start, after the meter
    // program was given its row: the meter's event moves the row, and the
    // running program, to the supply's channel.
    road->RunStop();
    ASSERT_TRUE(model.running);
    // The emptiness test has to come first: the list has no row until the host has added the
    // meter, and indexing it before that would read past its end.
    ASSERT_TRUE(waitFor([&] { return !model.meterLists[1].empty() && model.meterLists[1][0][0] > 0; }, 5000));
    // The meter program needs time to start and answer, hence the long limit. A property that
    // cannot be read counts as -1, which is 25 away from 24, so it keeps the wait going and cannot
    // pass by chance.
    EXPECT_TRUE(waitFor([&] { return std::fabs(floatProperty(model, gauge, "CurrentValue") - 24.0f) <= 0.01f; }, 15000))
        << floatProperty(model, gauge, "CurrentValue");
    road->RunStop();
    EXPECT_FALSE(model.running);
}

// An operator control placed from the palette keeps its size when the
// properties pane sets its Left and then its Top: the control, its record and
// the saved file all keep it.
TEST_F(MainRoadTest, LeftAndTopOfAnOperatorControlSetInThePropertiesPaneKeepItsSize) {
    // The palette description is written before the program starts, so the frame's palette view
    // holds this one entry at position 0.
    std::vector<orv::libinfo::ComponentEntry> palette{{"indicators", "Цифровой индикатор", kDigitalIndicatorProgId, true, {}}};
    std::string error;
    ASSERT_TRUE(orv::libinfo::WriteDescription(palette, root() / "XDG_DATA_HOME" / "corvane" / "scada", &error))
        << error;
    CCommon model;
    auto app = start(model, writeDemo());
    ASSERT_TRUE(app);
    orv::win::processPostedMessages();
    orv::app::CCorvaneFrame* frame = app->frame();
    orv::pages::CChildFrame* panel = frame->pages()->frame(1);
    const PaletteEntry* entry = frame->paletteView()->EntryAt(0);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->progId, kDigitalIndicatorProgId);

    // Placed as the palette places it: the operator copy at (0, 25) of the operator page.
    const int before = model.RecordCount();
    // The state of a drag is kept per process and is filled in by hand, as no mouse drag takes
    // place. DropOnView refuses data when no drag is under way.
    orv::palette::paletteDrag() = {orv::palette::kComponentsFormat, *entry, true, true};
    const std::unique_ptr<QMimeData> data = orv::palette::MakeDragData(*entry);
    // The drop goes to the design view although the operator copy is wanted, since placing this
    // class makes both copies.
    ASSERT_TRUE(road->DropOnView(*panel->designView(), data.get(), 120, 120));
    int control = -1;
    // Looks through the slots added by the drop alone. The demo already has an indicator of this
    // class, so a search of the whole table could pick the wrong one.
    for (int i = before; i < model.RecordCount(); ++i)
        if (const ComponentRecord* r = model.Record(i); r && r->operatorView && r->progId == kDigitalIndicatorProgId)
            control = i;
    ASSERT_GE(control, 0);
    // The size after placing is the reference for the rest of the test, so it has to be positive:
    // two empty rectangles would agree and prove nothing.
    const ModelRect placed = model.Record(control)->rect;
    ASSERT_GT(placed.width(), 0);
    ASSERT_GT(placed.height(), 0);
    // Reads the control's own property and not the record, so the two can be checked against each
    // other. A value that does not convert gives -1, which no placed size equals.
    auto sizeOf = [&](const char* member) {
        Variant v;
        model.Record(control)->control->getProperty(model.Record(control)->control->idOfName(member), v);
        return v.to<std::int32_t>().value_or(-1);
    };
    EXPECT_EQ(sizeOf("Width"), placed.width());
    EXPECT_EQ(sizeOf("Height"), placed.height());

    // The pane shows the operator copy of the page's operator view.
    road->interfaces().Switch(*panel->designView());
    ASSERT_EQ(panel->kind(), orv::pages::CChildFrame::kOperate);
    // Selects the control the way a click would. Messages still queued are run after the old
    // selection is cleared and before the new one is written, so they cannot disturb it. The frame
    // is then told through SendMessage, which returns after the message is handled, so the pane is
    // filled when the lambda ends.
    auto showControl = [&] {
        model.ClearSelection();
        orv::win::processPostedMessages();
        model.selection.push_back(control);
        model.Record(control)->selected = true;
        orv::win::SendMessage(frame->handle(), WM_ORV_COMPONENT_SELECTED, orv::win::WPARAM(control), 0);
    };
    orv::panes::CPropertiesWnd& pane = *frame->propertiesView();
    // Finds the editor by the property's name, or null. It is looked up again for each property,
    // because showing the control anew may fill the pane with other editors.
    auto editorOf = [&](const char* name) -> orv::panes::GridProperty* {
        for (const orv::panes::PropertyEntry& e : pane.list().entries())
            if (e.name == name) return e.editor;
        return nullptr;
    };
    // Left comes first and Top second. Each step checks the control's properties, the record and
    // the window, so a size lost in the first step is reported under its own name.
    for (const auto& [name, value] : {std::pair{"Left", 300}, std::pair{"Top", 140}}) {
        showControl();
        orv::panes::GridProperty* editor = editorOf(name);
        ASSERT_NE(editor, nullptr) << name;
        ASSERT_TRUE(pane.grid()->SetUserValue(editor, Variant(std::int32_t(value)))) << name;
        // The change reaches the control and its record through posted messages, so the sizes are
        // read after these have run.
        orv::win::processPostedMessages();
        EXPECT_EQ(sizeOf("Width"), placed.width()) << name;
        EXPECT_EQ(sizeOf("Height"), placed.height()) << name;
        const ModelRect& now = model.Record(control)->rect;
        EXPECT_EQ(now.width(), placed.width()) << name;
        EXPECT_EQ(now.height(), placed.height()) << name;
        const auto window = model.Record(control)->control->rect();
        EXPECT_EQ(window.width(), placed.width()) << name;
        EXPECT_EQ(window.height(), placed.height()) << name;
    }
    EXPECT_EQ(model.Record(control)->rect, (ModelRect{300, 140, 300 + placed.width(), 140 + placed.height()}));

    // The file keeps the place and the size.
    const auto saved = root() / "moved.cvp";
    ASSERT_TRUE(road->SaveAs(saved.string()));
    const std::string text = readBytes(saved);
    const std::string guid = model.Record(control)->guid.toString();
    // The element is found by the guid of the record. Twins share a guid, so the first match could
    // also be the design copy.
    const auto at = text.find("<Component GUID=\"" + guid + "\"");
    ASSERT_NE(at, std::string::npos) << guid;
    // Cuts the text from the start of the tag to its first closing bracket, so the attribute
    // searches below cannot match a neighbouring component.
    const std::string e = text.substr(at, text.find('>', at) - at);
    // Makes sure that the element found is the operator copy and not its twin with the same guid,
    // whose place is a different one.
    ASSERT_NE(e.find("IsOperatorView=\"True\""), std::string::npos) << e;
    // The leading space in the pattern ties the match to the start of an attribute name, so a
    // longer name that merely ends in Width does not count.
    EXPECT_NE(e.find(" Width=\"" + std::to_string(placed.width()) + "\""), std::string::npos) << e;
    EXPECT_NE(e.find(" height=\"" + std::to_string(placed.height()) + "\""), std::string::npos) << e;
    EXPECT_NE(e.find(" Left=\"300\""), std::string::npos) << e;
    EXPECT_NE(e.find(" Top=\"140\""), std::string::npos) << e;
    EXPECT_TRUE(prompts.texts.empty()) << ::testing::PrintToString(prompts.texts);
    app->ExitInstance();
}

// Converts to the element type of the model's selection, so that the two vectors compare directly.
std::vector<std::int32_t> indices(std::initializer_list<int> list) { return {list.begin(), list.end()}; }

// The program with the demo open, its frame active and the page in front.
class RoadJoinsTest : public MainRoadTest {
protected:
    // Writes the palette before the program starts, opens the demo by running the posted open, and
    // then looks up the records the tests share. The window has to be active as well, since the
    // key tests go through shortcuts.
    void SetUp() override {
        MainRoadTest::SetUp();
        // A skip in the base fixture ends only that function. Without this line the program would
        // be started with no component libraries registered.
        if (IsSkipped()) return;
        // The palette of the demo's blocks, in the suite's "scada" folder.
        std::vector<orv::libinfo::ComponentEntry> entries;
        // Six classes, the number that the palette tests expect from MenuPalette.
        for (const char* progId : {kTimerProgId, kIncrementProgId, kConstProgId, kSumProgId, kComparisonProgId,
                                   kFloatToStrProgId})
            entries.push_back({"logic", progId, progId, false, {}});
        std::string error;
        ASSERT_TRUE(orv::libinfo::WriteDescription(entries, root() / "XDG_DATA_HOME" / "corvane" / "scada", &error))
            << error;
        app = start(model, writeDemo());
        ASSERT_TRUE(app);
        frame = app->frame();
        orv::win::processPostedMessages();
        ASSERT_EQ(model.pages.size(), 2u) << ::testing::PrintToString(prompts.texts);
        frame->activateWindow();
        // A shortcut acts in the active window, so the tests wait for the activation the window
        // system grants instead of assuming it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
        calculation = frame->pages()->frame(0);
        panel = frame->pages()->frame(1);
        timer = copiesOf(model, kTimerProgId, false).at(0);
        sum = copiesOf(model, kSumProgId, false).at(0);
        // The twins are looked up once here. The indices hold as long as the demo stays open and
        // the copies are not deleted.
        timerTwin = model.FindTwinIndex(timer);
        sumTwin = model.FindTwinIndex(sum);
        ASSERT_GE(timerTwin, 0);
        ASSERT_GE(sumTwin, 0);
    }
    // A run left on by a test is stopped first, then the program ends, and the base fixture
    // removes the stand last, so the components have it until they are gone. After a skip there is
    // no program, hence the check.
    void TearDown() override {
        if (model.running) road->RunStop();
        if (app) app->ExitInstance();
        MainRoadTest::TearDown();
    }
    // Brings a page to the front. The ASSERT returns from this helper alone, so a failure is
    // recorded but the calling test goes on.
    void front(CChildFrame* page) {
        frame->mdiArea()->setActiveSubWindow(page);
        ASSERT_EQ(frame->mdiArea()->currentSubWindow(), page);
    }
    orv::ribbon::CommandState switchState() { return frame->commands().table().State(cmd::kSwitchInterface); }

    // Declared before the program, which refers to it, so it is destroyed after the program.
    CCommon model;
    std::unique_ptr<orv::app::CCorvane2App> app;
    // This pointer and the two pages below belong to the program and are usable only while app
    // lives.
    orv::app::CCorvaneFrame* frame = nullptr;
    CChildFrame* calculation = nullptr;
    CChildFrame* panel = nullptr;
    // Record indices of the open demo; -1 until SetUp has found them.
    int timer = -1, sum = -1, timerTwin = -1, sumTwin = -1;
};

TEST_F(RoadJoinsTest, F6SwitchesThePageInFrontAndEachViewGetsBackItsSelection) {
    front(panel);
    ASSERT_EQ(panel->kind(), CChildFrame::kDesign);
    // The frame names its accelerator actions by command id, so the action is found without a
    // pointer to it. The test of its shortcuts ties the key to this command.
    QAction* f6 = frame->findChild<QAction*>(QStringLiteral("accelerator%1").arg(cmd::kSwitchInterface));
    ASSERT_NE(f6, nullptr);
    EXPECT_TRUE(f6->shortcuts().contains(QKeySequence(Qt::Key_F6)));
    EXPECT_TRUE(switchState().enabled);
    EXPECT_FALSE(switchState().checked);

    // A setting changed on the design copy reaches its twin with the switch.
    ComponentRecord* designTimer = model.Record(timer);
    ASSERT_EQ(designTimer->control->putProperty(designTimer->control->idOfName("timer"), Variant(2.5f)),
              orv::com::S_OK);
    // Selects on the design view first, so there is something for the switch to put aside.
    selectOnly(model, {timer, sum});
    QTest::keyClick(frame, Qt::Key_F6);
    EXPECT_EQ(panel->kind(), CChildFrame::kOperate);
    // isVisibleTo asks about visibility within the page frame, so the answer does not depend on
    // whether the frame itself is on the screen.
    EXPECT_TRUE(panel->operateView()->scrollArea()->isVisibleTo(panel));
    EXPECT_FALSE(panel->designView()->scrollArea()->isVisibleTo(panel));
    EXPECT_EQ(model.currentFrame, static_cast<void*>(panel));
    EXPECT_TRUE(model.selection.empty());
    EXPECT_FALSE(model.Record(timer)->selected);
    // The design selection is stored under its view while the live one is emptied. The order is
    // kept, so it comes back as timer, then sum.
    EXPECT_EQ(road->interfaces().savedSelection(panel->designView()), indices({timer, sum}));
    EXPECT_FLOAT_EQ(floatProperty(model, timerTwin, "timer"), 2.5f);
    // Outside a run the operator controls do not work.
    EXPECT_FALSE(model.Record(timerTwin)->control->GetEnabled());
    EXPECT_TRUE(switchState().checked);

    // Gives the operator view a selection different from the design view's. The switches that
    // follow show that each view gets back its own and not the last one made.
    selectOnly(model, {sumTwin});
    QTest::keyClick(frame, Qt::Key_F6);
    EXPECT_EQ(panel->kind(), CChildFrame::kDesign);
    EXPECT_EQ(model.selection, indices({timer, sum}));
    EXPECT_TRUE(model.Record(sum)->selected);
    // The flag of the record left behind has to go with the list, or the component would still be
    // drawn as selected when its view returns.
    EXPECT_FALSE(model.Record(sumTwin)->selected);
    EXPECT_FALSE(switchState().checked);
    QTest::keyClick(frame, Qt::Key_F6);
    EXPECT_EQ(model.selection, indices({sumTwin}));
    QTest::keyClick(frame, Qt::Key_F6);
    EXPECT_EQ(model.selection, indices({timer, sum}));

    // F6 acts on the page in front only.
    front(calculation);
    QTest::keyClick(frame, Qt::Key_F6);
    EXPECT_EQ(calculation->kind(), CChildFrame::kOperate);
    EXPECT_EQ(panel->kind(), CChildFrame::kDesign);
    QTest::keyClick(frame, Qt::Key_F6);
    EXPECT_EQ(calculation->kind(), CChildFrame::kDesign);

    // During a run the command is disabled and the key does nothing.
    road->RunStop();
    ASSERT_TRUE(model.running);
    front(panel);
    // Read after the run has started, because the start itself turns the page to its operator
    // view. What counts is that the key does not change it any further.
    const std::string during = panel->kind();
    EXPECT_FALSE(switchState().enabled);
    QTest::keyClick(frame, Qt::Key_F6);
    EXPECT_EQ(panel->kind(), during);
}

TEST_F(RoadJoinsTest, TheTwinLookupOfThePageMenuShowsTheOtherViewWithTheTwinSelected) {
    front(panel);
    // Asked from the design view, the lookup goes to the operator view and selects the copy there.
    // The same call from the operator view goes the other way.
    panel->designView()->FindTwinView(timer, false);
    EXPECT_EQ(panel->kind(), CChildFrame::kOperate);
    EXPECT_EQ(model.selection, indices({timerTwin}));
    panel->operateView()->FindTwinView(sumTwin, false);
    EXPECT_EQ(panel->kind(), CChildFrame::kDesign);
    EXPECT_EQ(model.selection, indices({sum}));
    // A component without a twin: nothing.
    front(calculation);
    // The increment has no operator copy, so the lookup finds nothing and the page has to stay on
    // its design view.
    const int increment = copiesOf(model, kIncrementProgId, false).at(0);
    calculation->designView()->FindTwinView(increment, false);
    EXPECT_EQ(calculation->kind(), CChildFrame::kDesign);
}

TEST_F(RoadJoinsTest, AlignmentKeysActOnTheSelectionOfThePageInFront) {
    front(calculation);
    const int increment = copiesOf(model, kIncrementProgId, false).at(0);
    const auto consts = copiesOf(model, kConstProgId, false);
    ASSERT_EQ(consts.size(), 2u);
    // The first entry is the reference the others are moved to. The second constant is put in
    // front, so the order of the selection decides and not the order of the table.
    const std::vector<int> chosen{consts[1], increment, consts[0]};
    std::vector<ModelRect> before;
    for (int i : chosen) before.push_back(model.Record(i)->rect);
    // Without a difference at the start the alignment would change nothing, and the checks below
    // would pass even if the key did nothing.
    ASSERT_NE(before[0].left, before[1].left);

    // A link first in the selection: nothing moves.
    int link = -1;
    // The condition on link ends the loop at the first link found; -1 means none so far.
    for (int i = 0; i < model.RecordCount() && link < 0; ++i)
        if (const ComponentRecord* r = model.Record(i); r && r->isLink) link = i;
    ASSERT_GE(link, 0);
    selectOnly(model, {link, increment});
    QTest::keyClick(frame, Qt::Key_T, Qt::ControlModifier);
    // A link cannot serve as the reference, so the component behind it has to keep its place.
    EXPECT_EQ(model.Record(increment)->rect.left, before[1].left);

    // Ctrl+T: the left edges of the first; the sizes stay.
    selectOnly(model, chosen);
    QTest::keyClick(frame, Qt::Key_T, Qt::ControlModifier);
    // The first edge is shared by all three, while width and top are compared with each
    // component's own earlier rectangle. startRect has to follow rect as well, or a later step
    // that begins from startRect would bring the old place back.
    for (std::size_t k = 0; k < chosen.size(); ++k) {
        const ComponentRecord* r = model.Record(chosen[k]);
        EXPECT_EQ(r->rect.left, before[0].left) << k;
        EXPECT_EQ(r->rect.width(), before[k].width()) << k;
        EXPECT_EQ(r->rect.top, before[k].top) << k;
        EXPECT_EQ(r->startRect.left, r->rect.left) << k;
        EXPECT_EQ(r->startRect.right, r->rect.right) << k;
    }
    // Ctrl+I (same width) only warns on the design page.
    prompts.texts.clear();
    // Kept so that the warning can be told from a change: the right edge would move if the width
    // were taken over.
    const ModelRect aligned = model.Record(increment)->rect;
    QTest::keyClick(frame, Qt::Key_I, Qt::ControlModifier);
    ASSERT_EQ(prompts.texts.size(), 1u);
    EXPECT_EQ(prompts.texts[0], orv::sink::InterfaceSwitch::kSizeWarning);
    EXPECT_EQ(model.Record(increment)->rect.right, aligned.right);

    // On an operator page the properties pane aligns the controls.
    front(panel);
    QTest::keyClick(frame, Qt::Key_F6);
    ASSERT_EQ(panel->kind(), CChildFrame::kOperate);
    // Reads the position from the control through the property's fixed id. The 64-bit result holds
    // the full range of the unsigned value written below, and -1 means that it did not convert.
    auto left = [&](int index) {
        Variant v;
        model.Record(index)->control->getProperty(orv::proto::DISPID_Left, v);
        return v.to<std::int64_t>().value_or(-1);
    };
    // The demo's operator copies stand at the page's left edge: one is moved away first.
    model.Record(timerTwin)->control->putProperty(orv::proto::DISPID_Left, Variant(std::uint32_t(120)));
    const std::int64_t firstLeft = left(timerTwin);
    ASSERT_EQ(firstLeft, 120);
    // The two have to differ beforehand, or the alignment would have nothing to show.
    ASSERT_NE(left(sumTwin), firstLeft);
    selectOnly(model, {timerTwin, sumTwin});
    QTest::keyClick(frame, Qt::Key_T, Qt::ControlModifier);
    // The pane's changes arrive as posted messages, so the second control has moved only after
    // they have run.
    orv::win::processPostedMessages();
    EXPECT_EQ(left(sumTwin), firstLeft);
}

TEST_F(RoadJoinsTest, ServiceCodesTypedOnAViewNeedTheServiceRight) {
    // Keys are sent to the widget of a view and not to the frame. The two views have different
    // widgets, which is what lets the test tell their typing apart.
    QWidget* design = KeyWidgetOf(*panel->designView());
    QWidget* operate = KeyWidgetOf(*panel->operateView());
    ASSERT_NE(design, nullptr);
    ASSERT_NE(operate, nullptr);
    EXPECT_NE(design, operate);
    orv::service::CServiceMode& service = road->serviceMode();
    auto type = [](QWidget* w, std::initializer_list<Qt::Key> keys) {
        for (Qt::Key k : keys) QTest::keyClick(w, k);
    };

    // The code asks the backdrop who is at the stand: a user without the right
    // (or no user) is refused; one given the right switches service mode.
    orv::registry::Store& store = orv::registry::Store::instance();
    // The store is kept per process, so users and rights from an earlier test may still be there
    // and would change who is known and who is refused.
    store.deleteKey(orv::dialogs::UsersKey());
    store.deleteKey(orv::users::ServiceRightsKey());
    // The lowest hash cost keeps the test quick. The same cost is used for the rights below.
    orv::dialogs::PasswordStore users(store, orv::dialogs::PasswordHashCost::Minimum());
    ASSERT_EQ(users.Change("Наладчик", "", "ключ", "ключ"), orv::dialogs::ChangeResult::Changed);
    int asked = 0;
    // Replaces the modal loop of the dialog: the fields are filled and accepted in code, and the
    // count tells how often the question came up.
    frame->shadowDialog().setModalRunner([&](QDialog& dialog) {
        ++asked;
        auto& ident = dynamic_cast<orv::dialogs::CIdentDlg&>(dialog);
        ident.setUserName(QString::fromUtf8("Наладчик"));
        ident.setPassword(QString::fromUtf8("ключ"));
        ident.accept();
        return orv::dialogs::IDOK;
    });
    type(operate, {Qt::Key_Q, Qt::Key_X, Qt::Key_7});
    EXPECT_EQ(asked, 1);
    // The user was identified but holds no right, so the question was asked once, the switch was
    // refused and nothing was broadcast. The identity is kept all the same, which spares a second
    // question later.
    EXPECT_EQ(service.refusedSwitches(), 1);
    EXPECT_EQ(service.broadcasts(), 0);
    EXPECT_EQ(road->identifiedUser(), "Наладчик");

    orv::users::ServiceRights rights(store, orv::dialogs::PasswordHashCost::Minimum());
    // The right is given with the user's own password, after the refused attempt. The next code
    // then succeeds without another dialog.
    ASSERT_EQ(rights.Set("Наладчик", "ключ", true), orv::users::GrantResult::Granted);
    type(operate, {Qt::Key_Q, Qt::Key_X, Qt::Key_7});
    EXPECT_EQ(service.broadcasts(), 1);
    EXPECT_EQ(asked, 1);  // the identified user holds the right now: no second question
    // Each view has its own buffer: a code typed across both views is none.
    type(design, {Qt::Key_Q, Qt::Key_X});
    type(operate, {Qt::Key_6});
    EXPECT_EQ(service.broadcasts(), 1);
    // The design view's buffer still holds Q and X from before. The 6 typed on the operator view
    // went into the other buffer, so this key completes the code and the count goes from 1 to 2.
    type(design, {Qt::Key_6});
    EXPECT_EQ(service.broadcasts(), 2);
    EXPECT_EQ(service.refusedSwitches(), 1);
    // Also on the calculation page, and during a run.
    road->RunStop();
    ASSERT_TRUE(model.running);
    type(KeyWidgetOf(*calculation->operateView()), {Qt::Key_Q, Qt::Key_X, Qt::Key_7});
    EXPECT_EQ(service.broadcasts(), 3);
}

TEST_F(RoadJoinsTest, TheSortMessageRestacksTheOperatorWindowsByTheirSortIndex) {
    // The two indices are set against the order the windows should end in: 40 for the timer's copy
    // and 10 for the sum's, so the sum has to come out below the timer.
    model.Record(timerTwin)->sortIndex = 40;
    model.Record(sumTwin)->sortIndex = 10;
    const int before = road->windowOrder().passes();
    orv::win::PostMessage(frame->handle(), orv::pages::WM_ORV_SORT_COMPONENTS, 0, 0);
    orv::win::PostMessage(frame->handle(), orv::pages::WM_ORV_SORT_COMPONENTS, 0, 0);
    // Waits for a finished pass and for nothing more to be due. A second pass on its way would
    // otherwise be missed by the exact count below.
    ASSERT_TRUE(waitFor([&] { return road->windowOrder().passes() > before && !road->windowOrder().pending(); }, 2000));
    EXPECT_EQ(road->windowOrder().passes(), before + 1);  // both requests shared one pass
    // The design copies (key 0) lie below the operator copies, which keep their order.
    EXPECT_LT(model.Record(sumTwin)->sortIndex, model.Record(timerTwin)->sortIndex);
    // The design copies were not given an index, so they sort below the operator copy that was
    // given 10.
    for (int i : copiesOf(model, kSumProgId, false)) EXPECT_LT(model.Record(i)->sortIndex, model.Record(sumTwin)->sortIndex);
}

TEST_F(RoadJoinsTest, ARunHidesTheStatusBarAndTheEditingPanesAndTheStopGivesThemBack) {
    QDockWidget* palette = frame->palettePane();
    QDockWidget* properties = frame->propertiesPane();
    QDockWidget* watch = frame->watchPane();
    ASSERT_TRUE(palette && properties && watch);
    // One pane shown, one hidden and one that the run should leave alone: together they tell
    // "restored as it was" from "shown again".
    palette->show();
    properties->hide();
    watch->show();
    // isHidden asks whether the widget was hidden on purpose, so a pane covered by another tab
    // does not count as hidden.
    ASSERT_FALSE(frame->statusBar()->isHidden());

    orv::win::PostMessage(frame->handle(), WM_ORV_RUN_STOP, 0, 0);
    orv::win::processPostedMessages();
    ASSERT_TRUE(model.running);
    EXPECT_TRUE(frame->statusBar()->isHidden());
    EXPECT_TRUE(palette->isHidden());
    EXPECT_FALSE(watch->isHidden());  // the watch pane keeps its state

    // The same message stops the run, as it toggles. The state from before the run has to come
    // back without being asked for.
    orv::win::PostMessage(frame->handle(), WM_ORV_RUN_STOP, 0, 0);
    orv::win::processPostedMessages();
    ASSERT_FALSE(model.running);
    EXPECT_FALSE(frame->statusBar()->isHidden());
    EXPECT_FALSE(palette->isHidden());
    EXPECT_TRUE(properties->isHidden());  // hidden before the run, hidden after it
    EXPECT_FALSE(watch->isHidden());
}

TEST_F(RoadJoinsTest, RegistrationAsksTheBackdropForAKnownUserAndOpcWritesReachTheItemTable) {
    // A user of this name from an earlier run of the tests goes first.
    orv::registry::Store::instance().deleteKey(orv::dialogs::UsersKey());
    orv::dialogs::PasswordStore users(orv::registry::Store::instance(), orv::dialogs::PasswordHashCost::Minimum());
    ASSERT_EQ(users.Change("Оператор", "", "секрет", "секрет"), orv::dialogs::ChangeResult::Changed);
    // Captured by reference, so the runner below types whatever the current case has put here.
    std::string typedPassword;
    bool hiddenWhileAsked = false;
    // Runs while the dialog is asked for, which makes it the one moment to see whether the frame
    // is hidden behind the backdrop.
    frame->shadowDialog().setModalRunner([&](QDialog& dialog) {
        hiddenWhileAsked = frame->isHidden();
        auto& ident = dynamic_cast<orv::dialogs::CIdentDlg&>(dialog);
        ident.setUserName(QString::fromUtf8("Оператор"));
        ident.setPassword(QString::fromStdString(typedPassword));
        ident.accept();
        // The dialog decides in accept whether the name and the password fit. Its result is passed
        // on, so a wrong password comes out as a cancel.
        return ident.result() == QDialog::Accepted ? orv::dialogs::IDOK : orv::dialogs::IDCANCEL;
    });
    orv::sink::ComponentEventSink* sink = road->sinks().sinkOf(panel->operateView());
    ASSERT_NE(sink, nullptr);
    struct Case {
        const char* password;
        std::int32_t result;
    };
    for (const Case& c : {Case{"секрет", 1}, Case{"не тот", 0}}) {
        typedPassword = c.password;
        // A value that is neither 0 nor 1, so a handler that leaves the result untouched is
        // noticed.
        std::int32_t result = 77;
        // The event counts as handled in both cases. A wrong password shows in the result written
        // through the reference and not in the return value.
        EXPECT_TRUE(sink->handle(34000 + timerTwin, orv::proto::EV_Registration,
                                 std::vector<Variant>{Variant("Регистрация"), Variant(std::int32_t(0)),
                                                      Variant::ref(&result)}));
        EXPECT_EQ(result, c.result) << c.password;
        EXPECT_TRUE(hiddenWhileAsked);
        EXPECT_FALSE(frame->isHidden());
    }
    EXPECT_EQ(frame->shadowDialog().mode(), orv::dialogs::CShadowDialog::kRegistrationMode);

    // The item table is kept per process, so it is cleared again below to keep this host out of
    // later tests.
    orv::opc::OpcHostTable& table = orv::opc::OpcHostTable::process();
    orv::opc::OpcHostRecord& host = table.AddHost("Узел");
    table.AddItem(table.AddServer(host, "Сервер"), "Тег", 0);
    orv::sink::ComponentEventSink* designSink = road->sinks().sinkOf(panel->designView());
    ASSERT_NE(designSink, nullptr);
    // The last three texts are lists split at the semicolon and read by position: first server,
    // tag and host, then the second of each. The table knows "Сервер" but not "Другой", so one
    // write comes out of the two.
    designSink->handle(34000 + timer, orv::proto::EV_InputDataChanged,
                       std::vector<Variant>{Variant(2.5), Variant(std::uint8_t(192)), Variant("Сервер;Другой"),
                                            Variant("Тег;Тег"), Variant("Узел;Узел")});
    // Taken as a copy before the table is cleared, because host refers to a record inside the
    // table and must not be used after that.
    const auto writes = host.PendingWrites();
    table.Clear();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].tag, "Тег");
    EXPECT_DOUBLE_EQ(writes[0].value.to<double>().value_or(0), 2.5);
    EXPECT_EQ(writes[0].quality, 192);
}


// ---- every seam of the frame is filled ------------------------------------------------------------

TEST_F(RoadJoinsTest, TheProgramLeavesNoSeamOfItsFrameUnset) {
    // Puts both lists in one order, so the comparison depends on the names alone and not on the
    // order in which the seams are visited.
    auto sorted = [](std::vector<std::string> names) {
        std::sort(names.begin(), names.end());
        return names;
    };
    // The comparison is exact in both directions: a seam newly left unset fails, and so does one
    // that was filled but still stands in the list.
    EXPECT_EQ(sorted(orv::app::UnsetSeams(*app)), sorted(orv::app::kSeamsWithoutWork));
    // The commands of seams without work stay disabled rather than doing nothing.
    for (int id : {cmd::kUndo, cmd::kSelectAll})
        EXPECT_FALSE(frame->commands().table().State(id).enabled) << id;
    // The OPC tag browser is there while the project is edited, made hidden with the frame.
    ASSERT_NE(app->opcTags(), nullptr);
    EXPECT_FALSE(app->opcTags()->isVisible());
    EXPECT_TRUE(frame->commands().table().Execute(cmd::kOpcTags));
    EXPECT_TRUE(app->opcTags()->isVisible());
    // Closed again so that it does not stay open over the frame for the rest of the test.
    app->opcTags()->close();
    // A seam taken away is named.
    frame->pages()->context().watchAdd = nullptr;
    // One seam is taken away in each of three places, the pages' context, the interface switch and
    // the process-wide desktop opener, to show that the list covers them all.
    road->interfaces().interfaceSwitch().pause = nullptr;
    orv::office::setDesktopOpener(nullptr);
    const auto unset = orv::app::UnsetSeams(*app);
    EXPECT_NE(std::find(unset.begin(), unset.end(), "office.desktopOpener"), unset.end());
    EXPECT_NE(std::find(unset.begin(), unset.end(), "pages.watchAdd"), unset.end());
    EXPECT_NE(std::find(unset.begin(), unset.end(), "switch.pause"), unset.end());
}

// ---- a twinned component acts once -------------------------------------------------------------------

TEST_F(RoadJoinsTest, ATwinnedTimerCountsOncePerPeriodAndTheStopGivesBothCopiesTheCount) {
    const int increment = copiesOf(model, kIncrementProgId, false).at(0);
    QElapsedTimer clock;
    road->RunStop();
    ASSERT_TRUE(model.running);
    // Started when RunStop has returned, so a count taken while the run was starting is not in the
    // measured time. The allowance in the bound below makes up for that.
    clock.start();
    // Only the operator copy of a pair runs: the design timer stays in edit mode.
    ASSERT_TRUE(waitFor([&] { return floatProperty(model, increment, "Value") >= 1.0f; }, 10000));
    // Lets the timer go on for two more seconds with the event loop running. Over this stretch a
    // double count would outgrow the fixed allowance.
    waitFor([] { return false; }, 2000);
    road->RunStop();
    // Measured after the stop, so the time covers the ticks that came while the run was ending.
    const double seconds = double(clock.elapsed()) / 1000.0;
    ASSERT_FALSE(model.running);
    const float count = floatProperty(model, increment, "Value");
    // Two running copies of the timer counted twice as fast. Beyond one count a
    // period (within one tick) the increment takes the pulse the timer holds
    // when it pulls its inputs in the passes of the start and of the stop.
    EXPECT_LE(count, seconds / kDemoPeriod + 3.0) << "in " << seconds << " s";
    // The upper bound alone would also pass for a timer that hardly ran.
    EXPECT_GE(count, 2.0f);
    // The stop turned the pages back through the interface switch: the timer's twins agree.
    EXPECT_FLOAT_EQ(floatProperty(model, timer, "timer"), floatProperty(model, timerTwin, "timer"));
}

TEST_F(RoadJoinsTest, ASaveGivesTheTwinsThePropertiesEditedOnTheShownView) {
    front(panel);
    ASSERT_EQ(panel->kind(), CChildFrame::kDesign);
    ComponentRecord* design = model.Record(timer);
    ASSERT_EQ(design->control->putProperty(design->control->idOfName("timer"), Variant(0.75f)), orv::com::S_OK);
    // The edit went to the design control only. The twin still has its old period, so the later
    // change can be put down to the save.
    EXPECT_FLOAT_EQ(floatProperty(model, timerTwin, "timer"), kDemoPeriod);
    const auto saved = root() / "edited.cvp";
    // With a path set the save goes straight to this file, and no dialog for a name is needed.
    model.projectPath = saved.string();
    model.SetModified(true);
    ASSERT_TRUE(frame->files().OnFileSave());
    EXPECT_FLOAT_EQ(floatProperty(model, timerTwin, "timer"), 0.75f);
    // Both copies went to the file with the edited period.
    const std::string text = readBytes(saved);
    std::size_t at = 0;
    int written = 0;
    while ((at = text.find("ProgID=\"ORV.Timer.1\"", at)) != std::string::npos) {
        // The piece runs from the ProgID to the end of the tag, so it holds the attributes written
        // after the ProgID. The edited period is looked for among them.
        const std::string element = text.substr(at, text.find('>', at) - at);
        EXPECT_NE(element.find("=\"0.75\""), std::string::npos) << element;
        // Moving on by one character keeps the next search from finding the same place again.
        ++written, ++at;
    }
    // One element for the design copy and one for the operator copy.
    EXPECT_EQ(written, 2);
}

TEST_F(RoadJoinsTest, TheRunHidesTheOperatorScrollBarsUnlessTheProfileKeepsThem) {
    // The same scroll area is read throughout: the policy changes on the operator view itself, and
    // it keeps it when the page is turned back to design.
    QAbstractScrollArea* area = panel->operateView()->scrollArea();
    ASSERT_NE(area, nullptr);
    road->RunStop();
    ASSERT_TRUE(model.running);
    EXPECT_EQ(panel->kind(), CChildFrame::kOperate);
    EXPECT_EQ(area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(area->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    road->RunStop();
    EXPECT_EQ(panel->kind(), CChildFrame::kDesign);
    // The stop has to give the bars back. AsNeeded here shows that the policy was restored and not
    // just left off.
    EXPECT_EQ(area->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    orv::registry::Store::instance().setDword(orv::registry::kProfileKey, "bScrollLines", 1);
    road->RunStop();
    EXPECT_EQ(area->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    road->RunStop();
    // The profile is kept per process, so the setting is put back for the tests that follow.
    orv::registry::Store::instance().setDword(orv::registry::kProfileKey, "bScrollLines", 0);
}

// ---- watching, deleting, placing ----------------------------------------------------------------------

// The items of the project tree that stand for a record.
int treeItemsOf(orv::palette::CProjectView& tree, int index) {
    int found = 0;
    // A std::function, because the lambda calls itself and needs a name it can capture. It
    // captures by reference, so it must not outlive this call.
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
        const orv::palette::PaletteItemData* data = orv::palette::CViewTree::DataOf(item);
        // Palette entries use the same item data and the same index field, so an entry with an
        // equal number would be counted without the test on the tag.
        if (data && data->tag != orv::palette::kComponentsFormat && data->paletteIndex == index) ++found;
        for (int i = 0; i < item->childCount(); ++i) walk(item->child(i));
    };
    for (int i = 0; i < tree.tree().topLevelItemCount(); ++i) walk(tree.tree().topLevelItem(i));
    return found;
}

TEST_F(RoadJoinsTest, WatchingAddsTheRowAtOnceAndUnwatchingOrDeletingTakesItAndTheTreeItemAway) {
    orv::panes::CWatchView& watch = *frame->watchView();
    orv::palette::CProjectView& tree = *frame->projectView();
    // The tree is filled with the help of the palette, so an empty one would make the counts below
    // fail for another reason.
    ASSERT_FALSE(road->MenuPalette().empty()) << "the palette was not read";
    frame->commands().seams().fillProjectTree();
    EXPECT_EQ(treeItemsOf(tree, timer), 1);
    EXPECT_EQ(watch.FindRow(timer), orv::treelist::HTREEITEM(0));

    orv::pages::CBasic& view = *panel->designView();
    selectOnly(model, {timer});
    // The page menu acts on a component of the selection given by position. The selection has one
    // entry, so that position is 0.
    model.grabbedSelectionIndex = 0;
    view.OnCommand(orv::pages::command::kWatch);
    EXPECT_NE(watch.FindRow(timer), orv::treelist::HTREEITEM(0));
    EXPECT_TRUE(frame->watchPane()->isVisible());
    // Watching marks the two copies together, so the pair agrees whichever of its views is shown.
    EXPECT_TRUE(model.Record(timer)->watched && model.Record(timerTwin)->watched);

    // Selected again before each command, since a command may leave the selection changed.
    selectOnly(model, {timer});
    view.OnCommand(orv::pages::command::kUnwatch);
    EXPECT_EQ(watch.FindRow(timer), orv::treelist::HTREEITEM(0));
    EXPECT_FALSE(model.Record(timer)->watched || model.Record(timerTwin)->watched);

    selectOnly(model, {timer});
    view.OnCommand(orv::pages::command::kWatch);
    ASSERT_NE(watch.FindRow(timer), orv::treelist::HTREEITEM(0));
    selectOnly(model, {timer});
    view.OnCommand(orv::pages::command::kDelete);
    EXPECT_EQ(watch.FindRow(timer), orv::treelist::HTREEITEM(0));
    EXPECT_EQ(treeItemsOf(tree, timer), 0);
    const ComponentRecord* gone = model.Record(timer);
    // The slot may be empty or hold a record that has lost its control. Either counts as deleted,
    // while the indices of the other records stay as they were.
    EXPECT_TRUE(!gone || !gone->control);
}

TEST_F(RoadJoinsTest, APaletteEntryDroppedOnAPagePlacesItThereAndTheMenusOfferThePalette) {
    orv::palette::CClassView& palette = *frame->paletteView();
    const PaletteEntry* entry = nullptr;
    // Looks at no more than 16 positions and stops at the first match, so the order of the palette
    // does not matter.
    for (int i = 0; i < 16 && !entry; ++i)
        if (const PaletteEntry* e = palette.EntryAt(i); e && e->progId == kIncrementProgId) entry = e;
    ASSERT_NE(entry, nullptr);
    const auto menu = road->MenuPalette();
    ASSERT_EQ(menu.size(), 6u);
    EXPECT_EQ(menu[0].group, 1);
    EXPECT_TRUE(menu[0].inDesign);

    // Data of a drag that is not under way is refused.
    const std::unique_ptr<QMimeData> data = orv::palette::MakeDragData(*entry);
    const int before = model.RecordCount();
    // The data is genuine but the process-wide drag state was not set, so the drop has to be
    // refused and leave the table alone.
    EXPECT_FALSE(road->DropOnView(*calculation->designView(), data.get(), 100, 100));
    EXPECT_EQ(model.RecordCount(), before);

    orv::palette::PaletteDrag& drag = orv::palette::paletteDrag();
    drag = {orv::palette::kComponentsFormat, *entry, true, true};
    ASSERT_TRUE(road->DropOnView(*calculation->designView(), data.get(), 100, 100));
    ASSERT_EQ(model.RecordCount(), before + 1);
    // The new component took the next slot, so the count from before the drop is its index.
    const ComponentRecord* placed = model.Record(before);
    EXPECT_EQ(placed->progId, kIncrementProgId);
    EXPECT_FALSE(placed->operatorView);
    EXPECT_EQ(model.selection, std::vector<std::int32_t>{std::int32_t(before)});
    // The drop clears the drag state, so the same data cannot be dropped twice. That is why the
    // state is filled in again before the next drop.
    EXPECT_FALSE(drag.dragging || drag.pending);
    EXPECT_FALSE(frame->pages()->context().placementPending);
    // A design-only block is refused on the operator view.
    drag = {orv::palette::kComponentsFormat, *entry, true, true};
    EXPECT_TRUE(road->DropOnView(*calculation->operateView(), data.get(), 50, 50));
    // The drop reported true, meaning that it was dealt with. The unchanged count is what shows
    // that nothing was placed.
    EXPECT_EQ(model.RecordCount(), before + 1);
}

TEST_F(RoadJoinsTest, AFailedSaveTellsTheUserAndKeepsTheProjectModified) {
    model.SetModified(true);
    // The parent folder does not exist, so the file cannot be created there.
    const auto blocked = root() / "no-such-folder" / "a.cvp";
    model.projectPath = blocked.string();
    prompts.texts.clear();
    EXPECT_FALSE(frame->files().OnFileSave());
    // The flag has to stay set after a failure, or the program could be closed without asking
    // about the unsaved changes.
    EXPECT_TRUE(model.modified);
    ASSERT_FALSE(prompts.texts.empty());
    EXPECT_NE(prompts.texts.back().find(blocked.string()), std::string::npos);
    // Keeps the number of messages so far, so the next failure can be held to exactly one more.
    const std::size_t told = prompts.texts.size();
    EXPECT_FALSE(road->SaveAs(blocked.string()));
    ASSERT_EQ(prompts.texts.size(), told + 1);
    EXPECT_NE(prompts.texts.back().find(blocked.string()), std::string::npos);
    EXPECT_TRUE(model.modified);
    // Untitled: Save is offered and goes through Save As.
    model.projectPath.clear();
    // The command states are worked out anew after the path was cleared; State would otherwise be
    // read from before the change.
    frame->commands().table().UpdateAll();
    EXPECT_TRUE(frame->commands().table().State(cmd::kSave).enabled);
}

TEST_F(RoadJoinsTest, AfterTheBackdropConfirmedAPageDeletionTheOtherPagesStayTabbedAtFullSize) {
    front(calculation);
    ASSERT_EQ(frame->mdiArea()->viewMode(), QMdiArea::TabbedView);
    prompts.texts.clear();
    // The close asks for confirmation, and the recording prompts answer OK, so the page is really
    // deleted.
    ASSERT_TRUE(calculation->close());
    ASSERT_EQ(prompts.texts.size(), 1u);  // the backdrop's question
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // as the program's event loop does
    // Gives the area time to lay out the remaining page before its size is compared.
    waitFor([] { return false; }, 200);
    ASSERT_EQ(model.pages.size(), 1u);
    EXPECT_EQ(frame->mdiArea()->subWindowList().size(), 1);
    EXPECT_TRUE(panel->isMaximized());
    EXPECT_EQ(frame->mdiArea()->activeSubWindow(), panel);
    // The page has to fill the area's viewport: an unmaximized window left over in the tab would
    // be smaller.
    EXPECT_EQ(panel->size(), frame->mdiArea()->viewport()->size());
}

TEST_F(RoadJoinsTest, TheFilterAndFormulaEventsReachTheVirtualChannelsAndADeletedCopyOrAClosedProjectLetsThemGo) {
    CVirtualChannels& channels = road->virtualChannels();
    // A made-up handle. The lists use it as the key of a user, so no window has to stand behind
    // it.
    const auto window = orv::win::HWND(4242);
    channels.addFormulaUser(window);
    ASSERT_EQ(channels.formulas.records().size(), 1u);
    orv::sink::ComponentEventSink* sink = road->sinks().sinkOf(panel->designView());
    ASSERT_NE(sink, nullptr);
    // The first value is the same handle as a number, which is how the event finds its record. The
    // text at the end is the new name of the channel.
    sink->handle(34000 + timer, EV_FormulaChannelParamChanged,
                 std::vector<Variant>{Variant(std::int32_t(4242)), Variant(std::int32_t(0)), Variant(0.0f),
                                      Variant("Давление")});
    EXPECT_EQ(channels.formulas.records()[0].name, "Давление");
    // A deleted copy goes from the list; a closed project takes them all.
    frame->pages()->context().virtualChannelRemoved("ORV.FormulaChannel.1", window);
    EXPECT_TRUE(channels.formulas.records().empty());
    // The formula list was emptied one by one above. The filter list gets its entry now, so what
    // empties it is the closing of the project.
    channels.addFilterUser(window);
    ASSERT_EQ(channels.filters.records().size(), 1u);
    frame->CloseProject();
    EXPECT_TRUE(channels.filters.records().empty());
}

TEST_F(RoadJoinsTest, AMissingIgnoreListIsLoggedOnceAndShownNever) {
    const auto scada = root() / "XDG_DATA_HOME" / "corvane" / "scada";
    // remove gives false for a file that was not there, so this also proves that the list existed
    // before the test took it away.
    ASSERT_TRUE(std::filesystem::remove(scada / "_IgnoreInfo.inf"));
    prompts.texts.clear();
    EXPECT_TRUE(road->LoadComponentLibrary());
    // The second load runs with the file still missing and has to succeed without a prompt as
    // well.
    EXPECT_TRUE(road->LoadComponentLibrary());
    EXPECT_TRUE(prompts.texts.empty()) << ::testing::PrintToString(prompts.texts);
    // The six entries are still there, so the missing list costs the palette nothing.
    EXPECT_EQ(road->MenuPalette().size(), 6u);
}

TEST_F(RoadJoinsTest, TheProjectTreeListsTheOpenProjectAndOpensWithRoomForIt) {
    QDockWidget* pane = frame->projectTreePane();
    // The tree is filled although its pane is not shown, so opening the pane later needs no
    // refresh.
    ASSERT_FALSE(pane->isVisible());
    // The load itself filled it.
    for (int i : {timer, timerTwin, sum, sumTwin}) EXPECT_EQ(treeItemsOf(*frame->projectView(), i), 1) << i;
    orv::win::PostMessage(frame->handle(), WM_ORV_REFRESH_PROJECT_TREE, 0, 0);
    orv::win::processPostedMessages();
    // Still one item for each record: a refresh replaces what the load had put in and does not add
    // to it.
    for (int i : {timer, timerTwin, sum, sumTwin}) EXPECT_EQ(treeItemsOf(*frame->projectView(), i), 1) << i;
    frame->commands().table().Execute(cmd::kProjectTreePane);
    // The pane gets its height from the layout some time after the command, so the test waits for
    // it and prints the last height when it fails.
    ASSERT_TRUE(waitFor([&] { return pane->isVisible() && pane->height() >= 120; }, 2000)) << pane->height();
}

TEST_F(RoadJoinsTest, ThePageMenusPasteFollowsTheClipboardFile) {
    const auto clipboard = root() / "XDG_DATA_HOME" / "corvane" / "scada" / "copy.xml";
    // Removed first, so a copy made earlier cannot enable the command. No failure is raised when
    // there is nothing to remove.
    std::filesystem::remove(clipboard);
    orv::pages::CBasic& view = *panel->designView();
    EXPECT_FALSE(view.CommandEnabled(orv::pages::command::kPaste));
    std::ofstream(clipboard) << "<CopyObjects/>";
    EXPECT_TRUE(view.CommandEnabled(orv::pages::command::kPaste));
    // Taken away again, so the file is gone before the fixture ends the program.
    std::filesystem::remove(clipboard);
}

TEST_F(RoadJoinsTest, TheGridSwitchAndThePageFitReachTheDesignViews) {
    orv::ribbon::CommandTable& table = frame->commands().table();
    // A static member shared by the design views, so it outlives a test. The second switch below
    // puts back what was found here.
    const bool before = orv::design::CCorvane2View::snapToGrid;
    table.Execute(cmd::kGridLinkage);
    table.UpdateAll();
    EXPECT_NE(orv::design::CCorvane2View::snapToGrid, before);
    table.Execute(cmd::kGridLinkage);
    table.UpdateAll();
    EXPECT_EQ(orv::design::CCorvane2View::snapToGrid, before);

    // "Автомасштаб" fits the page in front: every block of the page comes into sight.
    front(calculation);
    auto* design = dynamic_cast<orv::design::CCorvane2View*>(calculation->designView());
    ASSERT_NE(design, nullptr);
    design->OnMouseWheel(0, -120, 10, 10);  // zoomed out and away
    design->OnMouseWheel(0, -120, 10, 10);
    // A disabled command would leave the view zoomed out, where the blocks may be visible anyway,
    // so the state is checked before it is executed.
    ASSERT_TRUE(table.State(cmd::kAutoscale).enabled);
    table.Execute(cmd::kAutoscale);
    const orv::design::Camera camera = design->camera();
    const orv::design::RectF shown = camera.visible();
    for (int i : copiesOf(model, kIncrementProgId, false)) {
        const ModelRect& r = model.Record(i)->rect;
        // Two opposite corners inside the visible rectangle mean that the whole block is inside
        // it.
        EXPECT_TRUE(shown.contains({float(r.left), float(r.top)}) && shown.contains({float(r.right), float(r.bottom)}))
            << i;
    }
    // A view zoomed out far enough would show every block without fitting anything, so the zoom is
    // given a lower bound.
    EXPECT_GE(design->zoom(), 0.5f);
}

// Ten classes of ten groups of the palette, by deliverable and ProgID.
struct IconClass {
    const char* group;
    // The library's name without prefix and suffix: "OrvSum" is loaded from libOrvSum.so. It also
    // serves as the title of the palette entry.
    const char* deliverable;
    // The key by which the palette entry is found again after the program has read the
    // description.
    const char* progId;
};
// The position in this table decides where a box is placed on the page, in two rows of five.
constexpr IconClass kTenGroups[] = {
    {"logic", "OrvSum", "ORV.Sum.1"},
    {"indicators", "OrvGauge", "ORV.OrvGaugeCtrl.1"},
    {"controls", "OrvChanField", "ORV.ChanField.1"},
    {"plots", "OrvMultiOsc", "ORV.MultiOsc.1"},
    {"meters", "OrvVoltmetrDC", "ORV.VoltmetrDC.1"},
    {"arrays", "OrvArrayAnalyzerSum", "ORV.ArrayAnalyzerCtrlSum.1"},
    {"analysis", "OrvSpectr", "ORV.SpectrMultiOct.1"},
    {"generators", "OrvGenerator", "ORV.GeneratorSinus.1"},
    {"detectors", "OrvPeak", "ORV.Peak.1"},
    {"scripting", "OrvVariableList", "ORV.VariableList.1"},
};

// Whether the images all differ from each other.
bool AllDifferent(const std::vector<QImage>& images) {
    // Compares each pair once, which makes 45 comparisons for ten images. Images of different size
    // count as different, so the callers cut theirs in one way.
    for (std::size_t a = 0; a < images.size(); ++a)
        for (std::size_t b = a + 1; b < images.size(); ++b)
            if (images[a] == images[b]) return false;
    return true;
}

TEST_F(MainRoadTest, TenClassesOfTenGroupsShowTenIconsOnTheDesignPageAndInThePageMenu) {
    std::string error;
    std::vector<orv::libinfo::ComponentEntry> entries;
    for (const IconClass& c : kTenGroups) {
        // These classes go beyond what the fixture registers. Registering one again does no harm
        // here, as the call only has to succeed.
        ASSERT_TRUE(registerLibrary(std::string(COMPONENT_DIR) + "/lib" + c.deliverable + ".so", error)) << error;
        entries.push_back({c.group, c.deliverable, c.progId, false, {}});
    }
    ASSERT_TRUE(orv::libinfo::WriteDescription(entries, root() / "XDG_DATA_HOME" / "corvane" / "scada", &error))
        << error;
    CCommon model;
    auto app = start(model, writeDemo());
    ASSERT_TRUE(app);
    orv::win::processPostedMessages();
    ASSERT_FALSE(model.pages.empty());
    auto* design = dynamic_cast<orv::design::CCorvane2View*>(app->frame()->pages()->frame(0)->designView());
    ASSERT_NE(design, nullptr);
    // Room for two rows of five boxes.
    app->frame()->resize(1800, 1200);
    app->frame()->mdiArea()->setActiveSubWindow(app->frame()->pages()->frame(0));
    // Lets the resize and the change of page take effect, so the view has its final size before it
    // is drawn.
    QApplication::processEvents();
    ASSERT_TRUE(design->hasRenderer());

    // Each class placed from the palette, side by side on an empty stretch of the page.
    orv::palette::CClassView& palette = *app->frame()->paletteView();
    std::vector<int> placed;
    for (std::size_t i = 0; i < std::size(kTenGroups); ++i) {
        const PaletteEntry* entry = nullptr;
        // EntryAt gives null past the last entry, which ends the loop without knowing the size of
        // the palette.
        for (int e = 0; palette.EntryAt(e); ++e)
            if (palette.EntryAt(e)->progId == kTenGroups[i].progId) entry = palette.EntryAt(e);
        ASSERT_NE(entry, nullptr) << kTenGroups[i].progId;
        orv::palette::paletteDrag() = {orv::palette::kComponentsFormat, *entry, true, true};
        const auto data = orv::palette::MakeDragData(*entry);
        const int before = model.RecordCount();
        // Five boxes in a row, 130 apart, and rows 300 apart: entry 0 goes to (40, 220), entry 4
        // to (560, 220), entry 5 to (40, 520) and entry 9 to (560, 520).
        ASSERT_TRUE(road->DropOnView(*design, data.get(), 40 + 130 * int(i % 5), 220 + 300 * int(i / 5)));
        ASSERT_EQ(model.RecordCount(), before + 1) << kTenGroups[i].progId;
        placed.push_back(before);
    }
    // The last dropped box is still selected. Clearing that keeps selection marks out of the
    // picture, so a difference comes from the icons.
    model.ClearSelection();
    design->Render(true);
    QWidget* surface = design->renderer()->widget();
    ASSERT_NE(surface, nullptr);
    // One pixel format for the picture, so the pieces cut from it compare by colour.
    const QImage shot = surface->grab().toImage().convertToFormat(QImage::Format_RGB32);

    // The icon of each placed box, cut out of the picture where the scene put it.
    const orv::design::DrawList& list = design->renderer()->frame();
    const orv::design::Camera& camera = design->renderer()->camera();
    // Picture pixels per widget unit: a surface 900 wide grabbed at 1800 gives 2. Scene positions
    // are in widget units and have to be scaled by it.
    const qreal ratio = shot.width() / qreal(surface->width());
    std::vector<QImage> onPage;
    for (int index : placed) {
        // The scene numbers its shapes by record, a thousand to each, so the image of record 12 is
        // looked up under 12000.
        const auto icons = list.find(orv::design::Shape::Image, index * 1000);
        ASSERT_EQ(icons.size(), 1u) << model.Record(index)->progId;
        const orv::design::PointF corner = camera.toWindow(list.point(*icons.front(), 0));
        // An icon is 32 units wide in the scene. At zoom 1 and a ratio of 2 it covers 64 pixels.
        const int side = int(32 * camera.zoom * ratio);
        // The point is the lower left corner of the icon, so the side is taken off to get the top:
        // a corner at y = 300 with a side of 32 gives a cut from 268 to 300.
        const QRect cut(int(corner.x * ratio), int(corner.y * ratio) - side, side, side);
        // QImage::copy fills the part outside the picture with blank pixels, so a box out of sight
        // has to fail here and not be compared as an icon.
        ASSERT_TRUE(shot.rect().contains(cut)) << model.Record(index)->progId;
        onPage.push_back(shot.copy(cut));
        // A piece of plain background or an icon that was not drawn would be grey throughout.
        EXPECT_FALSE(onPage.back().allGray()) << model.Record(index)->progId;
    }
    EXPECT_TRUE(AllDifferent(onPage));

    // The page menu offers each class under its group with its icon: the
    // icon column of its row differs from every other class's.
    const orv::pages::ContextMenu pageMenu = design->BuildPageMenu({10, 10});
    QMenu menu;
    orv::pages::FillMenu(menu, pageMenu);
    std::vector<QImage> inMenu;
    // The palette sits two levels down: an entry of the page menu opens the groups, and a group
    // opens its classes. Entries without a submenu are passed over.
    for (QAction* groups : menu.actions()) {
        if (!groups->menu()) continue;
        for (QAction* group : groups->menu()->actions()) {
            QMenu* popup = group->menu();
            if (!popup) continue;
            // The popup is never shown, so its style and size are settled by hand; the row
            // geometry read below depends on it.
            popup->ensurePolished();
            popup->adjustSize();
            const QImage drawn = popup->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const qreal scale = drawn.width() / qreal(popup->width());
            for (QAction* a : popup->actions()) {
                const int id = a->data().toInt();
                // Keeps the commands from kPaletteFirst up to, but not including, kPageFirst,
                // which are the palette's. Separators and other commands would add rows that are
                // not classes.
                if (id < orv::pages::command::kPaletteFirst || id >= orv::pages::command::kPageFirst) continue;
                const QRect row = popup->actionGeometry(a);
                // Takes the left 26 units of the row over its full height, scaled to the picture's
                // pixels. The text begins further right, so a difference in the names cannot pass
                // for one in the icons.
                const QRect iconColumn(int(row.left() * scale), int(row.top() * scale), int(26 * scale),
                                       int(row.height() * scale));
                inMenu.push_back(drawn.copy(iconColumn));
            }
        }
    }
    // One row for each class, which also shows that the walk through the submenus missed none and
    // met none twice.
    ASSERT_EQ(inMenu.size(), std::size(kTenGroups));
    EXPECT_TRUE(AllDifferent(inMenu));
    app->ExitInstance();
}

}  // namespace
}  // namespace orv::frame

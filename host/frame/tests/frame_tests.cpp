#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QTemporaryDir>
#include <QThread>

#include <dlfcn.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "host/app/application.h"
#include "host/compile/payload.h"
#include "host/frame/demoproject.h"
#include "host/frame/mainroad.h"
#include "host/pages/childframe.h"
#include "host/pages/pagearea.h"
#include "host/panes/watchview.h"
#include "host/persistence/projectwriter.h"
#include "platform/dataserver/process_stand.h"
#include "platform/dataserver/stand.h"
#include "platform/win/window.h"

namespace orv::frame {
namespace {

using orv::com::Variant;

class RecordingPrompts : public PromptService {
public:
    int show(orv::win::HWND, const std::string& text, const std::string&, unsigned) override {
        texts.push_back(text);
        return kIdOk;
    }
    std::vector<std::string> texts;
};

[[maybe_unused]] bool registerLibrary(const std::string& file, std::string& error) {
    void* library = dlopen(file.c_str(), RTLD_NOW);
    if (!library) {
        error = dlerror();
        return false;
    }
    auto reg = reinterpret_cast<orv::com::HRESULT (*)()>(dlsym(library, "DllRegisterServer"));
    if (!reg || reg() != orv::com::S_OK) {
        error = file + ": not registered";
        return false;
    }
    return true;
}

std::string readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the event loop until cond holds or ms of real time have passed.
template <class Cond>
bool waitFor(Cond cond, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        orv::win::processPostedMessages();
        if (cond()) return true;
        QThread::msleep(5);
    }
    return cond();
}

// The design copies (or operator copies) of a class, in table order.
std::vector<int> copiesOf(CCommon& model, const std::string& progId, bool operatorCopies) {
    std::vector<int> found;
    for (int i = 0; i < model.RecordCount(); ++i) {
        const ComponentRecord* r = model.Record(i);
        if (r && !r->isLink && r->progId == progId && r->operatorView == operatorCopies) found.push_back(i);
    }
    return found;
}

int linkCount(CCommon& model) {
    int links = 0;
    for (int i = 0; i < model.RecordCount(); ++i)
        if (const ComponentRecord* r = model.Record(i); r && r->isLink && !r->link.pending) ++links;
    return links;
}

float floatProperty(CCommon& model, int index, const char* member) {
    ComponentRecord* r = model.Record(index);
    if (!r || !r->control) return -1.0f;
    Variant v;
    if (r->control->getProperty(r->control->idOfName(member), v) != orv::com::S_OK) return -1.0f;
    return v.to<float>().value_or(-1.0f);
}

// The file without the GUIDs a load and save renew: the ProjectGUID, and
// the links' own GUIDs (a loaded link is made afresh under a new one).
std::string withoutRenewedGuids(const std::string& text) {
    return std::regex_replace(text, std::regex("(ProjectGUID|ownGUID)=\"[^\"]*\""), "$1=\"\"");
}

class MainRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef COMPONENT_DIR
        GTEST_SKIP() << "the logic component libraries are not part of this build";
#else
        ASSERT_TRUE(home.isValid());
        for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"})
            setenv(var, (root() / var).c_str(), 1);
        std::string error;
        for (const char* lib : {SRV_LIBRARY, UNIT_LIBRARY, PATH_LIBRARY, LOG_LIBRARY})
            ASSERT_TRUE(registerLibrary(lib, error)) << error;
        for (const char* block : {"OrvTimer", "OrvIncrement", "ORVConst", "OrvSum", "OrvComparison", "OrvFloatToStr"})
            ASSERT_TRUE(registerLibrary(std::string(COMPONENT_DIR) + "/lib" + block + ".so", error)) << error;
        stand = orv::dataserver::Stand::create();
        ASSERT_TRUE(stand);
        orv::dataserver::setProcessStand(stand);
        orv::shell::HostFolders::process() = {};
#endif
    }
    void TearDown() override {
        orv::win::processPostedMessages();
        orv::dataserver::setProcessStand(nullptr);
    }
    std::filesystem::path root() const { return home.path().toStdString(); }

    // The demo built through the model and written by the project writer.
    std::filesystem::path writeDemo(DemoProject* built = nullptr) {
        const auto file = root() / "demo.cvp";
        CCommon model;
        {
            orv::pages::PageArea pages(model, nullptr);
            PageSinks sinks(model, nullptr);
            const DemoProject d = BuildDemoProject(model, pages, &sinks);
            EXPECT_TRUE(d.ok()) << d.error;
            if (built) *built = d;
            ProjectWriter writer(model);
            EXPECT_TRUE(writer.SaveProject(file.string()));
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
        auto app = std::make_unique<orv::app::CCorvane2App>(model, prompts, program,
                                                            std::vector<std::string>{file.string()});
        EXPECT_TRUE(app->DetectStartMode());
        if (!app->InitInstance()) return nullptr;
        orv::app::CCorvaneFrame* frame = app->frame();
        // The program installs the road as it builds the frame; a second install keeps that one.
        MainRoad* installed = FindMainRoad(*frame);
        road = InstallMainRoad(*frame, model, {&frame->loader(), &frame->runCommand(), &prompts, {}});
        EXPECT_NE(installed, nullptr) << "the program did not install the main road";
        EXPECT_EQ(road, installed);
        EXPECT_EQ(FindMainRoad(*frame), road);
        return app;
    }

    QTemporaryDir home;
    std::shared_ptr<orv::dataserver::Stand> stand;
    RecordingPrompts prompts;
    MainRoad* road = nullptr;
};

// A view as the sinks' tests see it.
struct PlainSinkView : orv::sink::SinkView {
    PageView* view = nullptr;
    PageView* pageView() override { return view; }
};

TEST(PageSinks, PagesGetTheirSinksAsTheyJoinTheAreaAndLoseThemAsTheyGo) {
    CCommon model;
    QMdiArea area;
    orv::pages::PageArea pages(model, &area);
    PageSinks sinks(model, nullptr);
    sinks.WatchArea(&area);
    const int first = pages.AddPage("Первая");
    const int second = pages.AddPage("Вторая", false);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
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
    EXPECT_EQ(sinks.count(), 0u);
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
    operate->setEventSink(&ownSink);
    orv::sink::SinkHost host;
    {
        PageSinks sinks(model, &host);
        sinks.AttachAllPages();
        EXPECT_EQ(operate->eventSink(), &ownSink);
        EXPECT_EQ(sinks.sinkOf(operate), &ownSink);
        ASSERT_NE(sinks.sinkOf(design), nullptr);
        EXPECT_NE(sinks.sinkOf(design), &ownSink);
        EXPECT_EQ(design->eventSink(), sinks.sinkOf(design));
    }
    // The views outlive the sinks: the given one is taken back, the own one stays.
    EXPECT_EQ(operate->eventSink(), &ownSink);
    EXPECT_EQ(dynamic_cast<orv::sink::ComponentEventSink*>(design->eventSink()), nullptr);
    operate->setEventSink(nullptr);
    pages.DeleteAllPages();
}

TEST_F(MainRoadTest, DemoIsPlacedAndLinkedThroughTheModel) {
    CCommon model;
    orv::pages::PageArea pages(model, nullptr);
    PageSinks sinks(model, nullptr);
    const DemoProject d = BuildDemoProject(model, pages, &sinks);
    ASSERT_TRUE(d.ok()) << d.error;
    ASSERT_EQ(model.pages.size(), 2u);
    EXPECT_EQ(sinks.count(), 4u);  // two views on each page
    EXPECT_EQ(d.links, 6);
    EXPECT_EQ(linkCount(model), 6);

    // Components declared their pins into the model through the views' sinks.
    for (int index : {d.timer, d.increment, d.sum, d.comparison, d.text}) {
        const ComponentRecord* r = model.Record(index);
        ASSERT_NE(r, nullptr);
        EXPECT_FALSE(r->pins.empty()) << r->progId;
    }
    const PinRecord* out = model.Record(d.sum)->pin(3);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(out->declared);
    EXPECT_TRUE(out->connected);

    // The operator panel's classes have twins on the operator page; the blocks do not.
    for (int index : {d.timer, d.sum, d.comparison, d.text}) {
        const int twin = model.FindTwinIndex(index);
        ASSERT_GE(twin, 0) << model.Record(index)->progId;
        EXPECT_TRUE(model.Record(twin)->operatorView);
        EXPECT_EQ(model.Record(twin)->guid, model.Record(index)->guid);
        EXPECT_EQ(model.Record(twin)->view, model.pages[std::size_t(d.panelPage)].operatorView);
    }
    for (int index : {d.increment, d.addend, d.threshold}) EXPECT_LT(model.FindTwinIndex(index), 0);

    // The settings the demo gives went to the components and to their twins.
    EXPECT_FLOAT_EQ(floatProperty(model, d.timer, "timer"), kDemoPeriod);
    EXPECT_FLOAT_EQ(floatProperty(model, model.FindTwinIndex(d.timer), "timer"), kDemoPeriod);
    EXPECT_FLOAT_EQ(floatProperty(model, d.increment, "Step"), 1.0f);
    EXPECT_FLOAT_EQ(floatProperty(model, d.threshold, "Value"), kDemoThreshold);

    // An unknown class and an incompatible pair of pins are refused.
    EXPECT_EQ(PlaceComponent(model, d.calculationPage, "ORV.NoSuchThing.1", false, 10, 10), -1);
    const int before = model.RecordCount();
    EXPECT_FALSE(LinkPins(model, d.text, 2, d.increment, 2));  // text output into a pulse input
    EXPECT_EQ(linkCount(model), 6);
    for (int i = before; i < model.RecordCount(); ++i) EXPECT_FALSE(model.Record(i)) << "half-made link " << i;
    pages.DeleteAllPages();
}

TEST_F(MainRoadTest, TheProgramOpensRunsWatchesStopsAndSavesTheDemo) {
    DemoProject built;
    const auto file = writeDemo(&built);
    ASSERT_TRUE(built.ok());
    const std::string written = readBytes(file);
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
    for (int page : {0, 1}) EXPECT_TRUE(frame->pages()->frame(page)->isVisible()) << page;
    EXPECT_EQ(road->sinks().count(), 4u);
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
    EXPECT_EQ(linkCount(model), 6);
    const int sum = sums[0], increment = increments[0], comparison = comparisons[0], text = texts[0];
    ASSERT_NE(model.Record(sum)->pin(3), nullptr);
    EXPECT_TRUE(model.Record(sum)->pin(3)->declared);
    EXPECT_TRUE(model.Record(sum)->watched);
    EXPECT_FLOAT_EQ(floatProperty(model, increment, "Step"), 1.0f);

    // Run: the timer drives the count, the sum follows it, the comparison
    // turns to 1 once the sum reaches the threshold, the text shows the sum.
    road->RunStop();
    ASSERT_TRUE(model.running);
    EXPECT_EQ(frame->pages()->frame(0)->kind(), orv::pages::CChildFrame::kOperate);
    ASSERT_TRUE(waitFor([&] { return floatProperty(model, increment, "Value") >= 1.0f; }, 10000))
        << "the count never moved";
    ASSERT_TRUE(waitFor([&] { return floatProperty(model, comparison, "First") >= kDemoThreshold; }, 15000));
    ASSERT_TRUE(waitFor([&] { return floatProperty(model, comparison, "First") >= kDemoThreshold + 1.0f; }, 5000));
    const float count = floatProperty(model, increment, "Value");
    EXPECT_GE(floatProperty(model, sum, "First"), 1.0f);
    EXPECT_FLOAT_EQ(floatProperty(model, sum, "Second"), kDemoAddend);
    // The watched sum's echoes reached its pin and the watch pane.
    ASSERT_TRUE(waitFor([&] { return model.Record(sum)->pin(3)->floatValue >= kDemoAddend + 1.0f; }, 5000));
    EXPECT_NE(frame->watchView()->FindRow(sum), orv::treelist::HTREEITEM(0));
    ASSERT_TRUE(waitFor([&] { return !model.Record(text)->pin(2)->textValue.empty(); }, 5000));
    EXPECT_GE(std::stof(model.Record(text)->pin(2)->textValue), kDemoAddend + 1.0f);
    EXPECT_GE(count, 1.0f);

    // Stop: the count stands still.
    road->RunStop();
    EXPECT_FALSE(model.running);
    EXPECT_EQ(frame->pages()->frame(0)->kind(), orv::pages::CChildFrame::kDesign);
    const float stopped = floatProperty(model, increment, "Value");
    waitFor([] { return false; }, 3 * int(kDemoPeriod * 1000));
    EXPECT_FLOAT_EQ(floatProperty(model, increment, "Value"), stopped);

    // Saved under a new name and opened again: the same project, and a save
    // of the reopened project gives the same file.
    const auto copy = root() / "demo-copy.cvp";
    ASSERT_TRUE(road->SaveAs(copy.string()));
    EXPECT_EQ(model.projectPath, copy.string());
    ASSERT_TRUE(road->Open(copy.string()));
    EXPECT_EQ(model.pages.size(), 2u);
    EXPECT_EQ(linkCount(model), 6);
    const auto again = root() / "demo-again.cvp";
    ASSERT_TRUE(road->SaveAs(again.string()));
    ASSERT_TRUE(road->Open(again.string()));
    const auto third = root() / "demo-third.cvp";
    ASSERT_TRUE(road->SaveAs(third.string()));
    EXPECT_EQ(withoutRenewedGuids(readBytes(third)), withoutRenewedGuids(readBytes(again)));
    EXPECT_TRUE(prompts.texts.empty()) << ::testing::PrintToString(prompts.texts);

    // A file that is not there is reported.
    const auto missing = root() / "missing.cvp";
    EXPECT_FALSE(road->Open(missing.string()));
    ASSERT_EQ(prompts.texts.size(), 1u);
    EXPECT_NE(prompts.texts[0].find(missing.string()), std::string::npos);
    app->ExitInstance();
}

}  // namespace
}  // namespace orv::frame

// The detector base: the calculation worker, the block clock, the decade
// menu, and a detector of the test's own for the Server control, the channel
// binding and the face.
#include <QMenu>

#include <atomic>
#include <cstring>

#include "components/detectors/common/calc_thread.h"
#include "components/detectors/common/detector.h"
#include "components/detectors/tests/detectortest.h"
#include "framework/testing/dialogs.h"
#include "framework/testing/render.h"
#include "framework/testing/testcontainer.h"

using namespace detectors_test;
using namespace orv::detectors;
using namespace orv::proto;

namespace {

// A window that keeps the calculation messages it gets.
struct Owner : orv::win::Window {
    // The name is held as a std::string, so a record stays readable after the message that brought
    // it has been handled.
    struct Got {
        unsigned message;
        int result;
        std::string name;
    };
    std::vector<Got> got;
    Owner() { create(0, {0, 0, 10, 10}, 0); }
    orv::win::LRESULT defaultHandler(orv::win::UINT message, orv::win::WPARAM wParam,
                                     orv::win::LPARAM lParam) override {
        // The result travels in wParam and is cast back to the signed CalcResult, so -7 is
        // recorded as -7. A null lParam becomes an empty name. Recorded messages still go on to
        // the base handler.
        if (message == WM_ORV_CALC_DONE || message == WM_ORV_CALC_FAILED)
            got.push_back({message, CalcResult(wParam), lParam ? reinterpret_cast<const char*>(lParam) : ""});
        return orv::win::Window::defaultHandler(message, wParam, lParam);
    }
};

// A calculation the tests can steer. Run executes on the worker thread while the test thread reads
// and sets the fields, hence the atomics; the cancel pointer itself is plain and has to be set
// before the worker starts.
struct Calc {
    std::atomic<int> result{0};
    std::atomic<int> runs{0};
    // Runs until the worker's cancel flag is raised (when it is given).
    const std::atomic<bool>* cancel = nullptr;
    // Tells the test that a run is really in progress, which the run count of a finished
    // calculation could not.
    std::atomic<bool> started{false};
    // With no cancel flag the loop is skipped and Run returns at once. The result is read only
    // after the loop, so it is the value current when the run ends.
    static int Run(void* p) {
        auto* c = static_cast<Calc*>(p);
        ++c->runs;
        c->started = true;
        while (c->cancel && !c->cancel->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return c->result;
    }
};

// The result's sign selects the message: 0 and 3 arrive as done, -7 as failed, and the failed one
// carries the thread's name. Each new result is set only after the previous message has come in,
// so no earlier run can pick it up.
TEST(CalcThread, PostsEachRunsResultToItsOwner) {
    Owner owner;
    Calc calc;
    CThreadCalc thread;
    ASSERT_TRUE(thread.Create("Поток Calc", owner.handle(), &Calc::Run, &calc));
    EXPECT_FALSE(thread.Create("Поток Calc", owner.handle(), &Calc::Run, &calc));  // one thread an object
    thread.Start();
    ASSERT_TRUE(WaitFor([&] { return owner.got.size() == 1; }));
    EXPECT_EQ(owner.got[0].message, WM_ORV_CALC_DONE);
    EXPECT_EQ(owner.got[0].result, 0);
    EXPECT_EQ(owner.got[0].name, "");
    calc.result = -7;
    thread.Start();
    ASSERT_TRUE(WaitFor([&] { return owner.got.size() == 2; }));
    EXPECT_EQ(owner.got[1].message, WM_ORV_CALC_FAILED);
    EXPECT_EQ(owner.got[1].result, -7);
    EXPECT_EQ(owner.got[1].name, "Поток Calc");
    // A positive result is a done one too.
    calc.result = 3;
    thread.Start();
    ASSERT_TRUE(WaitFor([&] { return owner.got.size() == 3; }));
    EXPECT_EQ(owner.got[2].message, WM_ORV_CALC_DONE);
    EXPECT_EQ(owner.got[2].result, 3);
    // The message can be handled before the worker has gone back to waiting, so idleness is
    // awaited separately before Stop.
    EXPECT_TRUE(WaitFor([&] { return thread.IsIdle(); }));
    EXPECT_EQ(thread.Stop(), 0);
    EXPECT_EQ(thread.Stop(), 1);  // ended already
    thread.Start();               // nothing: the thread has ended
    EXPECT_EQ(calc.runs, 3);
}

TEST(CalcThread, TwoStartsRunTwice) {
    Owner owner;
    Calc calc;
    {
        CThreadCalc thread;
        ASSERT_TRUE(thread.Create("Поток Calc", owner.handle(), &Calc::Run, &calc));
        thread.Start();
        // The second Start may come while the first run is still going; it must neither be lost
        // nor merged, so two messages are expected.
        thread.Start();
        ASSERT_TRUE(WaitFor([&] { return owner.got.size() == 2; }));
        EXPECT_TRUE(WaitFor([&] { return thread.IsIdle(); }));
    }  // an idle worker is joined by the destructor
    EXPECT_EQ(calc.runs, 2);
}

TEST(CalcThread, WithoutACallbackNothingStarts) {
    Owner owner;
    CThreadCalc thread;
    EXPECT_FALSE(thread.Create("Поток Calc", owner.handle(), nullptr, nullptr));
    thread.Start();
    EXPECT_EQ(thread.Stop(), 1);
    // Delivers whatever might be queued first; without this an unwanted message would go unnoticed
    // and the check below would pass anyway.
    orv::win::processPostedMessages();
    EXPECT_TRUE(owner.got.empty());
    // Without a window the runs happen and nothing is posted.
    Calc calc;
    CThreadCalc quiet;
    ASSERT_TRUE(quiet.Create("Поток Calc", 0, &Calc::Run, &calc));
    quiet.Start();
    // The count rises at the start of Run, so it shows only that the run began; IsIdle shows that
    // it is over.
    EXPECT_TRUE(WaitFor([&] { return calc.runs == 1 && quiet.IsIdle(); }));
}

TEST(CalcThread, StopWaitsForARunToHeedTheCancelFlag) {
    // The worker is never killed: Stop raises the flag and joins, and the
    // run in progress ends by itself, its result still posted.
    Owner owner;
    Calc calc;
    calc.result = -4;
    // Held by pointer so that the worker can be destroyed before the posted result is handled; the
    // message has to arrive all the same.
    auto thread = std::make_unique<CThreadCalc>();
    // Run must see the flag from its first pass, otherwise it would return at once and the worker
    // might already be idle at the check below.
    calc.cancel = &thread->CancelFlag();
    ASSERT_TRUE(thread->Create("Поток Calc", owner.handle(), &Calc::Run, &calc));
    thread->Start();
    // Makes sure Stop meets a run in progress rather than one that has not begun.
    ASSERT_TRUE(WaitFor([&] { return calc.started.load(); }));
    EXPECT_FALSE(thread->IsIdle());
    EXPECT_EQ(thread->Stop(), 0);
    EXPECT_FALSE(thread->IsAlive());
    thread.reset();
    ASSERT_TRUE(WaitFor([&] { return owner.got.size() == 1; }));
    EXPECT_EQ(owner.got[0].result, -4);
}

TEST(BlockClock, StartsOneBlockAfterTheRoundedTimeAndWaitsForEveryChannel) {
    BlockClock clock(0.5);
    const double now[] = {12.34, 12.5, 13.0};
    ASSERT_TRUE(clock.Start(now));
    // 12.34 rounds to 12.3, and one block of 0.5 gives 12.8.
    EXPECT_NEAR(clock.ReadTime(), 12.8, 1e-12);
    EXPECT_FALSE(clock.Due(now));  // one channel behind the read time
    // A channel exactly at the read time counts as having reached it.
    const double later[] = {12.8, 12.81, 13.0};
    EXPECT_TRUE(clock.Due(later));
    // Moves the read time on by one block, 12.8 + 0.5 = 13.3, which even the channel at 13.0 has
    // not reached.
    clock.Advance();
    EXPECT_NEAR(clock.ReadTime(), 13.3, 1e-12);
    EXPECT_FALSE(clock.Due(later));
    struct Case {
        double now, block, read;
    };
    // Rounding is to the nearest tenth: 12.35 goes up to 12.4 and gives 12.9, while 99.96 becomes
    // 100.0 and gives 100.25.
    for (const Case& c : {Case{12.35, 0.5, 12.9}, Case{0.0, 0.5, 0.5}, Case{99.96, 0.25, 100.25}}) {
        BlockClock k(c.block);
        const double t[] = {c.now};
        ASSERT_TRUE(k.Start(t));
        EXPECT_NEAR(k.ReadTime(), c.read, 1e-9) << c.now;
    }
    // No Server window (-101), no channel or no time: no start.
    BlockClock k(0.5);
    // One channel without a time is enough to refuse the start, although the other has a valid
    // 5.0.
    const double none[] = {5.0, -101.0};
    const double nan[] = {NAN};
    EXPECT_FALSE(k.Start(none));
    EXPECT_FALSE(k.Start(nan));
    EXPECT_FALSE(k.Start({}));
    EXPECT_FALSE(k.Due({}));
    EXPECT_EQ(k.BlockLength(100), 50);
    // 25 samples a second for 0.5 s is 12.5, which gives 12 whole samples.
    EXPECT_EQ(k.BlockLength(25), 12);
}

TEST(DecadeMenu, RatesAfterDecimation) {
    // Each entry is a tenth of the one before. The number is padded to five characters, so 25.0
    // and 2.50 get a leading space and 250.0 does not.
    EXPECT_EQ(DecadeMenuTexts(25000),
              (std::vector<std::string>{" 25.0 кГц", " 2.50 кГц", "250.0 Гц", "25.00 Гц", "2.500 Гц"}));
    // A negative rate is formatted like any other: -101 / 1000 shows as -0.1.
    EXPECT_EQ(DecadeMenuTexts(-101)[0], " -0.1 кГц");
}

// ---- a detector of the test's own ----------------------------------------------------

constexpr orv::kit::PinSpec kPins[] = {
    {.id = 1, .name = "Канал X", .comment = "", .x = 0, .y = 0.25f, .direction = PIN_INPUT, .type = IN_POLYSIGNAL,
     .value = VALUE_INT},
    {.id = 2, .name = "Канал Y", .comment = "", .x = 0, .y = 0.5f, .direction = PIN_INPUT, .type = IN_POLYSIGNAL,
     .value = VALUE_INT},
    {.id = 3, .name = "Канал Z", .comment = "", .x = 0, .y = 0.75f, .direction = PIN_INPUT, .type = IN_POLYSIGNAL,
     .value = VALUE_INT}};
constexpr orv::kit::Shape kShape{.displayName = "Детектор",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 120,
                                 .pins = kPins,
                                 .serverClient = true};

// Channels start at -7, which differs from the -1 of a failed binding, so a pin that was never
// bound can be told apart.
struct TestDetector : CDetectorBase {
    TestDetector() : CDetectorBase(kShape, 1700) {}
    int channel[3] = {-7, -7, -7};
    std::int32_t RefreshData(std::int32_t, std::int32_t pinId, const std::string& text, std::int32_t,
                             std::int32_t) override {
        // Pin ids count from 1 and the array from 0; other pins are ignored.
        if (pinId >= 1 && pinId <= 3) channel[pinId - 1] = BindChannel(text);
        return 0;
    }
};

// The host is declared first because the written channels keep a reference to it; members are
// destroyed in reverse order, so it outlives them.
struct Placed {
    StandHost host{kStand};
    WrittenChannels written{host};
    orv::testing::TestContainer page{true};
    orv::com::Ref<TestDetector> detector = orv::com::makeRef<TestDetector>();
    // Stays -1 until the detector is placed; a negative index tells the destructor there is
    // nothing to close.
    int index = -1;
    Placed() {
        for (const char* name : {"X", "Y", "Z"}) written.add(name, 100);
        host.serve(page);
        index = page.add(orv::com::Ref<COleControl>(detector.get()));
        host.pushLists();
    }
    ~Placed() {
        if (index >= 0) page.close(index);
    }
    void bind(int pin, const std::string& text) { detector->RefreshData(0, pin, text, 0, VALUE_TEXT); }
};

TEST(DetectorBase, MakesItsServerControlAndBindsChannelsByName) {
    Placed p;
    ASSERT_TRUE(p.host.ok()) << p.host.error();
    ASSERT_GE(p.index, 0);
    const auto srv = orv::win::GetDlgItem(p.detector->handle(), 1700);
    ASSERT_NE(srv, 0u);
    EXPECT_EQ(orv::win::FromHandle(srv)->text(), "SRV");
    EXPECT_EQ(p.detector->Server().GetSafeHwnd(), srv);
    EXPECT_EQ(p.detector->Server().Connect(), 0);
    struct Case {
        int pin;
        std::string text;
        int position;
    };
    // The first non-empty part between semicolons names the channel, whatever its case: "y;Фон"
    // binds Y and ";Z;" binds Z. Unknown names, empty text and bare separators give -1, also on a
    // pin that was bound before.
    for (const Case& c : {Case{1, "X", p.host.position("X")}, Case{2, "y;Фон", p.host.position("Y")},
                          Case{3, ";Z;", p.host.position("Z")}, Case{1, "Фон", p.host.position("Фон")},
                          Case{2, "Нет такого", -1}, Case{3, "", -1}, Case{1, ";;", -1}}) {
        p.bind(c.pin, c.text);
        EXPECT_EQ(p.detector->channel[c.pin - 1], c.position) << c.text;
    }
    // Without this, a missing channel would have matched a failed binding above, -1 against -1.
    EXPECT_GE(p.host.position("Z"), 0);
    // The position is the Server's channel number.
    EXPECT_EQ(p.detector->Server().Frequency(p.host.position("Z")), 100.0f);
}

TEST(DetectorBase, CurrentTimesFollowTheWrittenChannels) {
    Placed p;
    // Placed ignores the results of add, so a refused channel shows up here.
    ASSERT_EQ(p.written.size(), 3u);
    const int channels[] = {p.host.position("X"), p.host.position("Y"), p.host.position("Z")};
    // At 100 samples a second the last of 1234 samples has index 1233, hence the time 12.33 below;
    // the other channels end at 12.89 and 12.99.
    ASSERT_EQ(p.written.putFrom(0, 0, std::vector<float>(1234, 1.0f)), 0);
    ASSERT_EQ(p.written.putFrom(1, 0, std::vector<float>(1290, 1.0f)), 0);
    ASSERT_EQ(p.written.putFrom(2, 0, std::vector<float>(1300, 1.0f)), 0);
    const auto times = p.detector->CurrentTimes(channels);
    ASSERT_EQ(times.size(), 3u);
    EXPECT_NEAR(times[0], 12.33, 1e-9);
    BlockClock clock(0.5);
    ASSERT_TRUE(clock.Start(times));
    EXPECT_NEAR(clock.ReadTime(), 12.8, 1e-9);
    EXPECT_FALSE(clock.Due(times));
    // Samples 1234 to 1283 bring the slowest channel to 12.83, past the read time of 12.8.
    ASSERT_EQ(p.written.putFrom(0, 1234, std::vector<float>(50, 1.0f)), 0);
    EXPECT_TRUE(clock.Due(p.detector->CurrentTimes(channels)));
    // After close the control is gone: -101.
    p.page.close(p.index);
    EXPECT_EQ(p.detector->CurrentTimes(channels)[0], -101.0);
    // The page is closed already, so the destructor must not close it again.
    p.index = -1;
}

TEST(DetectorBase, DecadeMenuChecksTheCurrentDecadeAndAnswersTheChoice) {
    Placed p;
    std::vector<std::string> shown;
    std::vector<bool> checked;
    // The handler is set up before ChooseDecade, which shows the menu and returns only with the
    // answer. It records the entries before choosing one.
    orv::testing::WhenModalShows<QMenu>([&](QMenu& menu) {
        for (auto* a : menu.actions()) {
            shown.push_back(a->text().toStdString());
            checked.push_back(a->isChecked());
        }
        orv::testing::ChooseAction(menu, "250.0 Гц");
    });
    // Decade 1 is passed as the current one, so the second entry is checked; "250.0 Гц" is the
    // third entry, index 2.
    EXPECT_EQ(p.detector->ChooseDecade(25000, 1), 2);
    EXPECT_EQ(shown, DecadeMenuTexts(25000));
    EXPECT_EQ(checked, (std::vector<bool>{false, true, false, false, false}));
    orv::testing::WhenModalShows<QMenu>([](QMenu& menu) { menu.close(); });
    // Closing the menu without a choice gives no value, which keeps it distinct from choosing
    // decade 0.
    EXPECT_EQ(p.detector->ChooseDecade(25000, 0), std::nullopt);
}

TEST(DetectorBase, DrawsAWhiteFaceWithItsEllipse) {
    Placed p;
    p.detector->SetComponentSize(180, 120);
    const QImage image = orv::testing::Render(*p.detector);
    ASSERT_FALSE(image.isNull());
    // The points are taken from the image's own size, not from the 180 by 120 set above.
    const int w = image.width(), h = image.height();
    ASSERT_GT(w, 20);
    ASSERT_GT(h, 20);
    // Corners outside the ellipse and its middle are white; its rim is drawn
    // where it touches the edges of the face.
    for (QPoint white : {QPoint(1, 1), QPoint(w - 2, 1), QPoint(1, h - 2), QPoint(w - 2, h - 2), QPoint(w / 2, h / 2)})
        EXPECT_TRUE(orv::testing::PixelIs(image, white, Qt::white)) << white.x() << "," << white.y();
    // The last column and row are w - 1 and h - 1, so the ellipse has to reach the outermost
    // pixels on all four sides.
    for (QPoint rim : {QPoint(w / 2, 0), QPoint(w / 2, h - 1), QPoint(0, h / 2), QPoint(w - 1, h / 2)})
        EXPECT_TRUE(orv::testing::PixelIs(image, rim, Qt::black)) << rim.x() << "," << rim.y();
}

}  // namespace

// The latching, the standard and the picture button through their plugins.
#include <gtest/gtest.h>

#include <map>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include "components/controls/common/push.h"
#include "components/controls/tests/controls_testing.h"
#include "platform/com/class_registry.h"
#include "platform/win/clock.h"

using namespace orv::win;
using controlstest::OnPage;
using orv::com::Variant;
using orv::controls::DarkenColor;
using orv::controls::LightenColor;

namespace {

// Red sits in the low byte and blue in the third, so 0x0000FF becomes QColor(255, 0, 0) and
// 0xFF0000 is blue. Bits above the third byte are dropped.
QColor rgb(std::uint32_t ref) { return QColor(int(ref & 0xFF), int((ref >> 8) & 0xFF), int((ref >> 16) & 0xFF)); }
// The inverse of rgb(): 70, 214, 225 packs to 0xE1D646. Nothing is masked, so each part has to lie
// in 0 to 255 or it spills into its neighbour.
constexpr std::uint32_t RGB(int r, int g, int b) { return std::uint32_t(r) | (std::uint32_t(g) << 8) | (std::uint32_t(b) << 16); }

// Puts one button on a page and records what it sends on pin 1. Most tests below follow the same
// order: construct, assert ok(), run() if the case needs one, act, then read ints() or reports().
struct Button : OnPage {
    explicit Button(const std::string& deliverable, bool operatorView = true) : OnPage(deliverable, operatorView) {
        // Skipped when the plugin did not load, so a test has to assert ok() before it uses the
        // other helpers. Linking here means that sends are recorded from the first action on.
        if (ok()) capture(1, orv::proto::IN_BOOL, orv::proto::VALUE_INT);
    }
    // Both halves land on the same point and no move comes first, so a test that needs the hovered
    // look has to call move() itself.
    void click() {
        press(10, 10);
        release(10, 10);
    }
    // The values in the order they were sent since the last clearSent(), so a repeated value shows
    // up as a second entry.
    std::vector<int> ints() const {
        std::vector<int> out;
        for (const auto& c : sent(1)) out.push_back(c.value);
        return out;
    }
    // Reads the page's events rather than the pin, which is how a report can be checked even when
    // the button has no link.
    std::vector<std::string> reports() {
        std::vector<std::string> out;
        for (const auto& e : page().eventsWithId(112)) out.push_back(e.args.at(0).str());
        return out;
    }
    // A peer's pull of pin 1.
    void pull() {
        // The result variant is ignored: the answer to a pull arrives as a value sent on pin 1, so
        // tests read it through ints().
        Variant r;
        control()->callMethod(orv::proto::DISPID_GetUncertainData, &r, std::int32_t(0), std::int32_t(1), std::int32_t(1));
    }
    // The last peer linked sends the command.
    void setStatus(int v) {
        // Takes the highest index on the page, so feedStatus() has to come first; without it the
        // index would name some other component.
        page().component(page().count() - 1)->SendValueToLinks(1, "setStatus", v, orv::proto::VALUE_INT);
    }
    // A peer that sends on pin 1 of the button.
    void feedStatus() { feed(1, orv::proto::OUT_BOOL, orv::proto::VALUE_INT); }
};

TEST(Shades, LightenMidAndDarkOfTheDefaultButtonColour) {
    // Each channel moves the given percentage of its way to 255, truncated: 70 + 185 * 60 / 100 =
    // 181 and 214 + 24 = 238.
    EXPECT_EQ(LightenColor(RGB(70, 214, 225), 60), RGB(181, 238, 243));
    // The expected numbers fit taking away 60 percent, truncated, from each channel: 214 - 128 =
    // 86, where a truncated 40 percent would give 85.
    EXPECT_EQ(DarkenColor(RGB(70, 214, 225)), RGB(28, 86, 90));
    EXPECT_EQ(LightenColor(RGB(255, 0, 0), 30), RGB(255, 76, 76));
    // The two ends of the percentage range: 0 leaves the colour as it is and 100 gives white.
    EXPECT_EQ(LightenColor(RGB(1, 2, 3), 0), RGB(1, 2, 3));
    EXPECT_EQ(LightenColor(RGB(1, 2, 3), 100), RGB(255, 255, 255));
}

TEST(SetStatusCommand, OnlyTheExactText) {
    // The value comes back as it was given, 7 and not 1. A text that differs by one capital or a
    // trailing space yields no value at all.
    EXPECT_EQ(orv::controls::SetStatusCommand("setStatus", 7), 7);
    EXPECT_FALSE(orv::controls::SetStatusCommand("SetStatus", 7));
    EXPECT_FALSE(orv::controls::SetStatusCommand("setStatus ", 7));
}

// ---- latching -------------------------------------------------------------------------------

TEST(LatchingPush, GetCompInfoNamesTheRegisteredProgId) {
    std::shared_ptr<orv::com::ComponentLibrary> lib;
    std::string error;
    // The plugin is opened directly, without a page. Its directory comes from the environment, so
    // the variable has to be set for this test to run.
    ASSERT_TRUE(orv::com::succeeded(orv::com::ComponentLibrary::open(
        std::string(std::getenv("CORVANE_COMPONENT_DIR")) + "/libOrvPush.so", lib, &error)))
        << error;
    std::string progId, name;
    int f1 = 0, f2 = 0;
    // The exported function is checked before the call below, because calling an empty one would
    // end the whole test program instead of failing this test.
    ASSERT_TRUE(lib->getCompInfo);
    lib->getCompInfo(&progId, &name, &f1, &f2);
    EXPECT_EQ(progId, "ORV.Push.1");
    EXPECT_EQ(name, "Кнопка с фиксацией");
}

TEST(LatchingPush, ClicksToggleSendAndReportEachPress) {
    // The second round shows that a report does not depend on anyone listening on the pin.
    for (bool linked : {true, false}) {
        Button b("OrvPush");
        ASSERT_TRUE(b.ok()) << b.error();
        if (!linked) {
            // The posted messages are drained right after the removal, so that whatever it posted
            // is dealt with before the run starts.
            b.page().removeLink(b.index(), 1, 1, 1);
            processPostedMessages();
        }
        b.run();
        b.click();
        b.click();
        // Without the link nothing reaches the recorder, so only the linked round can check the
        // values.
        if (linked) {
            EXPECT_EQ(b.ints(), (std::vector<int>{1, 0}));
        }
        const std::string caption = b.component()->Caption;
        // A report is one tab-separated line: caption, kind, member, argument type, argument. The
        // argument is the state the click leads to, hence 1 and then 0.
        EXPECT_EQ(b.reports(), (std::vector<std::string>{caption + "\tmethod\tPress\tlong\t1",
                                                         caption + "\tmethod\tPress\tlong\t0"}))
            << (linked ? "linked" : "unlinked");
    }
}

TEST(LatchingPush, ADisabledButtonNeitherSendsNorReports) {
    Button b("OrvPush");
    ASSERT_TRUE(b.ok()) << b.error();
    // The run is started first, so that the silence checked below comes from Enable and not from a
    // missing run.
    b.run();
    b.put("Enable", orv::com::VariantBool::False);
    b.click();
    // The method is blocked like the pointer: while disabled, neither path sends or reports.
    b.call("Press", {Variant(std::int32_t(1))});
    EXPECT_TRUE(b.ints().empty());
    EXPECT_TRUE(b.reports().empty());
}

TEST(LatchingPush, PressOutsideARunOnlyStoresAndAnyNonZeroIsOne) {
    Button b("OrvPush");
    ASSERT_TRUE(b.ok()) << b.error();
    // No run has started, so this press is silent; the pull further down shows that its 1 was
    // stored all the same.
    b.call("Press", {Variant(std::int32_t(1))});
    EXPECT_TRUE(b.ints().empty());
    EXPECT_TRUE(b.reports().empty());
    b.run();
    b.pull();
    EXPECT_EQ(b.ints(), std::vector<int>{1});
    // Press(5) stores 1 and sends the 1 it stores; the next click turns it off.
    b.clearSent();
    // The button is already on, yet the press sends its 1 again. Sending does not wait for a
    // change of state.
    b.call("Press", {Variant(std::int32_t(5))});
    EXPECT_EQ(b.get("status"), Variant(orv::com::VariantBool::True));
    b.click();
    EXPECT_EQ(b.ints(), (std::vector<int>{1, 0}));
    // The report keeps the argument as it was passed, 5, although the value stored and sent is 1.
    EXPECT_EQ(b.reports().front(), b.component()->Caption + "\tmethod\tPress\tlong\t5");
}

TEST(LatchingPush, SetStatusActsOnTheOperatorPageInARunOnly) {
    // In a run the operator page stores and sends, while the other view stores without sending.
    // Outside a run nothing is stored either. The 7 that is sent counts as 1 in both the status
    // and the pin value.
    struct Case {
        bool operatorView, run;
        bool sets, sends;
    } cases[] = {{true, true, true, true}, {false, true, true, false}, {true, false, false, false}};
    for (const auto& c : cases) {
        Button b("OrvPush", c.operatorView);
        ASSERT_TRUE(b.ok()) << b.error();
        // Links the commanding peer before setStatus(), which addresses the last component on the
        // page.
        b.feedStatus();
        b.run(c.run);
        b.setStatus(7);
        EXPECT_EQ(b.get("status"), Variant(orv::com::toVariantBool(c.sets))) << c.operatorView << c.run;
        EXPECT_EQ(b.ints(), c.sends ? std::vector<int>{1} : std::vector<int>{}) << c.operatorView << c.run;
    }
}

TEST(LatchingPush, FocusLossReleasesTheButtonAndSendsTheZero) {
    Button b("OrvPush");
    ASSERT_TRUE(b.ok()) << b.error();
    b.run();
    b.click();
    // The click left the button latched on. Losing the focus has to clear that state as well as
    // send the 0, and the later pull proves it by answering 0.
    b.send(WM_KILLFOCUS);
    EXPECT_EQ(b.ints(), (std::vector<int>{1, 0}));
    EXPECT_EQ(b.get("status"), Variant(orv::com::VariantBool::False));
    b.clearSent();
    b.pull();
    EXPECT_EQ(b.ints(), std::vector<int>{0});
}

// The face at its bottom row, where the gradient from white has all but reached the face colour.
QColor faceAt(const QImage& image) { return image.pixelColor(14, image.height() - 4); }

TEST(LatchingPush, FaceAndEdgeColoursFollowTheStateAndThePointer) {
    // These are the colours the button starts with; the test puts neither of them, so a change of
    // the defaults has to be made here too.
    const std::uint32_t on = RGB(0, 255, 0), off = RGB(255, 0, 0);
    // Without the pointer the face is lightened by 30 percent, and under the pointer it has the
    // full colour. The sunk rim is the darkened colour: 255 - 153 = 102, so RGB(0, 102, 0) when
    // on.
    struct Case {
        const char* what;
        bool enabled, latched, hover, pressed;
        QColor face;
        // Left empty for the states where the rim is not checked.
        std::optional<QColor> edge;  // the sunk face's rim
    } cases[] = {
        {"off", true, false, false, false, rgb(LightenColor(off, 30)), {}},
        {"off, hovered", true, false, true, false, rgb(off), {}},
        // (half of the rim pixel is the off face's outline)
        {"off, hovered, held", true, false, true, true, rgb(off), QColor(178, 0, 0)},
        {"on", true, true, false, false, rgb(LightenColor(on, 30)), rgb(DarkenColor(on))},
        {"on, hovered", true, true, true, false, rgb(on), rgb(DarkenColor(on))},
        {"disabled", false, false, false, false, QColor(192, 192, 192), {}},
    };
    for (const auto& c : cases) {
        Button b("OrvPush");
        ASSERT_TRUE(b.ok()) << b.error();
        // The sample points are fixed pixels, so the default width is confirmed before they are
        // used.
        ASSERT_EQ(b.component()->rect().width(), 95);
        b.run();
        // Latching comes before disabling because a disabled button ignores Press.
        if (c.latched) b.call("Press", {Variant(std::int32_t(1))});
        if (!c.enabled) b.put("Enable", orv::com::VariantBool::False);
        // The false is passed for moves made with no button held, which makes this a hover and not
        // a drag.
        if (c.hover) b.move(10, 10, false);
        if (c.pressed) b.press(10, 10);
        const QImage image = b.picture();
        // The tolerance allows for the gradient, which at the sampled row has not quite reached
        // the face colour.
        EXPECT_TRUE(orv::testing::Near(faceAt(image), c.face, 12))
            << c.what << ": " << faceAt(image).name().toStdString() << " not " << c.face.name().toStdString();
        if (c.edge) {
            EXPECT_TRUE(orv::testing::PixelIs(image, {3, 13}, *c.edge)) << c.what;
        }
    }
}

TEST(LatchingPush, TheFadeStepsOnTheClockAndANewOneEndsTheOlder) {
    // Declared before the button, so it is in place when timers are armed and is destroyed after
    // the button.
    ManualClock clock;
    Button b("OrvPush");
    ASSERT_TRUE(b.ok()) << b.error();
    // Timer counts are compared with this baseline, so timers armed by anything else do not
    // matter.
    const std::size_t timers = armedTimerCount();
    b.move(10, 10, false);  // no fade while AnimationEnable is off
    b.click();
    EXPECT_EQ(armedTimerCount(), timers);
    // Takes the hover away again, so that the next move counts as entering and can start a fade.
    b.send(WM_MOUSELEAVE);

    b.put("AnimationEnable", orv::com::VariantBool::True);
    const std::uint32_t off = RGB(255, 0, 0);
    // Brings the latch back to off after the click above, so that both samples below can be worked
    // out from the off colour.
    b.call("Press", {Variant(std::int32_t(0))});
    b.move(10, 10, false);
    EXPECT_TRUE(orv::testing::Near(faceAt(b.picture()), rgb(LightenColor(off, 30)), 8));
    // The fade takes 32 steps of 20 ms. After 16 of them half of the 30 percent lightening is
    // left, which is 15.
    clock.advance(20 * 16);
    EXPECT_TRUE(orv::testing::Near(faceAt(b.picture()), rgb(LightenColor(off, 15)), 8));
    // A click starts a new fade (from the colour of the state it leaves).
    b.press(10, 10);
    b.release(10, 10);
    // One timer more than the baseline, not two: the hover fade was only half done and the click's
    // fade took its place.
    EXPECT_EQ(armedTimerCount(), timers + 1);
    // 31 steps, or 620 ms, leave the timer armed; the 32nd step at 640 ms ends the fade and
    // releases it.
    clock.advance(20 * 31);
    EXPECT_EQ(armedTimerCount(), timers + 1);
    clock.advance(20);
    EXPECT_EQ(armedTimerCount(), timers);
    // Closing after the fade has ended must not release a timer a second time, so the count stays
    // at the baseline.
    b.page().close(b.index());
    EXPECT_EQ(armedTimerCount(), timers);
}

TEST(LatchingPush, ClosingDuringAFadeLeavesNoTimer) {
    ManualClock clock;
    Button b("OrvPush");
    ASSERT_TRUE(b.ok()) << b.error();
    const std::size_t timers = armedTimerCount();
    b.put("AnimationEnable", orv::com::VariantBool::True);
    b.move(10, 10, false);
    EXPECT_EQ(armedTimerCount(), timers + 1);
    b.page().close(b.index());
    EXPECT_EQ(armedTimerCount(), timers);
    // Runs the clock well past the length of a fade: a step still pending would now fire on a
    // closed control.
    clock.advance(1000);
}

// ---- standard ------------------------------------------------------------------------------

TEST(StandardPush, AClickPulsesAndLeavesZeroForPulls) {
    Button b("OrvStdNewPush");
    ASSERT_TRUE(b.ok()) << b.error();
    b.run();
    b.click();
    EXPECT_EQ(b.ints(), (std::vector<int>{1, 0}));
    b.clearSent();
    // The pulse leaves 0 behind, so a peer that pulls later does not see a pressed button.
    b.pull();
    EXPECT_EQ(b.ints(), std::vector<int>{0});
    b.clearSent();
    // A 0 goes out although the value is 0 already. Unlike the latching button, this one files no
    // report with the page for any of these steps.
    b.send(WM_KILLFOCUS);
    EXPECT_EQ(b.ints(), std::vector<int>{0}) << "focus loss after a click sends 0";
    EXPECT_TRUE(b.reports().empty());
}

TEST(StandardPush, PressPulsesEvenDisabledOrInEditModeButAClickDoesNot) {
    Button b("OrvStdNewPush");
    ASSERT_TRUE(b.ok()) << b.error();
    // No run has started yet, and the method still sends its full pulse.
    b.call("press");
    EXPECT_EQ(b.ints(), (std::vector<int>{1, 0}));
    b.put("Enable", orv::com::VariantBool::False);
    b.clearSent();
    b.run();
    // Now there is a run but the button is disabled: the pointer is ignored, while the method
    // called next still pulses.
    b.click();
    EXPECT_TRUE(b.ints().empty());
    b.call("press");
    EXPECT_EQ(b.ints(), (std::vector<int>{1, 0}));
}

TEST(StandardPush, SetStatusStoresOneWithoutSending) {
    Button b("OrvStdNewPush");
    ASSERT_TRUE(b.ok()) << b.error();
    b.feedStatus();
    // No run is needed here, unlike with the latching button. The 3 is stored as a set status and
    // reaches the pin only when a peer pulls.
    b.setStatus(3);
    EXPECT_TRUE(b.ints().empty());
    EXPECT_EQ(b.get("Статус"), Variant(orv::com::VariantBool::True));
    b.pull();
    EXPECT_EQ(b.ints(), std::vector<int>{1});
}

TEST(StandardPush, AnotherButtonColourChangesTheShadesTheSameOneOnlyMarksModified) {
    Button b("OrvStdNewPush");
    ASSERT_TRUE(b.ok()) << b.error();
    // Hovered and held, the shell is filled with the mid shade.
    b.move(10, 10, false);
    b.press(10, 10);
    const QColor before = b.picture().pixelColor(2, 13);
    // Cleared first, so that the flag read after the put can only come from that put.
    b.control()->SetModifiedFlag(false);
    // This is the colour the button already has, so the picture must stay as it was while the
    // document still counts as changed.
    b.put("BtnColor", std::int32_t(RGB(70, 214, 225)));
    EXPECT_TRUE(b.control()->IsModified());
    EXPECT_EQ(b.picture().pixelColor(2, 13), before);
    b.put("BtnColor", std::int32_t(RGB(200, 40, 40)));
    const QColor after = b.picture().pixelColor(3, 13);
    EXPECT_TRUE(controlstest::reddish(after)) << after.red() << "," << after.green() << "," << after.blue();
}

// ---- the picture button --------------------------------------------------------------------------

struct PictureButton : Button {
    // Makes the button a square of the given side, because the pixel positions in these tests are
    // counted from it. The component is touched only after a successful load.
    explicit PictureButton(int side = 80) : Button("ORVIconicPush") {
        if (ok()) component()->moveWindow({0, 0, side, side});
    }
};

TEST(PictureButton, ClickPulsesAndPressSendsOneZeroZero) {
    PictureButton b;
    ASSERT_TRUE(b.ok()) << b.error();
    ASSERT_EQ(b.component()->rect().width(), 80);
    // No run is started in this test, and the click sends its pulse all the same.
    b.click();
    EXPECT_EQ(b.ints(), (std::vector<int>{1, 0}));
    b.clearSent();
    // The method sends one 0 more than a click does, so a peer that counts messages sees three.
    b.call("Press");
    EXPECT_EQ(b.ints(), (std::vector<int>{1, 0, 0}));
    b.clearSent();
    b.pull();
    EXPECT_EQ(b.ints(), std::vector<int>{0});
}

TEST(PictureButton, ImageNamesAndTheirFallback) {
    PictureButton b;
    ASSERT_TRUE(b.ok()) << b.error();
    for (const char* name : {"Часы", "Стоп", "Вибростенд 2"}) {
        b.put("Image", std::string(name));
        EXPECT_EQ(b.get("Image"), Variant(std::string(name)));
    }
    // The fallback name itself, a name in the wrong case and an empty one all read back as the
    // fallback, so matching is exact and a bad name replaces the earlier choice.
    for (const char* other : {"Очистить", "часы", ""}) {
        b.put("Image", std::string(other));
        EXPECT_EQ(b.get("Image"), Variant(std::string("Очистить"))) << other;
    }
    b.put("Image", std::string("Стоп"));
    const QImage image = b.picture();
    EXPECT_TRUE(orv::testing::PixelIs(image, {40, 40}, Qt::white)) << "the stop sign's square";
    // The white centre alone could be an empty picture, so a fair amount of red is required around
    // it.
    EXPECT_GT(controlstest::count(image, image.rect(), controlstest::reddish), 500);
}

TEST(PictureButton, AMissingFileShowsOnlyTheFrame) {
    PictureButton b;
    ASSERT_TRUE(b.ok()) << b.error();
    b.put("ImageSource", std::string("Загрузить из файла"));
    b.put("FileName", std::string("/nowhere/such.png"));
    const QImage image = b.picture();
    // The area covers pixels 4 to 75 of the 80 in each direction; only the outer four on each side
    // are left to the frame.
    EXPECT_TRUE(orv::testing::SolidArea(image, QRect(4, 4, 72, 72), QColor(0x46, 0xAA, 0xFF)));
}

// A file picture fills the button; held down, it shrinks by the inset on every side.
TEST(PictureButton, HeldDownThePictureShrinksByTheInset) {
    // Deletes its directory when it goes out of scope, so it is declared outside the loop to
    // outlast the buttons that read the file.
    QTemporaryDir dir;
    const QString file = dir.filePath("green.png");
    // A single colour, so that scaling the picture to the button cannot change the pixels compared
    // below.
    QImage green(16, 16, QImage::Format_ARGB32);
    green.fill(QColor(0, 200, 0));
    ASSERT_TRUE(green.save(file));
    for (auto [side, inset] : {std::pair{80, 4}, std::pair{30, 2}}) {
        PictureButton b(side);
        ASSERT_TRUE(b.ok()) << b.error();
        b.put("ImageSource", std::string("Загрузить из файла"));
        b.put("FileName", file.toStdString());
        const int mid = side / 2;
        // Not held, the picture reaches the very edge: column 0 already has its colour.
        EXPECT_TRUE(orv::testing::PixelIs(b.picture(), {0, mid}, QColor(0, 200, 0))) << side;
        b.press(mid, mid);
        const QImage held = b.picture();
        // With side 80 and inset 4 the held picture spans columns 4 to 75, so 4 and 75 are green
        // while 3 and 76 are not. With side 30 it spans 2 to 27.
        EXPECT_TRUE(orv::testing::PixelIs(held, {inset, mid}, QColor(0, 200, 0))) << side;
        EXPECT_FALSE(orv::testing::Near(held.pixelColor(inset - 1, mid), QColor(0, 200, 0))) << side;
        EXPECT_TRUE(orv::testing::PixelIs(held, {side - 1 - inset, mid}, QColor(0, 200, 0))) << side;
        EXPECT_FALSE(orv::testing::Near(held.pixelColor(side - inset, mid), QColor(0, 200, 0))) << side;
    }
}

}  // namespace

// Scripts and scenarios name the buttons' members as their dispatch tables do,
// in Russian; the published names still answer, and the member catalogue (what
// the host lists and a project file is written from) gives the published ones.
TEST(PushMemberNames, RussianAndPublishedNamesReachTheSameMember) {
    struct Name {
        const char* table;
        const char* published;  // the same as table when only one name is given
        orv::com::DispId id;
    };
    // Ids belong to one kind of button: the press is 1, 11 and 2 in the three lists. They are what
    // a name resolves to, so renumbering a member breaks its row here.
    const struct {
        const char* deliverable;
        std::vector<Name> names;
    } buttons[] = {
        {"OrvPush",
         {{"Нажатие", "Press", 1},
          {"Статус", "status", 2},
          {"Размер текста надписей", "TextSize", 3},
          {"Стиль текста надписей", "TextStyle", 4},
          {"Цвет во включенном состоянии", "OnBackColor", 5},
          {"Цвет в выключенном состоянии", "OffBackColor", 6},
          {"Доступность", "Enable", 7},
          {"Текст во включенном состоянии", "OnCaption", 8},
          {"Текст в выключенном состоянии", "OffCaption", 9},
          {"AnimationEnable", "AnimationEnable", 10}}},
        {"OrvStdNewPush",
         {{"Статус", "Статус", 2},
          {"Размер текста надписей", "TextSize", 4},
          {"Стиль текста надписей", "TextStyle", 5},
          {"Доступность", "Enable", 8},
          {"Текст во включенном состоянии", "OnCaption", 9},
          {"BtnColor", "BtnColor", 10},
          {"Нажатие", "press", 11},
          {"Анимация", "AnimationEnabled", 12}}},
        {"ORVIconicPush",
         {{"Image", "Image", 1},
          {"Нажатие", "Press", 2},
          {"ToolTip", "ToolTip", 3},
          {"FileName", "FileName", 4},
          {"ImageSource", "ImageSource", 5},
          {"Статус", "Статус", 6}}},
    };
    for (const auto& button : buttons) {
        Button b(button.deliverable);
        ASSERT_TRUE(b.ok()) << b.error();
        std::map<orv::com::DispId, std::string> catalogue;
        for (const auto& m : b.control()->members()) catalogue[m.id] = m.name;
        for (const Name& n : button.names) {
            EXPECT_EQ(b.control()->idOfName(n.table), n.id) << button.deliverable << " " << n.table;
            EXPECT_EQ(b.control()->idOfName(n.published), n.id) << button.deliverable << " " << n.published;
            // Indexing the map adds an empty name for an id the catalogue lacks, so a missing
            // member shows up as a mismatch.
            EXPECT_EQ(catalogue[n.id], n.published) << button.deliverable << " " << n.id;
        }
    }
}

// A press by the Russian name acts as one by the published name.
TEST(PushMemberNames, APressByItsRussianNameSendsInARun) {
    Button latching("OrvPush");
    ASSERT_TRUE(latching.ok()) << latching.error();
    latching.run(true);
    latching.call("Нажатие", {Variant(std::int32_t(1))});
    EXPECT_EQ(latching.ints(), std::vector<int>{1});
    // Comparing the two reads shows that both names reach one value; the next line pins down which
    // value it is.
    EXPECT_EQ(latching.get("Статус"), latching.get("status"));
    EXPECT_EQ(latching.get("Статус"), Variant(orv::com::VariantBool::True));

    Button standard("OrvStdNewPush");
    ASSERT_TRUE(standard.ok()) << standard.error();
    standard.run(true);
    standard.call("Нажатие");
    EXPECT_EQ(standard.ints(), (std::vector<int>{1, 0}));
    // Written by one name and read by the other, so the check fails if the two names led to
    // separate members.
    standard.put("Анимация", orv::com::VariantBool::False);
    EXPECT_EQ(standard.get("AnimationEnabled"), Variant(orv::com::VariantBool::False));
}

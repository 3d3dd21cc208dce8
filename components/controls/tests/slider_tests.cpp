// The horizontal and the vertical slider through their plugins: puts, the
// pointer, the repeat on the settable clock, and their pictures.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QWidget>

#include <cmath>
#include <set>

#include "components/controls/tests/controls_testing.h"
#include "components/widgets/common/scale.h"
#include "framework/painting.h"
#include "platform/ole/controlinput.h"
#include "platform/win/clock.h"

using namespace orv::win;
using controlstest::OnPage;
using orv::com::Variant;
using orv::controls::Axis;
using orv::controls::ValueToPixel;

namespace {

// The default 500 x 45 slider: track from 27 over 444 pixels, top 22, height 18.
constexpr int kA = 27, kL = 444, kT = 22, kH = 18;
// On a linear 0 to 10 track the value 5 lies at 27 + 222 = 249 and 10 at 27 + 444 = 471. Tests
// take pointer positions from this axis instead of fixed pixels.
Axis track(double from, double to, bool log = false) { return Axis{kA, kL, from, to, log, 10}; }

struct Hor : OnPage {
    Hor() : OnPage("ORVHorSlider") {}
    // The assertion leaves only this helper, so a refused put marks the test as failed but the
    // test goes on. A put whose value is corrected or ignored has to return S_OK too.
    void set(const char* name, const Variant& v) { ASSERT_EQ(put(name, v), orv::com::S_OK) << name; }
};

TEST(HorSlider, StandsOnTheOperatorPageAt500By45WithItsDefaults) {
    Hor s;
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(s.component()->rect().width(), 500);
    EXPECT_EQ(s.component()->rect().height(), 45);
    EXPECT_EQ(s.get("TextSize"), Variant(std::int16_t(8)));
    EXPECT_EQ(s.get("Accuracy"), Variant(std::string("0.1")));
    EXPECT_EQ(s.get("CursorForm"), Variant(std::string("Стрелка")));
    EXPECT_EQ(s.get("Scale"), Variant(std::string("Линейный")));
    // Red is the low byte, so this is a red of 244.
    EXPECT_EQ(s.get("SideRectsUpColor"), Variant(std::int32_t(0x0000F4)));
    // Asserted before the first pin is read, as the index would otherwise be out of range.
    ASSERT_EQ(s.component()->m_pins.size(), 2u);
    EXPECT_EQ(s.component()->m_pins[0].name, "Значение");
}

TEST(HorSlider, PutsKeepTheirRules) {
    Hor s;
    ASSERT_TRUE(s.ok()) << s.error();
    // A size below the minimum is raised to 5 and not rejected.
    s.set("TextSize", std::int16_t(3));
    EXPECT_EQ(s.get("TextSize"), Variant(std::int16_t(5)));
    // An accuracy outside the accepted set leaves the earlier one in force, while 0.001 below is
    // taken.
    s.set("Accuracy", std::string("0.05"));
    EXPECT_EQ(s.get("Accuracy"), Variant(std::string("0.1")));
    s.set("Accuracy", std::string("0.001"));
    EXPECT_EQ(s.get("Accuracy"), Variant(std::string("0.001")));
    s.set("CursorForm", std::string("Круг"));
    EXPECT_EQ(s.get("CursorForm"), Variant(std::string("Стрелка")));
    // An unknown orientation reads back as "Down".
    s.set("LinearOrientation", std::string("up"));
    EXPECT_EQ(s.get("LinearOrientation"), Variant(std::string("Down")));
    // Names are compared with their case, so the lower-case spelling does not switch the scale.
    s.set("Scale", std::string("логарифмический"));
    EXPECT_EQ(s.get("Scale"), Variant(std::string("Линейный")));
    // Switching to logarithmic lifts an end of 0 or less to 0.001.
    s.set("Scale", std::string("Логарифмический"));
    // A logarithm needs both ends above 0, which is why the default start of 0 cannot stay.
    EXPECT_FLOAT_EQ(s.get("DigitFrom").to<float>().value_or(0), 0.001f);
    // A step far below the ends' magnitude is raised by tens; 0 is kept as 0.
    s.set("Scale", std::string("Линейный"));
    s.set("DigitTo", 1e9f);
    // The sign is dropped as well: -0.01 becomes 0.01, then 0.1, then 1.0, where it stops for an
    // end of 1e9.
    s.set("ScrollStep", -0.01f);
    EXPECT_FLOAT_EQ(s.get("ScrollStep").to<float>().value_or(0), 1.0f);
    s.set("ScrollStep", 0.0f);
    EXPECT_EQ(s.get("ScrollStep"), Variant(0.0f));
}

TEST(HorSlider, ACurrentValuePutIsClampedAndSent) {
    struct Case {
        // The rows with 10 before 0 show that the limits are the smaller and the larger end,
        // whichever is given first. Equal ends leave one possible value, 5.
        float from, to, put, expected;
    } cases[] = {{0, 10, 15, 10}, {0, 10, -3, 0}, {10, 0, 15, 10}, {10, 0, -3, 0}, {5, 5, 7, 5}, {0, 10, 4, 4}};
    for (const auto& c : cases) {
        Hor s;
        ASSERT_TRUE(s.ok()) << s.error();
        s.set("DigitFrom", c.from);
        s.set("DigitTo", c.to);
        // Drops whatever the two puts above sent, so that only the value put next is compared.
        s.clearSent();
        s.set("CurrentValue", c.put);
        EXPECT_EQ(s.values(), std::vector<float>{c.expected}) << c.from << ".." << c.to << " put " << c.put;
    }
}

TEST(HorSlider, DragSnapsTowardZeroByTheStep) {
    Hor s;
    ASSERT_TRUE(s.ok()) << s.error();
    s.set("DigitFrom", -10.0f);
    s.set("ScrollStep", 0.5f);
    const Axis a = track(-10, 10);
    // The cursor stands at 0, which is pixel 249 on this axis. The press has to land on it for the
    // moves to count as a drag.
    s.press(ValueToPixel(a, 0), kT + 5);  // on the cursor
    s.clearSent();
    // 2.9 becomes 2.5, and -2.9 becomes -2.5 instead of -3.0: the remainder is cut off on both
    // sides of 0.
    s.move(ValueToPixel(a, 2.9), kT + 5);
    s.move(ValueToPixel(a, -2.9), kT + 5);
    EXPECT_EQ(s.values(), (std::vector<float>{2.5f, -2.5f}));
    // Past the side rectangles the drag gives the ends.
    s.clearSent();
    // Columns 3 and 497 lie outside the track, which runs from 27 to 471, so the value is held at
    // the nearer end.
    s.move(3, kT + 5);
    s.move(497, kT + 5);
    EXPECT_EQ(s.values(), (std::vector<float>{-10.0f, 10.0f}));
}

TEST(HorSlider, LogarithmicDragGivesOneSignificantDigitAndTheEndsNearThem) {
    Hor s;
    ASSERT_TRUE(s.ok()) << s.error();
    s.set("Scale", std::string("Логарифмический"));
    s.set("DigitFrom", 1.0f);
    s.set("DigitTo", 1000.0f);
    // Puts the cursor at the start of the track, where the press below picks it up.
    s.set("CurrentValue", 1.0f);
    s.press(kA, kT + 5);
    s.clearSent();
    // Visits each pixel column once. Three decades over 444 pixels give 148 columns each, enough
    // for the digits looked for below to turn up.
    for (int x = kA; x <= kA + kL; ++x) s.move(x, kT + 5);
    const std::vector<float> given = s.values();
    // Neighbouring columns may give the same value, so the set keeps one of each.
    const std::set<float> seen(given.begin(), given.end());
    for (float v : seen) {
        // Divides a value by its power of ten, 20 / 10 = 2 for example. The small addition keeps a
        // logarithm that comes out just below a whole number from falling into the decade beneath.
        const double digit = v / std::pow(10.0, std::floor(std::log10(v) + 1e-9));
        EXPECT_NEAR(digit, std::round(digit), 1e-4) << v;
    }
    for (float v : {1.0f, 2.0f, 9.0f, 10.0f, 20.0f, 90.0f, 100.0f, 500.0f, 1000.0f})
        EXPECT_TRUE(seen.count(v)) << v << " never given";
    // Within 0.1 % of an end: the end, not its rounding.
    const Axis a = track(1, 1000, true);
    s.clearSent();
    // 999.5 is 0.05 percent short of the end and so counts as the end itself.
    s.move(ValueToPixel(a, 999.5), kT + 5);
    ASSERT_FALSE(s.values().empty());
    EXPECT_EQ(s.values().back(), 1000.0f);
}

// Holding the right side rectangle from 5: 6 at the press, 7 after 640 ms,
// then every 140 ms, and the run ends at the end of the track.
TEST(HorSlider, HoldingASideRepeatsOnTheClockAndPausesOffIt) {
    // Declared before the slider, so the repeat runs on this clock and the clock outlives the
    // control.
    ManualClock clock;
    Hor s;
    ASSERT_TRUE(s.ok()) << s.error();
    s.set("CurrentValue", 5.0f);
    const std::size_t timers = armedTimerCount();
    s.clearSent();
    // Column 485 lies past the end of the track at 471, in the right side rectangle. The first
    // step comes with the press and needs no clock.
    s.press(485, kT + 9);
    EXPECT_EQ(s.values(), std::vector<float>{6});
    // Advancing 639 ms and then 1 ms pins the first delay to exactly 640 ms.
    clock.advance(639);
    EXPECT_EQ(s.values().size(), 1u);
    clock.advance(1);
    EXPECT_EQ(s.values(), (std::vector<float>{6, 7}));
    // The pointer off the rectangle pauses the run; back on, it goes on.
    s.move(485, 2);
    clock.advance(1000);
    EXPECT_EQ(s.values().size(), 3u);  // the step already waited for still comes
    s.move(485, kT + 9);
    // Long enough for many more steps, yet only 9 and 10 follow: the run stops by itself although
    // the button is still down.
    clock.advance(2000);
    EXPECT_EQ(s.values(), (std::vector<float>{6, 7, 8, 9, 10}));
    EXPECT_EQ(armedTimerCount(), timers) << "the run ended at 10";
    s.release(485, kT + 9);
    EXPECT_FALSE(orv::ole::HasCapture(*s.component()));
}

TEST(HorSlider, TheRepeatSlowsByHalfEveryNineSteps) {
    ManualClock clock;
    Hor s;
    ASSERT_TRUE(s.ok()) << s.error();
    // A far end, so that the run cannot reach it and stop before enough steps have been timed.
    s.set("DigitTo", 1e9f);
    s.set("CurrentValue", 1.0f);
    s.press(485, kT + 9);
    // Nothing repeats before 640 ms, so this part is skipped in one go.
    clock.advance(500);
    std::vector<std::int64_t> at;
    std::size_t seen = s.values().size();
    // Goes on one millisecond at a time so that each step gets its exact time. The upper limit
    // keeps the loop finite if the repeat should stop.
    for (int ms = 0; ms < 6000 && at.size() < 21; ++ms) {
        clock.advance(1);
        if (s.values().size() != seen) at.push_back(clock.nowMs()), seen = s.values().size();
    }
    ASSERT_GE(at.size(), 21u) << ::testing::PrintToString(s.values());
    EXPECT_EQ(at[0], 640);
    // Nine gaps of 140 ms, then nine of 140 * 1.5 = 210, then 210 * 1.5 = 315. The last step
    // wanted comes at 640 + 1260 + 1890 + 315 = 4105 ms.
    for (std::size_t i = 1; i < 10; ++i) EXPECT_EQ(at[i] - at[i - 1], 140) << i;
    for (std::size_t i = 10; i < 19; ++i) EXPECT_EQ(at[i] - at[i - 1], 210) << i;
    EXPECT_EQ(at[19] - at[18], 315);
}

TEST(HorSlider, TheWheelStepsADecadeStepOnlyWithTheFocus) {
    Hor s;
    ASSERT_TRUE(s.ok()) << s.error();
    s.set("CurrentValue", 5.0f);
    s.clearSent();
    // The wheel distance sits in the high word. The negative one is first cut to 16 bits, so that
    // its sign does not fill the bits above that word.
    const WPARAM away = WPARAM(120) << 16, toward = WPARAM(std::uint16_t(-120)) << 16;
    s.send(WM_MOUSEWHEEL, 250, 30, away);
    EXPECT_TRUE(s.values().empty()) << "no focus";
    s.focus();
    // Turning away lowers the value by 0.1 and turning back raises it again. The third message
    // lies at x = 600, outside the 500 pixel control, and adds nothing.
    s.send(WM_MOUSEWHEEL, 250, 30, away);
    s.send(WM_MOUSEWHEEL, 250, 30, toward);
    s.send(WM_MOUSEWHEEL, 600, 30, toward);  // outside
    ASSERT_EQ(s.values().size(), 2u);
    EXPECT_FLOAT_EQ(s.values()[0], 4.9f);
    EXPECT_FLOAT_EQ(s.values()[1], 5.0f);
}

TEST(HorSlider, DisabledTakesNoPressDragOrWheel) {
    ManualClock clock;
    Hor s;
    ASSERT_TRUE(s.ok()) << s.error();
    s.set("CurrentValue", 5.0f);
    s.set("Enabled", orv::com::VariantBool::False);
    // The focus is given on purpose: without it the wheel would be silent anyway and would prove
    // nothing about Enabled.
    s.focus();
    s.clearSent();
    // The middle of the track, 249, where the cursor stands at 5. An enabled slider would start a
    // drag there.
    const int centre = ValueToPixel(track(0, 10), 5);
    s.press(centre, kT + 5);
    s.move(centre + 50, kT + 5);
    s.press(485, kT + 9);
    s.send(WM_LBUTTONDBLCLK, 100, kT + 5);
    s.send(WM_MOUSEWHEEL, 250, 30, WPARAM(120) << 16);
    // Gives a repeat started by the press on the side rectangle time to show itself.
    clock.advance(2000);
    EXPECT_TRUE(s.values().empty());
    EXPECT_FALSE(orv::ole::HasCapture(*s.component()));
}

// The pointer is captured while the button is down and let go on release,
// on leaving and on losing the focus, which also ends a repeat run.
TEST(HorSlider, ThePointerIsCapturedOnlyWhileTheButtonIsDown) {
    ManualClock clock;
    Hor s;
    ASSERT_TRUE(s.ok()) << s.error();
    const std::size_t timers = armedTimerCount();
    for (UINT ending : {WM_LBUTTONUP, WM_MOUSELEAVE, WM_KILLFOCUS}) {
        // Given anew in each round, since the last ending takes the focus away.
        s.focus();
        s.move(485, kT + 9, false);
        EXPECT_EQ(orv::ole::GetPointerShape(*s.component()), orv::ole::PointerShape::Hand);
        s.press(485, kT + 9);
        EXPECT_TRUE(orv::ole::HasCapture(*s.component())) << ending;
        // The ending comes at the place of the press, so it is the message and not a change of
        // position that lets the pointer go.
        s.send(ending, 485, kT + 9);
        EXPECT_FALSE(orv::ole::HasCapture(*s.component())) << ending;
        EXPECT_EQ(armedTimerCount(), timers) << ending;
        s.clearSent();
        // Longer than the first delay of 640 ms, so a repeat that outlived the ending would have
        // sent by now.
        clock.advance(1000);
        EXPECT_TRUE(s.values().empty()) << ending;
    }
    s.move(250, 2, false);
    EXPECT_EQ(orv::ole::GetPointerShape(*s.component()), orv::ole::PointerShape::Arrow);
}

TEST(HorSlider, APressOnTheTrackWithTheFocusWalksTowardThePointer) {
    ManualClock clock;
    Hor s;
    ASSERT_TRUE(s.ok()) << s.error();
    s.set("CurrentValue", 1.0f);
    const Axis a = track(0, 10);
    s.clearSent();
    // The pointer stands at 8, well away from the cursor at 1. Without the focus a press on the
    // bare track has no effect, however long it is held.
    s.press(ValueToPixel(a, 8), kT + 9);
    clock.advance(1000);
    EXPECT_TRUE(s.values().empty()) << "no focus: no walk";
    s.release(0, 0);
    s.focus();
    s.press(ValueToPixel(a, 8), kT + 9);
    // One step has come by now, and it goes up, toward the pointer.
    clock.advance(200);
    ASSERT_EQ(s.values().size(), 1u);
    EXPECT_GT(s.values()[0], 1.0f);
    clock.advance(5000);
    // The walk ends at the round value. Pixel 382 itself stands for about 7.9955, so the walk
    // neither stops short there nor passes 8.
    EXPECT_NEAR(s.values().back(), 8.0f, 1e-5);
    s.release(0, 0);
}

TEST(HorSlider, ClosingDuringARepeatLeavesNoTimerAndSendsNothing) {
    ManualClock clock;
    Hor s;
    ASSERT_TRUE(s.ok()) << s.error();
    const std::size_t timers = armedTimerCount();
    s.focus();
    s.press(485, kT + 9);
    // Past the first delay, so the repeat is under way when the slider is closed.
    clock.advance(700);
    ASSERT_GT(armedTimerCount(), timers);
    s.page().close(s.index());
    EXPECT_EQ(armedTimerCount(), timers);
    // What was sent before the close is dropped, so the last check speaks only of the time after
    // it.
    s.clearSent();
    clock.advance(5000);
    EXPECT_TRUE(s.values().empty());
}

// ---- pictures ------------------------------------------------------------------------------

QFont scaleFont() { return orv::paint::MakeFont("Arial", 8, 2); }

// The label boxes of a horizontal scale above a track, as laid out.
QRect labelBox(const Axis& a, double v, const QString& text) {
    // This repeats the painter's layout and has to change along with it. The text is centred on
    // its value, and the top is 22 - 4 - 8 - 7 - 4 = -1, one pixel above the control.
    const QFontMetrics m(scaleFont());
    const int w = m.horizontalAdvance(text);
    return QRect(ValueToPixel(a, v) - w / 2, kT - 4 - 8 - 7 - 4, w, m.height());
}

TEST(HorSliderPicture, TicksAndLabelsAtEveryWholeValue) {
    Hor s;
    ASSERT_TRUE(s.ok()) << s.error();
    // Two colours let the tests tell label ink from ticks by hue alone.
    s.set("TextColor", std::int32_t(0xFF0000));  // blue labels, black ticks
    const QImage image = s.picture();
    const Axis a = track(0, 10);
    QRegion labels;
    for (int i = 0; i <= 10; ++i) {
        const int u = ValueToPixel(a, i);
        // Row 15 crosses the ticks between the labels and the track.
        EXPECT_LT(image.pixelColor(u, kT - 4 - 3).lightness(), 60) << "tick at " << i;
        // One decimal, as the default accuracy of 0.1 asks for.
        const QString text = QString::number(i) + ".0";
        const QRect box = labelBox(a, i, text);
        EXPECT_GT(controlstest::count(image, box, controlstest::bluish), 3) << text.toStdString();
        labels += box.adjusted(-2, 0, 2, 0);  // italic glyphs lean out of their advance
    }
    // No label ink outside the boxes.
    for (int y = 0; y < kT - 4; ++y)
        for (int x = 0; x < 500; ++x)
            if (controlstest::bluish(image.pixelColor(x, y))) {
                ASSERT_TRUE(labels.contains(QPoint(x, y))) << "ink at " << x << ", " << y;
            }
}

// At 120 pixels the divisions stand 6.4 pixels apart: only the even ones are
// drawn, and of their labels those that would touch the one before or the
// last one are left out: "0.0", "4.0" and "10.0" stay.
TEST(HorSliderPicture, LabelsThatWouldOverlapAreLeftOutButTheLastOne) {
    Hor s;
    ASSERT_TRUE(s.ok()) << s.error();
    s.set("TextColor", std::int32_t(0xFF0000));
    // Only the width changes, so the rows used by labelBox() still hold.
    s.component()->moveWindow({0, 0, 120, 45});
    const QImage image = s.picture();
    // The track is the width less 56, which gives 444 at 500 pixels and 64 here. The label of 8
    // would stand at about 78, only 13 pixels from that of 10 at 91.
    const Axis a{kA, 120 - 54 - 2, 0, 10, false, 10};
    QRegion labels;
    for (int v : {0, 4, 10}) {
        const QRect box = labelBox(a, v, QString::number(v) + ".0");
        EXPECT_GT(controlstest::count(image, box, controlstest::bluish), 3) << v;
        labels += box.adjusted(-2, 0, 2, 0);
    }
    for (int y = 0; y < kT - 4; ++y)
        for (int x = 0; x < 120; ++x)
            if (controlstest::bluish(image.pixelColor(x, y))) {
                // Ink outside the three boxes would mean that another label was drawn, so this is
                // the check that the rest are left out.
                ASSERT_TRUE(labels.contains(QPoint(x, y))) << "ink at " << x << ", " << y;
            }
}

// The cursor's columns in the middle row of the track, centred on its value.
int cursorCentre(const QImage& image, int row) {
    // Stays at -1 when no column matches, and the function then returns -1, which is no position
    // on the track.
    int lo = -1, hi = -1;
    for (int x = 0; x < image.width(); ++x)
        if (controlstest::bluish(image.pixelColor(x, row)) && image.pixelColor(x, row).red() < 60) {
            if (lo < 0) lo = x;
            hi = x;
        }
    // The added 1 rounds an even-width cursor up: columns 245 to 252 give 249.
    return lo < 0 ? -1 : (lo + hi + 1) / 2;
}

TEST(HorSliderPicture, TheCursorSitsOnItsValue) {
    Hor s;
    ASSERT_TRUE(s.ok()) << s.error();
    for (float v : {0.0f, 2.5f, 7.0f, 10.0f}) {
        s.set("CurrentValue", v);
        EXPECT_NEAR(cursorCentre(s.picture(), kT + kH / 2), ValueToPixel(track(0, 10), v), 1) << v;
    }
    // With equal ends a value has no proportional place on the track, so the cursor is expected in
    // the middle, at 249.
    s.set("DigitFrom", 4.0f);
    s.set("DigitTo", 4.0f);
    EXPECT_NEAR(cursorCentre(s.picture(), kT + kH / 2), kA + kL / 2, 1);
}

TEST(HorSliderPicture, DisabledIsGreyAndWithoutThePointerDimmedByAFifth) {
    Hor s;
    ASSERT_TRUE(s.ok()) << s.error();
    s.set("CurrentValue", 5.0f);  // the cursor away from the side rectangles
    const QPoint side(24, kT + 9);  // inside the left side rectangle, off its arrow
    // Taken before any pointer message, because the next move lights the control up.
    const QColor dim = s.picture().pixelColor(side);
    s.move(250, 2, false);  // the pointer comes over the control
    const QColor lit = s.picture().pixelColor(side);
    EXPECT_TRUE(controlstest::reddish(lit)) << lit.red() << "," << lit.green() << "," << lit.blue();
    // A lit red of 244, for example, has to have been 244 - 48 = 196 without the pointer.
    EXPECT_NEAR(dim.red(), lit.red() - lit.red() / 5, 3);
    s.set("Enabled", orv::com::VariantBool::False);
    const QImage grey = s.picture();
    // The pointer is still over the control, so being disabled wins over the lit look. One pixel
    // that is not grey fails the check.
    EXPECT_EQ(controlstest::count(grey, grey.rect(), [](const QColor& c) { return !controlstest::grey(c); }), 0);
}

TEST(HorSliderPicture, TheDesignPageShowsNothingOfItsOwn) {
    // Built on OnPage directly, because Hor does not offer the view without an operator.
    OnPage s("ORVHorSlider", false);
    ASSERT_TRUE(s.ok()) << s.error();
    const QImage image = s.picture();
    EXPECT_TRUE(orv::testing::SolidArea(image, image.rect(), QColor(192, 192, 192)));
}

// ---- the vertical slider -----------------------------------------------------------------------

// The default 55 x 500 slider: values from 10 at y 27 to 0 at y 471.
constexpr int kE = 27, kF = 471;
// The ends are swapped, since y grows downward while values grow upward. 7 lies at 27 + 3 * 44.4,
// about row 160.
Axis upright(double from = 0, double to = 10) { return Axis{kE, kF - kE, to, from, false, 10}; }

struct Vert : OnPage {
    Vert() : OnPage("ORVVertSlider") {}
};

TEST(VertSlider, AClickOnTheTopAddsAHundredthOfTheRangeAndHoldingWalksByPixels) {
    ManualClock clock;
    Vert s;
    ASSERT_TRUE(s.ok()) << s.error();
    ASSERT_EQ(s.component()->rect().height(), 500);
    // The horizontal slider sends a value that is put; this one only stores it.
    ASSERT_EQ(s.put("CurrentValue", 5.0f), orv::com::S_OK);
    EXPECT_TRUE(s.values().empty()) << "a put sends nothing";
    const std::size_t timers = armedTimerCount();
    // Row 10 is above the track, which starts at 27. A hundredth of the range 0 to 10 is 0.1, so 5
    // becomes 5.1.
    s.press(40, 10);
    ASSERT_EQ(s.values().size(), 1u);
    EXPECT_FLOAT_EQ(s.values()[0], 5.1f);
    clock.advance(500);
    EXPECT_EQ(s.values().size(), 1u);
    std::vector<int> tops;
    // One step each 10 ms until the walk releases its timer. The count limit ends the loop if that
    // does not happen.
    for (int i = 0; i < 400 && armedTimerCount() > timers; ++i) {
        clock.advance(10);
        tops.push_back(ValueToPixel(upright(), s.values().back()));
    }
    ASSERT_GT(tops.size(), 100u);
    int previous = ValueToPixel(upright(), 5.1);
    // The last step is left out, as the top may cut it short. Of the roughly 217 pixels to go, 99
    // steps of 2 cover 198 and steps of 5 cover the rest.
    for (std::size_t i = 0; i + 1 < tops.size(); ++i) {
        EXPECT_EQ(previous - tops[i], i < 99 ? 2 : 5) << "step " << i + 1;
        previous = tops[i];
    }
    EXPECT_EQ(s.values().back(), 10.0f);
    EXPECT_EQ(armedTimerCount(), timers);
}

TEST(VertSlider, APutMovesTheCursorAndTheOrientationMovesTheTrack) {
    Vert s;
    ASSERT_TRUE(s.ok()) << s.error();
    ASSERT_EQ(s.put("CurrentValue", 7.0f), orv::com::S_OK);
    EXPECT_TRUE(s.values().empty());
    QImage image = s.picture();
    // The cursor's column band, centred on the value's row.
    int top = -1, bottom = -1;
    // Looks for the first and last cursor rows in column 40, as cursorCentre() looks for columns.
    // A second matching patch in that column would shift the result.
    for (int y = 0; y < 500; ++y)
        if (controlstest::bluish(image.pixelColor(40, y)) && image.pixelColor(40, y).red() < 60) {
            if (top < 0) top = y;
            bottom = y;
        }
    EXPECT_NEAR((top + bottom + 1) / 2, ValueToPixel(upright(), 7), 1);
    // "left" keeps the track at the right; anything else puts it at x = 5.
    EXPECT_TRUE(orv::testing::PixelIs(image, {3, 250}, QColor(192, 192, 192)));
    // The capital is accepted here and the name is kept in lower case, as the read below shows.
    ASSERT_EQ(s.put("LinearOrientation", std::string("Right")), orv::com::S_OK);
    EXPECT_EQ(s.get("LinearOrientation"), Variant(std::string("right")));
    image = s.picture();
    EXPECT_TRUE(orv::testing::PixelIs(image, {4, 250}, QColor(192, 192, 192)));
    EXPECT_LT(image.pixelColor(5, 250).lightness(), 40) << "the track's dark edge at x = 5";
}

TEST(VertSlider, DragFollowsThePointerAndSnapsByTheStep) {
    Vert s;
    ASSERT_TRUE(s.ok()) << s.error();
    // Only the size of the step counts; its sign is dropped.
    ASSERT_EQ(s.put("ScrollStep", -0.5f), orv::com::S_OK);
    EXPECT_EQ(s.get("ScrollStep"), Variant(0.5f));
    // Three pixels above the row of 0 is still on the cursor, so this begins a drag and sends
    // nothing by itself.
    s.press(40, ValueToPixel(upright(), 0) - 3);
    s.move(40, ValueToPixel(upright(), 2.9));
    // Row 5 is above the track, so the drag gives the upper end.
    s.move(40, 5);
    EXPECT_EQ(s.values(), (std::vector<float>{2.5f, 10.0f}));
    s.release(40, 5);
    EXPECT_FALSE(orv::ole::HasCapture(*s.component()));
}

// ---- the backing widget ------------------------------------------------------------------------

// A page shown on screen: the slider gets a widget that grabs the pointer
// while the button is down, shows the hand over the cursor, and turns the
// widget's focus into focus messages.
TEST(SliderWidget, GrabsThePointerShowsTheHandAndTakesTheFocus) {
    struct Page : Window {};
    Page page;
    ASSERT_TRUE(page.create(0, {0, 0, 600, 100}, 0));
    auto* host = new QWidget;
    page.attachWidget(host);
    host->resize(600, 100);
    host->show();
    std::string error;
    const std::string clsid = orv::testing::registerComponentLibrary("ORVHorSlider", {}, &error);
    ASSERT_FALSE(clsid.empty()) << error;
    auto control = ::createControl(clsid, &error);
    ASSERT_TRUE(control) << error;
    ASSERT_TRUE(control->CreateControlWindow(page.handle(), {0, 0, 500, 45}, 1));
    QWidget* w = control->widget();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->focusPolicy(), Qt::ClickFocus);
    // Qt lets only a visible widget grab the mouse, so both the host and the slider's widget have
    // to be shown before the press.
    w->show();
    QFocusEvent in(QEvent::FocusIn);
    // Sent straight to the widget, so the test does not depend on the window system handing out
    // the focus.
    QCoreApplication::sendEvent(w, &in);
    // The value has not been put, so the cursor is at 0, the start of the track.
    const int centre = ValueToPixel(track(0, 10), 0);
    SendMessage(control->handle(), WM_MOUSEMOVE, 0, MAKELPARAM(centre, kT + 5));
    EXPECT_EQ(w->cursor().shape(), Qt::PointingHandCursor);
    SendMessage(control->handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(centre, kT + 5));
    EXPECT_EQ(QWidget::mouseGrabber(), w);
    SendMessage(control->handle(), WM_LBUTTONUP, 0, MAKELPARAM(centre, kT + 5));
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    // The focus came through the widget: the wheel steps.
    Variant got;
    // There is no page here to record what is sent, so the value is put and read back through the
    // control itself.
    control->putProperty(control->idOfName("CurrentValue"), Variant(5.0f));
    SendMessage(control->handle(), WM_MOUSEWHEEL, WPARAM(120) << 16, MAKELPARAM(250, 30));
    control->getProperty(control->idOfName("CurrentValue"), got);
    // The step from 5.0 to 4.9 happens only with the focus, so it shows that the Qt event arrived
    // as a focus message.
    EXPECT_FLOAT_EQ(got.to<float>().value_or(0), 4.9f);
    // Closed while its parent window and the host widget still exist.
    control->Close();
}

}  // namespace

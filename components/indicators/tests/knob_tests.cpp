// The knob without end stops: turning it by dragging its mark, in steps or
// smoothly, and where the mark is drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "components/indicators/tests/indicator_testing.h"
#include "platform/ole/controlinput.h"
#include "platform/win/window.h"

using namespace orv::proto;
using indtest::GreenCentre;
using indtest::OnPage;
using orv::com::Variant;

namespace {

constexpr double kPi = 3.14159265358979;

// A selector on the operator page at 150 by 150 (its centre at 75, 75, the
// mark at the top, 40 px from the centre), its output captured.
struct Knob {
    orv::testing::ComponentBench bench;
    explicit Knob(const char* deliverable = "ORVInfinitySelector") : bench(deliverable, true) {
        if (bench.ok()) bench.capture(1);
    }
    bool ok() const { return bench.ok(); }
    void send(unsigned message, int x, int y) {
        orv::win::SendMessage(bench.control()->handle(), message, 0, orv::win::MAKELPARAM(x, y));
    }
    // The pointer at `degrees` on the screen (0 right, 90 down) 40 px from the centre.
    static QPoint At(double degrees) {
        const double a = degrees * kPi / 180;
        return {static_cast<int>(std::lround(75 + 40 * std::cos(a))), static_cast<int>(std::lround(75 + 40 * std::sin(a)))};
    }
    // Presses at `from`, moves through the angles and releases.
    void Drag(QPoint from, const std::vector<double>& degrees) {
        send(orv::win::WM_LBUTTONDOWN, from.x(), from.y());
        for (double d : degrees) {
            const QPoint p = At(d);
            send(orv::win::WM_MOUSEMOVE, p.x(), p.y());
        }
        send(orv::win::WM_LBUTTONUP, At(degrees.back()).x(), At(degrees.back()).y());
    }
    static std::vector<double> Sweep(double from, double to, double step) {
        std::vector<double> out;
        const int n = static_cast<int>(std::lround(std::fabs(to - from) / step));
        for (int i = 1; i <= n; ++i) out.push_back(from + (to - from) * i / n);
        return out;
    }
    float value() { return bench.get("CurrentValue").r4(); }
    std::vector<float> sent() {
        std::vector<float> out;
        for (const auto& c : bench.sent(1)) out.push_back(c.asFloat());
        return out;
    }
};

const QPoint kTopMark(75, 35);

TEST(EndlessSelector, AFullTurnAddsValueOnLapAndHalfBackTakesHalf) {
    Knob k;
    ASSERT_TRUE(k.ok()) << k.bench.error();
    EXPECT_EQ(k.bench.control()->rect().width(), 150);
    k.Drag(kTopMark, Knob::Sweep(-90, 270, 10));
    // The knob's own constants for the quarter turns (1.57, 3.14, 4.71) leave a hundredth of a per cent.
    EXPECT_NEAR(k.value(), 10.0f, 2e-3);
    EXPECT_EQ(k.sent().size(), 36u) << "each change is sent";
    EXPECT_NEAR(k.sent().back(), 10.0f, 2e-3);
    k.Drag(kTopMark, Knob::Sweep(-90, -270, 10));  // counter-clockwise to the bottom
    EXPECT_NEAR(k.value(), 5.0f, 2e-3);
}

TEST(EndlessSelector, APressOffTheMarkTurnsNothing) {
    Knob k;
    ASSERT_TRUE(k.ok()) << k.bench.error();
    for (const QPoint press : {QPoint(75, 75), QPoint(75, 55), QPoint(110, 75)}) {
        k.Drag(press, Knob::Sweep(-90, 0, 10));
        EXPECT_TRUE(k.sent().empty()) << press.x() << "," << press.y();
    }
}

TEST(EndlessSelector, StepsOfValueInStepOnePerMoveAndBackFirst) {
    Knob k;
    ASSERT_TRUE(k.ok()) << k.bench.error();
    k.bench.put("StepMove", true);
    // Quarter turns are 2.5 each, yet each move steps once.
    k.Drag(kTopMark, {0, 90, 180, 270});
    EXPECT_EQ(k.sent(), (std::vector<float>{0.5f, 1.0f, 1.5f, 2.0f}));
    k.bench.clearSent();
    // 10 degrees is 0.28: forward once, back twice gathers -0.28, nothing yet; once more steps back.
    const QPoint top = kTopMark;
    k.send(orv::win::WM_LBUTTONDOWN, top.x(), top.y());
    for (double d : {-80.0, -90.0, -100.0}) {
        k.send(orv::win::WM_MOUSEMOVE, Knob::At(d).x(), Knob::At(d).y());
        EXPECT_TRUE(k.sent().empty()) << d;
    }
    k.send(orv::win::WM_MOUSEMOVE, Knob::At(-110).x(), Knob::At(-110).y());
    k.send(orv::win::WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(k.sent(), (std::vector<float>{1.5f}));
}

TEST(EndlessSelector, PutsStoreWithoutSending) {
    Knob k;
    ASSERT_TRUE(k.ok()) << k.bench.error();
    k.bench.put("ValueInStep", 2.0f);
    EXPECT_EQ(k.bench.get("ValueInStep"), Variant(1.25f)) << "at most an eighth of a turn's value";
    k.bench.put("CurrentValue", 7.0f);
    EXPECT_TRUE(k.sent().empty());
    k.Drag(kTopMark, Knob::Sweep(-90, 0, 10));  // a quarter turn: 2.5
    EXPECT_NEAR(k.value(), 9.5f, 1e-3) << "the turn goes on from the value put";
    struct Case {
        const char* property;
        const char* put;
        const char* reads;
    };
    const Case cases[] = {{"SelectorForm", "Сфера", "Сфера"},         {"SelectorForm", "Куб", "Сфера"},
                          {"CursorForm", "Треугольник", "Треугольник"}, {"CursorStyle", "С заливкой", "С заливкой"},
                          {"LinearStyle", "Одной длины", "Одной длины"}, {"LinearStyle", "Никакой", "Одной длины"},
                          {"Shade", "Светлая", "Светлая"},             {"Shade", "Нет", "Нет"}};
    for (const Case& c : cases) {
        k.bench.put(c.property, std::string(c.put));
        EXPECT_EQ(k.bench.get(c.property), Variant(std::string(c.reads))) << c.property << " " << c.put;
    }
}

TEST(EndlessSelector, MarkIsDrawnOnTheRimAtItsAngle) {
    Knob k;
    ASSERT_TRUE(k.ok()) << k.bench.error();
    k.bench.put("CursorStyle", std::string("С заливкой"));
    k.bench.put("CursorColor", std::int32_t(0x00FF00));
    // A filled mark is 9 px (a tenth of the body less 14): its centre 41 px out
    // across, 40 px out along the vertical, its square's corner truncated.
    QPointF c = GreenCentre(orv::testing::Render(*k.bench.control()));
    EXPECT_NEAR(c.x(), 75.5, 1.0);
    EXPECT_NEAR(c.y(), 35.5, 1.0);
    // The mark's square follows it: it is dragged from where it is drawn.
    k.Drag(QPoint(75, 35), Knob::Sweep(-90, 0, 10));
    c = GreenCentre(orv::testing::Render(*k.bench.control()));
    EXPECT_NEAR(c.x(), 116.5, 1.0);
    EXPECT_NEAR(c.y(), 75.5, 1.0);
    k.bench.clearSent();
    k.Drag(QPoint(116, 75), Knob::Sweep(0, 90, 10));
    EXPECT_NEAR(k.value(), 5.0f, 1e-3);
}

TEST(EndlessSelector, ReleasesThePointerWhenTheButtonUpIsLost) {
    Knob k;
    ASSERT_TRUE(k.ok()) << k.bench.error();
    for (unsigned ending : {unsigned(orv::win::WM_MOUSELEAVE), unsigned(orv::win::WM_KILLFOCUS)}) {
        k.bench.clearSent();
        k.send(orv::win::WM_LBUTTONDOWN, kTopMark.x(), kTopMark.y());
        k.send(orv::win::WM_MOUSEMOVE, Knob::At(-80).x(), Knob::At(-80).y());
        EXPECT_EQ(k.sent().size(), 1u);
        k.send(ending, 0, 0);
        k.send(orv::win::WM_MOUSEMOVE, Knob::At(-70).x(), Knob::At(-70).y());
        EXPECT_EQ(k.sent().size(), 1u) << "the drag ended with message " << ending;
        k.Drag(Knob::At(-80), {-90});  // back to the top for the next round
    }
}

}  // namespace

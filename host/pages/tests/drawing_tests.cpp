// The operator page draws its controls itself, in one paint of the page:
// what the screen shows, the stacking of overlapping controls, the controls
// that must paint themselves, and the mouse and the keyboard that still
// reach each control's own widget.

#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include "host/pages/pagewidgets.h"
#include "pagetest.h"
#include "platform/ole/controlenabled.h"
#include "platform/ole/controlinput.h"
#include "platform/win/window.h"

using namespace orv::pages;

namespace pagetest {
namespace {

// A control that fills its rectangle (and `spill` pixels around it) with its colour.
class Swatch : public COleControl {
public:
    QColor colour{200, 30, 30};
    int spill = 0;
    int draws = 0;
    std::vector<orv::win::UINT> heard;
    void OnDraw(QPainter* p, const orv::win::Rect& b, const orv::win::Rect&) override {
        ++draws;
        p->fillRect(QRect(b.left - spill, b.top - spill, b.width() + 2 * spill, b.height() + 2 * spill), colour);
    }
    orv::win::LRESULT defaultHandler(orv::win::UINT m, orv::win::WPARAM w, orv::win::LPARAM l) override {
        heard.push_back(m);
        return COleControl::defaultHandler(m, w, l);
    }
    bool heardOf(orv::win::UINT m) const { return std::find(heard.begin(), heard.end(), m) != heard.end(); }
};

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// A widget that paints itself in one colour.
class Cover : public QWidget {
public:
    Cover(QWidget* parent, QColor colour) : QWidget(parent), colour_(colour) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour_); }

private:
    QColor colour_;
};

class DrawingTest : public PageFixture {
protected:
    void SetUp() override {
        swatchClsid = classes.add("CV.Swatch.1", [] { return orv::com::Ref<COleControl>(new Swatch); });
        frame = addPage();
        ASSERT_NE(frame, nullptr);
        frame->SetKind(CChildFrame::kOperate);
        view = frame->operateView();
        view->gridSwitch = false;
        frame->resize(600, 400);
        frame->show();
        model.running = true;  // no selection marks, no grid: the page and its controls
        settle();
    }
    // A swatch at rect (page coordinates), of the colour.
    Swatch* put(QRect rect, QColor colour) {
        const int index =
            model.CreateComponentFromFile(view, true, "CV.Swatch.1", orv::com::Guid::create(), swatchClsid);
        ComponentRecord* r = model.Record(index);
        if (!r || !r->control) return nullptr;
        r->rect = {rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1};
        r->control->moveWindow({r->rect.left, r->rect.top, r->rect.right, r->rect.bottom});
        auto* swatch = static_cast<Swatch*>(r->control.get());
        swatch->colour = colour;
        return swatch;
    }
    static void settle() {
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
    }
    // What the screen shows at a point of the page.
    QColor screenAt(QPoint p) {
        QWidget* top = frame->window();
        const QImage shot = top->screen()->grabWindow(top->winId()).toImage();
        return shot.pixelColor(view->canvas()->mapTo(top, p));
    }
    bool drawnByPage(Swatch* s) {
        const auto drawn = static_cast<PageCanvas*>(view->canvas())->drawnControls();
        return std::find(drawn.begin(), drawn.end(), s) != drawn.end();
    }
    // Gives the control a widget of its own that covers it in the colour (a list, a chart).
    static void giveOwnWidget(Swatch* s, QColor colour) {
        auto* inner = new Cover(s->widget(), colour);
        inner->setGeometry(s->widget()->rect());
        inner->show();
    }

    orv::com::Guid swatchClsid;
    CChildFrame* frame = nullptr;
    CCorvane2ViewOperate* view = nullptr;
    const QColor page{255, 251, 240};
    const QColor red{200, 30, 30}, green{30, 160, 60}, blue{40, 60, 210};
};

TEST_F(DrawingTest, ThePageDrawsItsControlsInOnePaintAndTheirWidgetsPaintNothing) {
    Swatch* a = put({20, 20, 60, 22}, red);
    Swatch* b = put({100, 20, 60, 22}, green);
    ASSERT_TRUE(a && b);
    settle();
    EXPECT_TRUE(drawnByPage(a));
    EXPECT_TRUE(drawnByPage(b));
    EXPECT_EQ(screenAt({50, 30}), red);
    EXPECT_EQ(screenAt({130, 30}), green);
    EXPECT_EQ(screenAt({90, 30}), page);

    PaintCounter counter;
    a->widget()->installEventFilter(&counter);
    b->widget()->installEventFilter(&counter);
    a->draws = b->draws = 0;
    // Many repaints asked for before the next paint: one drawing each.
    a->colour = blue;
    for (int i = 0; i < 10; ++i) a->InvalidateControl();
    b->InvalidateControl();
    settle();
    EXPECT_EQ(screenAt({50, 30}), blue);
    EXPECT_EQ(screenAt({130, 30}), green);
    EXPECT_EQ(a->draws, 1);
    EXPECT_EQ(b->draws, 1);
    EXPECT_EQ(counter.paints, 0);

    // A hidden control is neither drawn nor repainted.
    a->showWindow(false);
    settle();
    EXPECT_EQ(screenAt({50, 30}), page);
    a->draws = 0;
    a->InvalidateControl();
    settle();
    EXPECT_EQ(a->draws, 0);

    // Shown again somewhere else: it shows at its new place only.
    a->showWindow(true);
    a->moveWindow({20, 60, 80, 82});
    settle();
    EXPECT_EQ(screenAt({50, 30}), page);
    EXPECT_EQ(screenAt({50, 70}), blue);
    EXPECT_EQ(counter.paints, 0);
}

TEST_F(DrawingTest, AControlIsClippedToItsOwnRectangle) {
    Swatch* a = put({20, 20, 60, 22}, red);
    Swatch* b = put({84, 20, 60, 22}, green);
    ASSERT_TRUE(a && b);
    a->spill = 8;
    settle();
    ASSERT_TRUE(drawnByPage(a));
    a->InvalidateControl();
    b->InvalidateControl();
    settle();
    EXPECT_EQ(screenAt({81, 30}), page);
    EXPECT_EQ(screenAt({50, 17}), page);
    EXPECT_EQ(screenAt({85, 30}), green);
}

TEST_F(DrawingTest, OverlappingControlsKeepTheirStacking) {
    // Two controls that overlap in x 60..79; the later one is on top.
    struct Case {
        const char* what;
        bool lowerHasOwnWidget, upperHasOwnWidget;
        bool lowerDrawn, upperDrawn;  // by the page
    };
    for (const Case& c : {Case{"both drawn by the page", false, false, true, true},
                          Case{"one that paints itself under one drawn", true, false, false, false},
                          Case{"one drawn under one that paints itself", false, true, true, false}}) {
        SCOPED_TRACE(c.what);
        Swatch* lower = put({20, 100, 60, 30}, red);
        Swatch* upper = put({60, 100, 60, 30}, green);
        ASSERT_TRUE(lower && upper);
        if (c.lowerHasOwnWidget) giveOwnWidget(lower, blue);
        if (c.upperHasOwnWidget) giveOwnWidget(upper, blue);
        settle();
        EXPECT_EQ(drawnByPage(lower), c.lowerDrawn);
        EXPECT_EQ(drawnByPage(upper), c.upperDrawn);
        const QColor upperShows = c.upperHasOwnWidget ? blue : green;
        const QColor lowerShows = c.lowerHasOwnWidget ? blue : red;
        EXPECT_EQ(screenAt({70, 115}), upperShows);
        lower->InvalidateControl();
        settle();
        EXPECT_EQ(screenAt({70, 115}), upperShows) << "a repaint of the lower one stays under the upper one";
        EXPECT_EQ(screenAt({30, 115}), lowerShows);

        // Restacked: the other one shows in the overlap.
        lower->bringToTop();
        settle();
        EXPECT_EQ(screenAt({70, 115}), lowerShows);
        EXPECT_EQ(screenAt({110, 115}), upperShows);
        lower->Close();
        upper->Close();
        settle();
    }
}

TEST_F(DrawingTest, TheMouseAndTheKeyboardStillReachTheControlUnderThePointer) {
    Swatch* a = put({20, 20, 60, 30}, red);
    Swatch* b = put({60, 20, 60, 30}, green);  // on top of a where they overlap
    ASSERT_TRUE(a && b);
    // Running, as the run switch leaves them: enabled.
    orv::ole::SetEnabled(*a, true);
    orv::ole::SetEnabled(*b, true);
    orv::ole::SetTakesFocus(*b, true);
    settle();
    ASSERT_TRUE(drawnByPage(a) && drawnByPage(b));
    QWindow* window = frame->window()->windowHandle();
    ASSERT_NE(window, nullptr);
    frame->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    const QPoint overlap = view->canvas()->mapTo(frame->window(), QPoint(70, 35));
    QTest::mouseClick(window, Qt::LeftButton, {}, overlap);
    settle();
    EXPECT_TRUE(b->heardOf(orv::win::WM_LBUTTONDOWN));
    EXPECT_TRUE(b->heardOf(orv::win::WM_LBUTTONUP));
    EXPECT_FALSE(a->heardOf(orv::win::WM_LBUTTONDOWN));
    EXPECT_TRUE(b->heardOf(orv::win::WM_SETFOCUS));
    EXPECT_EQ(QApplication::focusWidget(), b->widget());
    QTest::keyClick(window, Qt::Key_A);
    constexpr orv::win::UINT kKeyDown = 0x0100;
    EXPECT_TRUE(b->heardOf(kKeyDown));

    const QPoint aOnly = view->canvas()->mapTo(frame->window(), QPoint(30, 35));
    QTest::mouseClick(window, Qt::LeftButton, {}, aOnly);
    EXPECT_TRUE(a->heardOf(orv::win::WM_LBUTTONDOWN));
}

// While the page is edited its controls are disabled: a press on one, or on
// a widget of its own inside it, reaches the page, which picks the one on top.
TEST_F(DrawingTest, WhileEditingAPressOnAControlReachesThePageWhichPicksIt) {
    model.running = false;
    Swatch* a = put({20, 20, 60, 30}, red);
    Swatch* b = put({60, 20, 60, 30}, green);  // on top of a where they overlap
    ASSERT_TRUE(a && b);
    giveOwnWidget(b, blue);
    settle();
    ASSERT_FALSE(a->GetEnabled());
    QWindow* window = frame->window()->windowHandle();
    ASSERT_NE(window, nullptr);
    frame->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    const int ia = model.FindRecordByWindow(a->handle()), ib = model.FindRecordByWindow(b->handle());
    QTest::mouseClick(window, Qt::LeftButton, {}, view->canvas()->mapTo(frame->window(), QPoint(70, 35)));
    settle();
    EXPECT_FALSE(b->heardOf(orv::win::WM_LBUTTONDOWN));
    EXPECT_EQ(model.selection, std::vector<std::int32_t>{ib});
    QTest::mouseClick(window, Qt::LeftButton, {}, view->canvas()->mapTo(frame->window(), QPoint(30, 35)));
    settle();
    EXPECT_FALSE(a->heardOf(orv::win::WM_LBUTTONDOWN));
    EXPECT_EQ(model.selection, std::vector<std::int32_t>{ia});
    // Enabled again (a run), the control takes its mouse itself.
    orv::ole::SetEnabled(*b, true);
    QTest::mouseClick(window, Qt::LeftButton, {}, view->canvas()->mapTo(frame->window(), QPoint(100, 35)));
    settle();
    EXPECT_EQ(model.selection, std::vector<std::int32_t>{ia});
}

TEST_F(DrawingTest, AControlThatGoesLeavesTheOthersDrawn) {
    Swatch* a = put({20, 20, 60, 22}, red);
    Swatch* b = put({100, 20, 60, 22}, green);
    ASSERT_TRUE(a && b);
    settle();
    a->InvalidateControl();  // asked for, then gone before the paint
    a->Close();
    b->colour = blue;
    b->InvalidateControl();
    settle();
    EXPECT_FALSE(drawnByPage(a));
    EXPECT_TRUE(drawnByPage(b));
    EXPECT_EQ(screenAt({130, 30}), blue);
}

}  // namespace
}  // namespace pagetest

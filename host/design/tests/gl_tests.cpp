// The picture of a design page on the surface the platform gives: OpenGL
// under xvfb-run, QPainter off screen or on a display without OpenGL. The
// same levels of detail and link colours on the drawn pixels, input through
// the surface's own events, and a screenshot of a small project kept as a
// test artefact.

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QTest>
#include <QWheelEvent>

#include <functional>

#include "designtest.h"
#include "host/design/driverahead.h"
#include "platform/log/log_model.h"

using namespace orv::design;
using namespace orv::proto;

namespace designtest {
namespace {

class GlTest : public DesignFixture {
protected:
    void SetUp() override {
        view->scrollArea()->resize(800, 600);
        view->scrollArea()->show();
        QApplication::processEvents();
        ASSERT_NE(view->renderer()->widget(), nullptr);
    }
    void TearDown() override {
        if (view && view->scrollArea()) view->scrollArea()->hide();
    }
    QImage frame() {
        view->Render(true);
        QImage image = view->renderer()->Grab();
        // OpenGL wherever the platform makes a context, QPainter elsewhere.
        if (CGlRenderer::PlatformHasOpenGL()) EXPECT_TRUE(view->renderer()->drawing());
        else EXPECT_TRUE(view->renderer()->painting());
        return image.convertToFormat(QImage::Format_RGB32);
    }
    static QString artefact(const char* name) {
        QDir().mkpath(DESIGN_ARTEFACTS);
        return QString(DESIGN_ARTEFACTS) + "/" + name + (CGlRenderer::PlatformHasOpenGL() ? "" : "-painter") + ".png";
    }
    void zoomTo(int step) {
        const int w = view->clientWidth(), h = view->clientHeight();
        while (view->zoomStep() < step) view->OnMouseWheel(0, 120, w / 2, h / 2);
        while (view->zoomStep() > step) view->OnMouseWheel(0, -120, w / 2, h / 2);
    }
    // Pixels within radius r of world point (x, y) that pass the test.
    int count(const QImage& image, float x, float y, int r, const std::function<bool(QColor)>& test) {
        const QPoint c = at(x, y);
        int n = 0;
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx) {
                const QPoint p = c + QPoint(dx, dy);
                if (image.rect().contains(p) && test(image.pixelColor(p))) ++n;
            }
        return n;
    }
    static bool PinFill(QColor c) { return c.red() > 140 && c.red() < 190 && c.green() > 235 && c.blue() > 140 && c.blue() < 190; }
    static bool Grey(QColor c) {
        return std::abs(c.red() - c.green()) < 40 && std::abs(c.green() - c.blue()) < 40 && c.green() < 140;
    }
    static bool Red(QColor c) { return c.red() > 220 && c.green() < 140 && c.blue() < 140; }
};

TEST_F(GlTest, PinsAndLettersByZoomOnThePixels) {
    const int a = block(-31, -26);
    (void)a;
    zoomTo(2);  // 0.25
    QImage image = frame();
    EXPECT_EQ(count(image, 31, 0, 3, PinFill), 0);
    zoomTo(3);  // 0.5: markers without letters
    image = frame();
    EXPECT_GT(count(image, 31, 0, 2, PinFill), 4);
    EXPECT_EQ(count(image, 31, 0, 2, Grey), 0);
    zoomTo(7);  // 2: letters
    image = frame();
    EXPECT_GT(count(image, 31, 0, 3, PinFill), 4);
    EXPECT_GT(count(image, 31, 0, 3, Grey), 0);
}

TEST_F(GlTest, SelectedLinksAreRedAndNoLinksWhileRunning) {
    const int a = block(-250, -26), b = block(150, 60);
    const int ab = link(a, 2, b, 1);
    ASSERT_GE(ab, 0);
    const float mx = (-188 + 150) / 2.0f, my = (0 + 86) / 2.0f;  // the middle of the curve
    auto onCurve = [&](const std::function<bool(QColor)>& test) {
        QImage image = frame();
        if (!model.running) image.save(artefact("links"));
        return count(image, mx, my, 6, test);
    };
    auto linkColour = [](QColor c) { return c.blue() > 140 && c.red() < 120; };  // the default link colour
    EXPECT_GT(onCurve(linkColour), 0);
    // The status line reads what the last drawing counted from the model.
    EXPECT_EQ(model.drawnComponents, 2);
    EXPECT_EQ(model.drawnLinks, 1);
    EXPECT_EQ(onCurve(Red), 0);
    select({a});
    EXPECT_GT(onCurve(Red), 0);
    // Numbered at the middle from zoom 1: a box in the link colour with the number, dark on it.
    EXPECT_GT(onCurve([](QColor c) { return c.red() < 180 && c.green() < 60; }), 0);
    model.running = true;
    EXPECT_EQ(onCurve(Red), 0);
    EXPECT_EQ(onCurve(linkColour), 0);
    // The boxes are still drawn.
    QImage image = frame();
    EXPECT_GT(count(image, -244, 15, 3, [](QColor c) { return c.red() > 200 && c.red() < 240 && c.green() < 240; }), 0);
    model.running = false;
}

TEST_F(GlTest, WidgetEventsReachTheView) {
    const int a = block(0, 0);
    QWidget* w = view->renderer()->widget();
    const QPoint p = at(31, 40);
    auto send = [&](QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    send(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, p + QPoint(20, 0), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, p + QPoint(20, 0), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(selection(), std::vector<std::int32_t>{a});
    EXPECT_EQ(model.Record(a)->rect.left, 20);

    const int step = view->zoomStep();
    QWheelEvent wheel(QPointF(p), w->mapToGlobal(QPointF(p)), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &wheel);
    EXPECT_EQ(view->zoomStep(), step + 1);
}

TEST_F(GlTest, ScreenshotOfASmallProject) {
    const int g = groupBox({-330, -120, 330, 170});
    model.Record(g)->caption = "Регулирование давления";
    const int sensor = place({-300, -40, -120, 40},
                             {{1, PIN_INPUT, 1, 0.3f, "P", "Давление"}, {2, PIN_INPUT, 3, 0.7f, "En", "Разрешение", true},
                              {3, PIN_OUTPUT, 2, 0.5f, "Out", "Выход"}},
                             "Датчик");
    const int sum = place({-40, -60, 22, 12}, {{1, PIN_INPUT, 1, 0.33f, "A"}, {2, PIN_INPUT, 1, 0.66f, "B"},
                                                {3, PIN_OUTPUT, 2, 0.5f, "S"}}, "Сумматор");
    const int gate = place({120, -20, 182, 32}, {{1, PIN_INPUT, 3, 0.5f}, {2, PIN_OUTPUT, 4, 0.5f},
                                                  {3, PIN_MANAGER_INPUT, 19, 0.0f}}, "Ключ");
    const int timer = place({-200, 80, -138, 132}, {{1, PIN_OUTPUT, 5, 0.5f}, {2, PIN_INPUT, 17, 0.5f}}, "Таймер");
    ASSERT_GE(link(sensor, 3, sum, 1), 0);
    ASSERT_GE(link(sum, 3, gate, 1), 0);
    ASSERT_GE(link(timer, 1, sum, 2), 0);
    ASSERT_GE(link(gate, 2, sensor, 2), 0);  // back to the left: a loop around both
    select({sum});
    view->FitPage();
    const QImage image = frame();
    ASSERT_FALSE(image.isNull());
    // Something besides the background was drawn, the caption among it.
    int drawn = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if (image.pixel(x, y) != image.pixel(0, 0)) ++drawn;
    EXPECT_GT(drawn, 1000);
    const ModelRect s = model.Record(sum)->rect;
    EXPECT_GT(count(image, (s.left + s.right) / 2.0f, s.bottom + 9.0f, 12, Grey), 0);
    EXPECT_TRUE(image.save(artefact("design-page")));
}

TEST_F(GlTest, WithoutOpenGLThePainterDrawsAndTheLogSaysSo) {
    if (CGlRenderer::PlatformHasOpenGL()) GTEST_SKIP() << "this platform draws with OpenGL";
    EXPECT_TRUE(view->renderer()->painting());
    EXPECT_FALSE(view->renderer()->drawing());
    bool told = false;
    for (const orv::log::LogEntry& e : orv::log::hostLog().entries())
        told = told || e.text == QString::fromUtf8(kNoOpenGLText);
    EXPECT_TRUE(told);
}

}  // namespace
}  // namespace designtest

namespace designtest {
namespace {

// The main window is made once: a window readied for OpenGL pages keeps its
// native window when its first page comes; one that was not is made again.
TEST(GlWindow, APreparedWindowIsNotMadeAgainWhenItsFirstPageComes) {
    if (!CGlRenderer::PlatformHasOpenGL()) GTEST_SKIP() << "no OpenGL platform";
    for (const bool prepared : {true, false}) {
        SCOPED_TRACE(prepared);
        QWidget window;
        window.resize(400, 300);
        if (prepared) CGlRenderer::PrepareWindow(&window);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const WId before = window.winId();
        CCommon model;
        CGlRenderer renderer(model);
        renderer.Initialise(nullptr, &window, 400, 300);
        QApplication::processEvents();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_EQ(window.winId() == before, prepared);
    }
}

}  // namespace
}  // namespace designtest

namespace designtest {
namespace {

// The driver loaded ahead on a connection of its own changes nothing of what
// the probe finds, and its connection goes once the probe has run.
TEST(GlDriver, LoadedAheadTheProbeFindsWhatAContextFinds) {
    CGlRenderer::LoadDriverAhead();
    CGlRenderer::LoadDriverAhead();  // started once
    QOpenGLContext context;
    const bool made = context.create();
    EXPECT_EQ(CGlRenderer::PlatformHasOpenGL(), made);
    CGlRenderer::DriverLoadedAhead();  // nothing left to wait for
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    // Its own connection reaches the display the tests run on, and closes.
    const orv::design::DriverAheadResult found = orv::design::OpenDisplayLoadingGlDriver();
    EXPECT_NE(found.display, nullptr);
    orv::design::CloseDisplay(found.display);
    orv::design::CloseDisplay(nullptr);
    // The device the driver names without a context (Mesa's do) is the one a
    // context draws with: the program trusts it to skip its own probe.
    if (!made || !found.renderer) return;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    ASSERT_TRUE(context.makeCurrent(&surface));
    const auto* text = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    EXPECT_EQ(*found.renderer, std::string(text ? text : ""));
    context.doneCurrent();
}

}  // namespace
}  // namespace designtest

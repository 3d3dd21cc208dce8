// The program exit button through its plugin: its face on the operator page
// (probed on its pixels) as Enable, a press and the caption's style have it,
// and the WM_CLOSE it posts to the program's main window on a click or a
// pulse in a run.
#include <gtest/gtest.h>

#include "components/io/tests/files_testing.h"
#include "framework/testing/render.h"

namespace {

using namespace orv::proto;
using orv::com::Variant;
using orv::testing::ComponentBench;
using orv::testing::Near;
using orv::testing::PixelIs;

// The main window of the test: it counts the closes it is sent and stays.
class MainWindow : public orv::win::Window {
public:
    MainWindow() {
        create(0, {0, 0, 10, 10}, 0);
        orv::win::SetMainWindow(handle());
    }
    ~MainWindow() override {
        orv::win::SetMainWindow(0);
        destroy();
    }
    orv::win::LRESULT defaultHandler(orv::win::UINT message, orv::win::WPARAM wParam, orv::win::LPARAM lParam) override {
        if (message == orv::win::WM_CLOSE) {
            ++closes;
            return 0;
        }
        return Window::defaultHandler(message, wParam, lParam);
    }
    int closes = 0;
};

QColor Grey(int level) { return QColor(level, level, level); }

TEST(Exit, TheFaceIsAGreyGradientGreyer192WhenNotEnabledOrPressed) {
    if (!filetest::kBuilt) GTEST_SKIP();
    ComponentBench b("ORVExit", true);
    ASSERT_TRUE(b.ok()) << b.error();
    COleControl& c = *b.control();
    QImage face = orv::testing::Render(c);
    ASSERT_EQ(face.size(), QSize(110, 40)) << "the operator page's size";
    const int w = face.width(), h = face.height();
    const struct {
        const char* what;
        bool enable;
        bool pressed;
        int top, bottom;  // the outer face's grey at its top and bottom
    } cases[] = {
        {"enabled", true, false, 210, 232},
        {"not enabled", false, false, 192, 223},
        {"pressed", true, true, 223, 192},
    };
    for (const auto& k : cases) {
        b.put("Доступность", Variant(k.enable));
        if (k.pressed) orv::win::SendMessage(c.handle(), orv::win::WM_LBUTTONDOWN, 0, 0);
        face = orv::testing::Render(c);
        EXPECT_TRUE(PixelIs(face, {0, 0}, Qt::black)) << k.what;
        EXPECT_TRUE(PixelIs(face, {w - 1, h / 2}, Qt::black)) << k.what;
        EXPECT_TRUE(PixelIs(face, {2, 2}, Grey(k.top))) << k.what;
        EXPECT_TRUE(PixelIs(face, {2, h - 3}, Grey(k.bottom))) << k.what;
        // The inner face: from white to the grey, the other way round while pressed.
        const int g = k.pressed || !k.enable ? 192 : 210;
        EXPECT_TRUE(Near(face.pixelColor(5, 3), k.pressed ? Grey(g) : Qt::white, 6)) << k.what;
        EXPECT_TRUE(Near(face.pixelColor(5, h - 4), k.pressed ? Qt::white : Grey(g), 6)) << k.what;
        if (k.pressed) orv::win::SendMessage(c.handle(), orv::win::WM_LBUTTONUP, 0, 0);
    }
}

TEST(Exit, TheCaptionIsDrawnInTheMiddleInItsStyle) {
    if (!filetest::kBuilt) GTEST_SKIP();
    MainWindow main;
    ComponentBench b("ORVExit", true);
    ASSERT_TRUE(b.ok()) << b.error();
    COleControl& c = *b.control();
    const QImage bold = orv::testing::Render(c);
    const QRect middle(20, 10, 70, 20);
    EXPECT_GT(orv::testing::CountPixels(bold, middle, Qt::black), 20) << "the caption in black";
    EXPECT_EQ(orv::testing::CountPixels(bold, QRect(4, 4, 10, 30), Qt::black), 0) << "nothing at the sides";
    b.put("Стиль текста надписей", Variant(std::string("FontStyleRegular")));
    const QImage regular = orv::testing::Render(c);
    b.put("Стиль текста надписей", Variant(std::string("FontStyleItalic")));
    const QImage italic = orv::testing::Render(c);
    b.put("Стиль текста надписей", Variant(std::string("Курсив")));
    const QImage unknown = orv::testing::Render(c);
    EXPECT_NE(bold, regular);
    EXPECT_NE(italic, regular);
    EXPECT_EQ(unknown, regular) << "a style name outside the list draws it regular";
    b.put("Название кнопки выхода", Variant(std::string("")));
    EXPECT_EQ(orv::testing::CountPixels(orv::testing::Render(c), middle, Qt::black), 0);
}

TEST(Exit, AClickOrANonZeroPulseInARunPostsTheCloseToTheMainWindow) {
    if (!filetest::kBuilt) GTEST_SKIP();
    MainWindow main;
    ComponentBench b("ORVExit", true);
    ASSERT_TRUE(b.ok()) << b.error();
    b.feed(1, OUT_BOOL, VALUE_INT);
    const auto window = b.control()->handle();
    auto settle = [] { orv::win::processPostedMessages(); };

    b.pushInt(1, 1);  // edit mode: the pulse does nothing
    settle();
    EXPECT_EQ(main.closes, 0);
    orv::win::SendMessage(window, orv::win::WM_LBUTTONDOWN, 0, 0);
    orv::win::SendMessage(window, orv::win::WM_LBUTTONUP, 0, 0);  // a click works in edit mode too
    EXPECT_EQ(main.closes, 0) << "posted, not sent";
    settle();
    EXPECT_EQ(main.closes, 1);

    b.run();
    b.pushInt(1, 0);
    settle();
    EXPECT_EQ(main.closes, 1) << "0 does nothing";
    b.pushInt(1, -7);
    b.pushInt(1, 1);  // the same turn: one close
    settle();
    EXPECT_EQ(main.closes, 2);

    b.put("Доступность", Variant(false));
    orv::win::SendMessage(window, orv::win::WM_LBUTTONDOWN, 0, 0);
    orv::win::SendMessage(window, orv::win::WM_LBUTTONUP, 0, 0);
    settle();
    EXPECT_EQ(main.closes, 3) << "a click closes whatever Enable says";
}

}  // namespace

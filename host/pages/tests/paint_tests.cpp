// Painting of the operator page into an image: background, grid, marks.

#include <QImage>
#include <QPainter>

#include "pagetest.h"

using namespace orv::pages;

namespace pagetest {
namespace {

// Paints the operator view of one page into an in-memory image and checks single pixels or counts
// pixels of one colour. SetUp shows the operator view and turns its grid off; a test then places
// parts, selects records through the model and calls paint(), which keeps PaintView's answer in
// painted.
class PaintTest : public PageFixture {
protected:
    void SetUp() override {
        frame = addPage();
        ASSERT_NE(frame, nullptr);
        frame->SetKind(CChildFrame::kOperate);
        view = frame->operateView();
        view->gridSwitch = false;
    }
    QImage paint() {
        QImage image(600, 300, QImage::Format_ARGB32_Premultiplied);
        // The fill differs from background and grip, so a pixel that PaintView leaves alone can be
        // told from a painted one.
        image.fill(QColor(1, 2, 3));
        QPainter painter(&image);
        painted = view->PaintView(painter, image.rect());
        return image;
    }
    // A selection lives in two places, the model's index list and each record's flag, and both are
    // set. The order of indices counts: the first is the one expected in blue.
    void select(std::initializer_list<int> indices) {
        model.ClearSelection();
        for (int i : indices) {
            model.selection.push_back(i);
            model.Record(i)->selected = true;
        }
    }
    // Compares exact ARGB values with alpha 255, so a pixel blended with its neighbour's colour is
    // not counted.
    static int count(const QImage& image, QRgb colour) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == colour;
        return n;
    }
    static bool uniform(const QImage& image, QRgb colour) { return count(image, colour) == image.width() * image.height(); }

    CChildFrame* frame = nullptr;
    CCorvane2ViewOperate* view = nullptr;
    bool painted = false;
    const QRgb background = qRgb(255, 251, 240);
    const QRgb grip = qRgb(127, 127, 127);
};

TEST_F(PaintTest, TheFirstOfThreeSelectedIsBlueWithoutDotsTheOthersGrey) {
    const int a = place(view, {100, 100, 120, 120});
    const int b = place(view, {200, 100, 220, 120});
    const int c = place(view, {300, 100, 320, 120});
    select({a, b, c});
    const QImage image = paint();
    ASSERT_TRUE(painted);
    // The halo, 5 pixels left of each control, halfway down.
    const QColor first = image.pixelColor(95, 110), second = image.pixelColor(195, 110),
                 third = image.pixelColor(295, 110);
    EXPECT_GT(first.blue() - first.red(), 30) << first.name().toStdString();
    // Red and blue nearly equal means grey. The background would fail this too, as its red and
    // blue are 255 - 240 = 15 apart.
    for (const QColor& grey : {second, third}) {
        EXPECT_NE(grey.rgb(), background);
        EXPECT_LT(std::abs(grey.red() - grey.blue()), 12) << grey.name().toStdString();
    }
    EXPECT_EQ(count(image, grip), 0);
    EXPECT_EQ(image.pixel(10, 10), background);
}

TEST_F(PaintTest, ASingleSelectionGetsItsGripDots) {
    struct Case {
        ModelRect rect;
        int dots;
    };
    // 20 x 20: the twelve corner dots; 30 wide: three more on the top and three on the bottom.
    for (const Case& c : {Case{{100, 100, 120, 120}, 12}, Case{{100, 100, 130, 120}, 18},
                          Case{{100, 100, 130, 130}, 24}}) {
        const int a = place(view, c.rect);
        select({a});
        const QImage image = paint();
        // Each dot is 2 x 2 pixels, so 12, 18 and 24 dots give 48, 72 and 96 grip pixels in the
        // whole image.
        EXPECT_EQ(count(image, grip), c.dots * 4) << c.rect.width() << " x " << c.rect.height();
        // A 2 x 2 square at the left-top dot.
        for (auto [x, y] : {std::pair{95, 95}, {96, 95}, {95, 96}, {96, 96}}) EXPECT_EQ(image.pixel(x, y), grip);
        // The cases share the corner 100, 100; without this the next control would lie on top of
        // this one.
        model.RemoveRecord(a);
    }
}

// The selection and the grid are both switched on, so one plain colour shows that running
// suppresses each of them.
TEST_F(PaintTest, NothingButTheBackgroundWhileRunning) {
    const int a = place(view, {100, 100, 120, 120});
    select({a});
    view->gridSwitch = true;
    model.running = true;
    const QImage image = paint();
    EXPECT_TRUE(painted);
    EXPECT_TRUE(uniform(image, background));
    model.running = false;
}

TEST_F(PaintTest, AHiddenViewPaintsNothing) {
    frame->SetKind(CChildFrame::kDesign);
    const QImage image = paint();
    EXPECT_FALSE(painted);
    EXPECT_TRUE(uniform(image, qRgb(1, 2, 3)));
}

TEST_F(PaintTest, TheGridNeedsTheViewSwitchAndThePageFlag) {
    auto gridShown = [&] {
        // The line may fall on column 49 or 50, so a change in either counts, while column 55 must
        // stay plain.
        const QImage image = paint();
        // Between two grid lines and on one.
        return image.pixel(55, 35) == background &&
               (image.pixel(49, 35) != background || image.pixel(50, 35) != background);
    };
    // A reference into the model's page list, good only while no page is added or removed.
    PageRecord& page = model.pages[std::size_t(frame->pageIndex())];
    struct Case {
        bool sw, flag, shown;
    };
    for (const Case& c : {Case{true, true, true}, Case{false, true, false}, Case{true, false, false}}) {
        view->gridSwitch = c.sw;
        page.grid = c.flag;
        EXPECT_EQ(gridShown(), c.shown) << "switch " << c.sw << " flag " << c.flag;
    }
}

TEST_F(PaintTest, TheBackColourAndTheGridColourTakeEffectOnTheNextPaint) {
    // A COLORREF holds red in its lowest byte and green in the next, so 0x0000FF is red and
    // 0x00FF00 below is green.
    view->SetBackColor(0x0000FF);  // red as COLORREF
    QImage image = paint();
    EXPECT_EQ(image.pixel(5, 5), qRgb(255, 0, 0));
    view->gridSwitch = true;
    view->SetGridColor(0x00FF00);
    image = paint();
    // Takes column 50 unless it still has the red background, else column 49. Plain red has no
    // green at all, so the bound of 60 fails without a line yet allows a blended one.
    const QColor line = image.pixelColor(50, 35).rgb() != qRgb(255, 0, 0) ? image.pixelColor(50, 35)
                                                                         : image.pixelColor(49, 35);
    EXPECT_GT(line.green(), 60);
}

}  // namespace
}  // namespace pagetest

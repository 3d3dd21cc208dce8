// The map through its plugin on an operator page of 300 × 300: where objects
// land between the georeferenced corners (and that one beyond an edge is not
// drawn), the ring's width in kilometres, the object texts of pin 1 and of
// the static objects, the pin in the object's colour with its letter, and
// what a run switch removes.
#include <gtest/gtest.h>

#include <filesystem>

#include "components/plots/tests/plots_testing.h"
#include "framework/testing/render.h"

using namespace orv::proto;
using orv::com::Variant;
using orv::testing::ComponentBench;
using orv::testing::Near;

namespace {

using plotstest::kGreen;
using plotstest::kRed;
using plotstest::kWhite;

struct Map {
    // Corners: top left (lat, long), bottom right (lat, long).
    Map(float lat0, float long0, float lat1, float long1) {
        bench.component()->SetComponentSize(300, 300);
        bench.put("LeftTopLat", Variant(lat0));
        bench.put("LeftTopLong", Variant(long0));
        bench.put("RightBottomLat", Variant(lat1));
        bench.put("RightBottomLong", Variant(long1));
        bench.feed(1, OUT_STRING, VALUE_TEXT);
        bench.feed(2, OUT_BOOL, VALUE_INT);
    }
    QImage picture() { return orv::testing::Render(*bench.control()); }
    void object(const std::string& text) { bench.pushText(1, text); }
    // Whether the pin's needle, just above the point it marks, is in the colour.
    static bool Pinned(const QImage& image, QPoint centre, const QColor& colour) {
        return orv::testing::CountPixels(image, QRect(centre + QPoint(-3, -10), QSize(7, 6)), colour) >= 6;
    }

    ComponentBench bench{"ORVMap", true};
};

class MapTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!plotstest::kBuilt) GTEST_SKIP() << "component libraries not built";
    }
};

}  // namespace

TEST_F(MapTest, ObjectsLieBetweenTheCornersAndNotBeyondThem) {
    Map map(55, 37, 54, 38);
    ASSERT_TRUE(map.bench.ok()) << map.bench.error();
    map.bench.put("StaticObjects", Variant("54.5,37.5,0,0,65280,A;55,37,0,10,255,B;56,36,0,10,16711680,C"));
    const QImage image = map.picture();
    ASSERT_EQ(image.size(), QSize(300, 300));
    EXPECT_TRUE(Map::Pinned(image, {150, 150}, kGreen));
    // (55, 37) is the top-left corner: a quarter of its disc shows there.
    EXPECT_FALSE(Near(image.pixelColor(4, 4), kWhite));
    EXPECT_TRUE(Near(image.pixelColor(30, 30), kWhite));
    // (56, 36) lies beyond the top-left corner: not on the map (it was once
    // mirrored into the bottom-right corner).
    EXPECT_EQ(orv::testing::CountPixels(image, QRect(250, 250, 50, 50), kWhite), 50 * 50);
    EXPECT_EQ(orv::testing::CountPixels(image, image.rect(), QColor(0, 0, 255)), 0);
}

TEST_F(MapTest, RingsAreKilometresAtTheObjectsLatitude) {
    // 1° of longitude at 54.5° is 64.6 km over 300 px: a 10 km disc is 46 px across.
    Map map(55, 37, 54, 38);
    map.bench.put("StaticObjects", Variant("54.5,37.5,10,0,255,R"));
    const QImage image = map.picture();
    const QColor band = image.pixelColor(150 + 20, 150);
    EXPECT_FALSE(Near(band, kWhite));
    EXPECT_GT(band.red(), band.green() + 40);
    EXPECT_TRUE(Near(image.pixelColor(150 + 26, 150), kWhite));
}

TEST_F(MapTest, PinObjectsAreCheckedFieldByField) {
    Map map(56, 37, 54, 38);
    const QPoint at(30, 120);  // 55.2, 37.1
    const struct {
        const char* text;
        bool drawn;
    } cases[] = {
        {"55.2, 37.1,1,2,255,A", false},   // a blank before a number
        {"55.2,37.1,1,2,255", false},      // five fields
        {"55.2,37.1,1,2,ff,A", false},     // not a decimal colour
        {"55.2,37.1,1,2,255,A,x", false},  // seven fields
        {"55.2,37.1,1,2,255,Alpha", true},
    };
    for (const auto& c : cases) {
        map.object(c.text);
        const QImage image = map.picture();
        EXPECT_EQ(Map::Pinned(image, at, kRed), c.drawn) << c.text;
    }
    // The letter A in black on the pin's head.
    const QImage image = map.picture();
    EXPECT_GT(orv::testing::CountPixels(image, QRect(at.x() - 10, at.y() - 33, 20, 20), QColor(0, 0, 0)), 3);
    // The ring between 1 and 2 km is the object's colour, translucent.
    map.bench.pushInt(2, 1);
    EXPECT_FALSE(Map::Pinned(map.picture(), at, kRed));
}

TEST_F(MapTest, StaticObjectsStayAndDynamicOnesGoAtASwitch) {
    Map map(56, 36, 54, 38);
    map.bench.put("StaticObjects", Variant("a;55,37,1,0,65280,B;"));
    map.object("55.5,36.5,1,0,255,D");
    const QPoint centre(150, 150), dynamic(75, 75);
    QImage image = map.picture();
    EXPECT_TRUE(Map::Pinned(image, centre, kGreen));
    EXPECT_TRUE(Map::Pinned(image, dynamic, kRed));
    map.bench.run();
    image = map.picture();
    EXPECT_TRUE(Map::Pinned(image, centre, kGreen));
    EXPECT_FALSE(Map::Pinned(image, dynamic, kRed));
    // Colour -1 (every bit) is white; the pin is still drawn around it.
    map.bench.put("StaticObjects", Variant("55,37,1,0,-1,W"));
    image = map.picture();
    EXPECT_TRUE(Map::Pinned(image, centre, kWhite));
    EXPECT_TRUE(Map::Pinned(image, centre, QColor(200, 200, 199)));  // the pin's rim, whitened too
    // Saved and loaded, the static objects come back.
    plotstest::Reloaded again("ORVMap", plotstest::Saved(map.bench));
    ASSERT_GE(again.index, 0) << again.error;
    EXPECT_EQ(again.get("StaticObjects"), Variant("55,37,1,0,-1,W"));
}

TEST_F(MapTest, CornersSetAfterTheObjectsStillPlaceThem) {
    // A project may give the objects before the corners.
    Map map(0, 0, 0, 0);
    map.bench.put("StaticObjects", Variant("54.5,37.5,0,0,65280,A"));
    EXPECT_EQ(orv::testing::CountPixels(map.picture(), QRect(0, 0, 300, 300), kGreen), 0);
    map.bench.put("LeftTopLat", Variant(55.0f));
    map.bench.put("LeftTopLong", Variant(37.0f));
    map.bench.put("RightBottomLat", Variant(54.0f));
    map.bench.put("RightBottomLong", Variant(38.0f));
    EXPECT_TRUE(Map::Pinned(map.picture(), {150, 150}, kGreen));
}

TEST_F(MapTest, ValuesBeyondWhatAFloatHoldsDrawNothingOfTheirOwn) {
    Map map(55, 37, 54, 38);
    // A green pin at the centre with rings no picture holds, and objects
    // placed beyond any edge: only the pin is drawn, the rest stays white.
    map.bench.put("StaticObjects", Variant("54.5,37.5,1e39,1e300,65280,A;1e300,37.5,1,2,255,B;"
                                           "54.5,-1e300,1,2,255,C;54.5,1e39,1,2,255,D"));
    const QImage image = map.picture();
    EXPECT_TRUE(Map::Pinned(image, {150, 150}, kGreen));
    for (const QPoint at : {QPoint(20, 20), QPoint(280, 20), QPoint(20, 280), QPoint(280, 280), QPoint(150, 40)})
        EXPECT_TRUE(Near(image.pixelColor(at), kWhite)) << at.x() << "," << at.y();
    EXPECT_EQ(orv::testing::CountPixels(image, image.rect(), kRed), 0);
    // Corners of no width: nothing lies between them.
    Map flat(55, 37, 54, 37);
    flat.bench.put("StaticObjects", Variant("54.5,37,10,20,255,E;54.5,37.5,10,20,255,F"));
    EXPECT_EQ(orv::testing::CountPixels(flat.picture(), QRect(0, 0, 300, 300), kRed), 0);
}

namespace {

// The map's picture comes through the bounded reader: a picture file is
// drawn, a FIFO or a folder where the picture should be is none (and the page
// does not wait for a writer).
TEST_F(MapTest, ThePictureIsReadOnlyFromARegularFile) {
    const std::string dir = ::testing::TempDir() + "map-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    QImage green(40, 40, QImage::Format_RGB32);
    green.fill(kGreen);
    ASSERT_TRUE(green.save(QString::fromStdString(dir + "/map.png"), "PNG"));
    plotstest::FifoGuard fifo(dir + "/fifo.png");
    ASSERT_TRUE(fifo.made());
    struct Case {
        std::string file;
        bool drawn;
    };
    for (const Case& c : {Case{dir + "/map.png", true}, Case{fifo.path(), false}, Case{dir, false},
                          Case{dir + "/missing.png", false}}) {
        SCOPED_TRACE(c.file);
        Map map(55, 37, 54, 38);
        map.bench.put("MapFileName", Variant(c.file));
        EXPECT_EQ(Near(map.picture().pixelColor(150, 150), kGreen), c.drawn);
    }
    EXPECT_FALSE(fifo.waited()) << "the map waited for a writer of its picture";
    std::filesystem::remove_all(dir);
}

}  // namespace

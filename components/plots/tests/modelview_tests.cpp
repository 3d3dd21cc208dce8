// The 3D model view through its plugin: pins and properties, the model on the
// operator page, keys, mouse, zoom, the snapshot and the info file it keeps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "components/plots/common/model3d/modelinfo.h"
#include "components/plots/common/model3d/scene.h"
#include "components/plots/tests/plots_testing.h"
#include "framework/painting.h"
#include "framework/testing/dialogs.h"
#include "framework/testing/harness.h"
#include "framework/testing/render.h"
#include "model3ds_builder.h"
#include "platform/win/clock.h"
#include "platform/win/window.h"

using namespace orv::proto;
using orv::com::Variant;
using orv::testing::ComponentBench;
using orv::testing::Render;

namespace {

using plotstest::kBuilt;
// Key messages as the operator page sends them (the virtual-key code in wParam).
constexpr orv::win::UINT kKeyDown = 0x0100, kKeyUp = 0x0101;

class ModelViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kBuilt) GTEST_SKIP() << "component libraries not built";
        dir_ = std::filesystem::temp_directory_path() /
               ("corvane-modelview-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        writable_ = std::make_unique<plotstest::WritableFolder>(dir_.string());
    }
    void TearDown() override {
        writable_.reset();
        std::filesystem::remove_all(dir_);
    }

    // A plate at z = -10 from -30 to 30, and a corner lifted to z = 20, so the
    // depth base is 100 and the eye stands at z = 50.
    std::string plateModel(const std::string& name = "plate.3ds") {
        using namespace model3ds;
        // File coordinates are (x, -z, y) of the model's.
        const std::string bytes =
            file(object("plate", vertices({{-30, 10, -30}, {30, 10, -30}, {30, 10, 30}, {-30, 10, 30}, {25, -20, 30},
                                           {30, 10, 25}}) +
                                     faces({{0, 1, 2}, {0, 2, 3}, {5, 2, 4}})));
        const auto path = dir_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    // The info file with sensors (and one light at the eye).
    std::string infoFile(const std::vector<orv::model3d::Vec3>& sensors, const std::string& extra = {}) {
        std::string text = "<?xml version=\"1.0\"?><Model><Info PercentDepth=\"50\"" + extra + ">";
        for (const auto& s : sensors)
            text += "<Sensor xCoord=\"" + std::to_string(s.x) + "\" yCoord=\"" + std::to_string(s.y) + "\" zCoord=\"" +
                    std::to_string(s.z) + "\"/>";
        text += "<Light xCoord=\"0\" yCoord=\"0\" zCoord=\"0\"/></Info></Model>";
        const auto path = dir_ / "info.xml";
        std::ofstream(path) << text;
        return path.string();
    }

    // Waits (real time: the loader and the colouring thread) until the picture shows what is asked.
    static bool waitFor(const std::function<bool()>& done, int ms = 5000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            orv::win::processPostedMessages();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    static bool showsModel(ComponentBench& bench) {
        return Render(*bench.control()).pixelColor(2, 2) != QColor(90, 90, 90);
    }
    // Where a model point shows in a picture of width × height, the model not turned.
    static QPoint screenOf(orv::model3d::Vec3 p, int width = 400, int height = 400, float eye = 50) {
        orv::model3d::Camera c;
        c.width = width;
        c.height = height;
        c.eyeDistance = eye;
        const auto e = c.ToEye(p);
        const float focal = 1.0f / std::tan(22.5f * 3.14159265f / 180.0f);
        return {int((focal * height / width * e.x / -e.z + 1) * 0.5f * width),
                int((1 - focal * e.y / -e.z) * 0.5f * height)};
    }
    std::unique_ptr<ComponentBench> loadedView(const std::vector<orv::model3d::Vec3>& sensors) {
        auto bench = std::make_unique<ComponentBench>("ORVGLModelView", true);
        EXPECT_TRUE(bench->ok()) << bench->error();
        EXPECT_EQ(bench->put("InfoFileName", Variant(infoFile(sensors))), orv::com::S_OK);
        EXPECT_EQ(bench->put("ModelFileName", Variant(plateModel())), orv::com::S_OK);
        EXPECT_TRUE(waitFor([&] { return showsModel(*bench); }));
        return bench;
    }
    void key(ComponentBench& bench, orv::win::UINT message, int vk) {
        orv::win::SendMessage(bench.page().window(bench.index()), message, orv::win::WPARAM(vk), 0);
    }
    void send(ComponentBench& bench, orv::win::UINT message, orv::win::WPARAM w, int x, int y) {
        orv::win::SendMessage(bench.page().window(bench.index()), message, w, orv::win::MAKELPARAM(x, y));
    }

    std::filesystem::path dir_;
    std::unique_ptr<plotstest::WritableFolder> writable_;
};

TEST_F(ModelViewTest, PinsFollowTheSensorCount) {
    ComponentBench bench("ORVGLModelView");
    ASSERT_TRUE(bench.ok()) << bench.error();
    const auto& pins = bench.component()->m_pins;
    struct Case {
        int put, count, height;
    } cases[] = {{3, 3, 84}, {0, 1, 52}, {-2, 1, 52}, {5, 5, 116}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.put);
        ASSERT_EQ(bench.put("SensorCount", Variant(std::int32_t(c.put))), orv::com::S_OK);
        EXPECT_EQ(bench.get("SensorCount").i4(), c.count);
        ASSERT_EQ(pins.size(), std::size_t(c.count + 2));
        EXPECT_EQ(pins[0].name, "Сохранить");
        EXPECT_EQ(pins[0].pinType, IN_BOOL);
        EXPECT_FLOAT_EQ(pins[0].y, 1.0f / float(c.count + 2));
        EXPECT_EQ(pins[1].direction, PIN_MANAGER_INPUT);
        for (int k = 1; k <= c.count; ++k) {
            const auto& p = pins[std::size_t(k + 1)];
            EXPECT_EQ(p.pinId, k + 2);
            EXPECT_EQ(p.name, "Данные " + std::to_string(k));
            EXPECT_EQ(p.comment, "Данные для датчика " + std::to_string(k));
            EXPECT_EQ(p.pinType, IN_SIGNAL);
            EXPECT_FLOAT_EQ(p.y, float(k + 1) / float(c.count + 2));
        }
        EXPECT_EQ(bench.component()->m_height, c.height);
    }
    EXPECT_TRUE(bench.component()->pinFaults().empty());
    // From 5 down to 2: pins 2 to 7 are announced gone, then the pins that stay.
    bench.page().clearEvents();
    ASSERT_EQ(bench.put("SensorCount", Variant(std::int32_t(2))), orv::com::S_OK);
    const auto events = bench.page().eventsWithId(EV_ContactPinInformation);
    ASSERT_EQ(events.size(), 6u + 4u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(events[std::size_t(i)].args[1].i4(), i + 2);
        EXPECT_EQ(events[std::size_t(i)].args[2].str(), "");
    }
    EXPECT_EQ(events[6].args[2].str(), "Сохранить");
}

TEST_F(ModelViewTest, PropertiesKeepTheirBounds) {
    ComponentBench bench("ORVGLModelView");
    ASSERT_TRUE(bench.ok()) << bench.error();
    struct Case {
        const char* name;
        Variant put;
        Variant want;
    } cases[] = {
        {"LightCount", Variant(std::int32_t(0)), Variant(std::int32_t(1))},
        {"LightCount", Variant(std::int32_t(12)), Variant(std::int32_t(8))},
        {"SpotSizeProcent", Variant(0.5f), Variant(0.0f)},
        {"SpotSizeProcent", Variant(250.0f), Variant(100.0f)},
        {"SpotSizeProcent", Variant(37.9f), Variant(37.0f)},
        {"SensorSize", Variant(0.0f), Variant(0.1f)},
        {"SensorSize", Variant(1000.0f), Variant(100.0f)},
        {"MinSensorVal", Variant(0.5f), Variant(0.5f)},
        {"MaxSensorVal", Variant(0.2f), Variant(0.5f)},  // under the minimum
        {"MinSensorVal", Variant(3.0f), Variant(0.5f)},  // over the maximum
        {"SensorCount", Variant(std::int32_t(2000000000)), Variant(std::int32_t(1000))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(bench.put(c.name, c.put), orv::com::S_OK);
        EXPECT_EQ(bench.get(c.name), c.want);
    }
}

TEST_F(ModelViewTest, WithoutAModelThePageAsksForOne) {
    ComponentBench bench("ORVGLModelView", true);
    ASSERT_TRUE(bench.ok()) << bench.error();
    bench.put("ModelFileName", Variant((dir_ / "missing.3ds").string()));
    const QImage picture = Render(*bench.control());
    ASSERT_EQ(picture.size(), QSize(400, 400));
    EXPECT_TRUE(orv::testing::SolidArea(picture, QRect(0, 0, 400, 60), QColor(90, 90, 90)));
    const QFont font = orv::paint::MakeFont("Arial", 18, 3);
    const QRect box = orv::paint::TextBox(font, QRect(2, 2, 396, 396), QString::fromUtf8("Загрузите модель ..."),
                                          orv::paint::Place::Centre, orv::paint::Place::Centre);
    EXPECT_TRUE(orv::testing::InkOnlyInside(picture, box, QColor(20, 20, 128), 2));
    // The design page draws no model and starts no loading.
    ComponentBench design("ORVGLModelView");
    design.put("ModelFileName", Variant(plateModel()));
    orv::win::processPostedMessages();
    EXPECT_NE(Render(*design.control()).pixelColor(2, 2), QColor(90, 90, 90));
}

TEST_F(ModelViewTest, SensorsShowTheirValuesAndColourTheMesh) {
    // Sensor 1 off to the left, sensor 2 to the right; nothing else at the plate's lower corner.
    auto bench = loadedView({{-10, 0, 0}, {10, 0, 0}});
    ASSERT_EQ(bench->put("SensorCount", Variant(std::int32_t(2))), orv::com::S_OK);
    const QPoint first = screenOf({-10, 0, 2.5f}) + QPoint(0, 8), second = screenOf({10, 0, 2.5f}) + QPoint(0, 8),
                 plate = screenOf({-15, -15, -10});
    QImage picture = Render(*bench->control());
    // New sensors are red; the plate white, lit.
    EXPECT_GT(picture.pixelColor(first).red(), 200);
    EXPECT_LT(picture.pixelColor(first).green(), 10);
    // A value on pin 4 is sensor 2's: 0.1 of the scale is blue.
    bench->feed(4);
    bench->pushFloat(4, 0.1f);
    picture = Render(*bench->control());
    EXPECT_LT(picture.pixelColor(second).red(), 10);
    EXPECT_GT(picture.pixelColor(second).blue(), 150);
    // Every corner lists every sensor: the mesh takes the blue of the one value above 0.
    EXPECT_TRUE(waitFor([&] {
        const QColor c = Render(*bench->control()).pixelColor(plate);
        return c.red() < 10 && c.blue() > 100;
    })) << Render(*bench->control()).pixelColor(plate).name().toStdString();
}

TEST_F(ModelViewTest, DigitsTypedQuicklyMakeOneNumber) {
    // Twelve sensors; the 12th at the middle, the 2nd above it, the rest out of sight.
    std::vector<orv::model3d::Vec3> sensors(12, {1000, 1000, 1000});
    sensors[11] = {0, 0, 0};
    sensors[1] = {0, 12, 0};
    auto bench = loadedView(sensors);
    // Beside the middles, off the axes that run through them.
    const QPoint twelfth = screenOf({0, 0, 2.5f}) + QPoint(8, 8), second = screenOf({0, 12, 2.5f}) + QPoint(8, 8);
    const auto pink = [&](QPoint p) { return Render(*bench->control()).pixelColor(p).green() > 100; };
    EXPECT_FALSE(pink(twelfth));
    orv::win::ManualClock clock(10000);
    key(*bench, kKeyDown, 'S');
    for (const auto& [pause, selectsTwelfth] : {std::pair{200, true}, std::pair{300, false}}) {
        SCOPED_TRACE(pause);
        clock.advance(1000);
        key(*bench, kKeyUp, '1');
        clock.advance(pause);
        key(*bench, kKeyUp, '2');
        EXPECT_EQ(pink(twelfth), selectsTwelfth);
        EXPECT_EQ(pink(second), !selectsTwelfth);
    }
    // A click on empty space selects no sensor.
    send(*bench, orv::win::WM_LBUTTONUP, 0, 5, 5);
    EXPECT_FALSE(pink(second));
    // A click on a sensor selects it.
    send(*bench, orv::win::WM_LBUTTONUP, 0, twelfth.x(), twelfth.y());
    EXPECT_TRUE(pink(twelfth));
}

TEST_F(ModelViewTest, CtrlAndTheWheelZoomInTenSteps) {
    auto bench = loadedView({{0, 0, 0}});
    orv::win::ManualClock clock(5000);
    const auto keys = [](orv::win::WPARAM held, int delta) {
        return held | (orv::win::WPARAM(std::uint16_t(std::int16_t(delta))) << 16);
    };
    // With Shift held too, the wheel does nothing.
    send(*bench, orv::win::WM_MOUSEWHEEL, keys(orv::win::MK_CONTROL | orv::win::MK_SHIFT, 120), 200, 200);
    clock.advance(400);
    // One notch away from the user: ten steps of 1 % nearer in 200 ms; notches
    // during the steps only turn them round.
    send(*bench, orv::win::WM_MOUSEWHEEL, keys(orv::win::MK_CONTROL, 120), 200, 200);
    clock.advance(100);
    send(*bench, orv::win::WM_MOUSEWHEEL, keys(orv::win::MK_CONTROL, 120), 200, 200);
    clock.advance(100);
    clock.advance(400);
    bench->page().close(bench->index());
    std::ifstream in(dir_ / "info.xml");
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("PercentDepth=\"40\""), std::string::npos) << text;
    EXPECT_NE(text.find("<Sensor number=\"1\""), std::string::npos) << text;
}

TEST_F(ModelViewTest, EachViewTurnsOnItsOwn) {
    auto a = loadedView({{0, 0, 0}});
    auto b = loadedView({{0, 0, 0}});
    const QImage before = Render(*b->control());
    const QImage aBefore = Render(*a->control());
    send(*a, orv::win::WM_LBUTTONDOWN, orv::win::MK_LBUTTON, 200, 200);
    send(*a, orv::win::WM_MOUSEMOVE, orv::win::MK_LBUTTON, 330, 260);
    send(*a, orv::win::WM_LBUTTONUP, 0, 330, 260);
    EXPECT_NE(Render(*a->control()), aBefore);
    EXPECT_EQ(Render(*b->control()), before);
}

std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(ModelViewTest, ASnapshotIsTheViewInABmpTenPixelsLarger) {
    auto bench = loadedView({{0, 0, 0}});
    bench->component()->SetComponentSize(400, 300);
    const auto path = dir_ / "view.bmp";
    bench->put("SavePictureFile", Variant(path.string()));
    bench->feed(1, OUT_BOOL, VALUE_INT);
    bench->pushInt(1, 0);
    EXPECT_FALSE(std::filesystem::exists(path));
    bench->pushInt(1, 1);
    const std::string bmp = readAll(path);
    const std::uint32_t row = (410 * 3 + 3) & ~3u;
    ASSERT_EQ(bmp.size(), 54 + row * 310);
    const auto u32 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(bmp[at])) | std::uint32_t(std::uint8_t(bmp[at + 1])) << 8 |
               std::uint32_t(std::uint8_t(bmp[at + 2])) << 16 | std::uint32_t(std::uint8_t(bmp[at + 3])) << 24;
    };
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(u32(2), 0u);
    EXPECT_EQ(u32(10), 54u);
    EXPECT_EQ(u32(18), 410u);
    EXPECT_EQ(u32(22), 310u);
    // The view sits at the bottom left; the top rows and the right columns are the clear colour.
    const auto pixel = [&](int x, int yFromBottom) {
        const std::size_t at = 54 + std::size_t(yFromBottom) * row + std::size_t(3 * x);
        return std::uint32_t(std::uint8_t(bmp[at])) | std::uint32_t(std::uint8_t(bmp[at + 1])) << 8 |
               std::uint32_t(std::uint8_t(bmp[at + 2])) << 16;
    };
    int model = 0;
    for (int y = 0; y < 310; ++y)
        for (int x = 0; x < 410; ++x) {
            const bool border = x >= 400 || y >= 300;
            if (border) ASSERT_EQ(pixel(x, y), 0xC0C0C0u) << x << "," << y;
            else model += pixel(x, y) != 0xC0C0C0u;
        }
    EXPECT_GT(model, 30000);
    // The sensor at the middle of the view is in the middle of its part of the file.
    EXPECT_EQ(pixel(200, 150) & 0xFFFF, 0u);  // red: blue and green bytes 0
}

TEST_F(ModelViewTest, WithoutAFileNameTheSnapshotAsksForOne) {
    auto bench = loadedView({{0, 0, 0}});
    const auto path = dir_ / "chosen.bmp";
    orv::testing::WhenModalShows<QFileDialog>([&](QFileDialog& dialog) {
        orv::testing::TypeFileName(dialog, QString::fromStdString(path.string()));
        orv::testing::Accept(dialog);
    });
    bench->feed(1, OUT_BOOL, VALUE_INT);
    bench->pushInt(1, 1);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(bench->get("SavePictureFile").str(), path.string());
    // Cancelled, nothing is written and nothing kept.
    ComponentBench other("ORVGLModelView", true);
    orv::testing::WhenModalShows<QFileDialog>([](QFileDialog& dialog) { dialog.reject(); });
    other.feed(1, OUT_BOOL, VALUE_INT);
    other.pushInt(1, 1);
    EXPECT_EQ(other.get("SavePictureFile").str(), "");
}

TEST_F(ModelViewTest, ChangingTheModelWhileItIsColouredAndClosingAreClean) {
    auto bench = loadedView({{0, 0, 0}, {5, 5, 5}});
    bench->feed(3);
    const std::string second = plateModel("second.3ds");
    const std::string first = (dir_ / "plate.3ds").string();
    for (int i = 0; i < 6; ++i) {
        bench->put("ModelFileName", Variant(i % 2 ? first : second));
        bench->pushFloat(3, 0.1f * float(i));
        bench->put("SensorCount", Variant(std::int32_t(1 + i % 3)));
        orv::win::processPostedMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(i * 150));
        orv::win::processPostedMessages();
    }
    EXPECT_TRUE(waitFor([&] { return showsModel(*bench); }));
    bench->page().close(bench->index());
    EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
}

// What a project's info file name may make the view write: only its own
// kind of file, only where the settings allow, and only when the
// arrangement changed. Opening and closing a project writes nothing.
TEST_F(ModelViewTest, TheInfoFileIsWrittenOnlyWhereAndWhenItMayBe) {
    const auto elsewhere = std::filesystem::temp_directory_path() /
                           ("corvane-modelview-elsewhere-" + std::to_string(::getpid()));
    std::filesystem::create_directories(elsewhere);
    const std::string ownText = "<?xml version=\"1.0\"?><Model><Info PercentDepth=\"70\"/></Model>";
    struct Case {
        const char* what;
        std::filesystem::path file;
        std::string content;  // empty: no file there before
        bool moved;           // the operator moved the model before closing
        bool written;
    };
    const Case cases[] = {
        {"a foreign file, opened and closed", dir_ / "notes.txt", "my notes\n", false, false},
        {"a foreign file, model moved", dir_ / "notes.txt", "my notes\n", true, false},
        {"an info file, opened and closed", dir_ / "info.xml", ownText, false, false},
        {"an info file, model moved", dir_ / "info.xml", ownText, true, true},
        {"a new file, model moved", dir_ / "new.xml", "", true, true},
        {"an info file outside the allowed folders", elsewhere / "info.xml", ownText, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(c.file);
        if (!c.content.empty()) std::ofstream(c.file, std::ios::binary) << c.content;
        {
            ComponentBench bench("ORVGLModelView", true);
            ASSERT_TRUE(bench.ok()) << bench.error();
            bench.put("InfoFileName", Variant(c.file.string()));
            if (c.moved) {
                key(bench, kKeyDown, 0x11);  // with Ctrl held, the right arrow moves the model by 1
                key(bench, kKeyUp, 0x27);
            }
            bench.page().close(bench.index());
        }
        const bool exists = std::filesystem::exists(c.file);
        const std::string now = exists ? readAll(c.file) : std::string();
        if (c.written) {
            EXPECT_NE(now, c.content);
            EXPECT_NE(now.find("<Info"), std::string::npos) << now;
        } else {
            EXPECT_EQ(exists, !c.content.empty());
            EXPECT_EQ(now, c.content);
        }
    }
    std::filesystem::remove_all(elsewhere);
}

// An info file of a quarter of a million sensors: the view takes the first
// thousand, a test object's most, and writes no more back.
TEST_F(ModelViewTest, AnInfoFileIsHeldToAThousandSensors) {
    std::string text = "<?xml version=\"1.0\"?><Model><Info PercentDepth=\"50\">";
    text.reserve(240000 * 52);
    for (int i = 0; i < 240000; ++i) text += "<Sensor xCoord=\"1\" yCoord=\"2\" zCoord=\"3\"/>";
    text += "<Light xCoord=\"0\" yCoord=\"0\" zCoord=\"0\"/></Info></Model>";
    const auto path = dir_ / "many.xml";
    std::ofstream(path, std::ios::binary) << text;
    ASSERT_LT(std::filesystem::file_size(path), orv::model3d::ModelInfoFile::kMaxFileBytes);
    ComponentBench bench("ORVGLModelView", true);
    ASSERT_TRUE(bench.ok()) << bench.error();
    bench.put("InfoFileName", Variant(path.string()));
    key(bench, kKeyDown, 0x11);
    key(bench, kKeyUp, 0x27);
    bench.page().close(bench.index());
    const std::string written = readAll(path);
    std::size_t sensors = 0;
    for (std::size_t at = written.find("<Sensor"); at != std::string::npos; at = written.find("<Sensor", at + 1))
        ++sensors;
    EXPECT_EQ(sensors, orv::model3d::ModelInfoFile::kMaxSensors);
}

// A model whose vertices reach the float's limits: its axes and its picture
// are laid out without a coordinate overflowing on its way to a pixel.
TEST_F(ModelViewTest, AModelAtTheFloatLimitsIsDrawnWithoutOverflow) {
    using namespace model3ds;
    const float big = 3e38f;
    const auto path = dir_ / "huge.3ds";
    std::ofstream(path, std::ios::binary)
        << file(object("huge", vertices({{-big, big, -big}, {big, -big, -big}, {big, big, big}, {0, 0, 0}}) +
                                   faces({{0, 1, 2}, {1, 2, 3}})));
    ComponentBench bench("ORVGLModelView", true);
    ASSERT_TRUE(bench.ok()) << bench.error();
    bench.put("ModelFileName", Variant(path.string()));
    EXPECT_TRUE(waitFor([&] { return showsModel(bench); }));
    for (int i = 0; i < 3; ++i) {
        send(bench, orv::win::WM_LBUTTONDOWN, orv::win::MK_LBUTTON, 200, 200);
        send(bench, orv::win::WM_MOUSEMOVE, orv::win::MK_LBUTTON, 230 + 40 * i, 260);
        send(bench, orv::win::WM_LBUTTONUP, 0, 230 + 40 * i, 260);
        EXPECT_FALSE(Render(*bench.control()).isNull());
    }
}

}  // namespace

// The about box is the framework's: its catalogue row's name, version and ProgID.
TEST(ModelViewAboutBox, ShowsTheNameVersionAndProgIdOfItsRow) {
    for (const bool operatorView : {false, true}) {
        orv::testing::ComponentBench bench("ORVGLModelView", operatorView);
        ASSERT_TRUE(bench.ok()) << bench.error();
        QString title, text;
        orv::testing::WhenModalShows<QMessageBox>([&](QMessageBox& box) {
            title = box.windowTitle();
            text = box.text();
            box.accept();
        });
        EXPECT_EQ(bench.control()->idOfName("AboutBox"), orv::com::DISPID_ABOUTBOX);
        bench.call("AboutBox");
        EXPECT_EQ(title, QStringLiteral("About ORVGLModelView Control"));
        EXPECT_EQ(text, QStringLiteral("3D-Моделирование\nORVGLModelView Control, Version 1.0\nORV.ORVGLModelView.1"));
    }
}

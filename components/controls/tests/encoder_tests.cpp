// The encoder wheel: its knob turned by a channel of the simulated stand
// that the test writes as a virtual channel of its own, the channel menu,
// and the status lamp.
#include <gtest/gtest.h>

#include <QMenu>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "framework/dsrv.h"
#include "framework/testing/channelpush.h"
#include "framework/testing/dialogs.h"
#include "framework/testing/render.h"
#include "framework/testing/standhost.h"
#include "platform/win/window.h"

using namespace orv::proto;
using orv::com::Variant;
using orv::testing::GreenCentre;

namespace {

const char* kStand = R"xml(<stand configuration="3" buffer-size="50000">
  <device type="16" number="4" name="OrvM3 1001" serial="0x1001" digital-lines="8">
    <channel name="Синус" unit="В" frequency="2500"><sine frequency="100" amplitude="2"/></channel>
  </device>
</stand>)xml";

const QColor kRedLamp(196, 30, 58), kGreenLamp(2, 192, 60);

// The test's own writer of the encoder channel: a virtual channel "Энкодер" at 100 Hz.
struct ChannelWriter {
    orv::win::Window owner;
    CDSRV server;
    double time = 5.0;
    bool make() {
        if (!owner.create(0, {0, 0, 10, 10}, 0)) return false;
        if (!CreateServerControl(server, &owner) || server.CreateVirtualChannel(1) != 0) return false;
        std::string name = "Энкодер", units = "имп";
        return server.SetVirtualChannelInfo(0, &name, &units, 100.f, 1000.f, -1000.f, 1.f) == 0;
    }
    void write(float v) {
        time += 0.01;
        server.PutData(0, time, 1, &v);
    }
    ~ChannelWriter() {
        if (server.GetSafeHwnd()) {
            server.DeleteVirtualChannel();
            server.Disconnect();
        }
    }
};

// An encoder on the operator page of a stand host, its output captured.
struct Encoder {
    orv::testing::StandHost host{kStand};
    orv::testing::ComponentBench bench{"ORVEncoderS4E", true};
    bool ok() const { return host.ok() && bench.ok(); }
    Encoder() {
        if (!ok()) return;
        bench.capture(1);
        host.serve(bench);
        host.advance(1000);
    }
    std::vector<float> sent() {
        std::vector<float> out;
        for (const auto& c : bench.sent(1)) out.push_back(c.asFloat());
        return out;
    }
    QColor lamp() { return orv::testing::Render(*bench.control()).pixelColor(10, 10); }
    // Lets the framework's tick reach the encoder a few times: the tick
    // thread posts on its own time once the program's clock has moved on.
    void ticks(int n = 3) {
        for (int i = 0; i < n; ++i) {
            host.advance(30);
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            orv::win::processPostedMessages();
        }
    }
    void send(unsigned message, int x, int y) {
        orv::win::SendMessage(bench.control()->handle(), message, 0, orv::win::MAKELPARAM(x, y));
    }
};

TEST(EncoderWheel, WithoutAChannelItReadsNothingAndTheMouseDoesNotTurnIt) {
    Encoder e;
    ASSERT_TRUE(e.ok()) << e.host.error() << e.bench.error();
    ChannelWriter writer;
    ASSERT_TRUE(writer.make());
    writer.write(0);
    e.bench.run();
    e.host.advance(1000);
    EXPECT_EQ(e.bench.get("Channel"), Variant(std::string("вх.канал")));
    e.ticks();
    writer.write(3);
    e.ticks();
    EXPECT_TRUE(e.sent().empty());
    e.send(orv::win::WM_LBUTTONDOWN, 75, 35);
    e.send(orv::win::WM_MOUSEMOVE, 115, 75);
    e.send(orv::win::WM_LBUTTONUP, 115, 75);
    EXPECT_TRUE(e.sent().empty()) << "no turning by the mouse";
    EXPECT_TRUE(orv::testing::Near(e.lamp(), kRedLamp));
}

TEST(EncoderWheel, ChannelRisingByValueOnLapTurnsTheKnobOnce) {
    Encoder e;
    ASSERT_TRUE(e.ok()) << e.host.error() << e.bench.error();
    ChannelWriter writer;
    ASSERT_TRUE(writer.make());
    writer.write(2.0f);
    e.host.advance(1000);  // the stand's list changed: pushed again
    e.bench.put("Channel", std::string("Энкодер"));
    EXPECT_TRUE(orv::testing::Near(e.lamp(), kGreenLamp)) << "the channel is there and the Server control made";
    e.bench.put("CursorStyle", std::string("С заливкой"));
    e.bench.put("CursorColor", std::int32_t(0x00FF00));
    e.bench.run();
    e.ticks();  // the first reading takes the starting value: nothing is sent
    EXPECT_TRUE(e.sent().empty());

    writer.write(2.25f);  // a quarter of ValueOnLap (1.0): the mark turns to the right
    e.ticks();
    EXPECT_EQ(e.sent(), (std::vector<float>{0.25f}));
    QPointF mark = GreenCentre(orv::testing::Render(*e.bench.control()));
    EXPECT_NEAR(mark.x(), 116.5, 1.5);
    EXPECT_NEAR(mark.y(), 75.5, 1.5);
    writer.write(3.0f);
    e.ticks();
    EXPECT_EQ(e.sent(), (std::vector<float>{0.25f, 1.0f}));
    mark = GreenCentre(orv::testing::Render(*e.bench.control()));
    EXPECT_NEAR(mark.x(), 75.5, 1.5) << "a whole turn: the mark is at the top again";
    EXPECT_NEAR(mark.y(), 35.5, 1.5);

    // Now the mouse turns it too, in steps of ValueInStep.
    e.bench.clearSent();
    e.send(orv::win::WM_LBUTTONDOWN, 75, 35);
    e.send(orv::win::WM_MOUSEMOVE, 115, 75);
    e.send(orv::win::WM_LBUTTONUP, 115, 75);
    EXPECT_EQ(e.sent(), (std::vector<float>{1.05f}));
}

TEST(EncoderWheel, AMissingChannelWaitsUntilAPushBringsIt) {
    Encoder e;
    ASSERT_TRUE(e.ok()) << e.host.error() << e.bench.error();
    e.bench.put("Channel", std::string("Энкодер"));
    e.bench.run();
    e.host.advance(500);
    EXPECT_TRUE(orv::testing::Near(e.lamp(), kRedLamp));
    ChannelWriter writer;
    ASSERT_TRUE(writer.make());
    writer.write(1.0f);
    e.host.advance(1200);  // the new list and the comparison a second later
    EXPECT_TRUE(orv::testing::Near(e.lamp(), kGreenLamp));
    e.ticks();
    writer.write(1.5f);
    e.ticks();
    EXPECT_EQ(e.sent(), (std::vector<float>{0.5f}));
}

TEST(EncoderWheel, MenuOnlyInEditModeWhenNotShownAndEveryChannelChosen) {
    orv::win::ManualClock clock;
    orv::testing::ComponentBench bench("ORVEncoderS4E", true);
    ASSERT_TRUE(bench.ok()) << bench.error();
    std::vector<orv::testing::ListedChannel> channels;
    for (int i = 1; i <= 400; ++i) channels.push_back({.name = "Канал " + std::to_string(i)});
    orv::testing::PushChannels(*bench.control(), channels, clock);
    bench.put("ShowList", std::string("Нет"));
    // One answer for the one menu that may open: the 400th channel.
    orv::testing::WhenModalShows<QMenu>([](QMenu& m) { orv::testing::ChooseAction(m, "Канал 400"); });
    bench.run();
    orv::win::SendMessage(bench.control()->handle(), WM_ORV_EDIT_SETTINGS, 0, 0);
    orv::win::SendMessage(bench.control()->handle(), orv::win::WM_RBUTTONUP, 0, orv::win::MAKELPARAM(20, 20));
    EXPECT_EQ(bench.get("Channel"), Variant(std::string("вх.канал"))) << "no menu while the project runs";
    bench.run(false);
    orv::win::SendMessage(bench.control()->handle(), WM_ORV_EDIT_SETTINGS, 0, 0);
    EXPECT_EQ(bench.get("Channel"), Variant(std::string("Канал 400")));
}

TEST(EncoderWheel, OnTheDesignPageTheMenuFollowsTheViewsScroll) {
    orv::testing::StandHost host{kStand};
    orv::testing::ComponentBench bench("ORVEncoderS4E");  // the design page
    ASSERT_TRUE(host.ok() && bench.ok()) << host.error() << bench.error();
    host.serve(bench);
    host.advance(1000);
    QPoint at[2];
    // The component sits at the page's corner: the view is taken as scrolled
    // back, so that the menu stays clear of the screen's edge.
    for (int i = 0; i < 2; ++i) {
        host.scrollX = -100 + 20 * i;
        host.scrollY = -100 + 30 * i;
        orv::testing::WhenModalShows<QMenu>([&at, i](QMenu& m) {
            at[i] = m.pos();
            m.close();
        });
        orv::win::SendMessage(bench.control()->handle(), WM_ORV_EDIT_SETTINGS, 0, 0);
    }
    EXPECT_EQ(at[1], at[0] - QPoint(20, 30));
}

TEST(EncoderWheel, CloseLeavesNothingRunning) {
    const std::size_t timers = orv::win::armedTimerCount();
    const std::size_t windows = orv::win::windowCount();
    {
        Encoder e;
        ASSERT_TRUE(e.ok()) << e.host.error() << e.bench.error();
        ChannelWriter writer;
        ASSERT_TRUE(writer.make());
        writer.write(0);
        e.host.advance(1000);
        e.bench.put("Channel", std::string("Энкодер"));
        e.bench.run();
        e.ticks();
        EXPECT_EQ(e.host.stand().connectedClients(), 2);
        e.bench.page().close(e.bench.index());
        EXPECT_EQ(e.host.stand().connectedClients(), 1) << "the encoder's Server control is disconnected";
        e.host.advance(200);
    }
    EXPECT_EQ(orv::win::armedTimerCount(), timers);
    EXPECT_EQ(orv::win::windowCount(), windows);
}

}  // namespace

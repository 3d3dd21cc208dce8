// The channel list pushed to components: against the simulated stand, with
// the Server control missing, with an old component whose fillDevices fails,
// and to a component that asked for it while it was being created.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include "modeltest.h"
#include "platform/dataserver/process_stand.h"
#include "platform/dataserver/server_control.h"
#include "platform/dataserver/stand.h"

using namespace orv::proto;
using namespace modeltest;

namespace {

// The simulated stand's channel list through one session, as the Server control gives it.
class StandChannels : public ChannelSource {
public:
    explicit StandChannels(orv::dataserver::Session& s) : s_(s) {}
    bool windowExists() const override { return true; }
    int QuanChannel() override { return s_.quanChannel(); }
    int ChannelId(int i) override {
        int id = 0;
        s_.channelId(i, &id);
        return id;
    }
    std::string ChannelName(int i) override { return s_.channelName(i); }
    float Frequency(int i) override { return s_.frequency(i); }
    std::string ChannelUnits(int i) override { return s_.channelUnits(i); }
    float Reference(int i) override { return s_.reference(i); }
    int ChannelKind(int i) override { return s_.channelKind(i); }
    int DeviceType(int i) override { return s_.deviceType(i); }
    int DeviceNumber(int i) override { return s_.deviceNumber(i); }

private:
    orv::dataserver::Session& s_;
};

class ChannelsTest : public ::testing::Test {
protected:
    ChannelsTest() {
        model.SetComponentClasses(&classes);
        model.SetPromptService(&prompts);
        stand = orv::dataserver::Stand::create();
        session = stand->openSession();
        EXPECT_EQ(session->connect(), 0);
        source = std::make_unique<StandChannels>(*session);
        model.SetChannelSource(source.get());
    }
    int place(PartClass cls) {
        model.currentClsid = addPart(classes, std::move(cls));
        model.paletteInOperate = false;
        model.paletteInDesign = true;
        return model.DropComponent(&design, &oper, true, 50, 50, 0, 0).designIndex;
    }
    // What the stand's list should give: one fill per channel, one device call
    // whenever the device key changes.
    std::vector<std::string> expectedCalls() {
        std::vector<std::string> calls{"removeAll"};
        std::string lastDevice;
        for (int i = 0; i < session->quanChannel(); ++i) {
            int id = 0;
            session->channelId(i, &id);
            calls.push_back("fill " + std::to_string(id) + " " + session->channelName(i));
            const std::string device = "devices " + std::to_string(session->deviceType(i)) + " " +
                                       std::to_string(session->deviceNumber(i)) + " " +
                                       std::to_string(std::uint32_t(id) >> 16);
            if (device != lastDevice) calls.push_back(lastDevice = device);
        }
        calls.push_back("apply");
        return calls;
    }

    CCommon model;
    TestClasses classes;
    RecordingPrompts prompts;
    ModelView design{model, true};
    ModelView oper{model, false};
    std::shared_ptr<orv::dataserver::Stand> stand;
    std::unique_ptr<orv::dataserver::Session> session;
    std::unique_ptr<StandChannels> source;
};

TEST_F(ChannelsTest, FillChannelsPushesTheStandInOrder) {
    const int index = place({"Test.Reader.1", {}});
    PartCtrl* reader = part(model.components[std::size_t(index)]);
    reader->channelCalls.clear();

    EXPECT_EQ(model.FillChannels(reader), 0);
    const auto calls = reader->channelCalls;
    EXPECT_EQ(calls, expectedCalls());
    ASSERT_GE(session->quanChannel(), 3);
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](auto& c) { return c.rfind("fill ", 0) == 0; }),
              session->quanChannel());
    // The demo stand's channels sit on three devices, listed device by device.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](auto& c) { return c.rfind("devices", 0) == 0; }), 3);
    // The component took the list as pushed.
    ASSERT_EQ(reader->m_inChannels.size(), std::size_t(session->quanChannel()));
    EXPECT_EQ(reader->m_inChannels[0].name, session->channelName(0));
    EXPECT_EQ(reader->m_inChannels[0].text2, session->channelUnits(0));
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(ChannelsTest, WithoutTheServerWindowOnlyTheListIsEmptied) {
    const int index = place({"Test.Reader.1", {}});
    PartCtrl* reader = part(model.components[std::size_t(index)]);
    reader->channelCalls.clear();
    model.SetChannelSource(nullptr);  // the host's own Server control, whose window does not exist yet
    EXPECT_FALSE(model.server.windowExists());
    EXPECT_EQ(model.server.QuanChannel(), -101);
    model.FillChannels(reader);
    EXPECT_EQ(reader->channelCalls, (std::vector<std::string>{"removeAll", "apply"}));
    EXPECT_EQ(model.FillChannels(nullptr), 0);
}

TEST_F(ChannelsTest, FailingFillDevicesGivesTheObsoleteComponentPrompt) {
    const int index = place({"Test.OldReader.1", {}, false, true});
    PartCtrl* reader = part(model.components[std::size_t(index)]);
    reader->channelCalls.clear();
    model.FillChannels(reader);

    // Each failing device call is reported, and the list still arrives whole.
    ASSERT_EQ(prompts.shown.size(), 3u);
    EXPECT_EQ(prompts.shown[0].text, "Вы используете устаревшую версию компонента Test.OldReader.1");
    EXPECT_EQ(prompts.shown[0].caption, "Внимание!");
    EXPECT_EQ(prompts.shown[0].owner, reader->handle());
    EXPECT_EQ(reader->channelCalls, expectedCalls());
}

TEST_F(ChannelsTest, ASubscriberGetsTheListWhileItIsPlaced) {
    const int index = place({"Test.Subscriber.1", {}, true});
    const ComponentRecord& r = model.components[std::size_t(index)];
    ASSERT_EQ(model.channelSubscribers.size(), 1u);
    EXPECT_EQ(model.channelSubscribers[0].first, r.window());
    EXPECT_EQ(part(r)->channelCalls, expectedCalls());
    EXPECT_TRUE(model.PushChannelsIfSubscribed(r.window()));

    const int plain = place({"Test.Reader.1", {}});
    EXPECT_TRUE(part(model.components[std::size_t(plain)])->channelCalls.empty());
    EXPECT_FALSE(model.PushChannelsIfSubscribed(model.components[std::size_t(plain)].window()));

    // A removed subscriber leaves the list.
    model.RemoveRecord(index);
    EXPECT_TRUE(model.channelSubscribers.empty());
}

}  // namespace

namespace {

using RegisterFn = orv::com::HRESULT (*)();

// The host's own Server control wrapper over the real Server control: the
// same list arrives as through a session of the same stand.
TEST_F(ChannelsTest, TheServerControlWrapperGivesTheSameList) {
    void* library = dlopen(SRV_LIBRARY, RTLD_NOW);
    ASSERT_NE(library, nullptr) << dlerror();
    auto reg = reinterpret_cast<RegisterFn>(dlsym(library, "DllRegisterServer"));
    ASSERT_NE(reg, nullptr);
    ASSERT_EQ(reg(), orv::com::S_OK);
    orv::dataserver::setProcessStand(stand);

    orv::win::Window frame;
    ASSERT_TRUE(frame.create(0, {0, 0, 100, 100}, 0));
    std::string error;
    orv::com::Ref<COleControl> srv = createControl(orv::dataserver::kServerProgId, &error);
    ASSERT_TRUE(srv) << error;
    ASSERT_TRUE(srv->CreateControlWindow(frame.handle(), {}, ServerControl::kControlId));
    orv::com::Variant connected;
    ASSERT_GE(srv->callMethod(2, &connected), 0);
    ASSERT_EQ(connected.to<std::int32_t>().value_or(-1), 0);
    model.server.attach(srv, srv->handle());
    model.SetChannelSource(nullptr);  // the model's own Server control

    EXPECT_EQ(model.server.QuanChannel(), session->quanChannel());
    const int index = place({"Test.Reader.1", {}});
    PartCtrl* reader = part(model.components[std::size_t(index)]);
    reader->channelCalls.clear();
    model.FillChannels(reader);
    EXPECT_EQ(reader->channelCalls, expectedCalls());
    ASSERT_FALSE(reader->m_inChannels.empty());
    EXPECT_FLOAT_EQ(reader->m_inChannels[0].value1, session->frequency(0));

    model.server.detach();
    srv->Close();
    frame.destroy();
    orv::dataserver::setProcessStand(nullptr);
}

}  // namespace

#include <gtest/gtest.h>
#include <dlfcn.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "platform/com/class_registry.h"
#include "platform/com/dispatch.h"
#include "platform/dataserver/process_stand.h"
#include "platform/dataserver/server_control.h"
#include "platform/dataserver/tests/dataservertest.h"
#include "platform/ole/olecontrol.h"
#include "platform/win/window.h"

using namespace orv;
using namespace orv::dataserver;
using com::Variant;

namespace {

const char* kServerStand = R"xml(<stand configuration="12" buffer-size="50000">
  <device type="16" number="4" name="OrvM3 1001" serial="0x1001" digital-lines="8">
    <channel name="Синус" unit="В" frequency="25000"><sine frequency="1000" amplitude="2"/></channel>
    <channel name="Выход" unit="В" frequency="25000" kind="dac"><constant value="1.5"/></channel>
  </device>
  <device type="20" number="7" name="orvS6 1a2b" serial="0x1a2b">
    <channel name="Удар (5)" unit="g" frequency="1000" kind="event-sensor" event-period="2" event-window="100">
      <constant value="3"/>
    </channel>
  </device>
</stand>)xml";

using dstest::sineSample;

using RegisterFn = com::HRESULT (*)();

// The container's event sink: events arrive as methods, the control id first.
class Sink : public com::Dispatch {
    ORV_DECLARE_DISPATCH_MAP()
public:
    void ChannelListChanged(std::int32_t controlId, std::int32_t count) { events.emplace_back(controlId, count); }
    void ServerGone(std::int32_t controlId, std::int32_t) { gone.push_back(controlId); }
    std::vector<std::pair<int, int>> events;
    std::vector<int> gone;
};
ORV_BEGIN_DISPATCH_MAP(Sink, com::Dispatch)
ORV_DISP_METHOD(1, "ChannelListChanged", ChannelListChanged)
ORV_DISP_METHOD(5, "ServerGone", ServerGone)
ORV_END_DISPATCH_MAP()

class ServerControlTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        library = dlopen(SRV_LIBRARY, RTLD_NOW);
        ASSERT_NE(library, nullptr) << dlerror();
        auto reg = reinterpret_cast<RegisterFn>(dlsym(library, "DllRegisterServer"));
        ASSERT_NE(reg, nullptr);
        ASSERT_EQ(reg(), com::S_OK);
    }

    void SetUp() override {
        std::string error;
        auto config = parseStandConfig(kServerStand, &error);
        ASSERT_TRUE(config) << error;
        clock = std::make_shared<ManualClock>(10.0, 1'750'000'000);
        stand = Stand::create(*config, clock);
        setProcessStand(stand);
        ASSERT_TRUE(parent.create(0, {0, 0, 400, 300}, 0));
    }

    void TearDown() override {
        controls.clear();
        parent.destroy();
        setProcessStand(nullptr);
    }

    // A Server control as a container makes one: by ProgID, with a sink and a window.
    com::Dispatch* makeControl(Sink* sink, int controlId, bool window = true) {
        std::string error;
        com::Ref<COleControl> control = createControl(kServerProgId, &error);
        EXPECT_TRUE(control) << error;
        if (!control)
            return nullptr;
        if (sink)
            control->SetClientSite(sink, controlId);
        if (window) {
            EXPECT_TRUE(control->CreateControlWindow(parent.handle(), {}, controlId));
        }
        controls.push_back(control);
        return control.get();
    }

    template <class... A>
    static Variant call(com::Dispatch* d, com::DispId id, A&&... args) {
        Variant result;
        const com::HRESULT h = d->callMethod(id, &result, std::forward<A>(args)...);
        EXPECT_EQ(h, com::S_OK) << "dispatch id " << id;
        return result;
    }

    static inline void* library = nullptr;
    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<Stand> stand;
    win::Window parent;
    std::vector<com::Ref<COleControl>> controls;
};

TEST_F(ServerControlTest, IsRegisteredUnderItsProgIdAndClassId) {
    EXPECT_EQ(com::Guid::parse(kServerClsidText), kServerClsid);
    auto info = com::ClassRegistry().find(kServerClsid);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->progId, "SRV.SRVCtrl.1");
    EXPECT_TRUE(info->control);
    EXPECT_EQ(com::ClassRegistry().clsidFromProgId("SRV.SRVCtrl.1"), kServerClsid);
    com::Ref<com::Dispatch> byClsid;
    EXPECT_EQ(com::createInstance(kServerClsidText, byClsid), com::S_OK);

    // A control like any other: made by class id, its window a child of the container's.
    com::Ref<COleControl> control = createControl(kServerClsidText);
    ASSERT_TRUE(control);
    ASSERT_TRUE(control->CreateControlWindow(parent.handle(), {0, 0, 0, 0}, 33999));
    EXPECT_EQ(win::GetParent(control->handle()), parent.handle());
    EXPECT_EQ(win::GetDlgItem(parent.handle(), 33999), control->handle());
    EXPECT_FALSE(control->isVisible());
    control->Close();
    EXPECT_EQ(control->handle(), 0u);
}

TEST_F(ServerControlTest, AnswersTheDataServerMembersByDispatchId) {
    com::Dispatch* srv = makeControl(nullptr, 33999);
    ASSERT_TRUE(srv);
    EXPECT_EQ(call(srv, 7).i4(), 0);  // not connected yet: no channels
    EXPECT_EQ(call(srv, 2).i4(), 0);
    EXPECT_EQ(call(srv, 7).i4(), 3);
    EXPECT_EQ(call(srv, 9, 0).str(), "Синус");
    EXPECT_EQ(call(srv, 10, 0).str(), "В");
    EXPECT_EQ(call(srv, 4, 0).r4(), 25000.f);
    EXPECT_EQ(call(srv, 5).i4(), 50000);
    EXPECT_EQ(call(srv, 24, 0).i4(), 16);
    EXPECT_EQ(call(srv, 25, 2).i4(), 7);
    EXPECT_EQ(call(srv, 83, 2).str(), "orvS6 1a2b");
    EXPECT_EQ(call(srv, 95, 2).i4(), kKindEventSensor);
    EXPECT_EQ(call(srv, 55).i4(), 12);
    EXPECT_EQ(call(srv, 51).i4(), 1);
    EXPECT_EQ(call(srv, 27, 0).i4(), 1);
    EXPECT_EQ(call(srv, 32, 0).r8(), 10.0);
    EXPECT_EQ(call(srv, 78).r8(), 1'750'000'000.0);
    EXPECT_EQ(call(srv, 82).r8(), 10.0);
    EXPECT_EQ(call(srv, 91, 4).i4(), 8);
    EXPECT_EQ(call(srv, 48, 4, 0x3C).i4(), 0);
    EXPECT_EQ(call(srv, 47, 4).i4(), 0x3C);
    EXPECT_EQ(call(srv, 99, 0, 0, 2).i4(), 0);
    EXPECT_EQ(stand->icpMode(0, 0), 2);

    std::int32_t id = 0;
    EXPECT_EQ(call(srv, 63, 1, &id).i4(), 0);
    EXPECT_EQ(id, 0x10011002);
    id = 0;
    EXPECT_EQ(call(srv, 62, 0, &id).i4(), 0);
    EXPECT_EQ(id, 0x10011002);

    double time = 0;
    std::int32_t count = 0, number = 0;
    EXPECT_EQ(call(srv, 107, 2, &time, &count, &number).i4(), 0);
    EXPECT_EQ(number, 5);
    EXPECT_EQ(time, 8.0);
    EXPECT_EQ(count, 100);
    com::FloatArray event;
    count = 100;
    EXPECT_EQ(call(srv, 109, 2, number, &time, &count, Variant::ref(&event)).i4(), 0);
    ASSERT_EQ(event.size(), 100u);
    EXPECT_EQ(event[99], 3.f);

    // A member the control does not have.
    Variant r;
    EXPECT_EQ(srv->callMethod(6, &r), com::DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(call(srv, 3).i4(), 0);
    EXPECT_EQ(call(srv, 7).i4(), 0);
}

TEST_F(ServerControlTest, GetDataFillsTheCallersBufferExactly) {
    com::Dispatch* srv = makeControl(nullptr, 0);
    ASSERT_EQ(call(srv, 2).i4(), 0);
    std::vector<float> block(1000, -5.f);
    // By reference: the first of count floats.
    ASSERT_EQ(call(srv, 33, 0, 0, 9.5, 1000, Variant::ref(block.data())).i4(), 0);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(block[i], sineSample(237500 - 999 + i)) << i;
    // As an address.
    std::vector<float> viaAddress(1000);
    ASSERT_EQ(call(srv, 33, 0, 0, 9.5, 1000, com::toIntPtr(viaAddress.data())).i4(), 0);
    EXPECT_EQ(viaAddress, block);
    // A float array by reference grows to the count.
    com::FloatArray array;
    ASSERT_EQ(call(srv, 33, 0, 0, 9.5, 1000, Variant::ref(&array)).i4(), 0);
    EXPECT_EQ(std::vector<float>(array.begin(), array.end()), block);
    // The server's own codes come through.
    EXPECT_EQ(call(srv, 33, 0, 0, 11.0, 10, Variant::ref(block.data())).i4(), kNotYetAcquired);
    EXPECT_EQ(call(srv, 33, 0, 0, 1.0, 10, Variant::ref(block.data())).i4(), kOutsideRetention);
    // No buffer it could write safely: refused, nothing written.
    EXPECT_EQ(call(srv, 33, 0, 0, 9.5, 10, 12345).i4(), kBadArgument);
    EXPECT_EQ(call(srv, 33, 0, 0, 9.5, 10, 1.5f).i4(), kBadArgument);
}

TEST_F(ServerControlTest, VirtualChannelThroughTheControl) {
    Sink sink;
    com::Dispatch* writer = makeControl(&sink, 1000);
    com::Dispatch* reader = makeControl(nullptr, 0);
    ASSERT_EQ(call(writer, 2).i4(), 0);
    ASSERT_EQ(call(reader, 2).i4(), 0);
    ASSERT_EQ(call(writer, 39, 1).i4(), 0);
    const int count = call(writer, 7).i4();
    ASSERT_EQ(count, 4);
    std::int32_t own = 0, last = 0;
    ASSERT_EQ(call(writer, 64, 0, &own).i4(), 0);
    ASSERT_EQ(call(writer, 63, count - 1, &last).i4(), 0);
    EXPECT_EQ(own, last);  // the newest channel is the last

    std::string name = "Канал записи", unit = "мВ";
    ASSERT_EQ(call(writer, 42, 0, &name, &unit, 1000.f, 100.f, 0.f, 0.001f).i4(), 0);
    EXPECT_EQ(call(reader, 9, count - 1).str(), "Канал записи");
    ASSERT_EQ(call(writer, 42, 0, std::string("По значению"), std::string("В"), 1000.f, 10.f, -10.f, 1.f).i4(), 0);
    EXPECT_EQ(call(reader, 9, count - 1).str(), "По значению");

    std::vector<float> samples(100);
    for (int i = 0; i < 100; ++i)
        samples[i] = static_cast<float>(i) * 0.5f;
    ASSERT_EQ(call(writer, 36, 0, 2.0, 100, Variant::ref(samples.data())).i4(), 0);
    ASSERT_EQ(call(writer, 36, 0, 2.1, 100, com::FloatArray(samples)).i4(), 0);
    EXPECT_EQ(call(writer, 36, 0, 2.2, 101, com::FloatArray(samples)).i4(), kBadArgument);  // short array
    std::vector<float> back(200);
    ASSERT_EQ(call(reader, 33, count - 1, 0, 2.1, 200, Variant::ref(back.data())).i4(), 0);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(back[i], samples[i % 100]) << i;

    ASSERT_EQ(call(writer, 37).i4(), 0);
    EXPECT_EQ(call(reader, 7).i4(), 3);
}

TEST_F(ServerControlTest, ChannelListChangesFireEventOneToEveryConnectedControl) {
    Sink a, b, idle, windowless;
    com::Dispatch* first = makeControl(&a, 33999);
    com::Dispatch* second = makeControl(&b, 1000);
    makeControl(&idle, 1001);  // never connects
    com::Dispatch* noWindow = makeControl(&windowless, 1002, false);
    ASSERT_EQ(call(first, 2).i4(), 0);
    ASSERT_EQ(call(second, 2).i4(), 0);
    ASSERT_EQ(call(noWindow, 2).i4(), 0);

    com::Dispatch* writer = makeControl(nullptr, 0);
    ASSERT_EQ(call(writer, 2).i4(), 0);
    ASSERT_EQ(call(writer, 39, 1).i4(), 0);
    EXPECT_TRUE(a.events.empty());  // delivered on the window's thread, through its queue
    win::processPostedMessages();
    EXPECT_EQ(a.events, (std::vector<std::pair<int, int>>{{33999, 4}}));
    EXPECT_EQ(b.events, (std::vector<std::pair<int, int>>{{1000, 4}}));
    EXPECT_TRUE(idle.events.empty());
    EXPECT_TRUE(windowless.events.empty());

    // From a worker thread too; a control that disconnected hears nothing more.
    ASSERT_EQ(call(second, 3).i4(), 0);
    std::thread([&] { stand->reconfigure(*parseStandConfig(kServerStand)); }).join();
    win::processPostedMessages();
    EXPECT_EQ(a.events.size(), 2u);
    EXPECT_EQ(a.events.back(), std::make_pair(33999, 4));
    EXPECT_EQ(b.events.size(), 1u);
}

TEST_F(ServerControlTest, ConnectCodesAndAGoneServerReachTheCaller) {
    com::Dispatch* srv = makeControl(nullptr, 33999);
    for (int code : {-1, -2, -3, -4, -5, -6, -7, -8}) {
        stand->setConnectResult(code);
        EXPECT_EQ(call(srv, 2).i4(), code);
        EXPECT_EQ(call(srv, 27, 0).i4(), 0);
    }
    stand->setConnectResult(0);
    ASSERT_EQ(call(srv, 2).i4(), 0);
    stand->setGone(true);
    EXPECT_EQ(call(srv, 27, 0).i4(), -1);  // what the watchdog looks for
}

// The control tells its container once when the server goes, if it was
// connected then; its property says it does.
TEST_F(ServerControlTest, AConnectedControlTellsOnceThatTheServerWent) {
    Sink connected, idle;
    com::Dispatch* srv = makeControl(&connected, 33999);
    makeControl(&idle, 1001);
    ASSERT_EQ(call(srv, 2).i4(), 0);
    com::Variant tells;
    ASSERT_GE(srv->invoke(kDispTellsWhenGone, com::DISPATCH_PROPERTYGET, {}, &tells), 0);
    EXPECT_TRUE(tells.to<bool>().value_or(false));
    stand->setGone(true);
    stand->setGone(true);
    win::processPostedMessages();
    EXPECT_EQ(connected.gone, std::vector<int>{33999});
    EXPECT_TRUE(idle.gone.empty());
}

TEST_F(ServerControlTest, WorkerThreadsReadThroughOneControl) {
    com::Dispatch* srv = makeControl(nullptr, 0);
    ASSERT_EQ(call(srv, 2).i4(), 0);
    std::vector<float> expected(5000);
    for (int i = 0; i < 5000; ++i)
        expected[i] = sineSample(225000 - 4999 + i);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            std::vector<float> block(5000);
            for (int round = 0; round < 50; ++round) {
                Variant r;
                if (srv->callMethod(33, &r, 0, 0, 9.0, 5000, Variant::ref(block.data())) != com::S_OK || r.i4() != 0 ||
                    block != expected)
                    ++failures;
                clock->advance(0.001);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST_F(ServerControlTest, AnUnregisteredControlCannotBeCreated) {
    auto unreg = reinterpret_cast<RegisterFn>(dlsym(library, "DllUnregisterServer"));
    ASSERT_NE(unreg, nullptr);
    ASSERT_EQ(unreg(), com::S_OK);
    com::Ref<com::Dispatch> object;
    EXPECT_TRUE(com::failed(com::createInstance(kServerProgId, object)));
    EXPECT_EQ(com::createInstance(kServerClsid, object), com::REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(object);
    auto reg = reinterpret_cast<RegisterFn>(dlsym(library, "DllRegisterServer"));
    ASSERT_EQ(reg(), com::S_OK);
    EXPECT_EQ(com::createInstance(kServerProgId, object), com::S_OK);
}

}  // namespace

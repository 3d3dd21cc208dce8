// A run end to end against the OPC UA test server: OPC input components
// placed through their plugin, the exchange on the transport the settings
// choose ("ua"), the main frame's messages. Values reach the components'
// pins, values on their input pins are written to the server; Bad and
// Uncertain codes reach the quality; a server that stops and starts again;
// an item the server does not have yet. The OPC client library of the tag
// browser on the same transport: the ping, the host's servers, live values
// and the address space. Skipped without node.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "framework/protocol.h"
#include "framework/testing/harness.h"
#include "host/model/common.h"
#include "host/opc/exchange/exchange.h"
#include "host/opc/kelo/client.h"
#include "host/opc/kelo/host.h"
#include "host/opc/kelo/utils.h"
#include "host/opc/opcmessages.h"
#include "host/opc/tests/opcframe.h"
#include "host/sink/eventsink.h"
#include "platform/opc/ua/backend.h"
#include "platform/opc/ua/tests/node_server.h"
#include "platform/win/window.h"

using namespace orv::opc;
using orv::com::Variant;

namespace {

constexpr const char* kRunServer = "urn:corvane:test-server";

// The lines of the exchange, from every thread.
class RunLog {
public:
    OpcLogLine line() {
        return [this](int, std::uint32_t, const std::string& text) {
            std::lock_guard lock(mutex_);
            lines_.push_back(text);
        };
    }
    int count(const std::string& part) const {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (const auto& l : lines_) n += l.find(part) != std::string::npos;
        return n;
    }
    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return lines_.size();
    }
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// An OPC input of the test server placed through its plugin, and its record in the project's model.
struct RunInput : orv::opc::testing::PlacedOpcInput {
    RunInput(CCommon& model, orv::sink::ComponentEventSink& sink, const std::string& hosts, const std::string& tags)
        : PlacedOpcInput(sink, hosts, kRunServer, tags) {
        if (!ok()) return;
        ComponentRecord record;
        record.control = orv::com::Ref<COleControl>(control());
        record.progId = "ORV.OPCInput.1";
        record.model = &model;
        model.components.push_back(std::move(record));
    }
    // The values on pin 3 as floats or integers, as the component put them out.
    std::vector<double> numbers() const {
        std::vector<double> out;
        for (const auto& c : sent(3)) out.push_back(orv::proto::isFloatValueType(c.valueType) ? c.asFloat() : c.value);
        return out;
    }
};

class UaRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (uatest::ServerMissing().empty()) server_ = new uatest::NodeServer({});
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override {
        if (!CORVANE_COMPONENTS_BUILT) GTEST_SKIP() << "the component libraries are not built";
        if (const std::string why = uatest::ServerMissing(); !why.empty())
            GTEST_SKIP() << "the OPC UA test server cannot run here: " << why;
        ASSERT_TRUE(server_ && server_->Started()) << "the test server did not start";
        ASSERT_TRUE(frame_.create(0, orv::win::Rect{}, 1));
        model_.mainFrame = frame_.handle();
        // The settings of the run: the OPC UA transport, in a store of the test's own.
        std::string folder = (std::filesystem::temp_directory_path() / "opc-ua-run-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(folder.data()));
        folder_ = folder;
        store_ = std::make_unique<orv::registry::Store>(folder_ / "settings.reg");
        orv::registry::Profile profile(*store_);
        ASSERT_TRUE(profile.writeString("OPC", "Transport", "ua"));
        exchange_.SetBackendSource([this] { return BackendFromSettings(orv::registry::Profile(*store_)); });
        exchange_.SetLogSource([this] { return log_.line(); });
        // A check every few tens of milliseconds.
        ExchangeTiming timing;
        timing.turn = std::chrono::milliseconds(10);
        timing.turnsPerCheck = 5;
        timing.reconnectPause = std::chrono::milliseconds(10);
        exchange_.SetTiming(timing);
    }
    void TearDown() override {
        exchange_.StopOpcThreads();
        orv::win::processPostedMessages();
        inputs_.clear();
        model_.components.clear();
        store_.reset();
        if (!folder_.empty()) std::filesystem::remove_all(folder_);
    }

    RunInput& Input(const std::string& host, const std::string& tags) {
        inputs_.push_back(std::make_unique<RunInput>(model_, sink_, host, tags));
        EXPECT_TRUE(inputs_.back()->ok()) << inputs_.back()->error();
        return *inputs_.back();
    }

    // Runs the user-interface thread's messages until the condition holds (60 s at most).
    bool PumpUntil(const std::function<bool()>& condition) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > until) return false;
            orv::win::processPostedMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        orv::win::processPostedMessages();
        return true;
    }
    bool PumpChecks(const std::string& host, int n) {
        const int target = exchange_.checks(host) + n;
        return PumpUntil([&] { return exchange_.checks(host) >= target; });
    }
    // The server's own value of a variable, read on a connection of the test's own.
    static Variant ServerValue(const std::string& url, const std::string& id) {
        ua::UaTransport transport([](const std::string&) {});
        std::shared_ptr<OpcServer> server;
        std::shared_ptr<OpcGroup> group;
        std::uint32_t rate = 0;
        std::vector<ItemResult> added;
        if (transport.ConnectServer(url, ua::UaTransport::kEndpointServer, server) != S_OK ||
            server->AddGroup({}, group, rate) != S_OK || group->AddItems({{{}, id, true, 1}}, added) != S_OK)
            return {};
        std::vector<ItemState> states;
        std::vector<HRESULT> errors;
        if (group->Read(OPC_DS_DEVICE, {added[0].serverHandle}, states, errors) != S_OK) return {};
        return states[0].value;
    }
    static void ServerWrite(const std::string& url, const std::string& id, const Variant& value) {
        ua::UaTransport transport([](const std::string&) {});
        std::shared_ptr<OpcServer> server;
        std::shared_ptr<OpcGroup> group;
        std::uint32_t rate = 0;
        std::vector<ItemResult> added;
        ASSERT_EQ(transport.ConnectServer(url, ua::UaTransport::kEndpointServer, server), S_OK);
        ASSERT_EQ(server->AddGroup({}, group, rate), S_OK);
        ASSERT_EQ(group->AddItems({{{}, id, true, 1}}, added), S_OK);
        std::vector<HRESULT> errors;
        ASSERT_EQ(group->Write({added[0].serverHandle}, {value}, errors), S_OK);
    }

    static inline uatest::NodeServer* server_ = nullptr;
    CCommon model_;
    OpcHostTable table_;
    OpcFrameMessages messages_{model_, table_};
    orv::opc::testing::OpcFrameWindow frame_{messages_};
    orv::opc::testing::OpcSinkHost sinkHost_{messages_};
    orv::opc::testing::OpcSinkView sinkView_;
    orv::sink::ComponentEventSink sink_{model_, orv::sink::ViewKind::Design, sinkView_, &sinkHost_};
    std::filesystem::path folder_;
    std::unique_ptr<orv::registry::Store> store_;
    RunLog log_;
    std::vector<std::unique_ptr<RunInput>> inputs_;
    OpcHostExchange exchange_{model_, table_};  // last: it goes first
};

TEST_F(UaRun, ValuesReachThePinsAndAValueOnPinOneIsWrittenToTheServer) {
    const std::string host = server_->Host();
    RunInput& counter = Input(host, "Line1.Counter");
    RunInput& setpoint = Input(host, "Line2.Setpoint");
    exchange_.StartRunThread(0);
    ASSERT_TRUE(PumpUntil([&] { return log_.count("Подключение к " + std::string(kRunServer) + "@" + host) == 1; }))
        << ::testing::PrintToString(log_.lines());
    // The counter comes and counts on, with a good quality (the first read and
    // the first change may bring the same count).
    ASSERT_TRUE(PumpUntil([&] {
        const auto n = counter.numbers();
        return n.size() >= 3 && n.back() > n.front();
    }));
    const auto counts = counter.numbers();
    for (std::size_t i = 1; i < counts.size(); ++i) EXPECT_GE(counts[i], counts[i - 1]) << i;
    ASSERT_FALSE(counter.sent(4).empty());
    EXPECT_EQ(counter.sent(4).back().value, 1);

    // A value on pin 1 is written at the next check and comes back from the server.
    ASSERT_TRUE(PumpUntil([&] { return !setpoint.sent(4).empty() && setpoint.sent(4).back().value == 1; }));
    setpoint.pushFloat(1, 12.5f);
    ASSERT_TRUE(PumpUntil([&] { return !setpoint.numbers().empty() && setpoint.numbers().back() == 12.5; }));
    EXPECT_EQ(ServerValue(server_->Url(), "Line2.Setpoint"), Variant(12.5));
    EXPECT_EQ(setpoint.sent(4).back().value, 1);
}

TEST_F(UaRun, BadAndUncertainCodesReachTheQualityPin) {
    const std::string host = server_->Host();
    RunInput& bad = Input(host, "Line1.Bad");
    RunInput& uncertain = Input(host, "Line1.Uncertain");
    exchange_.StartRunThread(0);
    ASSERT_TRUE(PumpUntil([&] { return !bad.sent(3).empty() && !uncertain.sent(3).empty(); }));
    EXPECT_EQ(bad.sent(3).back().valueType, orv::proto::VALUE_FLOAT_BAD);
    EXPECT_EQ(bad.sent(3).back().asFloat(), 1.25f);
    EXPECT_EQ(bad.sent(4).back().value, 0);
    EXPECT_EQ(uncertain.sent(3).back().valueType, orv::proto::VALUE_FLOAT_UNCERTAIN);
    EXPECT_EQ(uncertain.sent(3).back().asFloat(), 2.5f);
    EXPECT_EQ(uncertain.sent(4).back().value, 0);
}

TEST_F(UaRun, AnItemTheServerDoesNotHaveIsOfferedAtEveryCheckWithoutAWordAndTakenOnceItIs) {
    const std::string host = server_->Host();
    // The node "ns=2;s=Nope": a tag list splits at ";", so the component names
    // it as a string id of namespace 2, the namespace an item ID has by itself.
    RunInput& nope = Input(host, "Nope");
    RunInput& counter = Input(host, "Line1.Counter");
    exchange_.StartRunThread(0);
    ASSERT_TRUE(PumpUntil([&] { return counter.numbers().size() >= 2; }));
    ASSERT_TRUE(PumpChecks(host, 1));
    const std::size_t lines = log_.size();
    ASSERT_TRUE(PumpChecks(host, 5));
    EXPECT_EQ(log_.size(), lines) << ::testing::PrintToString(log_.lines());
    for (const auto& c : nope.sent(3)) EXPECT_EQ(c.value, 0);  // nothing but the first read's empty value

    // Made on the server, it is taken at a following check and its values come.
    ServerWrite(server_->Url(), "Control.Create", Variant(std::string("Nope")));
    ASSERT_TRUE(PumpUntil([&] {
        const auto n = nope.numbers();
        return n.size() >= 2 && n.back() > 0;
    }));
    EXPECT_EQ(nope.sent(4).back().value, 1);
    EXPECT_EQ(log_.count("Переинициализация"), 0);
}

TEST_F(UaRun, AServerThatStopsLeavesTheQualityOnceAndWhenItRunsAgainValuesAndWritesFlow) {
    uatest::NodeServer own({});
    ASSERT_TRUE(own.Started());
    const std::string host = own.Host();
    RunInput& counter = Input(host, "Line1.Counter");
    RunInput& setpoint = Input(host, "Line2.Setpoint");
    exchange_.StartRunThread(0);
    ASSERT_TRUE(PumpUntil([&] { return counter.numbers().size() >= 2 && !setpoint.sent(4).empty(); }));

    own.Stop();
    const std::string unreachable = "Хост " + host + " недоступен (0x1)";
    ASSERT_TRUE(PumpUntil([&] { return log_.count(unreachable) == 1; })) << ::testing::PrintToString(log_.lines());
    orv::win::processPostedMessages();
    const std::size_t qualities = counter.sent(4).size();
    EXPECT_EQ(counter.sent(4).back().value, 0);
    EXPECT_EQ(counter.get("SetTagQuality"), Variant(std::uint8_t(0x40)));
    // A write asked meanwhile waits; the checks while the server is away add nothing.
    setpoint.pushFloat(1, 7.75f);
    ASSERT_TRUE(PumpChecks(host, 3));
    EXPECT_EQ(counter.sent(4).size(), qualities);
    EXPECT_EQ(log_.count(unreachable), 1);

    // Again on its port: made again at the next check, values come, the write is written.
    ASSERT_TRUE(own.Restart());
    ASSERT_TRUE(PumpUntil([&] { return log_.count("Переинициализация подключения OPC@" + host) >= 1; }))
        << ::testing::PrintToString(log_.lines());
    const std::size_t before = counter.numbers().size();
    ASSERT_TRUE(PumpUntil([&] { return counter.numbers().size() >= before + 2 && counter.sent(4).back().value == 1; }));
    ASSERT_TRUE(PumpUntil([&] { return !setpoint.numbers().empty() && setpoint.numbers().back() == 7.75; }));
    EXPECT_EQ(ServerValue(own.Url(), "Line2.Setpoint"), Variant(7.75));

    // Stopped while its server is away again, the run ends without leaving a thread behind.
    own.Stop();
    ASSERT_TRUE(PumpUntil([&] { return log_.count(unreachable) == 2; }));
    const int behind = OpcHostExchange::threadsLeftBehind();
    exchange_.StopOpcThreads();
    EXPECT_EQ(OpcHostExchange::threadsLeftBehind(), behind);
    EXPECT_EQ(exchange_.hostThreads(), 0u);
}

TEST_F(UaRun, TheTagBrowsersLibraryPingsListsBrowsesAndHearsTheServer) {
    const std::shared_ptr<OpcTransport> transport = BackendFromSettings(orv::registry::Profile(*store_)).transport;
    // The ping dialog's outcome: the test server's port answers, a closed one does not.
    const auto reached = kelo::utils::rpc_ping(transport, server_->Host(), 5000);
    EXPECT_TRUE(reached.value);
    EXPECT_EQ(reached.code, S_OK);
    const auto closed = kelo::utils::rpc_ping(transport, "127.0.0.1:1", 500);
    EXPECT_FALSE(closed.value);
    EXPECT_EQ(closed.code, HR_RPC_SERVER_UNAVAILABLE);

    // The host lists its server by its applicationUri; connected, its counter comes.
    auto host = std::make_shared<kelo::host>(transport, server_->Host());
    const auto servers = host->browse();
    ASSERT_EQ(servers.size(), 1u);
    EXPECT_EQ(servers.front()->progid(), kRunServer);
    EXPECT_EQ(servers.front()->description(), "Corvane test server");
    auto client = std::make_shared<kelo::client>(servers.front()->connect(), 100);
    std::mutex mutex;
    std::vector<std::int32_t> counts;
    client->get_group()->connect_changed([&](kelo::client::group::item* item) {
        if (item->name() != "Line1.Counter" || item->value().type() != orv::com::VT_I4) return;
        std::lock_guard lock(mutex);
        counts.push_back(item->value().i4());
    });
    kelo::client::group::item* counter = client->get_group()->add_item("Line1.Counter");
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(client->get_group()->add_item("Line1.Nothing"), nullptr);
    ASSERT_TRUE(PumpUntil([&] {
        std::lock_guard lock(mutex);
        return counts.size() >= 3;
    }));
    {
        std::lock_guard lock(mutex);
        for (std::size_t i = 1; i < counts.size(); ++i) EXPECT_GT(counts[i], counts[i - 1]) << i;
    }
    EXPECT_EQ(counter->quality_text(), "GOOD");

    // The address space: Line1 below the root, its leaves by their full names.
    const auto root = client->get_browser()->root();
    std::vector<std::string> branches;
    for (const auto& b : root->browse(kelo::client::browser::item::kBranches, true, "", orv::com::VT_EMPTY))
        branches.push_back(b->name());
    ASSERT_NE(std::find(branches.begin(), branches.end(), "Line1"), branches.end());
    std::shared_ptr<kelo::client::browser::item> line1;
    for (const auto& b : root->children())
        if (b->name() == "Line1") line1 = b;
    ASSERT_TRUE(line1);
    std::vector<std::string> leaves;
    for (const auto& l : line1->browse(kelo::client::browser::item::kLeaves, false, "C*", orv::com::VT_EMPTY))
        leaves.push_back(l->full_name());
    EXPECT_EQ(leaves, std::vector<std::string>{"Line1.Counter"});
}

}  // namespace

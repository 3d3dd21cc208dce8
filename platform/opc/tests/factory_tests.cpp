// The transport the program takes by its settings, and the demo host it
// gets for "sim".
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

#include "platform/opc/factory.h"
#include "platform/opc/tests/opctest.h"

namespace {

using namespace opc_test;

// mkdtemp writes the unique name over the XXXXXX in place, so it needs a modifiable string, and
// that string is then the path to return. The folder exists on return, and deleting it is left to
// the caller.
std::filesystem::path FreshSettingsFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "opc-settings-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
    return pattern;
}

class OpcSettings : public ::testing::Test {
protected:
    ~OpcSettings() override { std::filesystem::remove_all(dir_); }

    // The order of these three members matters: the store is built on a path inside the folder and
    // the profile on the store, so each needs the one before it.
    const std::filesystem::path dir_ = FreshSettingsFolder();
    orv::registry::Store store_{dir_ / "settings.reg"};
    orv::registry::Profile profile_{store_};
};

TEST_F(OpcSettings, AnUnknownTransportIsSaidOnceAndTheSimulatedHostServes) {
    // Each value is said once in the process: these are the tests' own.
    struct Case {
        const char* setting;
        // True for a value that is not known and so must be logged once before the simulated
        // transport is taken.
        bool said;
    } const cases[] = {{"", false}, {"sim", false}, {"UA-tests", true}, {"dcom-tests", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        ASSERT_TRUE(profile_.writeString("OPC", "Transport", c.setting));
        std::vector<std::string> lines;
        const TransportLog log = [&](const std::string& line) { lines.push_back(line); };
        // The choice is asked for twice with the same log, so the line count below shows the
        // repeat stays silent: one line in all for "UA-tests", none for "sim".
        EXPECT_EQ(TransportChoice(profile_, log), kSimTransport);
        EXPECT_EQ(TransportChoice(profile_, log), kSimTransport);
        ASSERT_EQ(lines.size(), c.said ? 1u : 0u);
        if (c.said) EXPECT_NE(lines[0].find(std::string("\"") + c.setting + "\""), std::string::npos) << lines[0];
        // An unknown setting must still end in a working host, not a null transport, so the demo
        // server is listed in all four cases.
        std::shared_ptr<OpcTransport> transport = TransportFromSettings(profile_);
        ASSERT_NE(transport, nullptr);
        std::vector<ServerInfo> servers;
        ASSERT_EQ(transport->ListServers(SimOpcHost::kDemoHost, servers), S_OK);
        ASSERT_EQ(servers.size(), 1u);
        EXPECT_EQ(servers[0].progId, "Corvane.Sim.1");
    }
    // Only the choice is checked for this value and no transport is made. "UA-tests" above shows
    // that merely beginning with these letters does not select it.
    ASSERT_TRUE(profile_.writeString("OPC", "Transport", "ua"));
    EXPECT_EQ(TransportChoice(profile_), kUaTransport);
}

TEST_F(OpcSettings, SimGivesTheDemoHostOneForTheProcess) {
    orv::win::ManualClock clock(5'000);
    ASSERT_TRUE(profile_.writeString("OPC", "Transport", "sim"));
    std::shared_ptr<OpcTransport> transport = TransportFromSettings(profile_);
    EXPECT_EQ(TransportFromSettings(profile_), transport);  // the exchange and the browser see one host

    std::vector<ServerInfo> servers;
    ASSERT_EQ(transport->ListServers("localhost", servers), S_OK);
    ASSERT_EQ(servers.size(), 1u);
    EXPECT_EQ(servers[0].progId, "Corvane.Sim.1");
    EXPECT_EQ(servers[0].clsid, SimOpcHost::kDemoClsid);
    Clsid clsid;
    ASSERT_EQ(transport->ClsidFromProgId("localhost", "Corvane.Sim.1", clsid), S_OK);

    // Its address space: two lines.
    std::shared_ptr<OpcServer> server;
    ASSERT_EQ(transport->ConnectServer("localhost", clsid, server), S_OK);
    std::shared_ptr<OpcBrowser> browser;
    ASSERT_EQ(server->CreateBrowser(browser), S_OK);
    std::vector<std::string> names;
    ASSERT_EQ(browser->BrowseItemIds(OPC_BRANCH, "", orv::com::VT_EMPTY, 0, names), S_OK);
    EXPECT_EQ(names, (std::vector<std::string>{"Line1", "Line2"}));
    // The flat list gives full item IDs from both lines, and the access filter drops the items
    // that can only be read.
    ASSERT_EQ(browser->BrowseItemIds(OPC_FLAT, "", orv::com::VT_EMPTY, OPC_WRITEABLE, names), S_OK);
    EXPECT_EQ(names, (std::vector<std::string>{"Line2.Setpoint", "Line2.Mode"}));

    // The counter counts every 100 ms; the double takes what is written.
    Connection c = ConnectGroup(*transport, clsid, "localhost");
    ASSERT_NE(c.group, nullptr);
    const std::vector<OPCHANDLE> h = AddByIds(*c.group, {"Line1.Counter", "Line2.Setpoint"});
    auto sink = std::make_shared<RecordingSink>();
    std::uint32_t cookie = 0;
    ASSERT_EQ(c.group->Advise(sink, cookie), S_OK);
    // Taking the first report here makes the counting below exact: report 1 + step belongs to that
    // step.
    ASSERT_TRUE(sink->WaitFor(1));  // the values the items have
    for (int step = 1; step <= 3; ++step) {
        clock.advance(100);
        // Waiting before the next advance makes back() the report of this step: after the first
        // 100 ms it is report 2 with value 1. The counter must stand at 0 when the loop starts.
        ASSERT_TRUE(sink->WaitFor(1 + step));
        EXPECT_EQ(sink->changes().back().items[0].value, Variant(std::int32_t(step)));
    }
    std::vector<HRESULT> errors;
    ASSERT_EQ(c.group->Write({h[1]}, {Variant(7.25)}, errors), S_OK);
    std::vector<ItemState> states;
    ASSERT_EQ(c.group->Read(OPC_DS_DEVICE, h, states, errors), S_OK);
    // The manual clock has stood still since the third advance, so a device read still finds the
    // counter at 3.
    EXPECT_EQ(states[0].value, Variant(std::int32_t(3)));
    EXPECT_EQ(states[1].value, Variant(7.25));
    EXPECT_EQ(c.group->Unadvise(cookie), S_OK);
}

}  // namespace

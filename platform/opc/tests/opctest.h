#pragma once
// What the OPC transport's tests share: a small stand to build the simulated
// host from, a sink that keeps what it hears, and connecting in one call.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/opc/sim.h"
#include "platform/win/clock.h"

namespace opc_test {

using namespace orv::opc;
using orv::com::Variant;

inline constexpr Clsid kStandClsid{0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x01}};
inline constexpr Clsid kOldClsid{0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x02}};
inline constexpr const char* kStand = "stand";
inline constexpr const char* kServer = "Vendor.Sim.1";
inline constexpr const char* kOldServer = "Vendor.Old.1";
inline constexpr std::uint32_t kReadWrite = OPC_READABLE | OPC_WRITEABLE;

// "stand" with a full server (two lines) and an old one (no WriteVQT, no
// browsing); "bare" without an enumerator; "down" that answers nothing.
inline SimNetwork StandNetwork() {
    SimNetwork net;
    SimHost& stand = net.Host(kStand);
    SimServer& s = stand.Server(kServer, "Имитатор стенда", kStandClsid);
    s.Branch("Line1").Item("Temp", Variant(20.5f)).Item("Press", Variant(1.5f));
    s.Branch("Line2")
        .Item("Count", Variant(std::int32_t(0)), OPC_READABLE, 100)
        .Item("Setpoint", Variant(0.0), kReadWrite)
        .Item("Mode", Variant(std::string("Стоп")), kReadWrite);
    stand.Server(kOldServer, "Старый сервер", kOldClsid).WithoutWriteVqt().WithoutBrowsing().Item(
        "Level", Variant(3.0), kReadWrite);
    net.Host("bare").NoEnumerator();
    net.Host("down").Unreachable().Server("Down.Sim.1", "Недоступный", kOldClsid);
    return net;
}

// A server object and one group on it.
struct Connection {
    std::shared_ptr<OpcServer> server;
    std::shared_ptr<OpcGroup> group;
};

inline Connection ConnectGroup(OpcTransport& transport, const Clsid& clsid = kStandClsid,
                               const std::string& host = kStand, OPCHANDLE groupClient = 7) {
    Connection c;
    EXPECT_EQ(transport.ConnectServer(host, clsid, c.server), S_OK);
    if (!c.server) return c;
    GroupParams params;
    params.clientHandle = groupClient;
    params.updateRateMs = 100;
    std::uint32_t revised = 0;
    EXPECT_EQ(c.server->AddGroup(params, c.group, revised), S_OK);
    return c;
}

// Adds the items with client handles 1, 2, ...; their server handles (0 for a refused one).
inline std::vector<OPCHANDLE> AddByIds(OpcGroup& group, const std::vector<std::string>& ids) {
    std::vector<ItemDef> defs;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        ItemDef d;
        d.itemId = ids[i];
        d.clientHandle = OPCHANDLE(i + 1);
        defs.push_back(d);
    }
    std::vector<ItemResult> results;
    EXPECT_TRUE(orv::com::succeeded(group.AddItems(defs, results)));
    std::vector<OPCHANDLE> handles;
    for (const ItemResult& r : results) handles.push_back(orv::com::succeeded(r.error) ? r.serverHandle : 0);
    return handles;
}

// Keeps every report it hears and the thread it heard it on.
class RecordingSink : public DataSink {
public:
    void OnDataChange(const DataChange& change) override {
        std::lock_guard lock(mutex_);
        changes_.push_back(change);
        threads_.push_back(std::this_thread::get_id());
        cv_.notify_all();
    }
    // Waits until count reports arrived (a safety bound only).
    bool WaitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, std::chrono::seconds(20), [&] { return changes_.size() >= count; });
    }
    std::vector<DataChange> changes() const {
        std::lock_guard lock(mutex_);
        return changes_;
    }
    std::vector<std::thread::id> threads() const {
        std::lock_guard lock(mutex_);
        return threads_;
    }
    std::size_t count() const {
        std::lock_guard lock(mutex_);
        return changes_.size();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<DataChange> changes_;
    std::vector<std::thread::id> threads_;
};

// The stand on a manual clock (made first, so the host starts on it).
class SimStand : public ::testing::Test {
protected:
    static constexpr std::int64_t kStartMs = 1'000'000;
    orv::win::ManualClock clock{kStartMs};
    std::shared_ptr<SimOpcHost> host = std::make_shared<SimOpcHost>(StandNetwork());
};

}  // namespace opc_test

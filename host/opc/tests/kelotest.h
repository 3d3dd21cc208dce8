#pragma once
// What the tests of the OPC client library and the tag browser share: the
// simulated stand, and a transport in front of it that sees what the library
// asks (each probe, connection and item definition) and can hold a probe's
// answer back or make a call fail.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/opc/sim.h"

namespace kelotest {

using namespace orv::opc;
using orv::com::Variant;

inline constexpr Clsid kStandClsid{0x51A7D001, 0x0001, 0x0002, {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x01}};
inline constexpr Clsid kSecondClsid{0x51A7D001, 0x0001, 0x0002, {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x02}};
inline constexpr Clsid kFlatClsid{0x51A7D001, 0x0001, 0x0002, {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x03}};
inline constexpr const char* kStand = "stand";
inline constexpr const char* kServer = "Vendor.Sim.1";
inline constexpr const char* kServerDescription = "Имитатор стенда";
inline constexpr const char* kSecond = "Vendor.Second.1";
inline constexpr const char* kFlat = "Vendor.Flat.1";
inline constexpr std::uint32_t kReadWrite = OPC_READABLE | OPC_WRITEABLE;

// "stand": a server with two lines, a second server with a line of its own
// and a flat one that cannot be browsed; "other" with one server of the same
// ProgID; "empty" with an enumerator and no server; "bare" without an
// enumerator; "down" that answers nothing.
inline SimNetwork StandNetwork() {
    SimNetwork net;
    SimHost& stand = net.Host(kStand);
    SimServer& s = stand.Server(kServer, kServerDescription, kStandClsid);
    s.Branch("Line1").Item("Temp", Variant(20.5f), kReadWrite).Item("Press", Variant(1.5f));
    s.Branch("Line2")
        .Item("Setpoint", Variant(0.0), kReadWrite)
        .Item("Mode", Variant(std::string("Стоп")), kReadWrite);
    s.Branch("Empty");
    s.Item("Top", Variant(std::int32_t(1)), kReadWrite);
    stand.Server(kSecond, "Второй сервер", kSecondClsid).Branch("Line1").Item("Temp", Variant(7.0f), kReadWrite);
    stand.Server(kFlat, "Плоский сервер", kFlatClsid).WithoutBrowsing().Item("Level", Variant(3.0), kReadWrite);
    net.Host("other").Server(kServer, "Имитатор второго стенда", kSecondClsid).Branch("Line1").Item(
        "Temp", Variant(9.0f), kReadWrite);
    net.Host("empty");
    net.Host("bare").NoEnumerator();
    net.Host("down").Unreachable().Server("Down.Sim.1", "Недоступный", kFlatClsid);
    return net;
}

// A transport in front of another: it forwards every call, keeps what was
// asked, and lets a test hold the probe's answer or fail a call.
class SpyTransport : public OpcTransport {
public:
    explicit SpyTransport(std::shared_ptr<OpcTransport> inner) : inner_(std::move(inner)) {}

    void SetCallTimeoutMs(int ms) override { inner_->SetCallTimeoutMs(ms); }
    int CallTimeoutMs() const override { return inner_->CallTimeoutMs(); }

    // The probe answers this code instead of asking (S_OK: ask).
    std::atomic<HRESULT> probeAnswer{S_OK};
    // While set, a probe waits until Release() before it answers.
    void HoldProbes() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void Release() {
        std::lock_guard lock(mutex_);
        held_ = false;
        released_.notify_all();
    }
    // Probes that finished (answered to the library or not).
    std::atomic<int> probesDone{0};
    std::atomic<int> connects{0};
    // AddItems fails as a whole with this code (S_OK: it goes through).
    std::atomic<HRESULT> addItemsFailure{S_OK};

    // The client handles of the item definitions sent, in order.
    std::vector<OPCHANDLE> clientHandles() const {
        std::lock_guard lock(mutex_);
        return handles_;
    }

protected:
    HRESULT DoProbe(const std::string& host, int timeoutMs) override {
        {
            std::unique_lock lock(mutex_);
            released_.wait(lock, [&] { return !held_; });
        }
        const HRESULT answer = probeAnswer.load();
        const HRESULT h = answer != S_OK ? answer : inner_->Probe(host, timeoutMs);
        ++probesDone;
        return h;
    }
    HRESULT DoListServers(const std::string& host, std::vector<ServerInfo>& servers) override {
        return inner_->ListServers(host, servers);
    }
    HRESULT DoClsidFromProgId(const std::string& host, const std::string& progId, Clsid& clsid) override {
        return inner_->ClsidFromProgId(host, progId, clsid);
    }
    HRESULT DoConnectServer(const std::string& host, const Clsid& clsid, std::shared_ptr<OpcServer>& server) override;

private:
    class Server;
    class Group;
    friend class Group;
    void Record(const std::vector<ItemDef>& items) {
        std::lock_guard lock(mutex_);
        for (const ItemDef& d : items) handles_.push_back(d.clientHandle);
    }

    std::shared_ptr<OpcTransport> inner_;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
    std::vector<OPCHANDLE> handles_;
};

class SpyTransport::Group : public OpcGroup {
public:
    Group(SpyTransport& spy, std::shared_ptr<OpcGroup> inner) : spy_(spy), inner_(std::move(inner)) {}
    OPCHANDLE ServerHandle() const override { return inner_->ServerHandle(); }
    bool HasWriteVqt() const override { return inner_->HasWriteVqt(); }

protected:
    HRESULT DoAddItems(const std::vector<ItemDef>& items, std::vector<ItemResult>& results) override {
        spy_.Record(items);
        if (HRESULT f = spy_.addItemsFailure.load(); f != S_OK) return f;
        return inner_->AddItems(items, results);
    }
    HRESULT DoRead(OPCDATASOURCE source, const std::vector<OPCHANDLE>& items, std::vector<ItemState>& states,
                   std::vector<HRESULT>& errors) override {
        return inner_->Read(source, items, states, errors);
    }
    HRESULT DoWrite(const std::vector<OPCHANDLE>& items, const std::vector<Variant>& values,
                    std::vector<HRESULT>& errors) override {
        return inner_->Write(items, values, errors);
    }
    HRESULT DoWriteVQT(const std::vector<OPCHANDLE>& items, const std::vector<ItemVqt>& values,
                       std::vector<HRESULT>& errors) override {
        return inner_->WriteVQT(items, values, errors);
    }
    HRESULT DoAdvise(std::shared_ptr<DataSink> sink, std::uint32_t& cookie) override {
        return inner_->Advise(std::move(sink), cookie);
    }
    HRESULT DoUnadvise(std::uint32_t cookie) override { return inner_->Unadvise(cookie); }

private:
    SpyTransport& spy_;
    std::shared_ptr<OpcGroup> inner_;
};

class SpyTransport::Server : public OpcServer {
public:
    Server(SpyTransport& spy, std::shared_ptr<OpcServer> inner) : spy_(spy), inner_(std::move(inner)) {}

protected:
    HRESULT DoAddGroup(const GroupParams& params, std::shared_ptr<OpcGroup>& group,
                       std::uint32_t& revisedRateMs) override {
        std::shared_ptr<OpcGroup> inner;
        const HRESULT h = inner_->AddGroup(params, inner, revisedRateMs);
        if (inner) group = std::make_shared<Group>(spy_, std::move(inner));
        return h;
    }
    HRESULT DoRemoveGroup(OPCHANDLE serverGroup, bool force) override {
        return inner_->RemoveGroup(serverGroup, force);
    }
    HRESULT DoGetStatus(ServerStatus& status) override { return inner_->GetStatus(status); }
    HRESULT DoCreateBrowser(std::shared_ptr<OpcBrowser>& browser) override { return inner_->CreateBrowser(browser); }

private:
    SpyTransport& spy_;
    std::shared_ptr<OpcServer> inner_;
};

inline HRESULT SpyTransport::DoConnectServer(const std::string& host, const Clsid& clsid,
                                             std::shared_ptr<OpcServer>& server) {
    ++connects;
    std::shared_ptr<OpcServer> inner;
    const HRESULT h = inner_->ConnectServer(host, clsid, inner);
    if (inner) server = std::make_shared<Server>(*this, std::move(inner));
    return h;
}

// The stand behind a spy; the spy is what the library is given.
struct Stand {
    std::shared_ptr<SimOpcHost> sim = std::make_shared<SimOpcHost>(StandNetwork());
    std::shared_ptr<SpyTransport> spy = std::make_shared<SpyTransport>(sim);
};

// Writes a value to an item of a server through a group of its own, as
// another client of the server would: the server reports it to every group
// that holds the item.
inline HRESULT WriteThroughOwnGroup(OpcTransport& transport, const std::string& host, const Clsid& clsid,
                                    const std::string& itemId, const Variant& value) {
    std::shared_ptr<OpcServer> server;
    if (HRESULT h = transport.ConnectServer(host, clsid, server); orv::com::failed(h)) return h;
    std::shared_ptr<OpcGroup> group;
    std::uint32_t rate = 0;
    if (HRESULT h = server->AddGroup(GroupParams{}, group, rate); orv::com::failed(h)) return h;
    ItemDef def;
    def.itemId = itemId;
    def.clientHandle = 1;
    std::vector<ItemResult> results;
    if (HRESULT h = group->AddItems({def}, results); h != S_OK) return orv::com::failed(h) ? h : results[0].error;
    std::vector<HRESULT> errors;
    const HRESULT h = group->Write({results[0].serverHandle}, {value}, errors);
    server->RemoveGroup(group->ServerHandle(), true);
    return h;
}

}  // namespace kelotest

#pragma once
// The simulated OPC host: computers with OPC DA servers and their address
// spaces, built in code, behind the OPC transport. Tests build what they
// need and inject the faults a real network shows; the program uses the
// built-in demo host ("localhost" with the server "Corvane.Sim.1").
//
//   SimNetwork net;
//   SimServer& s = net.Host("stand").Server("Vendor.Sim.1", "Simulated server", clsid);
//   s.Branch("Line1").Item("Temp", 20.5f).Item("Count", 0, OPC_READABLE, 100);
//   auto host = std::make_shared<SimOpcHost>(std::move(net));
//
// An item's ID is its path of branch names and its own name joined by "."
// ("Line1.Temp"). An item with a change period changes on the settable
// clock (platform/win/clock.h) every period, by its change function
// (by default: numbers count up by one, a boolean flips). Changes and
// writes reach the groups' data sinks on the host's own thread, one report
// per group and moment, every change of every item. As a DA server does, an
// active group with a sink also hears the current values of items it adds,
// and of all its items when it gets its sink, once, in a report of their own
// (the other groups hear nothing of it). When the clock jumps by more than
// 100 periods of an item, the item changes 100 times and goes on from the
// clock's new time. A text written to a number item is read as a number
// ("." or "," as the separator, whatever the locale); one that is no
// number is refused with OPC_E_BADTYPE, one out of the item's range with
// OPC_E_RANGE.
//
// Injected delays and call time-outs run on real time: a caller waiting
// for a slow host cannot move a manual clock.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/opc/transport.h"

namespace orv::opc {

// An item's next value from its current one and the number of its change (1, 2, ...).
using SimChange = std::function<Variant(const Variant& current, std::int64_t step)>;

class SimBranch {
public:
    struct Leaf {
        std::string name;
        Variant value;  // its type is the item's canonical type
        std::uint32_t access = OPC_READABLE;
        std::int64_t changeEveryMs = 0;  // 0: changes only when written
        SimChange change;                // empty: the default change
    };

    explicit SimBranch(std::string name = {}) : name_(std::move(name)) {}
    SimBranch(const SimBranch&) = delete;
    SimBranch& operator=(const SimBranch&) = delete;
    virtual ~SimBranch() = default;

    // The branch of that name below this one, made when it is new.
    SimBranch& Branch(const std::string& name);
    // Adds a leaf; returns this branch, for the next one.
    SimBranch& Item(const std::string& name, Variant value, std::uint32_t access = OPC_READABLE,
                    std::int64_t changeEveryMs = 0, SimChange change = {});

    const std::string& name() const { return name_; }
    const std::vector<std::unique_ptr<SimBranch>>& branches() const { return branches_; }
    const std::vector<Leaf>& items() const { return items_; }

private:
    std::string name_;
    std::vector<std::unique_ptr<SimBranch>> branches_;
    std::vector<Leaf> items_;
};

// A server: the top of its address space, with its identity.
class SimServer : public SimBranch {
public:
    SimServer(std::string progId, std::string description, const Clsid& clsid)
        : progId(std::move(progId)), description(std::move(description)), clsid(clsid) {}

    // A DA 2.0 server without the write of value, quality and time stamp.
    SimServer& WithoutWriteVqt() {
        writeVqt = false;
        return *this;
    }
    // A server without address-space browsing.
    SimServer& WithoutBrowsing() {
        browsing = false;
        return *this;
    }

    std::string progId;
    std::string description;
    Clsid clsid;
    bool writeVqt = true;
    bool browsing = true;
    std::string vendorInfo = "Corvane OPC simulation";
};

class SimHost {
public:
    explicit SimHost(std::string name) : name(std::move(name)) {}

    SimServer& Server(std::string progId, std::string description, const Clsid& clsid);
    // The host answers nothing (until SimOpcHost::SetReachable).
    SimHost& Unreachable() {
        reachable = false;
        return *this;
    }
    // The host has no OPC server enumerator: listing fails with this code.
    SimHost& NoEnumerator(HRESULT code = REGDB_E_CLASSNOTREG) {
        enumeratorFailure = code;
        return *this;
    }

    std::string name;
    bool reachable = true;
    HRESULT enumeratorFailure = S_OK;
    std::vector<std::unique_ptr<SimServer>> servers;
};

class SimNetwork {
public:
    // The host of that name (exact), made when it is new.
    SimHost& Host(const std::string& name);
    std::vector<std::unique_ptr<SimHost>> hosts;
};

// A write a server received.
struct SimWrite {
    std::string itemId;
    Variant value;  // as the client sent it
    bool vqt = false;  // through WriteVQT
    bool qualitySpecified = false;
    Quality quality = 0;
    bool timeStampSpecified = false;
    FileTime timeStamp = 0;
    HRESULT result = S_OK;
};

class SimState;

class SimOpcHost final : public OpcTransport {
public:
    static constexpr const char* kDemoHost = "localhost";
    static constexpr const char* kDemoServer = "Corvane.Sim.1";
    static const Clsid kDemoClsid;
    // The fastest update rate a simulated server grants.
    static constexpr std::uint32_t kFastestRateMs = 10;

    explicit SimOpcHost(SimNetwork network);
    // Ends the host's thread; calls under way return RPC_E_DISCONNECTED, and
    // so does every later call on objects the host handed out.
    ~SimOpcHost() override;
    SimOpcHost(const SimOpcHost&) = delete;
    SimOpcHost& operator=(const SimOpcHost&) = delete;

    // The demo: "localhost" with "Corvane.Sim.1": Line1 (Counter, an I4 that
    // counts every 100 ms; Temp, a float that wanders every second; Press)
    // and Line2 (Setpoint, a writable double; Mode, a writable text).
    static SimNetwork DemoNetwork();

    void SetCallTimeoutMs(int ms) override;
    int CallTimeoutMs() const override;

    // ---- faults (false when the host or server is not known) ----------------------------------
    bool SetReachable(const std::string& host, bool reachable);
    // S_OK gives the host its enumerator back.
    bool SetEnumeratorFailure(const std::string& host, HRESULT code);
    // Every call to the host (a probe included) takes this long; 0 ends it.
    bool SetCallDelay(const std::string& host, std::int64_t delayMs);
    // Creating the server's object fails with code; S_OK lifts it.
    bool RefuseServerCreation(const std::string& host, const std::string& progId, HRESULT code);
    // Adding the item fails with code; S_OK lifts it.
    bool RefuseItem(const std::string& host, const std::string& progId, const std::string& itemId,
                    HRESULT code = E_FAIL);
    // GetStatus fails with code; S_OK lifts it.
    bool FailGetStatus(const std::string& host, const std::string& progId, HRESULT code);
    bool SetServerState(const std::string& host, const std::string& progId, OPCSERVERSTATE state);
    // The server's process starts again: its objects, groups and handles from
    // before are gone (calls on them fail with RPC_E_DISCONNECTED, their
    // handles with OPC_E_INVALIDHANDLE), its items have their first values.
    bool RestartServer(const std::string& host, const std::string& progId);

    // How many calls are waiting out an injected delay now.
    std::size_t SlowCallsWaiting() const;
    // The writes the server received, in order (the last 10,000).
    std::vector<SimWrite> Writes(const std::string& host, const std::string& progId) const;

protected:
    HRESULT DoProbe(const std::string& host, int timeoutMs) override;
    HRESULT DoListServers(const std::string& host, std::vector<ServerInfo>& servers) override;
    HRESULT DoClsidFromProgId(const std::string& host, const std::string& progId, Clsid& clsid) override;
    HRESULT DoConnectServer(const std::string& host, const Clsid& clsid, std::shared_ptr<OpcServer>& server) override;

private:
    std::shared_ptr<SimState> state_;
    std::jthread ticker_;
};

}  // namespace orv::opc

#pragma once
// The exchange's tests' bench: a model with OPC input components of the
// tests' own, the main frame's window with its OPC messages, the simulated
// OPC host and a log that keeps every line.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/model/common.h"
#include "host/opc/exchange/exchange.h"
#include "host/opc/opcmessages.h"
#include "platform/opc/sim.h"
#include "platform/win/window.h"

namespace orv::opc::testing {

// An OPC input as the host reaches it: its three lists, and every value and
// quality the main frame gives it.
class ListInput : public COleControl {
public:
    ListInput(std::string hosts, std::string servers, std::string tags)
        : hosts(std::move(hosts)), servers(std::move(servers)), tags(std::move(tags)) {}

    orv::com::HRESULT invoke(orv::com::DispId id, std::uint16_t kind, std::span<const orv::com::Variant> args,
                             orv::com::Variant* result, unsigned*) override {
        if (id == OpcFrameMessages::kValueAndQuality && (kind & orv::com::DISPATCH_METHOD) && args.size() == 2) {
            updates.push_back({args[0], std::uint8_t(args[1].i4())});
            return orv::com::S_OK;
        }
        if (!(kind & orv::com::DISPATCH_PROPERTYGET) || !result) return orv::com::DISP_E_MEMBERNOTFOUND;
        if (id == OpcFrameMessages::kHostList) *result = orv::com::Variant(hosts);
        else if (id == OpcFrameMessages::kServerList) *result = orv::com::Variant(servers);
        else if (id == OpcFrameMessages::kTagList) *result = orv::com::Variant(tags);
        else return orv::com::DISP_E_MEMBERNOTFOUND;
        return orv::com::S_OK;
    }

    struct Update {
        orv::com::Variant value;
        std::uint8_t quality;
    };
    std::string hosts, servers, tags;
    std::vector<Update> updates;  // on the user-interface thread
};

struct LogLine {
    int level;
    std::uint32_t eventId;
    std::string text;
    bool operator==(const LogLine&) const = default;
};

// Every line of every thread, in the order they came.
class KeptLog {
public:
    OpcLogLine line() {
        return [this](int level, std::uint32_t id, const std::string& text) {
            std::lock_guard lock(mutex_);
            lines_.push_back({level, id, text});
        };
    }
    std::vector<LogLine> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    int count(const std::string& text) const {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (const LogLine& l : lines_) n += l.text == text;
        return n;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const LogLine& l : lines()) out.push_back(l.text);
        return out;
    }

private:
    mutable std::mutex mutex_;
    std::vector<LogLine> lines_;
};

class ExchangeBench : public ::testing::Test {
protected:
    // A check every few milliseconds.
    static ExchangeTiming Fast() {
        ExchangeTiming t;
        t.turn = std::chrono::milliseconds(2);
        t.turnsPerCheck = 3;
        t.reconnectPause = std::chrono::milliseconds(1);
        return t;
    }

    // The network "A" (servers S1, S2, S3) and "B" (S1, S2), each server with
    // T1 and T2 changing every 20 ms, and W, a writable double.
    static SimNetwork Network() {
        SimNetwork net;
        std::uint32_t n = 0;
        for (const char* host : {"A", "B"})
            for (const char* server : {"S1", "S2", "S3"}) {
                if (std::string(host) == "B" && std::string(server) == "S3") continue;
                SimServer& s = net.Host(host).Server(server, std::string(server) + " server",
                                                     Clsid{0x5E000000u + ++n, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}});
                s.Item("T1", orv::com::Variant(std::int32_t(0)), OPC_READABLE, 20)
                    .Item("T2", orv::com::Variant(std::int32_t(100)), OPC_READABLE, 20)
                    .Item("W", orv::com::Variant(0.0), OPC_READABLE | OPC_WRITEABLE);
            }
        return net;
    }

    void SetUp() override {
        ASSERT_TRUE(frame_.create(0, orv::win::Rect{}, 1));
        model_.mainFrame = frame_.handle();
        sim_ = std::make_shared<SimOpcHost>(Network());
        exchange_.SetTiming(Fast());
        exchange_.SetLogSource([this] { return log_.line(); });
        exchange_.SetBackendSource([this] {
            auto sim = sim_;
            return ExchangeBackend{sim, [sim](const std::string& host, std::stop_token) {
                                       return orv::com::succeeded(sim->Probe(host, 5000)) ? 0 : 1;
                                   }};
        });
    }
    void TearDown() override {
        exchange_.StopOpcThreads();
        for (auto& c : inputs_)
            if (c->handle()) c->destroy();
    }

    // An OPC input component placed in the model.
    ListInput& Input(const std::string& hosts, const std::string& servers, const std::string& tags,
                     const std::string& progId = "ORV.OPCInput.1") {
        orv::com::Ref<ListInput> c(new ListInput(hosts, servers, tags));
        EXPECT_TRUE(c->create(0, orv::win::Rect{0, 0, 10, 10}, 34000 + int(inputs_.size())));
        ComponentRecord record;
        record.control = orv::com::Ref<COleControl>(c.get());
        record.progId = progId;
        record.model = &model_;
        model_.components.push_back(std::move(record));
        inputs_.push_back(c);
        return *c;
    }

    // Runs the user-interface thread's messages until the condition holds (60 s at most).
    bool PumpUntil(const std::function<bool()>& condition) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > until) return false;
            orv::win::processPostedMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        orv::win::processPostedMessages();
        return true;
    }
    // Until the host has made n more checks than now.
    bool PumpChecks(const std::string& host, int n) {
        const int target = exchange_.checks(host) + n;
        return PumpUntil([&] { return exchange_.checks(host) >= target; });
    }
    bool Logged(const std::string& text) {
        return PumpUntil([&] { return log_.count(text) > 0; });
    }

    // The main frame's window: the value message goes to the frame's handler; the start is counted.
    class FrameWindow : public orv::win::Window {
    public:
        explicit FrameWindow(OpcFrameMessages& m) : m_(m) {}
        ~FrameWindow() override { destroy(); }
        orv::win::LRESULT defaultHandler(orv::win::UINT msg, orv::win::WPARAM w, orv::win::LPARAM l) override {
            if (msg == WM_ORV_OPC_STARTED) ++started;
            if (auto r = m_.OnMessage(msg, w, l)) return *r;
            return orv::win::Window::defaultHandler(msg, w, l);
        }
        int started = 0;

    private:
        OpcFrameMessages& m_;
    };

    CCommon model_;
    OpcHostTable table_;
    OpcFrameMessages messages_{model_, table_};
    FrameWindow frame_{messages_};
    KeptLog log_;
    std::shared_ptr<SimOpcHost> sim_;
    std::vector<orv::com::Ref<ListInput>> inputs_;
    OpcHostExchange exchange_{model_, table_};  // last: it goes first
};

}  // namespace orv::opc::testing

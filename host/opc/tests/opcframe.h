#pragma once
// What the OPC tests of the host share: the main frame's window with its two
// OPC messages, the design view's event sink whose OPC writes go to the
// frame's messages, as the page has them, and an OPC input placed through its
// plugin with probes on its pins.

#include "framework/protocol.h"
#include "framework/testing/harness.h"
#include "host/opc/opcmessages.h"
#include "host/sink/eventsink.h"
#include "platform/win/window.h"

namespace orv::opc::testing {

// The main frame's window: its two OPC messages go to the frame's handlers.
class OpcFrameWindow : public orv::win::Window {
public:
    explicit OpcFrameWindow(OpcFrameMessages& m) : m_(m) {}
    ~OpcFrameWindow() override { destroy(); }
    orv::win::LRESULT defaultHandler(orv::win::UINT msg, orv::win::WPARAM w, orv::win::LPARAM l) override {
        if (auto r = m_.OnMessage(msg, w, l)) return *r;
        return orv::win::Window::defaultHandler(msg, w, l);
    }

private:
    OpcFrameMessages& m_;
};

// The design view's event sink as the page has it, its OPC writes going to the frame's messages.
class OpcSinkHost : public orv::sink::SinkHost {
public:
    explicit OpcSinkHost(OpcFrameMessages& m) : m_(m) {}
    bool HasMainFrame() const override { return true; }
    void WriteOpcItem(const orv::com::Variant& value, std::uint8_t quality, const std::string& host,
                      const std::string& server, const std::string& tag) override {
        m_.WriteOpcItem(value, quality, host, server, tag);
    }

private:
    OpcFrameMessages& m_;
};
class OpcSinkView : public orv::sink::SinkView {
public:
    PageView* pageView() override { return nullptr; }
};

// An OPC input on a test page with probes on its outputs and a feeding probe
// on its value input; its events go to a design view's sink.
struct PlacedOpcInput : orv::testing::ComponentBench {
    PlacedOpcInput(orv::sink::ComponentEventSink& sink, const std::string& hosts, const std::string& servers,
                   const std::string& tags)
        : ComponentBench("OrvOPCInput") {
        if (!ok()) return;
        page().onEvent = [&sink](int controlId, orv::com::DispId id, std::span<const orv::com::Variant> args) {
            return id == orv::proto::EV_InputDataChanged && sink.handle(controlId, id, args);
        };
        capture(3, orv::proto::IN_ALL, orv::proto::VALUE_FLOAT);
        capture(4, orv::proto::IN_BOOL, orv::proto::VALUE_INT);
        feed(1, orv::proto::OUT_ALL, orv::proto::VALUE_FLOAT);
        put("CurrHost", orv::com::Variant(hosts));
        put("CurrSrv", orv::com::Variant(servers));
        put("CurrTag", orv::com::Variant(tags));
    }
    orv::win::HWND window() const { return component()->handle(); }
};

}  // namespace orv::opc::testing

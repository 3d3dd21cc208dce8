#pragma once
// What the OPC tests of the host share: the main frame's window with its two
// OPC messages, and the design view's event sink whose OPC writes go to the
// frame's messages, as the page has them.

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

}  // namespace orv::opc::testing

#pragma once
// CServerReader: a component that reads data-server channels itself through
// a Server control of its own. The control is made with the window; the
// component's window joins its library's tick list when it asks for ticks
// (WM_ORV_TICK about every 20 ms, each handled as OnTick on the window's
// thread); at close the control is disconnected and the window leaves the list.
// Channels are chosen by name (orv::meters::BindChannel).

#include "components/meters/common/frontend.h"
#include "framework/dsrv.h"

class CServerReader : public COrvBasicOle {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    CServerReader(const orv::kit::Shape& shape, bool ticks) : COrvBasicOle(shape), m_ticks(ticks) {}
    ~CServerReader() override;

    int OnCreateBlock() override;
    void AboutBox();
    CDSRV& Server() { return m_server; }

protected:
    void OnClose(std::uint32_t saveOption) override;
    // Makes and connects the Server control; by default the framework's way.
    virtual void CreateServer();
    virtual void OnTick() {}

    CDSRV m_server;

private:
    LRESULT OnTickMessage(WPARAM window, LPARAM);
    bool m_ticks;
};

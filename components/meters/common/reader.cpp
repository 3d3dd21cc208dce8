#include "components/meters/common/reader.h"

#include "framework/glue/module.h"
#include "framework/ticks.h"

using namespace orv::proto;

ORV_BEGIN_MESSAGE_MAP(CServerReader, COrvBasicOle)
ORV_ON_MESSAGE(WM_ORV_TICK, &CServerReader::OnTickMessage)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(CServerReader, COrvBasicOle)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

CServerReader::~CServerReader() = default;

void CServerReader::AboutBox() { orv::glue::showAboutBox(); }

void CServerReader::CreateServer() { CreateServerControl(m_server, this); }

int CServerReader::OnCreateBlock() {
    CreateServer();
    if (m_ticks) RegisterTickWindow(moduleState(), handle());
    return 0;
}

void CServerReader::OnClose(std::uint32_t saveOption) {
    m_server.Disconnect();
    if (m_ticks) UnregisterTickWindow(moduleState(), handle());
    m_server.DestroyWindow();
    COrvBasicOle::OnClose(saveOption);
}

CServerReader::LRESULT CServerReader::OnTickMessage(WPARAM window, LPARAM) {
    if (static_cast<orv::win::HWND>(window) == handle()) OnTick();
    return 0;
}

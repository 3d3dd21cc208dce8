#include "components/meters/common/hostmeter.h"

#include "framework/glue/module.h"
#include "framework/ticks.h"

using namespace orv::proto;

ORV_BEGIN_MESSAGE_MAP(CHostMeter, COrvBasicOle)
ORV_ON_MESSAGE(WM_ORV_SOFT_TIMER, &CHostMeter::OnSoftTimer)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(CHostMeter, COrvBasicOle)
ORV_ON(kChannel, OnChannel)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

CHostMeter::~CHostMeter() = default;

void CHostMeter::AboutBox() { orv::glue::showAboutBox(); }

int CHostMeter::OnCreateBlock() {
    if (m_kind.settles) AddSoftTimer(moduleState(), handle(), 1000);
    if (m_kind.queue) Setqueue(m_kind.queue);
    m_number = orv::meters::NextMeterNumber(m_kind.name);
    fire(m_kind.created, static_cast<std::int32_t>(handle()), m_number);
    return 0;
}

void CHostMeter::OnClose(std::uint32_t saveOption) {
    if (m_kind.settles) RemoveSoftTimer(moduleState(), handle());
    COrvBasicOle::OnClose(saveOption);
}

void CHostMeter::Report(orv::com::DispId event, std::int32_t value) {
    fire(event, static_cast<std::int32_t>(handle()), m_number, value);
}

CHostMeter::LRESULT CHostMeter::OnRunModeChanged(WPARAM wParam, LPARAM lParam) {
    COrvBasicOle::OnRunModeChanged(wParam, lParam);
    RestartSettling();
    return 0;
}

void CHostMeter::applyChannels() {
    COrvBasicOle::applyChannels();
    if (Running()) RestartSettling();
}

void CHostMeter::SetActivate(orv::com::VariantBool v) {
    m_on = orv::com::fromVariantBool(v) ? 1 : 0;
    if (Running()) RestartSettling();
    SetModifiedFlag();
}

void CHostMeter::OnChannel(const std::string& text) {
    ParseChannelNames(text, -1);
    if (m_tempChannels.empty()) {
        m_channelName.clear();
        for (const auto* pin : m_kind.outputs) Send(*pin, 0.0f);
    } else if (orv::meters::BindChannel(*this, text, m_position, &m_channelName) == orv::meters::Binding::Found) {
        Report(m_kind.channel, m_position);
    }
}

void CHostMeter::OnOnOff(std::int32_t v) {
    m_on = v;
    if (m_kind.settles && m_on == 1) RestartSettling();
}

CHostMeter::LRESULT CHostMeter::OnSoftTimer(WPARAM, LPARAM) {
    if (Running() && m_settling && m_kind.settles) {
        ++m_seconds;
        if (m_reaction <= static_cast<float>(m_seconds)) m_settling = false;
    }
    return 0;
}

void CHostMeter::PassOn(std::initializer_list<float> values) {
    if ((m_kind.settles && m_settling) || !m_on || m_channelName.empty()) return;
    auto pin = m_kind.outputs.begin();
    for (float v : values) {
        if (pin == m_kind.outputs.end()) break;
        Send(**pin++, v);
    }
}

extern "C" std::int32_t orvNextMeterNumber(const char* kind);

std::int32_t orv::meters::NextMeterNumber(const char* kind) { return orvNextMeterNumber(kind); }

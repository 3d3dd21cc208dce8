#include "components/meters/common/frontend.h"

#include "framework/glue/module.h"

using namespace orv::proto;
using orv::meters::BoundChannel;

namespace {
constexpr std::uintptr_t kPublishTimer = 1;
}

ORV_BEGIN_MESSAGE_MAP(CUnitFrontEnd, COrvBasicOle)
ORV_ON_MESSAGE(WM_ORV_SERVICE_MODE, &CUnitFrontEnd::OnServiceMode)
ORV_ON_MESSAGE(orv::win::WM_TIMER, &CUnitFrontEnd::OnTimerMessage)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(CUnitFrontEnd, COrvBasicOle)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

CUnitFrontEnd::CUnitFrontEnd(const orv::kit::Shape& shape, std::string program, std::int32_t queue)
    : COrvBasicOle(shape), m_unit([this] { SendFields(); }), m_queue(queue) {
    m_unit.m_programName = std::move(program);
}

CUnitFrontEnd::~CUnitFrontEnd() = default;

void CUnitFrontEnd::AboutBox() { orv::glue::showAboutBox(); }

int CUnitFrontEnd::OnCreateBlock() {
    m_unit.m_pParent = this;
    // Results are taken from whatever control id the control got.
    m_unit.SetResultHandler([this](int) { OnUnitResult(); });
    Setqueue(m_queue);
    return 0;
}

CUnitFrontEnd::LRESULT CUnitFrontEnd::OnRunModeChanged(WPARAM wParam, LPARAM lParam) {
    COrvBasicOle::OnRunModeChanged(wParam, lParam);
    if (wParam) {
        if (m_unit.StartProgram()) OnProgramStarted();
    } else {
        m_unit.StopProgram();
    }
    return 0;
}

void CUnitFrontEnd::OnProgramStarted() {
    SendParams();
    m_unit.SetRunMode(0);
}

CUnitFrontEnd::LRESULT CUnitFrontEnd::OnServiceMode(WPARAM wParam, LPARAM) {
    if (m_unit.ControlWindowExists()) m_unit.SetRunMode(static_cast<std::int16_t>(wParam != 0));
    return 0;
}

CUnitFrontEnd::LRESULT CUnitFrontEnd::OnTimerMessage(WPARAM id, LPARAM lParam) {
    if (id == kPublishTimer)
        OnPublishTimer();
    else if (id != kChannelTimerId)
        OnOwnTimer(id);
    return COrvBasicOle::OnTimer(id, lParam);
}

void CUnitFrontEnd::SettingChanged(bool markModified) {
    if (Running()) SendParams();
    if (markModified) SetModifiedFlag();
}

orv::meters::Binding orv::meters::BindChannel(COrvBasicOle& c, const std::string& text, std::int32_t& position,
                                              std::string* name, int slot) {
    c.ParseChannelNames(text, slot);
    if (c.m_tempChannels.empty()) return Binding::Empty;
    const std::int32_t id = c.m_tempChannels.front().channelId;
    bool found = false;
    for (std::size_t i = 0; i < c.m_inChannels.size(); ++i) {
        if (c.m_inChannels[i].channelId != id) continue;
        position = static_cast<std::int32_t>(i);
        if (name) *name = c.m_inChannels[i].name;
        found = true;
    }
    return found ? Binding::Found : Binding::Unknown;
}

void CUnitFrontEnd::FixPosition(BoundChannel channel, bool takeName) {
    if (channel.position >= 0 && static_cast<std::size_t>(channel.position) < m_inChannels.size()) return;
    channel.position = 0;
    if (takeName && !m_inChannels.empty()) channel.name = m_inChannels.front().name;
}

void CUnitFrontEnd::PublishChannel(const orv::kit::PinHandle& pin, std::string_view prefix, std::string& sourceName,
                                   int valueType) {
    PublishChannel(PinId(pin), prefix, sourceName, valueType);
}

void CUnitFrontEnd::PublishChannel(int pinId, std::string_view prefix, std::string& sourceName, int valueType) {
    if (sourceName.empty()) {
        if (m_inChannels.empty()) return;
        sourceName = m_inChannels.front().name;
    }
    const std::string name = std::string(prefix) + sourceName;
    for (const auto& c : m_inChannels)
        if (c.name == name) m_virtualChannelId = c.channelId;
    if (pinId > 0) SendValueToLinks(pinId, name + ";", m_virtualChannelId, valueType);
}

void CUnitFrontEnd::SetPublishTimer(unsigned ms) { orv::win::SetTimer(handle(), kPublishTimer, ms); }

void CUnitFrontEnd::KillPublishTimer() { orv::win::KillTimer(handle(), kPublishTimer); }

bool CUnitFrontEnd::FetchResult(float& value, std::int32_t* code, std::int32_t* index) {
    std::int32_t c = 0, i = -1;
    float v = 0;
    m_unit.GetResult(&c, &v, &i, 1);
    if (code) *code = c;
    if (index) *index = i;
    if (i < 0) return false;
    value = v;
    return true;
}

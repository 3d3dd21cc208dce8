/*
 * Moves results from the Unit program to the output pins, and turns pin and property input into
 * program parameters. A result is fetched into m_result, routed by the index the program reports,
 * copied into a buffer lent by the host and pushed from there. OnCreateBlock must run before that,
 * because it sizes m_result and acquires the buffers. As a rule a parameter is sent only while
 * Running() holds, and otherwise the change is just stored. The Server control gives the rate
 * behind the frequency-range texts and is polled on ticks.
 */
#include "components/analysis/common/analysisfrontend.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "framework/orvpath.h"
#include "framework/ticks.h"

using namespace orv::proto;

ORV_BEGIN_MESSAGE_MAP(CSpectrumFrontEnd, CUnitFrontEnd)
ORV_ON_MESSAGE(WM_ORV_TICK, &CSpectrumFrontEnd::OnTickMessage)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(CSpectrumFrontEnd, CUnitFrontEnd)
ORV_END_MEMBERS()

CSpectrumFrontEnd::CSpectrumFrontEnd(const orv::kit::Shape& shape, std::string program, Layout layout)
    : CUnitFrontEnd(shape, std::move(program), layout.queue), m_activate(layout.startsOn ? 1 : 0), m_layout(layout) {}

CSpectrumFrontEnd::~CSpectrumFrontEnd() = default;

int CSpectrumFrontEnd::OnCreateBlock() {
    CUnitFrontEnd::OnCreateBlock();
    // FetchValues passes this vector's size to the program as the limit, so it must be filled
    // before the first fetch.
    m_result.assign(static_cast<std::size_t>(m_layout.capacity), 0.0f);
    // Its connect result is of no interest: without the server the choices
    // are made from -101 and the ticks ask nothing.
    if (m_layout.server) {
        if (m_server.Create("", CDSRV::WS_CHILD | CDSRV::WS_VISIBLE, {0, 0, 0, 0}, this, 1000)) m_server.Connect();
        // Gives the run state at creation; later changes are passed on by OnRunModeChanged.
        RegisterTickWindowWhileRunning(moduleState(), handle(), Running());
    }
    m_buffers.Acquire(*this, m_layout.buffers, m_layout.bufferCapacity ? m_layout.bufferCapacity : m_layout.capacity);
    return 0;
}

// Undoes OnCreateBlock before the base closes: the server is disconnected while its window still
// exists, and the tick window is unregistered under the same layout flag that registered it.
void CSpectrumFrontEnd::OnClose(std::uint32_t saveOption) {
    if (m_server.GetSafeHwnd()) m_server.Disconnect();
    if (m_layout.server) UnregisterTickWindow(moduleState(), handle());
    m_server.DestroyWindow();
    CUnitFrontEnd::OnClose(saveOption);
}

CSpectrumFrontEnd::LRESULT CSpectrumFrontEnd::OnRunModeChanged(WPARAM wParam, LPARAM lParam) {
    // The base handles the message first; Running() is read only afterwards, and the base's result
    // is returned unchanged.
    const LRESULT result = CUnitFrontEnd::OnRunModeChanged(wParam, lParam);
    if (m_layout.server) TickWhileRunning(moduleState(), handle(), Running());
    return result;
}

CSpectrumFrontEnd::LRESULT CSpectrumFrontEnd::OnTickMessage(WPARAM window, LPARAM) {
    if (static_cast<orv::win::HWND>(window) == handle()) OnTick();
    return 0;
}

void CSpectrumFrontEnd::OnTick() {
    for (std::size_t i = 0; i < m_inChannels.size(); ++i)
        if (m_server.GetSafeHwnd()) m_server.NumFileUsed(static_cast<int>(i));
}

// The fallback of -101 flows into the range texts: with a first factor of 0.5 the first choice
// reads "-50.500".
double CSpectrumFrontEnd::FirstChannelRate() {
    return m_server.GetSafeHwnd() ? static_cast<double>(m_server.Frequency(0)) : -101.0;
}

void CSpectrumFrontEnd::SetFileName(const std::string& name) {
    if (name == m_fileName) return;
    m_fileName = name;
    SetModifiedFlag();
}

void CSpectrumFrontEnd::SetActivate(orv::com::VariantBool on) {
    m_activate = orv::com::fromVariantBool(on) ? 1 : 0;
    if (Running() || m_layout.activateInEdit) SendActivate();
    SetModifiedFlag();
}

void CSpectrumFrontEnd::TakeOnOff(bool on, bool evenInEdit) {
    m_activate = on ? 1 : 0;
    if (Running() || evenInEdit) SendActivate();
}

void CSpectrumFrontEnd::TakeChannel(const std::string& text, orv::meters::BoundChannel channel, int param) {
    // Only a Found binding sends the parameter, and only while running; an empty text clears the
    // name and sends nothing.
    const auto b = orv::meters::BindChannel(*this, text, channel.position, &channel.name, 0);
    if (b == Binding::Empty) channel.name.clear();
    if (b == Binding::Found && Running()) Param(param, channel.position);
}

void CSpectrumFrontEnd::TakeWrite(bool pulse) {
    if (!Running() || !pulse) return;
    // A name from the chooser is used for this write only and is not stored in m_fileName, so an
    // empty FileName asks again on the next pulse.
    std::string name = orv::analysis::MakeResultsPath(m_fileName);
    if (name.empty()) name = orv::analysis::ChooseResultsFile(m_layout.defaultFile, *this);
    if (!name.empty() && !IsExistingFile(name)) EnsureFileDirectory(name);
    Unit().SetParameterText(m_layout.fileText, name, 0);
}

std::span<const float> CSpectrumFrontEnd::FetchValues(std::int32_t& index) {
    std::int32_t count = 0;
    // The index doubles as the success flag: if GetResult does not run or leaves it negative, the
    // caller gets an empty span.
    index = -1;
    if (Unit().ControlWindowExists())
        Unit().GetResult(&count, m_result.data(), &index, static_cast<std::int32_t>(m_result.size()));
    if (index < 0) return {};
    // The reported count is clamped so that the span cannot reach past m_result. The span is a
    // view, so the next fetch overwrites what it shows.
    const auto n = std::clamp<std::int32_t>(count, 0, static_cast<std::int32_t>(m_result.size()));
    return {m_result.data(), static_cast<std::size_t>(n)};
}

void CSpectrumFrontEnd::PushResult(std::span<const Route> routes) {
    // While switched off, nothing is fetched at all, whereas a result whose index has no route is
    // fetched and then dropped.
    if (!m_activate) return;
    std::int32_t index = -1;
    const auto values = FetchValues(index);
    if (index < 0 || static_cast<std::size_t>(index) >= routes.size()) return;
    const auto names = orv::analysis::OutputNames(sHelpString);
    const Route& r = routes[static_cast<std::size_t>(index)];
    m_buffers.Push(*this, static_cast<std::size_t>(r.buffer < 0 ? index : r.buffer), RoutePin(r),
                   orv::analysis::OutputName(names, sHelpString, r.name), values);
}

void CSpectrumFrontEnd::PushBlocks(std::span<const Route> routes, std::span<const bool> wanted) {
    if (!m_activate || routes.empty()) return;
    std::int32_t index = -1;
    const auto values = FetchValues(index);
    if (index < 0) return;
    const auto names = orv::analysis::OutputNames(sHelpString);
    const std::size_t total = values.size();
    const std::size_t blocks = routes.size(), n = total / blocks;
    for (std::size_t k = 0; k < blocks; ++k) {
        if (k < wanted.size() && !wanted[k]) continue;
        const Route& r = routes[k];
        // The start is scaled from the total, not computed as k * n. Ten values over four routes
        // give n = 2 and starts 0, 2, 5 and 7, so even the last block ends inside the values.
        m_buffers.Push(*this, static_cast<std::size_t>(r.buffer < 0 ? static_cast<int>(k) : r.buffer), RoutePin(r),
                       orv::analysis::OutputName(names, sHelpString, r.name),
                       values.subspan(total * k / blocks, n));
    }
}

orv::com::HRESULT CSpectrumFrontEnd::RangeGet(orv::com::Dispatch* self, std::span<const orv::com::Variant> args,
                                              orv::com::Variant* result, unsigned*) {
    if (!args.empty()) return orv::com::DISP_E_BADPARAMCOUNT;
    auto* c = static_cast<CSpectrumFrontEnd*>(self);
    // Guards the access into the five-element array, since derived classes can write m_rangeIndex.
    if (c->m_rangeIndex < 0 || c->m_rangeIndex > 4) return orv::com::E_INVALIDARG;
    if (result) *result = orv::com::Variant(c->Ranges()[static_cast<std::size_t>(c->m_rangeIndex)]);
    return orv::com::S_OK;
}

orv::com::HRESULT CSpectrumFrontEnd::RangePut(orv::com::Dispatch* self, std::span<const orv::com::Variant> args,
                                              orv::com::Variant*, unsigned* argError) {
    if (args.size() != 1) return orv::com::DISP_E_BADPARAMCOUNT;
    const auto text = args[0].to<std::string>();
    if (!text) {
        if (argError) *argError = 0;
        return orv::com::DISP_E_TYPEMISMATCH;
    }
    auto* c = static_cast<CSpectrumFrontEnd*>(self);
    const auto choices = c->Ranges();
    // The text must match exactly: at a rate of 48000 and a factor of 0.5, "2400.000" selects
    // index 1, while "2400" goes to TakeUnknownRange. A refusal there returns before any parameter
    // is sent or the modified flag is set.
    const auto at = std::find(choices.begin(), choices.end(), *text);
    if (at != choices.end())
        c->m_rangeIndex = static_cast<std::int32_t>(at - choices.begin());
    else if (!c->TakeUnknownRange())
        return orv::com::E_INVALIDARG;
    c->OnRangeChanged();
    c->SetModifiedFlag();
    return orv::com::S_OK;
}

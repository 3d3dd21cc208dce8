/*
 * Combines the helpers of the spectrum front-ends with their component base. The helpers split the
 * help text into output names, complete results paths, format range choices and manage the float
 * buffers lent by the host. The base creates the server control and acquires those buffers in
 * OnCreateBlock, then passes each fetched result through m_result into a lent buffer and out to
 * the links. Property and pin handlers store their state first and send it to the Unit program
 * when the run state or an edit-mode option allows.
 */
#include "components/analysis/common/spectrum.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "framework/orvpath.h"
#include "framework/ticks.h"

using namespace orv::proto;

namespace orv::analysis {

// Cuts the help text at each ";" and drops empty pieces, so a doubled separator does not use up a
// name number.
std::vector<std::string> OutputNames(const std::string& help) {
    std::vector<std::string> names;
    if (help.empty()) return names;
    const std::string text = help + ";";
    std::size_t from = 0;
    for (std::size_t at = text.find(';'); at != std::string::npos; from = at + 1, at = text.find(';', from))
        if (at > from) names.push_back(text.substr(from, at - from));
    return names;
}

// Numbers count from 1, so 0, the default of Route::name, selects the whole help text, as does a
// number past the last name.
std::string OutputName(const std::vector<std::string>& names, const std::string& help, std::size_t n) {
    return n >= 1 && n <= names.size() ? names[n - 1] : help;
}

std::string MakeResultsPath(const std::string& name) {
    if (name.empty()) return name;
    return MakeAbsolutePathWithExtension(name, ".dtu");
}

namespace {
// An empty function in this shared static means that the dialog is used, which is why setting a
// null chooser restores it.
ResultsFileChooser& chooser() {
    static ResultsFileChooser c;
    return c;
}
}  // namespace

void SetResultsFileChooser(ResultsFileChooser c) { chooser() = std::move(c); }

std::string ChooseResultsFile(const std::string& defaultName, COrvBasicOle& owner) {
    if (chooser()) return chooser()(defaultName, owner);
    return ResultsFileDialog(defaultName, owner);
}

// Each text is formatted from the running value f, which is divided by ten after every step and
// not rounded. A rate of 1000 with first 0.5 gives "500.000", "50.000", "5.000", "0.500" and
// "0.050".
std::array<std::string, 5> RangeChoices(double rate, double first) {
    std::array<std::string, 5> out;
    double f = rate * first;
    for (auto& text : out) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.3f", f);
        text = buffer;
        f /= 10.0;
    }
    return out;
}

// Asks the host for each buffer through an event that fills in the number and the address. A
// repeated call discards the earlier entries and asks again for the full count.
void LentBuffers::Acquire(COrvBasicOle& component, std::size_t count, std::int32_t capacity) {
    capacity_ = capacity;
    buffers_.assign(count, {});
    for (auto& b : buffers_) {
        orv::com::IntPtr address{};
        component.fire(EV_AllocSharedFloatBuffer, static_cast<std::int32_t>(component.m_ownWindow), true, capacity,
                       &b.number, &address);
        b.address = orv::com::fromIntPtr<float>(address);
        if (!b.address) b.number = 0;
    }
}

std::int32_t LentBuffers::Push(COrvBasicOle& component, std::size_t i, int pinId, const std::string& text,
                               std::span<const float> values) {
    // Covers both an index past the list and a buffer that was not lent; in either case nothing is
    // sent.
    float* to = Address(i);
    if (!to) return -1;
    const std::size_t n = std::min(values.size(), static_cast<std::size_t>(std::max(capacity_, 0)));
    if (n) std::memcpy(to, values.data(), n * sizeof(float));
    const auto count = static_cast<std::int32_t>(n);
    // The links are given the lent buffer, not the caller's span, so the copy has to come first.
    component.SendArrayToLinks(pinId, text, to, count, VALUE_FLOAT_ARRAY);
    return count;
}

}  // namespace orv::analysis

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
    // Sets the most values a single fetch can take; longer results are limited to this size.
    m_result.assign(static_cast<std::size_t>(m_layout.capacity), 0.0f);
    // Its connect result is of no interest: without the server the choices
    // are made from -101 and the ticks ask nothing.
    if (m_layout.server) {
        if (m_server.Create("", CDSRV::WS_CHILD | CDSRV::WS_VISIBLE, {0, 0, 0, 0}, this, 1000)) m_server.Connect();
        RegisterTickWindow(moduleState(), handle());
    }
    // Each lent buffer is as large as the result buffer unless bufferCapacity says otherwise: with
    // capacity 1024 and bufferCapacity 0, every buffer is requested with 1024 values.
    m_buffers.Acquire(*this, m_layout.buffers, m_layout.bufferCapacity ? m_layout.bufferCapacity : m_layout.capacity);
    return 0;
}

// The order matters: Disconnect needs the server's window, so it comes before DestroyWindow, and
// the base closes last, after the tick window is unregistered.
void CSpectrumFrontEnd::OnClose(std::uint32_t saveOption) {
    if (m_server.GetSafeHwnd()) m_server.Disconnect();
    if (m_layout.server) UnregisterTickWindow(moduleState(), handle());
    m_server.DestroyWindow();
    CUnitFrontEnd::OnClose(saveOption);
}

CSpectrumFrontEnd::LRESULT CSpectrumFrontEnd::OnTickMessage(WPARAM window, LPARAM) {
    // The message carries the window it is meant for; a tick for another window is ignored, though
    // it still returns 0.
    if (static_cast<orv::win::HWND>(window) == handle()) OnTick();
    return 0;
}

void CSpectrumFrontEnd::OnTick() {
    // The loop index serves as the server's channel number, so the polling follows the order of
    // m_inChannels.
    for (std::size_t i = 0; i < m_inChannels.size(); ++i)
        if (m_server.GetSafeHwnd()) m_server.NumFileUsed(static_cast<int>(i));
}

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
    // With activateInEdit the parameter also goes out in edit mode; otherwise only the stored
    // state changes until the project runs.
    if (Running() || m_layout.activateInEdit) SendActivate();
    SetModifiedFlag();
}

// The pin changes the same m_activate as the property but does not set the modified flag, so
// switching by pin does not mark the component as changed.
void CSpectrumFrontEnd::TakeOnOff(bool on, bool evenInEdit) {
    m_activate = on ? 1 : 0;
    if (Running() || evenInEdit) SendActivate();
}

// BindChannel resolves the text, and its outcome decides the rest: Empty clears the name, and
// Found sends the position if the project is running.
void CSpectrumFrontEnd::TakeChannel(const std::string& text, orv::meters::BoundChannel channel, int param) {
    const auto b = orv::meters::BindChannel(*this, text, channel.position, &channel.name, 0);
    if (b == Binding::Empty) channel.name.clear();
    if (b == Binding::Found && Running()) Param(param, channel.position);
}

void CSpectrumFrontEnd::TakeWrite(bool pulse) {
    // Acts on a nonzero pulse only; a zero one, or any pulse outside a run, is ignored.
    if (!Running() || !pulse) return;
    std::string name = orv::analysis::MakeResultsPath(m_fileName);
    if (name.empty()) name = orv::analysis::ChooseResultsFile(m_layout.defaultFile, *this);
    // The folder is prepared before the program receives the path. An existing file already has
    // its folder, and an empty name has none to prepare.
    if (!name.empty() && !IsExistingFile(name)) EnsureFileDirectory(name);
    Unit().SetParameterText(m_layout.fileText, name, 0);
}

// Fetches one result and returns a view into m_result, valid until the next fetch. A negative
// index means nothing came, while an empty span with a valid index is a result without values.
std::span<const float> CSpectrumFrontEnd::FetchValues(std::int32_t& index) {
    std::int32_t count = 0;
    index = -1;
    if (Unit().ControlWindowExists())
        Unit().GetResult(&count, m_result.data(), &index, static_cast<std::int32_t>(m_result.size()));
    if (index < 0) return {};
    const auto n = std::clamp<std::int32_t>(count, 0, static_cast<std::int32_t>(m_result.size()));
    return {m_result.data(), static_cast<std::size_t>(n)};
}

void CSpectrumFrontEnd::PushResult(std::span<const Route> routes) {
    if (!m_activate) return;
    std::int32_t index = -1;
    const auto values = FetchValues(index);
    // The index comes from the program, so it is checked against the routes before it selects one.
    if (index < 0 || static_cast<std::size_t>(index) >= routes.size()) return;
    const auto names = orv::analysis::OutputNames(sHelpString);
    const Route& r = routes[static_cast<std::size_t>(index)];
    // A negative buffer number means that the result kind's own index picks the buffer; a route
    // with buffer 0 uses the first one whatever its kind.
    m_buffers.Push(*this, static_cast<std::size_t>(r.buffer < 0 ? index : r.buffer), r.pin,
                   orv::analysis::OutputName(names, sHelpString, r.name), values);
}

void CSpectrumFrontEnd::PushBlocks(std::span<const Route> routes, std::span<const bool> wanted) {
    // The check for empty routes also protects the division by the number of blocks below.
    if (!m_activate || routes.empty()) return;
    std::int32_t index = -1;
    const auto values = FetchValues(index);
    if (index < 0) return;
    const auto names = orv::analysis::OutputNames(sHelpString);
    const std::size_t total = values.size();
    const std::size_t blocks = routes.size(), n = total / blocks;
    for (std::size_t k = 0; k < blocks; ++k) {
        // A wanted list shorter than the routes leaves the remaining blocks switched on, so an
        // empty list pushes them all.
        if (k < wanted.size() && !wanted[k]) continue;
        const Route& r = routes[k];
        // Scaled starts spread a remainder between the blocks: seven values over three routes give
        // n = 2 and starts 0, 2 and 4.
        m_buffers.Push(*this, static_cast<std::size_t>(r.buffer < 0 ? static_cast<int>(k) : r.buffer), r.pin,
                       orv::analysis::OutputName(names, sHelpString, r.name),
                       values.subspan(total * k / blocks, n));
    }
}

orv::com::HRESULT CSpectrumFrontEnd::RangeGet(orv::com::Dispatch* self, std::span<const orv::com::Variant> args,
                                              orv::com::Variant* result, unsigned*) {
    if (!args.empty()) return orv::com::DISP_E_BADPARAMCOUNT;
    auto* c = static_cast<CSpectrumFrontEnd*>(self);
    if (c->m_rangeIndex < 0 || c->m_rangeIndex > 4) return orv::com::E_INVALIDARG;
    // The text is rebuilt from the current rate on every read, so the same index can read
    // differently after the rate changes: index 0 with a factor of 0.5 is "500.000" at 1000 and
    // "1000.000" at 2000.
    if (result) *result = orv::com::Variant(c->Ranges()[static_cast<std::size_t>(c->m_rangeIndex)]);
    return orv::com::S_OK;
}

// Stores the position of the text among the current choices, not the frequency itself. An unknown
// text is left to TakeUnknownRange, which by default selects 0 and accepts; if an override
// refuses, the call fails before OnRangeChanged.
orv::com::HRESULT CSpectrumFrontEnd::RangePut(orv::com::Dispatch* self, std::span<const orv::com::Variant> args,
                                              orv::com::Variant*, unsigned* argError) {
    if (args.size() != 1) return orv::com::DISP_E_BADPARAMCOUNT;
    const auto text = args[0].to<std::string>();
    if (!text) {
        // Zero names the first and only argument as the one with the wrong type.
        if (argError) *argError = 0;
        return orv::com::DISP_E_TYPEMISMATCH;
    }
    auto* c = static_cast<CSpectrumFrontEnd*>(self);
    const auto choices = c->Ranges();
    const auto at = std::find(choices.begin(), choices.end(), *text);
    if (at != choices.end())
        c->m_rangeIndex = static_cast<std::int32_t>(at - choices.begin());
    else if (!c->TakeUnknownRange())
        return orv::com::E_INVALIDARG;
    c->OnRangeChanged();
    c->SetModifiedFlag();
    return orv::com::S_OK;
}

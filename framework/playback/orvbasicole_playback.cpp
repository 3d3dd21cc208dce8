/*
 * Delivers pin values to linked peers through dispatch calls, and adds quality conversions, a
 * shared string array and a wrapper for the Unit control. Both typed senders hand a function that
 * builds the arguments to SendToLinks, which walks the links, skips dead peers and limits re-entry
 * per pin. The string array is requested from the host by an event, and its address is kept for
 * later clearing. Storing a value with SetPinValue and sending one are separate steps.
 */
#include "framework/playback/orvbasicole_playback.h"

#include <array>
#include "platform/com/guid.h"
#include "framework/modulestate.h"

using namespace orv::proto;
using orv::com::Dispatch;
using orv::com::Variant;

namespace {

// How deep a feedback loop may push into one pin before values are dropped,
// as for the base's own senders.
class SendDepth {
public:
    // Ids outside 0 to 4096 share slot 0. The guard keeps the vector and an index, not a reference
    // to the counter, because a nested send may resize the vector and move its elements.
    SendDepth(std::vector<int>& depths, int pinId)
        : depths_(depths), slot_(pinId < 0 || pinId > 4096 ? 0 : std::size_t(pinId)) {
        if (slot_ >= depths_.size()) depths_.resize(slot_ + 1, 0);
        depth = ++depths_[slot_];
    }
    ~SendDepth() { --depths_[slot_]; }
    int depth;

private:
    std::vector<int>& depths_;
    std::size_t slot_;
};

// A link without a window or dispatch is never called. The liveness flag is preferred where there
// is one; otherwise the window itself is checked.
bool livePeer(const linkInfoS& link) {
    if (!link.peerWindow || !link.peerDispatch) return false;
    return link.peerLive ? link.peerLive->load(std::memory_order_acquire) : orv::win::IsWindow(link.peerWindow);
}

}  // namespace

// Arguments are built anew for each link, since the peer's pin id differs. What the peer returns
// is ignored.
template <class MakeArgs>
void COrvBasicOlePlayback::SendToLinks(int pinId, orv::com::DispId id, MakeArgs makeArgs) {
    SendDepth guard(m_extraSendDepth, pinId);
    // Leaving here still runs the guard's destructor, so the count falls back as the nested calls
    // unwind.
    if (guard.depth > kMaxPinSendDepth) return;
    // Indexing, not iterators: a peer may push back into this component.
    for (std::size_t i = 0; i < m_links.size(); ++i) {
        // A copy, because the call may change m_links and leave a reference into it dangling.
        const linkInfoS link = m_links[i];
        if (link.ownPinId != pinId || !livePeer(link)) continue;
        const auto args = makeArgs(link);
        Variant result(std::int32_t(0));
        (void)link.peerDispatch->invoke(id, orv::com::DISPATCH_METHOD, args, &result);
    }
}

void COrvBasicOlePlayback::SendInt64ToLinks(int pinId, const std::string& text, std::int64_t value,
                                            std::int32_t count, int valueType) {
    // Only the upper limit is applied; a smaller count passes unchanged.
    if (count > kMaxArrayCount) count = kMaxArrayCount;
    SendToLinks(pinId, DISPID_RefreshData3, [&](const linkInfoS& link) {
        return std::array<Variant, 6>{std::uint32_t(m_ownWindow), std::uint32_t(link.peerPinId), Variant(text),
                                      Variant(value), count, std::int32_t(valueType)};
    });
}

void COrvBasicOlePlayback::SendDoubleToLinks(int pinId, const std::string& text, double value, int valueType) {
    SendToLinks(pinId, DISPID_RefreshData5, [&](const linkInfoS& link) {
        return std::array<Variant, 5>{std::uint32_t(m_ownWindow), std::uint32_t(link.peerPinId), Variant(text), value,
                                      std::int32_t(valueType)};
    });
}

// Takes a position counted from 0, whereas the senders take a pin id: pin 1 is index 0. A position
// out of range is ignored.
void COrvBasicOlePlayback::SetPinValue(int pinIndex, double value, const std::string& accompanyingText) {
    if (pinIndex < 0 || static_cast<std::size_t>(pinIndex) >= m_pins.size()) return;
    auto& pin = m_pins[static_cast<std::size_t>(pinIndex)];
    pin.doubleValue = value;
    pin.accompanyingText = accompanyingText;
    pin.hasValue = true;
}

// The match is exact, capitals included; an empty or unknown text counts as bad.
std::uint32_t COrvBasicOlePlayback::QualityCodeFromText(const std::string& quality) {
    if (quality == "UNCERTAIN") return kQualityUncertain;
    if (quality == "GOOD") return kQualityGood;
    return kQualityBad;
}

std::int32_t COrvBasicOlePlayback::ValueTypeFromQualityText(const std::string& quality) {
    if (quality == "UNCERTAIN") return VALUE_FLOAT_UNCERTAIN;
    if (quality == "GOOD") return VALUE_FLOAT;
    return VALUE_FLOAT_BAD;
}

// Gives the same types as ValueTypeFromQualityText, and likewise treats an unknown code as bad.
std::int32_t COrvBasicOlePlayback::ValueTypeFromQualityCode(std::uint32_t code) {
    if (code == kQualityUncertain) return VALUE_FLOAT_UNCERTAIN;
    if (code == kQualityGood) return VALUE_FLOAT;
    return VALUE_FLOAT_BAD;
}

void COrvBasicOlePlayback::AllocSharedStrings() {
    // The number and address start at zero, so an event that nobody answers leaves no array number
    // behind.
    m_sharedStringArrayNumber = 0;
    std::int32_t number = 0;
    orv::com::IntPtr address{};
    fire(EV_AllocSharedStringArray, static_cast<std::int32_t>(m_ownWindow), true, kMaxArrayCount, &number, &address);
    m_sharedStringArrayNumber = number;
    m_sharedStringArray = orv::com::fromIntPtr<std::string>(address);
}

void COrvBasicOlePlayback::ClearSharedStrings() {
    auto* strings = static_cast<std::string*>(m_sharedStringArray);
    if (!strings) return;
    // Runs over the same count that AllocSharedStrings requests, so the array must hold that many
    // constructed strings. They are emptied, not freed.
    for (std::int32_t i = 0; i < kMaxArrayCount; ++i) strings[i].clear();
}

void COrvBasicOlePlayback::RequestChangeGenParam(std::int32_t targetWindow, std::int32_t code, float value,
                                                 const std::string& text) {
    fire(EV_ChangeGenParam, targetWindow, code, value, text);
}

// ---- the generator's Unit wrapper --------------------------------------------------------

void CUnitPlayback::SetProgram(const std::string& programName, orv::win::Window* parent) {
    m_programName = programName;
    m_pParent = parent;
}

bool CUnitPlayback::CreateUnitControl(const std::string& clsid, bool enabled) {
    // Comparing parsed ids makes the letter case of the text irrelevant. Text that does not parse,
    // or another class, fails before anything is created.
    const auto wanted = orv::com::Guid::parse(clsid);
    const auto unit = orv::com::Guid::parse(kUnitControlClsid);
    if (!wanted || !unit || !(*wanted == *unit)) return false;
    if (!CUnit::CreateUnitControl()) return false;
    // The enabled state can be applied only once the control exists.
    if (auto* control = Control()) control->SetEnabled(enabled);
    return true;
}

std::int32_t CUnitPlayback::SetParameterBuffer(std::int32_t index, const char* buffer, bool pause) {
    // With pause set, the base class does the work. Otherwise dispatch 23 is called directly, a
    // null buffer goes out as an empty text, and 0 is returned when there is no window or the
    // answer is not a number.
    if (pause) return CUnit::SetParameterBuffer(index, buffer);
    if (!ControlWindowExists()) return 0;
    Variant result;
    Control()->callMethod(23, &result, index, std::string(buffer ? buffer : ""));
    return result.to<std::int32_t>().value_or(0);
}

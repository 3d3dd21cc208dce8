// Value transport: pushing values and arrays along the links, the values a pin
// holds for pulls, the run-start pull and the run and watch switches.

#include <charconv>
#include <string_view>
#include <cmath>
#include <cstring>

#include "framework/orvbasicole.h"

using namespace orv::proto;
using orv::com::IntPtr;
using orv::com::Variant;
using orv::win::HWND;
using orv::win::LPARAM;
using orv::win::LRESULT;
using orv::win::WPARAM;

namespace {
// Handles are never reused and a component's window goes before its object,
// so a live handle means the peer object is still there.
inline bool linkPeerAlive(const linkInfoS& link) {
    if (!link.peerWindow || !link.peerDispatch) return false;
    return link.peerLive ? link.peerLive->load(std::memory_order_acquire) : orv::win::IsWindow(link.peerWindow);
}

// Calls member id on the peer of a link. The peer's status and result are not
// looked at: a failing peer changes nothing.
inline void callPeer(orv::com::Dispatch* peer, orv::com::DispId id, std::span<const Variant> args) {
    (void)peer->invoke(id, orv::com::DISPATCH_METHOD, args, nullptr);
}
}  // namespace

namespace {
// Counts one push in progress on a pin for as long as it lives. The counters
// of small pin ids live in the component itself; the others are indexed anew
// on the way out, since nested pushes may have grown them.
class DepthGuard {
public:
    DepthGuard(COrvBasicOle::SendDepths& depths, int pinId)
        : depths_(depths), slot_(pinId < 0 || pinId > 4096 ? 0 : std::size_t(pinId)) {
        if (slot_ < COrvBasicOle::SendDepths::kInline) {
            depth = ++depths_.small[slot_];
            return;
        }
        if (slot_ >= depths_.more.size()) depths_.more.resize(slot_ + 1, 0);
        depth = ++depths_.more[slot_];
    }
    ~DepthGuard() {
        if (slot_ < COrvBasicOle::SendDepths::kInline) --depths_.small[slot_];
        else --depths_.more[slot_];
    }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
    int depth;

private:
    COrvBasicOle::SendDepths& depths_;
    std::size_t slot_;
};
}  // namespace

namespace {
// The watch echo of a pushed value; out of line, so that a push that is not
// watched keeps a small stack frame (pushes nest once per component of a chain).
[[gnu::noinline]] void echoSentValue(COrvBasicOle& c, int pinId, const std::string& text, std::int32_t value,
                                     int valueType) {
    if (isFloatValueType(valueType))
        c.fire(EV_EchoFloatValue, std::int32_t(c.m_parentWindow), std::int32_t(pinId), COrvBasicOle::BitsFloat(value));
    else if (valueType == VALUE_INT)
        c.fire(EV_EchoIntValue, std::int32_t(c.m_parentWindow), std::int32_t(pinId), value);
    else if (isTextValueType(valueType) && !text.empty())
        c.fire(EV_EchoTextValue, std::int32_t(c.m_parentWindow), std::int32_t(pinId), text);
}
}  // namespace

void COrvBasicOle::SendValueToLinks(int pinId, const std::string& text, std::int32_t value, int valueType) {
    if (m_watch) echoSentValue(*this, pinId, text, value, valueType);
    // Links push synchronously, so a feedback loop of components would recurse
    // without end; past a bounded depth on one pin the value is dropped.
    DepthGuard guard(m_sendDepth, pinId);
    if (guard.depth > kMaxPinSendDepth) {
        ++m_droppedValues;
        return;
    }
    // Indexing, not iterators: a peer may push back into this component.
    // The text is lent to the peer for the call, as the array data is.
    std::string* lentText = const_cast<std::string*>(&text);
    for (std::size_t i = 0; i < m_links.size(); ++i) {
        const linkInfoS& link = m_links[i];
        if (link.ownPinId != pinId || !linkPeerAlive(link)) continue;
        const Variant args[] = {std::uint32_t(m_ownWindow), std::uint32_t(link.peerPinId), Variant::ref(lentText),
                                value, std::int32_t(valueType)};
        callPeer(link.peerDispatch, DISPID_RefreshData, args);
    }
}

void COrvBasicOle::SendArrayToLinks(int pinId, const std::string& text, const void* data, std::int32_t count,
                                    int valueType) {
    if (count > kMaxArrayCount) count = kMaxArrayCount;
    const IntPtr address = orv::com::toIntPtr(data);
    if (m_watch && valueType == VALUE_FLOAT_ARRAY)
        fire(EV_EchoArrayValue, std::int32_t(m_parentWindow), std::int32_t(pinId), count, address);
    DepthGuard guard(m_sendDepth, pinId);
    if (guard.depth > kMaxPinSendDepth) {
        ++m_droppedValues;
        return;
    }
    std::string* lentText = const_cast<std::string*>(&text);
    for (std::size_t i = 0; i < m_links.size(); ++i) {
        const linkInfoS& link = m_links[i];
        if (link.ownPinId != pinId || !linkPeerAlive(link)) continue;
        const Variant args[] = {std::uint32_t(m_ownWindow), std::uint32_t(link.peerPinId), Variant::ref(lentText),
                                address, count, std::int32_t(valueType)};
        callPeer(link.peerDispatch, DISPID_RefreshData2, args);
    }
}

void COrvBasicOle::SetPinValue(int pinIndex, float value, const std::string& accompanyingText) {
    if (pinIndex < 0 || static_cast<std::size_t>(pinIndex) >= m_pins.size()) return;
    auto& pin = m_pins[static_cast<std::size_t>(pinIndex)];
    pin.floatValue = value;
    pin.accompanyingText = accompanyingText;
    pin.hasValue = true;
}

void COrvBasicOle::SetPinValue(int pinIndex, std::int32_t value, const std::string& accompanyingText) {
    if (pinIndex < 0 || static_cast<std::size_t>(pinIndex) >= m_pins.size()) return;
    auto& pin = m_pins[static_cast<std::size_t>(pinIndex)];
    pin.intValue = value;
    pin.accompanyingText = accompanyingText;
    pin.hasValue = true;
}

void COrvBasicOle::SetPinValue(int pinIndex, const std::string& value, const std::string& accompanyingText) {
    if (pinIndex < 0 || static_cast<std::size_t>(pinIndex) >= m_pins.size()) return;
    auto& pin = m_pins[static_cast<std::size_t>(pinIndex)];
    pin.textValue = value;
    pin.accompanyingText = accompanyingText;
    pin.hasValue = true;
}

std::int32_t COrvBasicOle::RefreshData(std::int32_t, std::int32_t, const std::string&, std::int32_t, std::int32_t) {
    return 0;
}

namespace {
// The watch echo of a received value; out of line, so that a value that is
// not watched passes straight on to the component.
[[gnu::noinline]] void echoReceivedValue(COrvBasicOle& c, std::int32_t pinId, std::int32_t value,
                                         std::int32_t valueType) {
    if (valueType == VALUE_INT)
        c.fire(EV_EchoIntValue, std::int32_t(c.m_parentWindow), pinId, value);
    else if (isFloatValueType(valueType))
        c.fire(EV_EchoFloatValue, std::int32_t(c.m_parentWindow), pinId, COrvBasicOle::BitsFloat(value));
}
}  // namespace

std::int32_t COrvBasicOle::ReceiveValue(std::int32_t sender, std::int32_t pinId, const std::string& text,
                                        std::int32_t value, std::int32_t valueType) {
    // The host sees the value arrive before what the component makes of it.
    if (m_watch) echoReceivedValue(*this, pinId, value, valueType);
    return RefreshData(sender, pinId, text, value, valueType);
}

bool COrvBasicOle::Linked(int pinId) const {
    for (const auto& l : m_links)
        if (l.ownPinId == pinId) return true;
    return false;
}

std::int32_t COrvBasicOle::TruncToInt(float f) {
    if (std::isnan(f)) return 0;
    if (f >= 2147483647.0f) return INT32_MAX;
    if (f <= -2147483648.0f) return INT32_MIN;
    return static_cast<std::int32_t>(f);
}

std::optional<float> COrvBasicOle::ParseFloat(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i < text.size() && text[i] == '+') ++i;
    float v = 0;
    const auto r = std::from_chars(text.data() + i, text.data() + text.size(), v);
    if (r.ec == std::errc::result_out_of_range) {
        // Beyond what a float holds: an infinity of its sign, or a zero when
        // too small (a negative exponent, or a number below 1).
        const std::string_view number(text.data() + i, static_cast<std::size_t>(r.ptr - (text.data() + i)));
        const bool negative = !number.empty() && number[0] == '-';
        const auto e = number.find_first_of("eE");
        const bool tiny = e != std::string_view::npos ? number.substr(e + 1).starts_with('-')
                                                      : number.find_first_not_of("-0.") == std::string_view::npos ||
                                                            number.substr(negative ? 1 : 0).starts_with("0");
        if (tiny) return negative ? -0.0f : 0.0f;
        return negative ? -HUGE_VALF : HUGE_VALF;
    }
    if (r.ec != std::errc()) return std::nullopt;
    return v;
}

std::int32_t COrvBasicOle::RefreshData2(std::int32_t, std::int32_t, const std::string&, IntPtr, std::int32_t,
                                        std::int32_t) {
    return 0;
}

std::int32_t COrvBasicOle::GetUncertainData(std::int32_t, std::int32_t, std::int32_t ownPinId) {
    // Copies: the sends below may re-enter and change the pin list's values.
    for (std::size_t i = 0; i < m_pins.size(); ++i) {
        const contactPinInfoS pin = m_pins[i];
        if (pin.pinId != ownPinId || !pin.hasValue) continue;
        switch (pin.valueType) {
        case VALUE_FLOAT: SendValueToLinks(ownPinId, pin.accompanyingText, FloatBits(pin.floatValue), VALUE_FLOAT); break;
        case VALUE_INT: SendValueToLinks(ownPinId, pin.accompanyingText, pin.intValue, VALUE_INT); break;
        case VALUE_TEXT: SendValueToLinks(ownPinId, pin.textValue, 0, VALUE_TEXT); break;
        default: break;
        }
    }
    return 0;
}

void COrvBasicOle::PullFromLink(int ownPinId, int linkIndex) {
    if (linkIndex < 0 || static_cast<std::size_t>(linkIndex) >= m_links.size()) return;
    const linkInfoS link = m_links[static_cast<std::size_t>(linkIndex)];
    if (!linkPeerAlive(link)) return;
    try {
        const Variant args[] = {std::int32_t(m_ownWindow), std::int32_t(ownPinId), std::int32_t(link.peerPinId)};
        callPeer(link.peerDispatch, DISPID_GetUncertainData, args);
    } catch (...) {
        // A failing pull ends this pull only.
    }
}

void COrvBasicOle::PullPin(int pinIndex) {
    if (pinIndex < 0 || static_cast<std::size_t>(pinIndex) >= m_pins.size()) return;
    const int pinId = m_pins[static_cast<std::size_t>(pinIndex)].pinId;
    for (std::size_t i = 0; i < m_links.size(); ++i) {
        if (m_links[i].ownPinId != pinId || !m_links[i].peerWindow || !m_links[i].peerDispatch) continue;
        PullFromLink(pinId, static_cast<int>(i));
    }
}

void COrvBasicOle::PostRunFromScada(std::int32_t) {
    for (std::size_t p = 0; p < m_pins.size(); ++p) {
        const contactPinInfoS& pin = m_pins[p];
        if (pin.direction != PIN_INPUT || pin.hasValue || pin.pinType == OUT_MANAGE || pin.pinType == IN_MANAGE)
            continue;
        const int pinId = pin.pinId;
        try {
            for (std::size_t i = 0; i < m_links.size(); ++i) {
                if (m_links[i].ownPinId != pinId || !m_links[i].peerWindow || !m_links[i].peerDispatch) continue;
                PullFromLink(pinId, static_cast<int>(i));
            }
        } catch (...) {
            // The pulls of one pin share one guard; the pass goes on with the next pin.
        }
    }
}

LRESULT COrvBasicOle::OnRunModeChanged(WPARAM wParam, LPARAM) {
    for (auto& pin : m_pins) {
        if (pin.direction != PIN_INPUT) continue;
        pin.hasValue = false;
        pin.doubleValue = 0;
        pin.floatValue = 0;
        pin.accompanyingText.clear();
        pin.intValue = 0;
    }
    m_run = wParam != 0;
    if (m_viewMode == VIEW_OPERATOR) {
        if (m_run && IsVisibleAtRunTime == 0)
            showWindow(false);
        else if (!m_run)
            showWindow(true);
    }
    return 0;
}

LRESULT COrvBasicOle::OnWatchChanged(WPARAM, LPARAM lParam) {
    m_watch = lParam != 0;
    return 0;
}

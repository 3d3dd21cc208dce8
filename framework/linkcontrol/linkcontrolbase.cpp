/*
 * Keeps a component's links, pins and link-control windows in step with window messages and
 * dispatch calls. Connector messages look up a pin by id and fire events with its pixel position.
 * A link made through connectionInfo enters m_links and the build's own records together, and
 * leaves both together when the peer removes it or closes. Moving and closing are passed on by
 * posted messages, to the saved link-control windows and, on closing, to the linked peers too. The
 * two link lists are matched by index alone, so each change must reach both.
 */
#include "framework/linkcontrol/linkcontrolbase.h"

#include <cmath>

using namespace orv::proto;
using orv::com::Dispatch;
using orv::com::Variant;
using orv::win::HWND;
using orv::win::LPARAM;
using orv::win::LRESULT;
using orv::win::WPARAM;

// The types listed for an event stand in the order in which its arguments are given to fire(); a
// change to one needs the same change to the other.
ORV_BEGIN_EVENT_MAP(COrvLinkControlBase, COrvBasicOle)
ORV_EVENT(EV_CreateConnector, "CreateConnector", VT_I4, VT_I4, VT_I4, VT_I4, VT_I4, VT_I4, VT_I4)
ORV_EVENT(EV_PlaceConnector, "PlaceConnector", VT_I4, VT_I4, VT_I4, VT_I4, VT_I4, VT_I4, VT_I4)
ORV_EVENT(EV_BeginLinkFromPin, "BeginLinkFromPin", VT_I4, VT_I4, VT_I4, VT_I4, VT_I4, VT_I4, VT_I4)
ORV_EVENT(EV_MouseNearContact, "MouseNearContact", VT_I4, VT_I4, VT_I4, VT_I4, VT_I4, VT_I4, VT_I4)
ORV_EVENT(EV_ShowComponentNote, "ShowComponentNote", VT_I4, VT_R4, VT_R4, VT_BSTR, VT_I4)
ORV_END_EVENT_MAP()

// ---- link-control members ----------------------------------------------------------

std::int32_t COrvLinkControlBase::SaveConnectionLinkHandle(std::int32_t window) {
    m_linkControlWindows.push_back(static_cast<HWND>(window));
    return 0;
}

std::int32_t COrvLinkControlBase::ChangeLocation(std::int32_t) {
    // Posts to windows that are gone are dropped by the window layer.
    for (HWND w : m_linkControlWindows) orv::win::PostMessage(w, WM_ORV_LINK_MOVED, 0, 0);
    return 0;
}

Variant COrvLinkControlBase::ContInfo(std::int32_t pinId) {
    orv::com::IntArray info(3, 0);
    // Pin ids count from 1 and the vector from 0. An id outside the list leaves the three zeros as
    // they are.
    if (pinId >= 1 && static_cast<std::size_t>(pinId) <= m_pins.size()) {
        const auto r = rect();
        const contactPinInfoS& pin = m_pins[static_cast<std::size_t>(pinId - 1)];
        // The pin's x and y are fractions of the control's size, and the cast cuts off the
        // remainder: width 150 and x 0.25 give 37.5, reported as 37.
        info[0] = static_cast<std::int32_t>(static_cast<float>(r.width()) * pin.x);
        info[1] = static_cast<std::int32_t>(static_cast<float>(r.height()) * pin.y);
        info[2] = pin.direction;
    }
    // The array travels with its element type, so that a reader can tell it.
    return Variant(std::move(info));
}

Variant COrvLinkControlBase::readConnLinkHandles(std::int32_t) {
    orv::com::IntArray handles;
    handles.reserve(m_linkControlWindows.size());
    for (HWND w : m_linkControlWindows) handles.push_back(static_cast<std::int32_t>(w));
    return Variant(std::move(handles));
}

void COrvLinkControlBase::SetisSimetric(std::int32_t v) {
    isSimetric = v;
    SetModifiedFlag();
}

void COrvLinkControlBase::SetlabelVisible(std::int32_t v) {
    labelVisible = v;
    SetModifiedFlag();
}

orv::com::HRESULT COrvLinkControlBase::invoke(orv::com::DispId id, std::uint16_t kind, std::span<const Variant> args,
                                              Variant* result, unsigned* argError) {
    // Refuses a pin id below 1 before the call reaches ContInfo, which would answer it with three
    // zeros. An argument that does not convert to an integer, or a wrong number of arguments, goes
    // on to the base class like every other call.
    if (id == DISPID_ContInfo && (kind & (orv::com::DISPATCH_METHOD | orv::com::DISPATCH_PROPERTYGET)) &&
        args.size() == 1) {
        const auto pinId = args[0].to<std::int32_t>();
        if (pinId && *pinId < 1) {
            if (argError) *argError = 0;
            return orv::com::E_INVALIDARG;
        }
    }
    return COrvBasicOle::invoke(id, kind, args, result, argError);
}

// ---- connector events ----------------------------------------------------------------

void COrvLinkControlBase::FireConnectorEvents(bool linkAction, WPARAM action, LPARAM pinId) {
    const auto r = rect();
    // The loop goes by index and reads the size again each turn, because an event handler may make
    // m_pins grow and so move its storage. It does not stop at the first match: pins sharing an id
    // each fire.
    for (std::size_t i = 0; i < m_pins.size(); ++i) {
        const contactPinInfoS pin = m_pins[i];  // a handler of the event may add pins
        if (pin.pinId != pinId) continue;
        const auto x = static_cast<std::int32_t>(static_cast<float>(r.width()) * pin.x);
        const auto y = static_cast<std::int32_t>(static_cast<float>(r.height()) * pin.y);
        // A connected pin reports type 0 unless flagA is set; a free pin reports its pinType.
        const std::int32_t type = (pin.flagA || !pin.connected) ? pin.pinType : 0;
        const auto window = static_cast<std::int32_t>(m_ownWindow);
        // Action 1 fires BeginLinkFromPin or CreateConnector, depending on which message came in.
        // Action 2 fires PlaceConnector for both messages, and other values fire nothing.
        if (action == 1) {
            if (linkAction)
                FireBeginLinkFromPin(x, y, window, uniqueIdent, type, pin.direction, pin.pinId);
            else
                FireCreateConnector(x, y, window, uniqueIdent, type, pin.direction, pin.pinId);
        } else if (action == 2) {
            FirePlaceConnector(x, y, window, uniqueIdent, type, pin.direction, pin.pinId);
        }
    }
}

LRESULT COrvLinkControlBase::OnConnectorAction(WPARAM action, LPARAM pinId) {
    FireConnectorEvents(false, action, pinId);
    return 0;
}

LRESULT COrvLinkControlBase::OnLinkAction(WPARAM action, LPARAM pinId) {
    FireConnectorEvents(true, action, pinId);
    return 0;
}

LRESULT COrvLinkControlBase::OnLButtonDown(WPARAM flags, LPARAM point) {
    // The event goes out before the default handling of the click, with fixed values except for
    // uniqueIdent, which travels as the position argument.
    FireMouseNearContact(0, 0, uniqueIdent, 0, 1, 0, 3);
    return COleControl::defaultHandler(WM_LBUTTONDOWN, flags, point);
}

void COrvLinkControlBase::FireMouseNearContact(std::int32_t dimCX, std::int32_t dimCY, std::int32_t position,
                                               std::int32_t contNum, std::int32_t leftContact,
                                               std::int32_t typeOfContact, std::int32_t side) {
    fire(EV_MouseNearContact, dimCX, dimCY, position, contNum, leftContact, typeOfContact, side);
}

void COrvLinkControlBase::FireShowComponentNote(std::int32_t window, float x, float y, const std::string& text,
                                                std::int32_t value) {
    fire(EV_ShowComponentNote, window, x, y, text, value);
}

// ---- links -----------------------------------------------------------------------------

std::int32_t COrvLinkControlBase::connectionInfo(std::int32_t, std::int32_t ownPinId, std::int32_t peerWindow,
                                                 std::int32_t peerPinId) {
    // AddLink must come first: the next line takes the link it appended from the back of m_links
    // and gives the build's record the same index.
    const std::string registered = AddLink(ownPinId, peerWindow, peerPinId);
    AppendLinkRecord(m_links.back(), registered);
    InvalidateControl();
    return 0;
}

void COrvLinkControlBase::RemovePeerNames(HWND peer) {
    // Running from the back keeps the indices still to be visited valid after an erase.
    for (auto i = m_peerNames.size(); i-- > 0;)
        if (m_peerNames[i].peerWindow == peer) m_peerNames.erase(m_peerNames.begin() + static_cast<std::ptrdiff_t>(i));
}

LRESULT COrvLinkControlBase::OnRemoveLink(WPARAM peerWindow, LPARAM ownPinId) {
    const HWND peer = static_cast<HWND>(peerWindow);
    for (auto i = m_links.size(); i-- > 0;) {
        if (m_links[i].peerWindow != peer || m_links[i].ownPinId != ownPinId) continue;
        m_links.erase(m_links.begin() + static_cast<std::ptrdiff_t>(i));
        // Takes the same index as the erase above, so that the build's records stay matched with
        // m_links. Going backwards keeps i right for both lists.
        EraseLinkRecord(i);
        if (ownPinId > 0 && static_cast<std::size_t>(ownPinId) <= m_pins.size())
            m_pins[static_cast<std::size_t>(ownPinId - 1)].connected = false;
    }
    RemovePeerNames(peer);
    return 0;
}

LRESULT COrvLinkControlBase::OnPeerClosed(WPARAM peerWindow, LPARAM lParam) {
    // Only lParam 0, the value OnClose posts, drops the links. With another value the links stay,
    // and at most a repaint follows.
    if (lParam == 0) {
        const HWND peer = static_cast<HWND>(peerWindow);
        for (auto i = m_links.size(); i-- > 0;) {
            if (m_links[i].peerWindow != peer) continue;
            // Copied before the erase below destroys the link it comes from.
            const int ownPinId = m_links[i].ownPinId;
            for (auto& pin : m_pins)
                if (pin.pinId == ownPinId) pin.connected = false;
            m_links.erase(m_links.begin() + static_cast<std::ptrdiff_t>(i));
            EraseLinkRecord(i);
        }
        RemovePeerNames(peer);
    }
    if (RepaintOnPeerClosed()) InvalidateControl();
    return 0;
}

std::string COrvLinkControlBase::RegisterPeerObject(const std::string& name, orv::com::Unknown* object) {
    if (!object) return "";
    auto* dispatch = static_cast<Dispatch*>(object->queryInterface(orv::com::IID_IDispatch));
    if (!dispatch) return "";
    m_peerNames.push_back({name, dispatch, 0});
    dispatch->release();  // the record holds it without a reference
    return " " + name + " ";
}

// ---- appearance --------------------------------------------------------------------------

bool COrvLinkControlBase::HasLiveInnerControl(COleControl* control) const {
    if (!control || !control->handle()) return false;
    void* asControl = control->queryInterface(IID_IOrvControl);
    if (!asControl) return false;
    control->release();  // queryInterface added one
    return true;
}

void COrvLinkControlBase::OnSize(std::uint32_t, int cx, int cy) {
    m_width = cx;
    m_height = cy;
    // The new size is stored in any case; the inner control is moved only while it is live and
    // visible.
    if (HasLiveInnerControl(m_innerControl.get()) && m_innerControl->isVisible()) {
        const int m = m_innerMargin;
        const int x = m + 10 * m_leftOffset;
        const int y = m + 10 * m_topOffset;
        // Offsets count in steps of 10, and the margin applies on both sides. With cx 300, margin
        // 4, left offset 1 and right offset 2, x is 14 and w is 300 - 8 - 30 = 262, so the right
        // edge lies at 276.
        const int w = cx - 2 * m - 10 * (m_leftOffset + m_rightOffset);
        const int h = cy - 2 * m - 10 * (m_topOffset + m_bottomOffset);
        m_innerControl->moveWindow({x, y, x + w, y + h});
        m_innerControl->InvalidateControl();
    }
}

void COrvLinkControlBase::HideComponent(bool hide) {
    // A component whose IsVisibleAtRunTime is not 0 ignores both hiding and showing.
    if (IsVisibleAtRunTime != 0) return;
    if (hide) {
        showWindow(false);
        orv::win::PostMessage(m_parentWindow, WM_ORV_CAPTION_CHANGED, m_ownWindow, 0);
    } else {
        showWindow(true);
        // The value stays the same, but the call runs the virtual setter, which also sets the
        // modified flag.
        SetlabelVisible(labelVisible);
    }
}

// ---- closing ----------------------------------------------------------------------------

void COrvLinkControlBase::OnClose(std::uint32_t saveOption) {
    // Entries are zeroed, not erased, so the others keep their positions.
    for (auto& entry : moduleState().instances)
        if (entry.window == m_ownWindow) entry.window = 0;
    // One message goes out per link, so a peer with two links gets two. The base class closes
    // last, after m_ownWindow and the lists have been used for the notices.
    for (const auto& link : m_links) orv::win::PostMessage(link.peerWindow, WM_ORV_PEER_CLOSED, m_ownWindow, 0);
    for (HWND w : m_linkControlWindows) orv::win::PostMessage(w, WM_ORV_LINK_OWNER_CLOSED, m_ownWindow, 0);
    fire(EV_connectToServer, std::int32_t(0), uniqueIdent);
    COleControl::OnClose(saveOption);
}

#pragma once
// COrvLinkControlBase: what the earlier and the extended builds of the
// component base have beyond the current base. Both keep the windows of the
// link control (OrvConnLink, a control that draws a link as a window of its
// own), report pin positions to it, tell it when the component moves or
// closes, fire the connector events from window messages, persist the
// symmetry and label-visibility properties, and drop their links when a peer
// says it closes.
//
// The builds themselves (framework/extended, framework/earlier) give the
// complete dispatch and message maps and the link records they keep beside
// the base's links.

#include <cstdint>
#include <string>
#include <vector>

#include "framework/orvbasicole.h"

namespace orv::proto {
// Messages of the link-control builds.
inline constexpr UINT WM_ORV_INNER_NOTICE = 0x4CA;      // answered with 0, nothing else
inline constexpr UINT WM_ORV_CONNECTOR_ACTION = 0x4CC;  // wParam action, lParam pin id
inline constexpr UINT WM_ORV_LINK_ACTION = 0x4F7;       // wParam action, lParam pin id
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;

// Dispatch ids of the link-control builds.
enum DispIdLinkControl : orv::com::DispId {
    DISPID_SaveConnectionLinkHandle = 202,
    DISPID_ChangeLocation = 204,
    DISPID_ContInfo = 205,
    DISPID_isSimetric = 214,
    DISPID_InsideCWnd = 218,
    DISPID_readConnLinkHandles = 220,
    DISPID_labelVisible = 224,
};
}  // namespace orv::proto

class COrvLinkControlBase : public COrvBasicOle {
    ORV_DECLARE_EVENT_MAP()

public:
    COrvLinkControlBase() = default;
    // A component declared through the kit (framework/kit.h).
    explicit COrvLinkControlBase(const orv::kit::Shape& shape) : COrvBasicOle(shape) {}

    // ---- link-control members ----------------------------------------------------
    // Appends the window to the link-control list (no test for repeats or liveness).
    virtual std::int32_t SaveConnectionLinkHandle(std::int32_t window);
    // Posts WM_ORV_LINK_MOVED (0, 0) to every saved window, first to last.
    virtual std::int32_t ChangeLocation(std::int32_t notUsed);
    // The pixel position and direction of the pin at position pinId - 1 as three
    // integers; three zeros past the last pin. A pin id below 1 is refused.
    virtual orv::com::Variant ContInfo(std::int32_t pinId);
    // The saved link-control windows, in the order they were saved.
    virtual orv::com::Variant readConnLinkHandles(std::int32_t notUsed);

    virtual std::int32_t GetisSimetric() { return isSimetric; }
    virtual void SetisSimetric(std::int32_t v);
    virtual std::int32_t GetInsideCWnd() { return 0; }
    virtual void SetInsideCWnd(std::int32_t) { SetModifiedFlag(); }
    virtual std::int32_t GetlabelVisible() { return labelVisible; }
    virtual void SetlabelVisible(std::int32_t v);

    // ---- message handlers ----------------------------------------------------------
    virtual LRESULT OnLButtonDown(WPARAM flags, LPARAM point);
    virtual LRESULT OnInnerNotice(WPARAM, LPARAM) { return 0; }
    virtual LRESULT OnConnectorAction(WPARAM action, LPARAM pinId);
    virtual LRESULT OnLinkAction(WPARAM action, LPARAM pinId);
    virtual LRESULT OnPeerClosed(WPARAM peerWindow, LPARAM lParam);

    // ---- overrides of the current base --------------------------------------------
    std::int32_t connectionInfo(std::int32_t ownWindow, std::int32_t ownPinId, std::int32_t peerWindow,
                                std::int32_t peerPinId) override;
    LRESULT OnRemoveLink(WPARAM peerWindow, LPARAM ownPinId) override;
    void HideComponent(bool hide) override;
    void OnSize(std::uint32_t type, int cx, int cy) override;
    orv::com::HRESULT invoke(orv::com::DispId id, std::uint16_t kind, std::span<const orv::com::Variant> args,
                             orv::com::Variant* result = nullptr, unsigned* argError = nullptr) override;

    // True when the control exists, has a window and answers as a control.
    virtual bool HasLiveInnerControl(COleControl* control) const;
    // Registers the dispatch interface of an object of this process under the
    // name, with window 0 and without keeping a reference. " name " on success.
    virtual std::string RegisterPeerObject(const std::string& name, orv::com::Unknown* object);

    void FireMouseNearContact(std::int32_t dimCX, std::int32_t dimCY, std::int32_t position, std::int32_t contNum,
                              std::int32_t leftContact, std::int32_t typeOfContact, std::int32_t side);
    void FireShowComponentNote(std::int32_t window, float x, float y, const std::string& text, std::int32_t value);

    // ---- members -----------------------------------------------------------------------
    std::int32_t isSimetric = 0;
    std::int32_t labelVisible = 1;
    std::vector<HWND> m_linkControlWindows;

protected:
    void OnClose(std::uint32_t saveOption) override;

    // The build's own link records, kept index for index with m_links.
    virtual void AppendLinkRecord(const linkInfoS& link, const std::string& peerName) = 0;
    virtual void EraseLinkRecord(std::size_t index) = 0;
    // Whether a peer's closing notice repaints the component.
    virtual bool RepaintOnPeerClosed() const { return false; }

private:
    void FireConnectorEvents(bool linkAction, WPARAM action, LPARAM pinId);
    void RemovePeerNames(HWND peer);
};

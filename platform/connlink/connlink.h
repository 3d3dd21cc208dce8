#pragma once
// COrvConnLinkCtrl: a stand-in of the link control OrvConnLink, a control
// that would draw one link between two components as a window of its own.
// This system's host never creates one; the earlier and extended builds of
// the component base keep the windows of such controls and post them
// WM_ORV_LINK_MOVED (0x4C9) when the component moves and
// WM_ORV_LINK_OWNER_CLOSED (0x4CE, wParam the closing component's window)
// when it closes. The stand-in accepts both and records them in order.

#include <cstdint>
#include <vector>

#include "platform/ole/olecontrol.h"

namespace orv::connlink {

inline constexpr const char* kConnLinkProgId = "ORV.OrvConnLink.1";
inline constexpr orv::win::UINT WM_ORV_LINK_MOVED = 0x4C9;
inline constexpr orv::win::UINT WM_ORV_LINK_OWNER_CLOSED = 0x4CE;

}  // namespace orv::connlink

class COrvConnLinkCtrl : public COleControl {
    ORV_DECLARE_MESSAGE_MAP()

public:
    struct Notice {
        orv::win::UINT message = 0;
        orv::win::WPARAM wParam = 0;
        orv::win::LPARAM lParam = 0;
    };

    // Every notice received, oldest first.
    const std::vector<Notice>& notices() const { return m_notices; }
    int count(orv::win::UINT message) const;
    // The windows of components that said they closed, in order.
    std::vector<orv::win::HWND> closedOwners() const;

private:
    orv::win::LRESULT OnLinkMoved(orv::win::WPARAM wParam, orv::win::LPARAM lParam);
    orv::win::LRESULT OnOwnerClosed(orv::win::WPARAM wParam, orv::win::LPARAM lParam);

    std::vector<Notice> m_notices;
};

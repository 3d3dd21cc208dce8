/*
 * Keeps a log of two link messages: the message map routes each to its handler, which appends the
 * message with both parameters unchanged, and count and closedOwners filter that list. Nothing
 * removes entries, so the results cover the control's whole life.
 */
#include "platform/connlink/connlink.h"

#include <algorithm>

using namespace orv::connlink;
using orv::win::LPARAM;
using orv::win::LRESULT;
using orv::win::WPARAM;

ORV_BEGIN_MESSAGE_MAP(COrvConnLinkCtrl, COleControl)
ORV_ON_MESSAGE(WM_ORV_LINK_MOVED, &COrvConnLinkCtrl::OnLinkMoved)
ORV_ON_MESSAGE(WM_ORV_LINK_OWNER_CLOSED, &COrvConnLinkCtrl::OnOwnerClosed)
ORV_END_MESSAGE_MAP()

LRESULT COrvConnLinkCtrl::OnLinkMoved(WPARAM wParam, LPARAM lParam) {
    m_notices.push_back({WM_ORV_LINK_MOVED, wParam, lParam});
    return 0;
}

LRESULT COrvConnLinkCtrl::OnOwnerClosed(WPARAM wParam, LPARAM lParam) {
    m_notices.push_back({WM_ORV_LINK_OWNER_CLOSED, wParam, lParam});
    return 0;
}

int COrvConnLinkCtrl::count(orv::win::UINT message) const {
    return static_cast<int>(
        std::count_if(m_notices.begin(), m_notices.end(), [&](const Notice& n) { return n.message == message; }));
}

// A window that reported closing twice appears twice, since repeats are not merged.
std::vector<orv::win::HWND> COrvConnLinkCtrl::closedOwners() const {
    std::vector<orv::win::HWND> owners;
    for (const auto& n : m_notices)
        if (n.message == WM_ORV_LINK_OWNER_CLOSED) owners.push_back(static_cast<orv::win::HWND>(n.wParam));
    return owners;
}

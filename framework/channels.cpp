// The channel and device lists the host pushes from the data server, their
// comparison one second after a push, and finding channels by id or name.

#include <QString>

#include <algorithm>

#include "framework/orvbasicole.h"

using namespace orv::proto;
using orv::win::LPARAM;
using orv::win::LRESULT;
using orv::win::WPARAM;

std::int32_t COrvBasicOle::removeAllChannels() {
    m_inChannels.clear();
    m_inDevices.clear();
    return 0;
}

std::int32_t COrvBasicOle::fillChannels(std::int32_t channelId, const std::string& name, const std::string& text,
                                        float value1, float value2, std::int32_t integer) {
    m_inChannels.push_back({name, channelId, value1, text, value2, integer});
    return 0;
}

std::int32_t COrvBasicOle::fillDevices(std::int32_t a, std::int32_t b, std::int32_t c) {
    m_inDevices.push_back({a, b, c});
    return 0;
}

void COrvBasicOle::applyChannels() {
    orv::win::KillTimer(handle(), kChannelTimerId);
    orv::win::SetTimer(handle(), kChannelTimerId, 1000);
}

namespace {

template <class T, class Same>
bool contains(const std::vector<T>& list, const T& item, Same same) {
    return std::any_of(list.begin(), list.end(), [&](const T& x) { return same(x, item); });
}

// Fills removed with the entries of current missing from incoming and added
// with the entries of incoming missing from current, each in its list's order.
template <class T, class Same>
void compareLists(const std::vector<T>& incoming, const std::vector<T>& current, std::vector<T>& removed,
                  std::vector<T>& added, Same same) {
    removed.clear();
    added.clear();
    for (const auto& c : current)
        if (!contains(incoming, c, same)) removed.push_back(c);
    for (const auto& i : incoming)
        if (!contains(current, i, same)) added.push_back(i);
}

}  // namespace

// The lists are compared by content: a channel swapped for another at the
// same count is reported as removed and added, and the current lists always
// become what the host pushed last.
LRESULT COrvBasicOle::OnTimer(WPARAM id, LPARAM lParam) {
    if (id == kChannelTimerId) {
        orv::win::KillTimer(handle(), kChannelTimerId);

        compareLists(m_inChannels, m_curChannels, m_removedChannels, m_addedChannels,
                     [](const chanInfoS& a, const chanInfoS& b) { return a.channelId == b.channelId; });
        m_curChannels = m_inChannels;
        if (!m_removedChannels.empty()) OnChannelsRemoved(0, 0);
        if (!m_addedChannels.empty() || m_removedChannels.empty()) OnChannelsAdded(0, 0);

        compareLists(m_inDevices, m_curDevices, m_removedDevices, m_addedDevices,
                     [](const deviceInfoS& a, const deviceInfoS& b) { return a == b; });
        m_curDevices = m_inDevices;
        if (!m_removedDevices.empty()) orv::win::PostMessage(handle(), WM_ORV_DEVICES_REMOVED, 0, 0);
        if (!m_addedDevices.empty() || m_removedDevices.empty())
            orv::win::PostMessage(handle(), WM_ORV_DEVICES_ADDED, 0, 0);
    }
    return COleControl::defaultHandler(orv::win::WM_TIMER, id, lParam);
}

std::string COrvBasicOle::GetChannelName(int channelId) {
    for (const auto& c : m_inChannels)
        if (c.channelId == channelId) return c.name;
    return "-.-";
}

int COrvBasicOle::FindChannelIdByName(const std::string& name, int& index, bool* found) {
    const QString wanted = QString::fromUtf8(name).toLower();
    if (!wanted.isEmpty()) {
        for (std::size_t i = 0; i < m_inChannels.size(); ++i) {
            if (QString::fromUtf8(m_inChannels[i].name).toLower() == wanted) {
                index = static_cast<int>(i);
                if (found) *found = true;
                return m_inChannels[i].channelId;
            }
        }
    }
    index = 0;
    if (found) *found = false;
    return 0;
}

void COrvBasicOle::ParseChannelNames(const std::string& names, int slot) {
    m_tempChannels.clear();
    if (names.empty()) return;
    std::string rest = names;
    if (rest.back() != ';') rest += ';';
    std::size_t pos;
    while ((pos = rest.find(';')) != std::string::npos) {
        std::string one = rest.substr(0, pos);
        rest.erase(0, pos + 1);
        if (one.empty()) continue;
        int index = 0;
        m_tempChannels.push_back({FindChannelIdByName(one, index), one});
    }
    if (!m_tempChannels.empty() && slot >= 0 && slot <= 2) {
        m_selectedChannelId[slot] = m_tempChannels.front().channelId;
        m_selectedChannelName[slot] = m_tempChannels.front().name;
    }
}

std::int32_t COrvBasicOle::OnChangeGenParam(std::int32_t, float, const std::string&) { return 0; }

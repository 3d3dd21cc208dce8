#pragma once
// What the channel chooser and the channel list filter share: the kinds of
// data-server channels that are never offered, the channel menu (each action
// carrying the channel's position in the list, so that every channel of a
// list of any length can be chosen), and a name shortened in its middle to fit.

#include <QFontMetrics>
#include <QPoint>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/records.h"

class QMenu;

namespace orv::controls {

// Kinds 4, 5, 7 and 10: channels that are not measuring channels.
bool HiddenChannelKind(int kind);

// One entry of a channel menu: its text, the position it stands for (-1: a
// command of its own) and whether it carries a check mark.
struct MenuEntry {
    QString text;
    int position = -1;
    bool checked = false;
};
// Shows the entries as a popup menu at the point (screen coordinates) and
// answers the position of the entry chosen; none when the menu was left.
std::optional<int> ChooseFromMenu(const std::vector<MenuEntry>& entries, QPoint at);

// The name as it fits into width: the whole name, or its first and last
// characters around "..", fewer on each side until it fits (".." at least).
QString ShortenInMiddle(const QString& name, const QFontMetrics& metrics, int width);

}  // namespace orv::controls
